/*
 * Draws the decorative widgets: frames, buttons, a textured title, a gradient rectangle and a link
 * label. The title and the gradient paint themselves from images computed here by titleTexture and
 * paintGradient. The title stretches its texture over the caption at each paint, while the
 * gradient keeps its finished image until the size or colour changes. The link label recolours
 * itself as the mouse enters and leaves, and like the title it reports the mouse through a signal.
 */
#include "platform/Decorations.h"

#include <array>
#include <cmath>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace platform {

TBevel::TBevel(QWidget* parent)
    : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

TSpeedButton::TSpeedButton(QWidget* parent)
    : QToolButton(parent) {
    setAutoRaise(false);
    // Clicking the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

QImage titleTexture() {
    QImage texture(TTextureLabel::kTextureSize, QImage::Format_RGB888);
    const QColor gold(250, 214, 92);
    const QColor rust(204, 96, 34);
    for (int y = 0; y < texture.height(); ++y) {
        for (int x = 0; x < texture.width(); ++x) {
            // Diagonal bands with a slow sideways wave, like brushed metal.
            const double t = 0.5 + 0.5 * std::sin(0.35 * x + 0.22 * y + 1.5 * std::sin(0.15 * y));
            const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
            texture.setPixelColor(x, y,
                                  QColor(mix(gold.red(), rust.red()),
                                         mix(gold.green(), rust.green()),
                                         mix(gold.blue(), rust.blue())));
        }
    }
    return texture;
}

TTextureLabel::TTextureLabel(const QString& caption, QWidget* parent)
    : QWidget(parent)
    , caption_(caption)
    , texture_(titleTexture()) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt sends move events only while a button is held, and mouseMoved would
    // stay silent on plain hovering.
    setMouseTracking(true);
}

void TTextureLabel::setTexture(const QImage& texture) {
    texture_ = texture;
    update();
}

QRect TTextureLabel::textRect() const {
    const QFontMetrics metrics(font());
    // Starting at (1,1) leaves room for the outline, which reaches one pixel further left and up.
    return QRect(1, 1, metrics.horizontalAdvance(caption_), metrics.height());
}

void TTextureLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect extent = textRect();
    QPainterPath letters;
    // addText places the baseline, not the top, hence the ascent.
    letters.addText(QPointF(extent.left(), extent.top() + QFontMetrics(font()).ascent()), font(),
                    caption_);

    // The outline: the text in the border colour one pixel off diagonally each way.
    const QColor border = toQColor(border_);
    for (const QPointF offset : {QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1)})
        painter.fillPath(letters.translated(offset), border);
    // The plain fill covers the inner part of the outline copies and is what shows when there is
    // no texture.
    painter.fillPath(letters, palette().color(QPalette::WindowText));

    if (texture_.isNull() || extent.isEmpty())
        return;
    QBrush texture(texture_);
    QTransform stretch;
    // Maps the texture onto the caption's extent exactly once: for a caption 164 pixels wide, a
    // texture 82 wide is scaled by 2. Without the transform the brush would tile from the widget's
    // corner.
    stretch.translate(extent.left(), extent.top());
    stretch.scale(double(extent.width()) / texture_.width(),
                  double(extent.height()) / texture_.height());
    texture.setTransform(stretch);
    painter.fillPath(letters, texture);
}

void TTextureLabel::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    emit mouseMoved();
}

QImage paintGradient(QSize size, QColor brush) {
    QImage image(size, QImage::Format_RGB32);
    if (size.isEmpty())
        return image;
    QPainter painter(&image);
    const int w = size.width();
    const int h = size.height();
    // The right and lower quarters take the odd pixel: a width of 5 splits into 2 and 3, so no gap
    // is left.
    const std::array<QRect, 4> quarters{
        QRect(0, 0, w / 2, h / 2), QRect(w / 2, 0, w - w / 2, h / 2),
        QRect(0, h / 2, w / 2, h - h / 2), QRect(w / 2, h / 2, w - w / 2, h - h / 2)};
    constexpr int last = TGradientShape::kSteps - 1;
    for (const QRect& quarter : quarters) {
        for (int i = 0; i < TGradientShape::kSteps; ++i) {
            // Step i of 256 lies i/512 of the quarter's size in from each side.
            const int dx = i * quarter.width() / (2 * TGradientShape::kSteps);
            const int dy = i * quarter.height() / (2 * TGradientShape::kSteps);
            const QRect step = quarter.adjusted(dx, dy, -dx, -dy);
            // Twice dx stays below the quarter's width, and likewise for dy, so this ends the loop
            // only for a quarter with no width or height, as the left ones are in an image one
            // pixel wide.
            if (step.isEmpty())
                break;
            // Step 0 has the full brush colour and step 255 is black; a channel of 200 at step 51
            // becomes 200 * 204 / 255 = 160.
            const auto fade = [i](int channel) { return channel * (last - i) / last; };
            painter.fillRect(step,
                             QColor(fade(brush.red()), fade(brush.green()), fade(brush.blue())));
        }
    }
    painter.setPen(Qt::black);
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size, so
    // the size less one keeps them inside the image.
    painter.drawRect(QRect(0, 0, w - 1, h - 1));
    return image;
}

TGradientShape::TGradientShape(QWidget* parent)
    : QWidget(parent) {
    // Qt skips erasing the background, which relies on paintEvent covering every exposed pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradientShape::setBrushColor(TColor colour) {
    brush_ = colour;
    // paintEvent compares only sizes, so a new colour shows only if the old image is dropped here.
    cached_ = QImage();
    update();
}

void TGradientShape::paintEvent(QPaintEvent* event) {
    if (cached_.size() != size())
        cached_ = paintGradient(size(), toQColor(brush_));
    QPainter painter(this);
    painter.drawImage(event->rect(), cached_, event->rect());
}

THotLink::THotLink(const QString& caption, const QString& address, QWidget* parent)
    : QLabel(caption, parent)
    , address_(address) {
    // Markup characters in a caption are shown as they are instead of being interpreted.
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
    // The label still gets the release after the mouse was dragged off it, so the position is
    // checked: letting go outside cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace platform
