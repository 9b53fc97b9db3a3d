#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace platform {

// A timer that refreshes what one control shows. It ticks every interval while the control can be
// seen (shown, inside its window, the window shown, exposed and not minimised), and not at all
// otherwise, so a window nobody sees costs nothing. When the control can be seen again after a tick
// fell due, the tick comes at once, so the control never shows anything older than one interval.
class TTimer : public QObject {
    Q_OBJECT
public:
    TTimer(QWidget* control, int intervalMs, QObject* parent = nullptr);

    int interval() const { return interval_; }
    // Whether the timer is switched on; it ticks only while its control can also be seen.
    bool isActive() const { return active_; }
    bool isTicking() const { return timer_.isActive(); }
    void start();
    void stop();

signals:
    void timeout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    bool controlSeen() const;
    void reconsider();
    void tick();

    QWidget* control_;
    QPointer<QWindow> watchedWindow_;
    int interval_;
    bool active_ = false;
    QBasicTimer timer_;
    // Since the last tick (or the start): when the next one falls due.
    QElapsedTimer sinceTick_;
};

} // namespace platform
