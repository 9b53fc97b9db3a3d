#include "base/FreedMemory.h"

#include <malloc.h>

namespace base {

void returnFreedMemory() {
    // The GNU C library raises its threshold for giving large blocks their own mapping each
    // time one is freed, so later blocks of that size come from the heap and stay there once
    // freed; keeping the threshold low instead makes every large buffer a fresh mapping, which
    // slows a find over a long memo several times over. Trimming after the work gives the
    // memory back without that cost.
    ::malloc_trim(0);
}

} // namespace base
