/*
 * Shows a caption that turns white under the pointer and black otherwise, and emits clicked when
 * the left button is released over it.
 */
#include "platform/THotLink.h"

#include <QMouseEvent>

namespace platform {

THotLink::THotLink(const QString& caption, const QString& address, QWidget* parent)
    : QLabel(caption, parent)
    , address_(address) {
    // Plain text shows markup characters in a caption or address literally.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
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
    // Qt sends the release to the label that was pressed, even outside it, so dragging off before
    // letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace platform
