#pragma once

#include "platform/FileWatch.h"
#include "store/DataFiles.h"

#include <array>
#include <chrono>
#include <QObject>
#include <QString>
#include <QTimer>

class TForm1;

namespace app {

// Takes in what other programs save in the data files while the program runs. A file whose stamp
// changed is read once the stamp has stayed the same for kSettleTime, as start-up reads it. A memo
// (the settings, the term list) this run left as it was gets the new text as one step its undo
// takes back; one changed on both sides is merged, conflicting lines kept from both sides and the
// user told. A file that is gone or cannot be read changes nothing.
class DataFileWatch : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSettleTime{300};

    // Watches the files start-up read, as they are now.
    explicit DataFileWatch(TForm1& form);

    // Nothing waits: no file is settling and no line count is awaited.
    bool idle() const { return !settle_.isActive() && !countWait_.isActive(); }

private:
    static constexpr int kParts = store::kDataFileCount;
    void touched();
    void settle();
    void take(store::DataFile file, const store::DataFiles::Change& change);
    void takeMemo(int page, const store::DataFiles::Change& change);
    void takeSettings(const store::DataFiles::Change& change);
    void takeTerms(const store::DataFiles::Change& change);
    void showCountWhenDone(int page);
    // A notice on a data file; a newer one on the same file replaces it.
    void tell(const QString& windowsPath, const QString& text);

    TForm1& form_;
    platform::FileWatch watch_;
    QTimer settle_;
    QTimer countWait_;
    int countedPage_ = -1;
    // Each part's file as last looked at, and whether it waits to settle.
    std::array<store::FileStamp, kParts> seen_{};
    std::array<bool, kParts> pending_{};
    // The memos' document revisions when they last held their files' text.
    std::array<int, 8> synced_{};
};

} // namespace app
