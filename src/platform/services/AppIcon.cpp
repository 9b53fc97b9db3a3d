/*
 * Paints the program's icon with QPainter and offers it to Qt as the fallback for the themed one,
 * which identifyApplication() then sets for all windows. Pixmaps are made on the way, so a
 * QGuiApplication must exist first.
 */
#include "platform/services/AppIcon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace platform {

namespace {

const QColor kTab(0xdb, 0xe2, 0xa6);
const QColor kSheet(0xee, 0xd1, 0x63);
const QColor kInk(0x4a, 0x3c, 0x0c);
const QColor kCaption(0x00, 0x00, 0x80);

} // namespace

QImage drawAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything below is in units of a 256-unit canvas: at size 16 the 12-unit pen is 0.75 pixel
    // wide.
    painter.scale(size / 256.0, size / 256.0);

    painter.setPen(QPen(kInk, 6));
    painter.setBrush(kTab);
    for (const int x : {44, 104, 164})
        painter.drawRoundedRect(QRectF(x, 16, 48, 40), 8, 8);

    // Painted after the tabs to cover their lower ends, which reach y 56 while the sheet starts at
    // 40.
    painter.setPen(QPen(kInk, 8));
    painter.setBrush(kSheet);
    painter.drawRoundedRect(QRectF(24, 40, 208, 200), 16, 16);

    // Fits inside the sheet's 8-unit outline, half of which lies inward: 24 + 4 = 28 on the left.
    QPainterPath caption;
    caption.moveTo(40, 44);
    caption.lineTo(216, 44);
    caption.arcTo(QRectF(204, 44, 24, 24), 90, -90);
    caption.lineTo(228, 80);
    caption.lineTo(28, 80);
    caption.lineTo(28, 56);
    caption.arcTo(QRectF(28, 44, 24, 24), 180, -90);
    caption.closeSubpath();
    painter.fillPath(caption, kCaption);

    painter.setPen(QPen(kInk, 12, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(60, 118), QPointF(196, 118));
    painter.drawLine(QPointF(60, 152), QPointF(196, 152));
    painter.drawLine(QPointF(60, 186), QPointF(156, 186));
    return image;
}

QIcon applicationIcon() {
    QIcon drawn;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        drawn.addPixmap(QPixmap::fromImage(drawAppIcon(size)));
    return QIcon::fromTheme(QStringLiteral("tarvoner"), drawn);
}

void identifyApplication() {
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvoner"));
    QGuiApplication::setWindowIcon(applicationIcon());
}

} // namespace platform
