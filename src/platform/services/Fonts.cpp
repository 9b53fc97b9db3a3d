/*
 * Builds fonts by Windows family name and pixel height, converts between pixels and points at 96
 * dpi, and registers the look-alikes Qt falls back on when a family is missing.
 */
#include "platform/services/Fonts.h"

#include <algorithm>
#include <cmath>
#include <QFile>
#include <QFontDatabase>

namespace platform {

QFont windowsFont(const QString& family, int pixelHeight, bool bold, bool underline) {
    QFont font(family);
    // Qt rejects pixel sizes of zero or less.
    font.setPixelSize(std::max(1, pixelHeight));
    // Sets the weight too, so it must come before the Arial Black case, which then stays Black
    // whatever `bold` says.
    font.setBold(bold);
    // Arial Black is a heavy face in its regular style; its look-alike needs the weight spelled
    // out.
    if (family == QLatin1String("Arial Black"))
        font.setWeight(QFont::Black);
    font.setUnderline(underline);
    return font;
}

int pointsFromPixels(int pixels) {
    // 19 px gives 14.25, rounded to 14.
    return int(std::lround(pixels * 72.0 / 96.0));
}

int pixelsFromPoints(int points) {
    constexpr long kLargest = 2000; // far beyond any screen, still cheap to lay out
    // Computed in double so that a huge point size cannot overflow int before the clamp: 14 points
    // give 18.67, so 19 px; zero or less gives 1, and anything above 1500 points stays at 2000.
    const long pixels = std::lround(double(points) * 96.0 / 72.0);
    return int(std::clamp(pixels, 1L, kLargest));
}

// Needs a running QGuiApplication, as application fonts are added to its font database.
void installFontSubstitutes() {
    // Wine's Tahoma is shipped outside fontconfig's folders.
    for (const char* file :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QString::fromLatin1(file)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));

    const struct {
        const char* windows;
        QStringList lookAlikes;
    } substitutes[] = {
        {"Comic Sans MS", {"Comic Neue"}},
        {"Arial Black", {"DejaVu Sans"}},
        {"Arial", {"Liberation Sans"}},
        {"Arial Narrow", {"Liberation Sans Narrow"}},
        {"Courier New", {"Liberation Mono"}},
        {"Times New Roman", {"Liberation Serif"}},
        {"Georgia", {"DejaVu Serif"}},
        {"Tahoma", {"Tahoma", "Liberation Sans"}},
        {"Lucida Console", {"DejaVu Sans Mono"}},
        {"Trebuchet MS", {"DejaVu Sans Condensed"}},
        {"Verdana", {"DejaVu Sans"}},
    };
    for (const auto& s : substitutes)
        QFont::insertSubstitutions(QString::fromLatin1(s.windows), s.lookAlikes);
}

} // namespace platform
