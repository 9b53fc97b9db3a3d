/*
 * Carries a signal from its handler into the Qt event loop through one process-wide pipe: the
 * constructor opens it and installs the handler, arm lets the loop read it, and readSignal empties
 * it and calls onEnd_.
 */
#include "app/EndSignals.h"

#include <csignal>
#include <fcntl.h>
#include <QSocketNotifier>
#include <unistd.h>

namespace app {

namespace {

int pipeFds[2] = {-1, -1}; // written by the signal handler, which can reach nothing else

void onSignal(int) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

} // namespace

EndSignals::EndSignals(std::function<void()> onEnd)
    : onEnd_(std::move(onEnd)) {
    // Non-blocking, so a full pipe cannot hang the handler and the draining read in readSignal
    // stops once it is empty.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    notifier_->setEnabled(false);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::readSignal);
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

EndSignals::~EndSignals() {
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, SIG_DFL);
}

void EndSignals::arm() {
    if (notifier_)
        notifier_->setEnabled(true);
}

void EndSignals::readSignal() {
    char buffer[64];
    while (::read(pipeFds[0], buffer, sizeof buffer) > 0) {
    }
    notifier_->setEnabled(false); // the program ends once, however many signals arrive
    onEnd_();
}

} // namespace app
