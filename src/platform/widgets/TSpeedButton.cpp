/*
 * Sets up a tool button that takes no focus when clicked.
 */
#include "platform/widgets/TSpeedButton.h"

namespace platform {

TSpeedButton::TSpeedButton(QWidget* parent)
    : QToolButton(parent) {
    setAutoRaise(false);
    setFocusPolicy(Qt::NoFocus);
}

} // namespace platform
