#pragma once

#include <chrono>
#include <functional>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

namespace app {

// Writes the data files while the program runs, for a sync tool to carry them to other machines:
// a change is saved once typing has paused for kQuietTime, and never later than kLongestWait
// after the first change not yet saved, however long typing goes on. While nothing changes, no
// timer runs.
//
// A save that cannot write a file (a full disk, a folder made read-only) holds up nothing: the
// save writes every other file, the user is told once which file could not be written and why,
// and it is tried again on its own: as soon as the disk has more room than it had at the failure,
// and at the latest kRetryTime after it. Once everything is written again, the user is told so.
class SaveWhileRunning : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kQuietTime{2000};
    // With the save itself, a file is written at least every 30 s while typing goes on.
    static constexpr std::chrono::milliseconds kLongestWait{29000};
    // After a failed save: how often the room on the disk is looked at, and the longest wait
    // before the next try whatever it is.
    static constexpr std::chrono::milliseconds kRoomCheck{1000};
    static constexpr std::chrono::milliseconds kRetryTime{30000};

    // Saves, and gives a line for each file it could not write (none: everything was saved).
    using Save = std::function<QStringList()>;

    explicit SaveWhileRunning(Save save, std::chrono::milliseconds quietTime = kQuietTime,
                              std::chrono::milliseconds longestWait = kLongestWait,
                              std::chrono::milliseconds roomCheck = kRoomCheck,
                              std::chrono::milliseconds retryTime = kRetryTime);

    // While this says no (another program's save is still being taken in), a save due waits
    // kNotReadyWait and asks again: saved then, it would find the file changed elsewhere and set
    // this run's text aside instead of merging it.
    void setReady(std::function<bool()> ready) { ready_ = std::move(ready); }
    static constexpr std::chrono::milliseconds kNotReadyWait{250};
    // How the user is told of saves that failed, and of saves that work again.
    void setTell(std::function<void(const QString& text)> tell) { tell_ = std::move(tell); }
    // The room, in bytes, left where the files are saved.
    void setRoom(std::function<qint64()> room) { room_ = std::move(room); }

    // Something a save writes has changed. Changes the save itself makes are not counted.
    void changed();
    // Saved now, if anything is waiting: the end of the run or a save asked for by hand.
    void saveNow();
    // Nothing waits to be saved, nor to be tried again.
    bool idle() const { return !timer_.isActive() && !failing(); }
    // The last save could not write every file.
    bool failing() const { return !failures_.isEmpty(); }

private:
    void save();
    void failed(const QStringList& failures);
    void retry();

    Save save_;
    std::function<bool()> ready_;
    std::function<void(const QString&)> tell_;
    std::function<qint64()> room_;
    std::chrono::milliseconds quietTime_;
    std::chrono::milliseconds longestWait_;
    std::chrono::milliseconds roomCheck_;
    std::chrono::milliseconds retryTime_;
    QTimer timer_;
    QElapsedTimer firstChange_;
    bool saving_ = false;
    // The files that could not be written, as the last save told them; the user has been told
    // of each.
    QSet<QString> failures_;
    QTimer retry_;
    QElapsedTimer failedAt_;
    qint64 roomAtFailure_ = 0;
};

} // namespace app
