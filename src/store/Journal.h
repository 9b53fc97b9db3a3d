#pragma once

#include "store/FileStamp.h"

#include <array>
#include <map>
#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace store {

// The recovery journal: everything shut-down would write, kept while the program runs, so that a
// run that ends without its shut-down (a kill, a lost display, a crash) loses nothing. It is a
// folder of parts, one per memo, one for the term list, one for the settings lines and one for
// the data files' stamps; each part is written on its own, safely, when it changes. A part that
// is absent was never changed by the run that wrote the journal.
enum JournalPart : int {
    kJournalMemo1 = 0, // ... kJournalMemo1 + 7: the memos of tabs A to H
    kJournalTerms = 8,
    kJournalSettings = 9,
    kJournalStamps = 10,
    kJournalPartCount = 11,
};

QString journalPartName(int part);

// What a journal holds.
struct JournalContent {
    std::array<std::optional<QString>, 8> memos; // the texts, line breaks CR LF
    // The memo's part ended in bytes that are not a whole change (a write cut off by a kill, or
    // damage): its text is the one the whole changes before them give.
    std::array<bool, 8> damagedTails{};
    std::optional<QStringList> terms;
    std::optional<QString> settings; // the settings lines as shut-down writes them, CR LF
    // Each data file (as the program names it) as that run last read or wrote it.
    std::map<QString, FileStamp> stamps;

    bool isEmpty() const;
};

// The bytes of each small part, as written and read back by JournalContent; and a memo's part in
// one piece, as earlier versions wrote it and a journal they left is still read: a memo's text in
// which each breakMark stands for a line break (0: the text has CR LF already).
QByteArray memoPart(const QString& text, char16_t breakMark = 0);
QByteArray termsPart(const QStringList& terms);
QByteArray settingsPart(const QString& settingsText);
QByteArray stampsPart(const std::map<QString, FileStamp>& stamps);

// A memo's part is a log: a snapshot of its text, then each later change appended as a record of
// its own with its own checksum, so that typing in a long memo writes what was typed, not the
// memo. A change counts positions in the editor's own text, where a line break is one character
// (kDocumentBreak); every text in a record has CR LF line breaks, as a memo file has.
inline constexpr char16_t kDocumentBreak = 0x2029;

struct MemoChange {
    qsizetype position = 0;
    qsizetype removed = 0;
    QString inserted; // in the editor's own form, line breaks kDocumentBreak
};

// What changed in a memo since the journal last took it, as one change: whatever lies between
// the start and the end that no change touched. Typing in one place makes a small change
// however long the memo is; changes far apart make one that spans them.
struct EditSpan {
    qsizetype before = -1; // the length of the text the journal holds; -1: nothing changed
    qsizetype head = 0;    // characters at the start no change touched
    qsizetype tail = 0;    // the same at the end

    bool isEmpty() const { return before < 0; }
    // The editor's text, of `journalled` characters in the journal, changed at `from`: `added`
    // characters now stand there, and the text is `lengthNow` long.
    void note(qsizetype journalled, qsizetype from, qsizetype added, qsizetype lengthNow);
    // This span and a later one together: changes taken for a write that failed, then more.
    void widen(const EditSpan& later);
    // The change as it stands, for a text now `lengthNow` long: its position, how much of the
    // journalled text it removes, and where its inserted text ends in the text now.
    qsizetype position() const { return head; }
    qsizetype removed(qsizetype lengthNow) const;
    qsizetype insertedEnd(qsizetype lengthNow) const;
};

// The records, as plain bytes. A snapshot of the editor's text (line breaks kDocumentBreak), one
// of a text to be kept exactly as given (CR LF; no change can follow it), and a change.
QByteArray memoSnapshotRecord(int part, const QString& documentText);
QByteArray memoExactRecord(int part, const QString& crLfText);
QByteArray memoChangeRecord(int part, qint64 sequence, const MemoChange& change,
                            qsizetype lengthAfter);

struct MemoLogText {
    QString text;         // CR LF
    qsizetype records;    // the whole records it was made of
    qsizetype wholeBytes; // the bytes they take, from the start of the part
    bool damagedTail;     // bytes after them that are not a whole record that fits
};
// The text a memo part gives: its snapshot with every whole change after it applied. Nothing
// when not even the snapshot is whole.
std::optional<MemoLogText> readMemoLog(int part, QByteArrayView bytes);

class Journal;

// One memo's part as it is written: a snapshot replaces it (safely), a change is appended and
// flushed. Used by one thread at a time.
class MemoLog {
public:
    MemoLog(const Journal& journal, int part);

    // The part holds a snapshot this log wrote, so a change can follow it.
    bool started() const { return sequence_ > 0 && !exact_; }
    // The changes since the snapshot take more room than a new snapshot would: reading them
    // back gets slower and no byte of them is needed any more.
    bool wantsSnapshot() const;
    // A new part of one snapshot record in place of whatever was there.
    bool writeSnapshot(const QString& documentText, QString* reason);
    bool writeExact(const QString& crLfText, QString* reason);
    // One change after the last record written. A failed append leaves the part as it was.
    bool append(const MemoChange& change, qsizetype lengthAfter, QString* reason);
    // The part is gone (the journal removed): the next write is a snapshot.
    void forget();

    qint64 size() const { return size_; }

private:
    bool replaceWith(const QByteArray& record, bool exact, QString* reason);

    QString folder_, journalPath_, path_;
    int part_;
    qint64 sequence_ = 0; // the next record's number; 0: nothing written
    qint64 size_ = 0;     // the whole records' bytes
    qint64 snapshotSize_ = 0;
    bool exact_ = false;
};

class Journal {
public:
    // $XDG_STATE_HOME/tarvoner, or ~/.local/state/tarvoner when that is not set.
    static QString defaultFolder();
    // How many journals moved aside are kept.
    static constexpr int kKeptAside = 5;

    // The journal of one instance name (the name the single-instance lock goes by).
    Journal(QString folder, QString instanceName);

    const QString& folder() const { return folder_; }
    // The journal's own folder: "<folder>/<instance>.journal".
    QString path() const;
    bool exists() const;

    // Replaces one part: a new file, flushed, renamed over the old one, the folder flushed. The
    // folders are made as needed, readable by this user only. False, with the reason, when the
    // part could not be written; the part as it was stays.
    bool write(int part, const QByteArray& bytes, QString* reason) const;

    // Every part there is. Nothing, with the reason, when a part is torn or not a journal part.
    std::optional<JournalContent> read(QString* reason) const;

    // Gone, with everything in it.
    bool remove() const;

    // Moved to a folder beside it named after the time ("<instance>.aside-2026-12-21-044000").
    // Of those, this newest one is always kept, and the ones before it as long as all kept take
    // at most twice its size, kKeptAside at most. Returns the new path, or empty with the reason.
    QString setAside(const QDateTime& when, QString* reason) const;
    // The journals moved aside, oldest first.
    QStringList setAsideFolders() const;
    // Where a sync tool's conflict copies go once merged ("<folder>/<instance>.aside-sync"): kept
    // with the journals moved aside, but never removed to make room.
    QString syncCopiesFolder() const;
    // A memo's part, to be written.
    MemoLog memoLog(int part) const { return MemoLog(*this, part); }

private:
    friend class MemoLog;
    QString folder_;
    QString instance_;
};

} // namespace store
