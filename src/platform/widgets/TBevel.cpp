/*
 * Gives QFrame a raised panel style one pixel wide.
 */
#include "platform/widgets/TBevel.h"

namespace platform {

TBevel::TBevel(QWidget* parent)
    : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

} // namespace platform
