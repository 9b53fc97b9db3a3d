#pragma once

namespace platform {

// What a screen reader is told of the program's own labels and drop-downs; installed once, before
// the first of them is created.
void installAccessibleInterfaces();

} // namespace platform
