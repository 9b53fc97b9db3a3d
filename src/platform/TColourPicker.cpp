/*
 * Relays the user's choice as picked and reads the colour from the current row's data, 0 without
 * one.
 */
#include "platform/TColourPicker.h"

namespace platform {

TColourPicker::TColourPicker(QWidget* parent)
    : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, &TColourPicker::picked);
}

TColor TColourPicker::selectedColor() const {
    return TColor{currentData().toInt()};
}

} // namespace platform
