#pragma once

#include "platform/logic/ColorValue.h"

class QWidget;

namespace platform {

// A control's colour: the number is kept as given, and shown as the control's background.
void setControlColor(QWidget* control, TColor colour);
TColor controlColor(const QWidget* control);
// The font colour of a control (its text), kept as given like the background.
void setControlFontColor(QWidget* control, TColor colour);

} // namespace platform
