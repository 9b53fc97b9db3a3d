#pragma once

#include <chrono>
#include <functional>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace app {

// Writes the data files while the program runs, for a sync tool to carry them to other machines:
// a change is saved once typing has paused for kQuietTime, and never later than kLongestWait
// after the first change not yet saved, however long typing goes on. While nothing changes, no
// timer runs.
class SaveWhileRunning : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kQuietTime{2000};
    // With the save itself, a file is written at least every 30 s while typing goes on.
    static constexpr std::chrono::milliseconds kLongestWait{29000};

    explicit SaveWhileRunning(std::function<void()> save,
                              std::chrono::milliseconds quietTime = kQuietTime,
                              std::chrono::milliseconds longestWait = kLongestWait);

    // While this says no (another program's save is still being taken in), a save due waits
    // kNotReadyWait and asks again: saved then, it would find the file changed elsewhere and set
    // this run's text aside instead of merging it.
    void setReady(std::function<bool()> ready) { ready_ = std::move(ready); }
    static constexpr std::chrono::milliseconds kNotReadyWait{250};

    // Something a save writes has changed. Changes the save itself makes are not counted.
    void changed();
    // Saved now, if anything is waiting: the end of the run or a save asked for by hand.
    void saveNow();
    // Nothing waits to be saved.
    bool idle() const { return !timer_.isActive(); }

private:
    void save();

    std::function<void()> save_;
    std::function<bool()> ready_;
    std::chrono::milliseconds quietTime_;
    std::chrono::milliseconds longestWait_;
    QTimer timer_;
    QElapsedTimer firstChange_;
    bool saving_ = false;
};

} // namespace app
