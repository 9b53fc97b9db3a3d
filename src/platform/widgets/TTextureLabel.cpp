/*
 * Draws a caption as a vector path, in layers: four shifted copies for the outline, the plain
 * letters, then the texture clipped to the letter shapes. textRect() gives both the place of the
 * text and the area the texture is stretched over, so the two stay aligned when the font changes.
 * The built-in texture is computed once per label and can be replaced through setTexture.
 */
#include "platform/widgets/TTextureLabel.h"

#include <cmath>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace platform {

QImage titleTexture() {
    QImage texture(TTextureLabel::kTextureSize, QImage::Format_RGB888);
    const QColor gold(250, 214, 92);
    const QColor rust(204, 96, 34);
    for (int y = 0; y < texture.height(); ++y) {
        for (int x = 0; x < texture.width(); ++x) {
            // Diagonal bands with a slow sideways wave, like brushed metal.
            const double t = 0.5 + 0.5 * std::sin(0.35 * x + 0.22 * y + 1.5 * std::sin(0.15 * y));
            // t runs from 0 (gold) to 1 (rust). At x = 0, y = 0 it is 0.5, which gives the colour
            // (227, 155, 63).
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
    // miss plain hovering.
    setMouseTracking(true);
}

void TTextureLabel::setTexture(const QImage& texture) {
    texture_ = texture;
    update();
}

QRect TTextureLabel::textRect() const {
    const QFontMetrics metrics(font());
    return QRect(1, 1, metrics.horizontalAdvance(caption_), metrics.height());
}

void TTextureLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect extent = textRect();
    QPainterPath letters;
    // addText takes the baseline, so the ascent is added to the top edge.
    letters.addText(QPointF(extent.left(), extent.top() + QFontMetrics(font()).ascent()), font(),
                    caption_);

    // The outline: the text in the border colour one pixel off diagonally each way.
    const QColor border = toQColor(border_);
    for (const QPointF offset : {QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1)})
        painter.fillPath(letters.translated(offset), border);
    painter.fillPath(letters, palette().color(QPalette::WindowText));

    // The plain letters already drawn remain; going on would divide by a null texture's zero width
    // or scale by zero.
    if (texture_.isNull() || extent.isEmpty())
        return;
    QBrush texture(texture_);
    QTransform stretch;
    stretch.translate(extent.left(), extent.top());
    // A caption 164 pixels wide stretches an 82-pixel texture by 2, so one copy spans the whole
    // text.
    stretch.scale(double(extent.width()) / texture_.width(),
                  double(extent.height()) / texture_.height());
    texture.setTransform(stretch);
    painter.fillPath(letters, texture);
}

void TTextureLabel::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    emit mouseMoved();
}

} // namespace platform
