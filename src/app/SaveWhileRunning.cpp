/*
 * Turns reports of changes into spaced-out saves. changed() arms timer_, whose timeout runs
 * save(); that asks ready_, clears what was waiting, calls the save callback and hands its lines
 * to failed(), which tells the user and arms retry_, whose timeout leads back to save() through
 * retry(). Both timers are single-shot, so each further run has to be armed explicitly.
 */
#include "app/SaveWhileRunning.h"

#include <algorithm>
#include <utility>

namespace app {

SaveWhileRunning::SaveWhileRunning(Save save, std::chrono::milliseconds quietTime,
                                   std::chrono::milliseconds longestWait,
                                   std::chrono::milliseconds roomCheck,
                                   std::chrono::milliseconds retryTime)
    : save_(std::move(save))
    , quietTime_(quietTime)
    , longestWait_(longestWait)
    , roomCheck_(roomCheck)
    , retryTime_(retryTime) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SaveWhileRunning::save);
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &SaveWhileRunning::retry);
}

void SaveWhileRunning::changed() {
    if (saving_)
        return;
    if (!firstChange_.isValid())
        firstChange_.start();
    // Each change pushes the save back by quietTime_, but not past longestWait_ from the first
    // one. With 2000 and 29000 ms, a change 28500 ms after the first leaves 500, so the timer gets
    // 500; past 29000 the difference is negative and becomes 0.
    const auto left = longestWait_ - std::chrono::milliseconds(firstChange_.elapsed());
    timer_.start(std::clamp(left, std::chrono::milliseconds(0), quietTime_));
}

void SaveWhileRunning::saveNow() {
    if (timer_.isActive() || failing())
        save();
}

void SaveWhileRunning::save() {
    // firstChange_ stays valid here, so the longest wait still counts from the first unsaved
    // change.
    if (ready_ && !ready_()) {
        timer_.start(kNotReadyWait);
        return;
    }
    // saveNow() and retry() can come here with timer_ still running; left so, it would save a
    // second time.
    timer_.stop();
    retry_.stop();
    firstChange_.invalidate();
    saving_ = true;
    QStringList failures;
    {
        // Whatever the save throws, the next change is counted again.
        struct Done {
            bool& saving;
            ~Done() { saving = false; }
        } done{saving_};
        failures = save_();
    }
    failed(failures);
}

void SaveWhileRunning::failed(const QStringList& failures) {
    const QSet<QString> now(failures.cbegin(), failures.cend());
    if (now.isEmpty()) {
        if (!failures_.isEmpty() && tell_)
            tell_(QStringLiteral("Saved again\nEvery change that could not be saved before is "
                                 "saved now"));
        failures_.clear();
        return;
    }
    // Told once for each file and reason while it keeps failing: saves come every few seconds
    // while typing goes on, and each would say the same again.
    const bool news = !failures_.contains(now);
    failures_ = now;
    if (news && tell_) {
        // Each line names the file, then says why: "Tab A (Tarvon.rb1): Cannot create file ...".
        const qsizetype named = failures.front().indexOf(QLatin1String(": "));
        const QString what = failures.size() == 1 && named > 0
                                 ? failures.front().first(named)
                                 : QStringLiteral("%1 files").arg(failures.size());
        const QString why = failures.size() == 1 && named > 0
                                ? failures.front().sliced(named + 2)
                                : failures.join(QStringLiteral(".\n"));
        tell_(QStringLiteral("Not saved: %1\n%2.\nWhat could not be saved stays in the window "
                             "and in the recovery journal, and is saved on its own as soon as it "
                             "can be (once the disk has room again, say); every other change was "
                             "saved")
                  .arg(what, why));
    }
    roomAtFailure_ = room_ ? room_() : 0;
    failedAt_.start();
    retry_.start(roomCheck_);
}

void SaveWhileRunning::retry() {
    // Without room_ only the time since the failure counts, looked at every roomCheck_.
    const bool roomGrew = room_ && room_() > roomAtFailure_;
    if (roomGrew || failedAt_.elapsed() >= retryTime_.count())
        save();
    else
        retry_.start(roomCheck_);
}

} // namespace app
