#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

// A single-shot timer that waits on the program's clock (Services::timer makes them). A wait of
// zero ends on the next turn of the event loop, whatever the clock.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
    // Starts the wait anew, or over again if one runs.
    virtual void start(std::chrono::milliseconds wait) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// The desktop's: Qt's precise timer, on the thread that makes it. `timeout` runs when it fires.
std::unique_ptr<ClockTimer> preciseTimer(std::function<void()> timeout);

} // namespace platform
