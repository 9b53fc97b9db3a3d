/*
 * Gathers change reports into few saves with one single-shot timer, whose being active is also the
 * mark that a change still waits.
 */
#include "app/SaveWhileRunning.h"

#include <algorithm>
#include <utility>

namespace app {

SaveWhileRunning::SaveWhileRunning(std::function<void()> save, std::chrono::milliseconds quietTime,
                                   std::chrono::milliseconds longestWait)
    : save_(std::move(save))
    , quietTime_(quietTime)
    , longestWait_(longestWait) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SaveWhileRunning::save);
}

void SaveWhileRunning::changed() {
    if (saving_)
        return;
    if (!firstChange_.isValid())
        firstChange_.start();
    const auto left = longestWait_ - std::chrono::milliseconds(firstChange_.elapsed());
    // With the default times, a change 10 s after the first unsaved one waits the full 2000 ms; at
    // 28.5 s only 500 ms are left, and past 29 s the result is clamped to 0.
    timer_.start(std::clamp(left, std::chrono::milliseconds(0), quietTime_));
}

void SaveWhileRunning::saveNow() {
    if (timer_.isActive())
        save();
}

void SaveWhileRunning::save() {
    if (ready_ && !ready_()) {
        timer_.start(kNotReadyWait);
        return;
    }
    // saveNow() gets here with the timer still running, which would otherwise save a second time.
    timer_.stop();
    firstChange_.invalidate();
    saving_ = true;
    // Whatever the save throws, the next change is counted again.
    struct Done {
        bool& saving;
        ~Done() { saving = false; }
    } done{saving_};
    save_();
}

} // namespace app
