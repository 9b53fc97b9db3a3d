/*
 * Applies the one-line rule through a validator installed at construction.
 */
#include "platform/TEditLine.h"

#include "platform/FirstLineOnly.h"

namespace platform {

TEditLine::TEditLine(QWidget* parent)
    : QLineEdit(parent) {
    setValidator(new FirstLineOnly(this));
}

} // namespace platform
