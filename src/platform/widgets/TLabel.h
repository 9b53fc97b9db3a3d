#pragma once

#include <QFont>
#include <QLabel>

namespace platform {

// A label that sizes itself to its caption and reports clicks. Its caption is plain text, never
// wrapped.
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

    // The widest the label may grow, 0 for no limit: a caption too wide for it at the label's
    // font is shown in the largest smaller size of that font that fits, in a label as high as
    // before. Takes the font the label has now as the one to show captions in.
    void setWidestWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::LayoutDirection captionDirection() const;
    void fitToCaption();

    bool fitPending_ = false;
    bool pressable_ = false;
    int widest_ = 0;
    QFont fullFont_;
};

} // namespace platform
