#pragma once

#include <QFont>
#include <QString>

namespace platform {

// Heights in the layout are character (em) heights in pixels.
QFont windowsFont(const QString& family, int pixelHeight, bool bold = false,
                  bool underline = false);

// Points as on a 96-dpi screen, so that 19 px is 14 points and back.
int pointsFromPixels(int pixels);
// The pixel height that shows a point size, kept within what Qt can draw.
int pixelsFromPoints(int points);

// Windows typefaces that are missing here are drawn with look-alikes from Debian's fonts, so that
// the eight memos still look different. Their names stay the Windows names.
void installFontSubstitutes();

} // namespace platform
