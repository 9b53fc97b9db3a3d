#pragma once

#include "app/MemoMerge.h"
#include "platform/services/ClockTimer.h"
#include "platform/services/FileWatch.h"
#include "store/DataFiles.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

class TForm1;

namespace app {

// Takes in what other programs save in the data files while the program runs. A file whose stamp
// changed is read once the stamp has stayed the same for kSettleTime, as start-up reads it: a
// writer that stops for up to a second halfway through its save is not taken to have saved half
// a file. A memo (the settings, the term list) this run left as it was gets the new text as one
// step its undo takes back; one changed on both sides is merged, conflicting lines kept from both
// sides and the user told. The settings are merged line by line and taken whole or not at all
// (see config::takeSettingsText); the other program's version of settings that conflict or cannot
// be taken is kept in one file beside theirs. A file that is gone or cannot be read changes
// nothing. A writer may stop for longer still: see MemoMerge, for the merges that follow.
class DataFileWatch : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSettleTime{1250};
    static constexpr std::chrono::milliseconds kSoonAfter = MemoMerge::kSoonAfter;
    // For a memo untouched since it held its file, and a version a machine's record tells of
    // that was made from that file: the notices of one rename come together.
    static constexpr std::chrono::milliseconds kAheadTime{50};

    // Watches the files start-up read, as they are now.
    explicit DataFileWatch(TForm1& form);

    // Nothing waits: no file is settling and no line count is awaited.
    bool idle() const { return !settle_->isActive() && !countWait_.isActive(); }
    // A file seen changing waits to settle.
    bool settling() const { return settle_->isActive(); }

signals:
    // The memo of a page now holds exactly what another program saved in its file.
    void memoHoldsItsFile(int page);

private:
    static constexpr int kParts = store::kDataFileCount;
    void touched();
    void settle();
    // The file holds another machine's version that the memo takes as it is, with no merge
    // (see kAheadTime).
    bool takenAsItIs(store::DataFile file);
    // `whole`: a version a machine's record tells of (see DataFiles::holdsRecordedVersion).
    void take(store::DataFile file, const store::DataFiles::Change& change, bool whole);
    void takeMemo(int page, const store::DataFiles::Change& change, bool whole);
    void takeSettings(const store::DataFiles::Change& change);
    void takeTerms(const store::DataFiles::Change& change);
    void tellMachineSettings(const QString& ours);
    void showCountWhenDone(int page);
    // A notice on a data file; a newer one on the same file replaces it.
    void tell(const QString& windowsPath, const QString& text);
    void forgetMerges();

    TForm1& form_;
    platform::FileWatch watch_;
    std::unique_ptr<platform::ClockTimer> settle_;
    QTimer countWait_;
    int countedPage_ = -1;
    // Each part's file as last looked at, whether it waits to settle, and since when.
    std::array<store::FileStamp, kParts> seen_{};
    std::array<bool, kParts> pending_{};
    std::array<QDateTime, kParts> changedSince_{};
    std::array<QDateTime, kParts> lastChanged_{};
    // The memos' document revisions when they last held their files' text.
    std::array<int, 8> synced_{};
    // The settings file as another program last saved it, when the window could not take them,
    // and the text their merge started from.
    struct UntakenSettings {
        QString text;
        QString base;
    };
    std::optional<UntakenSettings> untakenSettings_;
    // Each memo's merges with its file, while one may follow.
    std::array<MemoMerge, 8> merges_{};
    // Lets go of the merges kept once none can be followed any more.
    std::unique_ptr<platform::ClockTimer> forget_;
};

} // namespace app
