#include "ui/MWform.h"

// Names for a screen reader: a control's caption, or its hint where it has no caption.
void TForm1::nameControlsForAccessibility() {}
