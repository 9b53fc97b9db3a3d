#include "app/Recovery.h"

#include <cstdlib>
#include <exception>
#include <QThread>
#include <utility>

namespace app {

std::atomic<Recovery*> Recovery::current_{nullptr};

namespace {

std::terminate_handler previousTerminate = nullptr;

void onTerminate() {
    Recovery::journalOnAbruptEnd();
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

} // namespace

void Recovery::guardAbruptEndings() {
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    std::atexit(&Recovery::journalOnAbruptEnd);
    previousTerminate = std::set_terminate(&onTerminate);
}

void Recovery::journalOnAbruptEnd() {
    Recovery* recovery = current_.exchange(nullptr);
    // The controls may only be read on their own thread; from any other the journal stays as the
    // last write left it, at most a few seconds old.
    if (!recovery || recovery->thread() != QThread::currentThread())
        return;
    recovery->ending_ = true;
    recovery->journalNow();
    recovery->finished_ = true;
}

} // namespace app
