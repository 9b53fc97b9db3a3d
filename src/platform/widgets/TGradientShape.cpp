/*
 * Renders the gradient into an image and keeps it, so a repaint only copies the exposed part. A
 * new colour drops the image and a new size no longer matches it; either makes the next paint
 * event render again.
 */
#include "platform/widgets/TGradientShape.h"

#include <array>
#include <QPainter>
#include <QPaintEvent>

namespace platform {

QImage paintGradient(QSize size, QColor brush) {
    QImage image(size, QImage::Format_RGB32);
    if (size.isEmpty())
        return image;
    QPainter painter(&image);
    const int w = size.width();
    const int h = size.height();
    // The right and bottom quarters take the odd pixel, so a width of 5 splits into 2 and 3
    // without a gap.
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
            // The insets stay under half the quarter, so this stops only a quarter without area,
            // such as the left ones at width 1.
            if (step.isEmpty())
                break;
            // Step 0 keeps the channel and step 255 gives 0; a channel of 255 is 127 at step 128.
            const auto fade = [i](int channel) { return channel * (last - i) / last; };
            painter.fillRect(step,
                             QColor(fade(brush.red()), fade(brush.green()), fade(brush.blue())));
        }
    }
    painter.setPen(Qt::black);
    painter.drawRect(QRect(0, 0, w - 1, h - 1));
    return image;
}

TGradientShape::TGradientShape(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradientShape::setBrushColor(TColor colour) {
    brush_ = colour;
    cached_ = QImage();
    update();
}

void TGradientShape::paintEvent(QPaintEvent* event) {
    if (cached_.size() != size())
        cached_ = paintGradient(size(), toQColor(brush_));
    QPainter painter(this);
    painter.drawImage(event->rect(), cached_, event->rect());
}

} // namespace platform
