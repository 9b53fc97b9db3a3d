#pragma once

#include <QColor>
#include <QPalette>

class QPainter;
class QRect;
class QWidget;

namespace platform {

// The program's one look, whatever the desktop's theme: classic grey controls with black text on
// white fields, in every colour group, so neither a dark Qt or GTK theme nor a theme change reaches
// a control. A control's own colours (setControlColor) are set over it.
QPalette fixedPalette();

// Gives the application, its pop-ups, its hints and this window the fixed palette and one style.
void useFixedLook(QWidget* window);

// A radio button drawn on a dark face: its circle filled with fill and its check drawn in mark,
// so both stand out from the face whatever the style draws around them.
void setIndicatorColours(QWidget* button, QColor fill, QColor mark);

// A raised edge around `outer`, as a classic window frame has: light along the top and left
// `lightInset` pixels in, dark along the bottom and right, and a shadow just inside those.
void drawRaisedEdge(QPainter& painter, const QRect& outer, int lightInset);

} // namespace platform
