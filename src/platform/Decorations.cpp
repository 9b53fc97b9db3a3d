#include "platform/Decorations.h"

#include <QMouseEvent>
#include <QPainter>

namespace platform {

TBevel::TBevel(QWidget* parent)
    : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

TSpeedButton::TSpeedButton(QWidget* parent)
    : QToolButton(parent) {
    setAutoRaise(false);
    setFocusPolicy(Qt::NoFocus);
}

TTextureLabel::TTextureLabel(const QString& caption, QWidget* parent)
    : QWidget(parent)
    , caption_(caption) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
}

void TTextureLabel::setTexture(const QImage& texture) {
    texture_ = texture;
    update();
}

void TTextureLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Qt::black);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, caption_);
}

void TTextureLabel::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    emit mouseMoved();
}

TGradientShape::TGradientShape(QWidget* parent)
    : QWidget(parent) {}

void TGradientShape::setBrushColor(TColor colour) {
    brush_ = colour;
    update();
}

void TGradientShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(brush_));
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

THotLink::THotLink(const QString& address, QWidget* parent)
    : QLabel(address, parent)
    , address_(address) {
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setHot(false);
}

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
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace platform
