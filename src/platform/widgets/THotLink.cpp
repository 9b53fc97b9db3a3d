/*
 * Makes a plain-text label act as a link: a left-button release inside it, or Enter or Space while
 * it has the focus, emits clicked(). The address is only stored, and opening it is left to whoever
 * handles the signal. The mouse entering or leaving recolours the text through the palette.
 */
#include "platform/widgets/THotLink.h"

#include "platform/widgets/Accessible.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace platform {

THotLink::THotLink(const QString& caption, const QString& address, QWidget* parent)
    : QLabel(parent)
    , address_(address) {
    // Before the caption is set, which may already ask for the link's accessible interface.
    installAccessibleInterfaces();
    setTextFormat(Qt::PlainText);
    setText(caption);
    // A click opens the address without taking the focus from where the user works.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // hot_ is false already; the call is needed to set the black text colour.
    setHot(false);
}

THotLink::THotLink(const QString& address, QWidget* parent)
    : THotLink(address, address, parent) {}

void THotLink::setHot(bool hot) {
    hot_ = hot;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, hot ? Qt::white : Qt::black);
    setPalette(p);
}

void THotLink::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    setHot(true);
}

void THotLink::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    setHot(false);
}

void THotLink::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // The label still gets the release after a press dragged off it, so the position check lets
    // the user back out of a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void THotLink::keyPressEvent(QKeyEvent* event) {
    const bool acts = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                      event->key() == Qt::Key_Space;
    // A key held down counts as one click, as its repeats go on to QLabel.
    if (acts && !event->isAutoRepeat()) {
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void THotLink::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

} // namespace platform
