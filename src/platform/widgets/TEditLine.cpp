/*
 * Gives the edit box a validator that it owns as its child.
 */
#include "platform/widgets/TEditLine.h"

#include "platform/widgets/FirstLineOnly.h"

namespace platform {

TEditLine::TEditLine(QWidget* parent)
    : QLineEdit(parent) {
    setValidator(new FirstLineOnly(this));
}

} // namespace platform
