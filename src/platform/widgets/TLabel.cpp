#include "platform/widgets/TLabel.h"

#include "platform/widgets/Accessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace platform {

TLabel::TLabel(const QString& caption, QWidget* parent)
    : QLabel(parent) {
    // Before the caption is set, which may already ask for the label's accessible interface.
    installAccessibleInterfaces();
    setTextFormat(Qt::PlainText);
    setText(caption);
    adjustSize();
}

void TLabel::setPressable(bool pressable) {
    pressable_ = pressable;
    // Reached by Tab; a click acts without taking the focus from where the user works.
    setFocusPolicy(pressable ? Qt::TabFocus : Qt::NoFocus);
}

void TLabel::keyPressEvent(QKeyEvent* event) {
    const bool acts = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                      event->key() == Qt::Key_Space;
    if (pressable_ && acts && !event->isAutoRepeat()) {
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void TLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    // Whoever works the label from the keyboard sees where the focus is.
    if (pressable_ && hasFocus()) {
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void TLabel::setWidestWidth(int width) {
    widest_ = width;
    fullFont_ = font();
    fitToCaption();
}

void TLabel::fitToCaption() {
    if (widest_ <= 0) {
        adjustSize();
        return;
    }
    // Where the caption fits, the label is exactly what it was without a limit.
    QFont shown = fullFont_;
    setFont(shown);
    adjustSize();
    const int height = this->height();
    constexpr int kSmallestPixels = 6;
    while (width() > widest_ && shown.pixelSize() > kSmallestPixels) {
        shown.setPixelSize(shown.pixelSize() - 1);
        setFont(shown);
        adjustSize();
    }
    if (shown != fullFont_)
        resize(width(), height);
}

void TLabel::setCaption(const QString& caption) {
    const QString before = text();
    setText(caption);
    QAccessibleTextUpdateEvent changed(this, 0, before, caption);
    QAccessible::updateAccessibility(&changed);
    // Fitting the label to its caption lays the text out; a burst of captions (a run of finds
    // counting up) is fitted once, when the event loop next runs.
    if (!fitPending_) {
        fitPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                fitPending_ = false;
                fitToCaption();
            },
            Qt::QueuedConnection);
    }
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace platform
