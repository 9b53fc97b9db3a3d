#pragma once

#include <QLabel>

namespace platform {

// A label that sizes itself to its caption and reports clicks.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return text(); }
    void setCaption(const QString& caption);

    // A label that acts when clicked can be worked without a mouse: it takes the focus in the tab
    // order, Enter or Space acts as a click, and a screen reader is offered a "Press" action.
    void setPressable(bool pressable);
    bool isPressable() const { return pressable_; }
    void press() { emit clicked(); }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool fitPending_ = false;
    bool pressable_ = false;
};

} // namespace platform
