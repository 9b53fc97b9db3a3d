#pragma once

#include "platform/FileWatch.h"
#include "store/ConflictCopies.h"
#include "store/DataFiles.h"
#include "store/FileStamp.h"

#include <chrono>
#include <map>
#include <optional>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <vector>

class TForm1;

namespace app {

// A sync tool's conflict copies of the data files, taken in while the program runs: each is
// merged into its memo (the term list, the settings) as another side, the user is told in a notice
// that names the machine it came from and does not take the keyboard, and the copy is moved out of
// the data folder into a folder beside the recovery journal. There the newest kKeptCopies,
// kKeptBytes in all, are kept, and always the newest: the others' text is in the memos already.
// Only a regular file is read, never through a symbolic link; whatever else bears a copy's name (a
// link, a FIFO, a folder), and a copy larger than a memo holds, is moved unread into the folder's
// "unmerged" folder, which keeps everything. While no copy is there, nothing runs; a copy whose
// file this run cannot read is told once and looked at again when something in the folder changes.
class SyncCopies : public QObject {
    Q_OBJECT
public:
    // A copy is taken in once it has stayed the same this long: not every tool writes it in one go.
    // A data file changed on disk is given as long to be taken in by the run.
    static constexpr std::chrono::milliseconds kSettleTime{1000};
    static constexpr int kKeptCopies = 50;
    static constexpr qint64 kKeptBytes = qint64(20) * 1024 * 1024;

    // `capacity`: the most characters a memo takes, as the data files have it.
    SyncCopies(TForm1& form, QString asideFolder, qsizetype capacity = store::kMemoCapacity);

    // Looks for copies now and from then on whenever a data folder changes. Run once start-up has
    // read the data files and an earlier run's journal has been answered for.
    void start();
    // Looks for copies now.
    void look();
    // No copy waits to be taken in on a timer.
    bool idle() const { return !retry_.isActive(); }
    // Where what is not merged goes.
    QString unmergedFolder() const { return aside_ + QStringLiteral("/unmerged"); }

private:
    enum class Step {
        Done,  // taken in or moved away
        Wait,  // looked at again shortly
        Stuck, // looked at again when a folder changes
        Later, // another machine's to merge: looked at again after kLaterTime
        Leave, // left where it is for this run
    };
    // A notice, on the data file it is about: a newer one on the same file replaces it.
    struct Told {
        QString windowsPath;
        QString text;
    };
    Step takeIn(const store::ConflictCopy& copy, std::vector<Told>& told);
    Step setAside(const QString& copyPath, const QString& why, const QString& subject,
                  std::vector<Told>& told);
    Step waitForFile(const QString& copyPath, const QString& stored, const QString& subject,
                     std::vector<Told>& told);
    std::optional<QString> merge(const QString& windowsPath, const QString& copyPath,
                                 const QString& text, const std::optional<QString>& knownBase);
    bool settled(const QString& path);
    bool readableNow(const QString& windowsPath);
    void tell(const Told& told);

    TForm1& form_;
    QString aside_;
    qsizetype capacity_;
    platform::FileWatch watch_;
    QTimer retry_;
    // Looks again for a copy left to the machine that made it, which nothing here may touch
    // meanwhile; no copy waits for this one (see idle).
    QTimer later_;
    static constexpr std::chrono::milliseconds kLaterTime{2000};
    // The copies and the data files they wait for, as last looked at.
    struct Seen {
        store::FileStamp stamp;
        QElapsedTimer since;
        std::optional<bool> readable; // a data file, read as start-up reads it, in this state
    };
    std::map<QString, Seen> seen_;
    QSet<QString> present_;  // what the look now going on came across
    QStringList moved_;      // merged copies moved aside by this look
    QSet<QString> left_;     // copies that cannot be taken in: left where they are, told once
    QSet<QString> waitTold_; // copies told that they wait for their data file
    bool started_ = false;
};

} // namespace app
