#include "platform/TEditLine.h"

namespace platform {

TEditLine::TEditLine(QWidget* parent)
    : QLineEdit(parent) {}

} // namespace platform
