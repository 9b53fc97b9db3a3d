/*
 * Setters that store the panel's lines and its animated flag for the getters.
 */
#include "platform/TScroller.h"

namespace platform {

TScroller::TScroller(QWidget* parent)
    : QWidget(parent) {}

void TScroller::setLines(const QStringList& lines) {
    lines_ = lines;
}

void TScroller::setAnimated(bool animated) {
    animated_ = animated;
}

} // namespace platform
