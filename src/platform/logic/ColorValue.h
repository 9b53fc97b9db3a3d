#pragma once

#include <QColor>
#include <QtGlobal>

namespace platform {

// A colour as a 32-bit colour number: red + 256*green + 65536*blue for a plain colour, a negative
// number with high byte 0xFF for a system colour (its low byte the system-colour index). Controls
// keep the number they were given, so a value read from a file is written back unchanged.
struct TColor {
    qint32 value = 0;

    friend bool operator==(TColor, TColor) = default;
};

constexpr TColor rgbColor(int r, int g, int b) {
    return TColor{r + 256 * g + 65536 * b};
}
constexpr TColor systemColor(int index) {
    return TColor{qint32(0xFF000000u | quint32(index))};
}

constexpr TColor clBlack = rgbColor(0, 0, 0);
constexpr TColor clWhite = rgbColor(255, 255, 255);
constexpr TColor clSilver = rgbColor(192, 192, 192);
constexpr TColor clBtnFace = systemColor(15);
constexpr TColor clInfoBk = systemColor(24);

// The colour a number shows: system colours through the matching palette role (an unknown index
// shows black), any other number through its low 24 bits.
QColor toQColor(TColor colour);

} // namespace platform
