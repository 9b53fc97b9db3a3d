#pragma once

#include <QBasicTimer>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

namespace platform {

// A panel of centred lines scrolling slowly upward, without end, while it is animated and shown.
// A line may begin with "&s<points>;", which sets that line's size and is not drawn.
class TScroller : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStepInterval = 40; // ms

    explicit TScroller(QWidget* parent = nullptr);

    void setLines(const QStringList& lines);
    const QStringList& lines() const { return lines_; }

    bool isAnimated() const { return animated_; }
    // Places the first line one line height below the bottom edge and starts or stops stepping.
    void setAnimated(bool animated);
    // A change starts the text again just below the bottom edge; stepping runs only while the
    // panel is both shown and animated.
    void setVisible(bool visible) override;

    // The top edge of the first line, relative to the panel's top.
    int scrollOffset() const { return offset_; }
    bool isStepping() const { return timer_.isActive(); }
    // The height of "A" in the panel's font; the step arithmetic counts in it.
    int lineHeight() const;
    // One step of the animation, as the timer makes it.
    void step();

    // A line as drawn: its format codes taken off; pointSize is 0 when the line sets none.
    static QString drawnText(const QString& line, int* pointSize = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateStepping();
    void renderText();

    QStringList lines_;
    bool animated_ = false;
    bool visible_ = false;
    int offset_ = 0;
    QBasicTimer timer_;
    // The lines drawn once over the background; a step only copies the part in view.
    QPixmap text_;
    bool textValid_ = false;
    bool watchingWindow_ = false;
};

} // namespace platform
