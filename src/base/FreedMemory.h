#pragma once

namespace base {

// Hands the memory freed since the last call back to the system. After a long memo's buffers
// of many MB are freed (a file read at start-up, the text a journal write made), the C library
// keeps them for later use instead of returning them; the program would stay as large as its
// largest moment. Called once such work is done, not on every free.
void returnFreedMemory();

} // namespace base
