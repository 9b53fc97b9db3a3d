#pragma once

#include "base/ChangedSpan.h"
#include "platform/services/ClockTimer.h"
#include "platform/widgets/DocumentCopy.h"
#include "store/Journal.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <QDateTime>
#include <QObject>
#include <thread>
#include <vector>

class TForm1;

namespace app {

// Keeps the recovery journal of the first copy: whatever shut-down would write reaches it soon
// after it changes, so that a run that ends without its shut-down loses nothing, and a start after
// such a run offers to put it back. Writing runs on a thread of its own, so that typing never
// waits for it; while nothing changes, nothing runs at all.
class Recovery : public QObject {
    Q_OBJECT
public:
    // A change waits for typing to pause this long, and never longer than kLongestWait while typing
    // goes on: with the write itself, it is in the journal within 2 s of the last key and at least
    // every 10 s.
    static constexpr std::chrono::milliseconds kQuietTime{1500};
    static constexpr std::chrono::milliseconds kLongestWait{9000};
    // A journal that could not be written is tried again this long after.
    static constexpr std::chrono::milliseconds kRetryTime{10000};
    // The longest the event loop is held copying a memo's text before a write; well under a frame.
    static constexpr qint64 kSliceNs = 4'000'000;

    // Watches the window's memos, term list and settings once start-up has read the data files.
    Recovery(TForm1& form, const QString& instanceName,
             const QString& folder = store::Journal::defaultFolder());
    ~Recovery() override;
    Recovery(const Recovery&) = delete;
    Recovery& operator=(const Recovery&) = delete;

    // Offers what a journal left by an earlier run holds, if it differs from what start-up read;
    // until then this run writes no journal of its own. Run once the window is shown.
    void offerEarlierRun();
    // Every change made so far, journalled before returning.
    void journalNow();
    // The memo of a page holds exactly what its data file holds, as just read from it (another
    // program's save taken in): its part starts anew from the file, as at start-up, at once.
    void memoHoldsItsFile(int page);
    // The end of the run: a shut-down that succeeded removes the journal; one that failed keeps
    // it, up to date.
    void finish(bool shutDownSucceeded);

    const store::Journal& journal() const { return journal_; }
    // Every memo Restore puts back (and every one start-up loads) has its text.
    bool restored() const;
    // Nothing waits to be journalled: no timer runs and no write is under way.
    bool idle() const { return !timer_->isActive() && !worker_.joinable(); }

    // Endings that skip shut-down but still run code (exit() from inside a library, as when the
    // display connection breaks; std::terminate) journal the latest state first.
    static void guardAbruptEndings();
    static void journalOnAbruptEnd();

signals:
    // Something a close would write changed: a memo, the term list or the settings.
    void contentChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Write {
        int part;
        enum Kind { Small, Snapshot, Exact, Change, OnFile, Remove } kind = Small;
        std::function<QByteArray()> make{}; // a small part's bytes, made on the writing thread
        QString text{};                     // a memo's, for a snapshot or kept exactly
        store::MemoChange change{};
        qsizetype lengthAfter = 0;
        QByteArray fileBytes{}; // the data file a part built on it starts from
        qsizetype baseLength = 0;
        std::optional<base::ChangedSpan> span{}; // what the change was taken from
        int base = 0;      // the memo's file base it was taken on (see bases_)
        bool anew = false; // the part starts anew from the file, whatever it held
    };
    struct Result {
        int part;
        bool ok;
        QString reason;
        QByteArray bytes;                        // what was written, for the small parts
        std::optional<base::ChangedSpan> span{}; // a memo change's, taken again if it failed
        Write::Kind kind = Write::Small;
        int base = 0;
        bool anew = false;
    };

    // The data file a journal part stands for, by its Windows path.
    static QString windowsPathOf(int part);

    void watch();
    void changed(int part);
    void writeLater();
    void startWrites();
    // Brings the copies of the memos to be written up to date; true when every one is whole.
    bool copyMemos(qint64 budgetNs);
    std::vector<Write> takeWrites();
    std::vector<Result> writeAll(const std::vector<Write>& writes);
    // The memo's next write is its whole text: its part has none yet (and its data file cannot
    // stand for it), its changes outgrew it, its data file changed under it, or the change is
    // too long to take from the memo in one go.
    bool wantsWhole(int index) const;
    // The data file still holds what start-up loaded into the memo.
    bool fileAsLoaded(int index) const;
    std::optional<Write> takeMemo(int index);
    void writesDone();
    void collect();
    void apply(const std::vector<Result>& results);

    // A save of data files begins: every change is in the journal before any file has it.
    void journalBeforeSave();
    // Every change made so far, journalled now; false when this run journals nothing (yet).
    bool writeEverything();
    // A data file is about to hold these bytes, what a memo's text gives: a part built on its
    // data file notes them, so that a kill after the file is replaced finds the part still fits.
    void fileReplacing(const QString& windowsPath, QByteArrayView bytes);

    // The small parts as they stand: terms, settings lines as shut-down writes them, stamps.
    QByteArray smallPart(int part) const;

    struct Differences;
    Differences differencesFrom(const store::JournalContent& content) const;
    // What Restore keeps beside a part's data file in place of putting it back.
    static QString besideText(const store::JournalContent& content, int part, bool unplaced);
    QString question(const Differences& d) const;
    void restore(const store::JournalContent& content, const Differences& d);
    // Puts a memo's journalled text back, the one shown at once and the others one at each turn
    // of the event loop, as the window's pending texts are handed over, so that the window
    // answers between them; a memo waiting for its text takes no typing, and none is journalled
    // before it has it.
    void restoreMemo(std::size_t index, const QString& text);
    void restoreAll();
    // A memo's part starts from its data file as start-up loaded it, as if nothing was ever taken
    // from the memo: at start-up, and when a long memo gets the text start-up read.
    void startFromLoadedFile(std::size_t index);
    bool restoring(std::size_t index) const;
    bool setAsideEarlier(QString* aside, qint64 comingBytes = 0);
    void tell(const QString& text, bool modeless);
    void settle();

    TForm1& form_;
    store::Journal journal_;
    // Both on the program's clock.
    std::unique_ptr<platform::ClockTimer> timer_;
    QDateTime firstChange_;
    std::array<bool, store::kJournalPartCount> dirty_{};
    std::array<std::optional<QByteArray>, store::kJournalPartCount> written_;
    bool anyWritten_ = false;
    // A memo's text as Restore set it, until its next edit: the document turns a few characters
    // into line breaks, and the text as given is the one to keep.
    struct ExactText {
        QString text;
        int revision = -1;
    };
    std::array<ExactText, 8> exact_;
    // Each memo's text, copied a slice at a time once it is to be written whole.
    std::vector<platform::DocumentCopy> copies_;
    // Each memo's part: its text once, then only what changed. The writing thread alone uses
    // them while it runs.
    std::vector<store::MemoLog> logs_;
    // What changed in each memo since the last write took it (none: nothing), and how long its
    // text was then.
    std::array<std::optional<base::ChangedSpan>, 8> spans_;
    std::array<qsizetype, 8> taken_{};
    // A long memo's part starts from its data file as start-up loaded it, rather than from a
    // copy of its text, as long as nothing was taken from the memo before and the file is still
    // the one loaded; once the file changes, the part is written whole.
    std::array<quint64, 8> loadedGenerations_{};
    std::array<bool, 8> fileBaseUsable_{};
    // Taken in from another program's save, the memo is its file's text again: its next write
    // starts the part anew from the file. Each such start counts one more base, so that what a
    // write taken on the base before reports changes nothing of the new one.
    std::array<bool, 8> rebase_{};
    std::array<int, 8> bases_{};

    std::thread worker_;
    // Puts the copies of data files into the earlier run's journal moved aside.
    std::thread asideCopies_;
    std::vector<Result> results_; // the worker's, read once it has been joined
    bool again_ = false;          // more changes came while writing

    bool settled_ = false;  // an earlier run's journal has been answered for (or there was none)
    bool finished_ = false; // the run has ended: nothing more is written
    bool failing_ = false;  // the last write failed; retried quietly
    bool failureTold_ = false;
    bool ending_ = false; // the process is ending: no boxes

    // The journal keeper an abrupt ending journals for.
    static std::atomic<Recovery*> current_;
};

} // namespace app
