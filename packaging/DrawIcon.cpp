// Draws the program's icon as PNG files for the icon theme's fixed sizes, to the same coordinates
// as tarvoner.svg (a 256 x 256 canvas), with the code the program draws its built-in icon with.
// Usage: DrawIcon OUTPUT-FOLDER SIZE...
// Writes OUTPUT-FOLDER/SIZExSIZE/tarvoner.png for each size.

#include "platform/services/AppIcon.h"

#include <cstdio>
#include <QDir>
#include <QString>

using platform::drawAppIcon;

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
        if (!QDir().mkpath(folder) || !drawAppIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
            return 1;
        }
    }
    return 0;
}
