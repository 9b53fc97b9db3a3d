// Draws the program's icon as PNG files for the icon theme's fixed sizes, to the same coordinates
// as tarvoner.svg (a 256 x 256 canvas). Usage: DrawIcon OUTPUT-FOLDER SIZE...
// Writes OUTPUT-FOLDER/SIZExSIZE/tarvoner.png for each size.

#include <cstdio>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace {

const QColor kTab(0xdb, 0xe2, 0xa6);
const QColor kSheet(0xee, 0xd1, 0x63);
const QColor kInk(0x4a, 0x3c, 0x0c);
const QColor kCaption(0x00, 0x00, 0x80);

QImage drawIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 256.0, size / 256.0);

    painter.setPen(QPen(kInk, 6));
    painter.setBrush(kTab);
    for (const int x : {44, 104, 164})
        painter.drawRoundedRect(QRectF(x, 16, 48, 40), 8, 8);

    painter.setPen(QPen(kInk, 8));
    painter.setBrush(kSheet);
    painter.drawRoundedRect(QRectF(24, 40, 208, 200), 16, 16);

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

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "%s: not a size: %s\n", argv[0], argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2").arg(output).arg(size);
        const QString file = folder + QStringLiteral("/tarvoner.png");
        if (!QDir().mkpath(folder) || !drawIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
            return 1;
        }
    }
    return 0;
}
