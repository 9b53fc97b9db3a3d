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

// A QLabel that can take the focus keeps its text in a text document of its own, laid out anew
// for every caption, three times over to size the label, and drawn through it: many times the
// work of a label without the focus, every second for the date label's clock. A caption is plain
// text, never wrapped, so the label measures and draws it itself, as QLabel does one that cannot
// take the focus: the same size and the same pixels, whatever the focus policy.
Qt::LayoutDirection TLabel::captionDirection() const {
    return text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

QSize TLabel::sizeHint() const {
    ensurePolished();
    const QMargins contents = contentsMargins();
    const int extra = 2 * margin();
    // Measured from the top left: centring would only add rounding to the size.
    const int flags = int(QStyle::visualAlignment(captionDirection(), alignment()) &
                          ~(Qt::AlignVCenter | Qt::AlignHCenter));
    constexpr int kRoom = 2000;
    const QRect text = fontMetrics().boundingRect(
        QRect(0, 0, kRoom - extra - contents.left() - contents.right(), kRoom), flags, caption());
    return (text.size() + QSize(extra + contents.left() + contents.right(),
                                extra + contents.top() + contents.bottom()))
        .expandedTo(minimumSize());
}

QSize TLabel::minimumSizeHint() const {
    return sizeHint(); // never wrapped, so never narrower than its caption
}

void TLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);
    const Qt::LayoutDirection direction = captionDirection();
    const int flags =
        int(QStyle::visualAlignment(direction, alignment())) |
        (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    const int m = margin();
    style()->drawItemText(&painter, contentsRect().adjusted(m, m, -m, -m), flags, option.palette,
                          isEnabled(), caption(), foregroundRole());
    // Whoever works the label from the keyboard sees where the focus is.
    if (pressable_ && hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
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
