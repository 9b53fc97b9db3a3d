#include "platform/TEditLine.h"

#include "platform/OneLineText.h"

namespace platform {

TEditLine::TEditLine(QWidget* parent)
    : QLineEdit(parent) {
    setValidator(new FirstLineOnly(this));
}

} // namespace platform
