#pragma once

#include "store/DataFileSet.h"
#include "store/FileStamp.h"

#include <array>
#include <functional>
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
// The parts of the data files are numbered as the files are (DataFile).
enum JournalPart : int {
    kJournalMemo1 = int(DataFile::Memo1), // ... kJournalMemo1 + 7: the memos of tabs A to H
    kJournalTerms = int(DataFile::Terms),
    kJournalSettings = int(DataFile::Settings),
    kJournalStamps = kDataFileCount,
    kJournalPartCount = kDataFileCount + 1,
};

QString journalPartName(int part);

// What a journal holds.
struct JournalContent {
    std::array<std::optional<QString>, 8> memos; // the texts, line breaks CR LF
    // The memo's part ended in bytes that are not a whole change (a write cut off by a kill, or
    // damage): its text is the one the whole changes before them give.
    std::array<bool, 8> damagedTails{};
    // A memo's part built on its data file (see MemoBase) whose file no longer holds the bytes
    // it was built on: its changes cannot be placed, so only the text they inserted is here, in
    // the order it was typed (CR LF); the memo's own entry is empty.
    std::array<QStringList, 8> unplaced;
    // The memo's part is built on its data file, as that file is now.
    std::array<bool, 8> builtOnFile{};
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

// A memo's part is a log: a snapshot of its text (or, for a long memo still as its data file
// holds it, that file named by its checksum), then each later change appended as a record of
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
// In place of a snapshot of a long memo that is still what its data file holds, the file itself,
// by its length and checksum: the first key typed in a 10 MB memo writes what it typed, not
// 10 MB. `documentLength` is the editor's text's length as loaded from those bytes.
QByteArray memoFileBaseRecord(int part, QByteArrayView fileBytes, qsizetype documentLength);
// A memo at least this long is built on its data file; a shorter one's snapshot costs little.
inline constexpr qsizetype kFileBaseLeast = 64 * 1024;
// A mark, after the first record: the text the records before it give is the one these bytes
// of the data file give once loaded. Written just before this run puts them in the file, so
// that whenever a kill comes, the next start finds either the file as it was (which the records
// before still fit) or these bytes, whose text it then takes from there on: a part built on the
// file's earlier bytes is placed on the new ones.
QByteArray memoFileMarkRecord(int part, qint64 sequence, QByteArrayView fileBytes,
                              qsizetype documentLength);
QByteArray memoExactRecord(int part, const QString& crLfText);
QByteArray memoChangeRecord(int part, qint64 sequence, const MemoChange& change,
                            qsizetype lengthAfter);

// What a part built on its data file starts from, in the run that reads it: the file's bytes as
// that run read them, and the editor's text as loaded from them (line breaks kDocumentBreak),
// asked for only when the bytes are the ones the part was built on. Used on the reading thread.
struct MemoBase {
    QByteArray fileBytes;
    std::function<QString()> documentText;
};

struct MemoLogText {
    QString text;         // CR LF
    qsizetype records;    // the whole records it was made of
    qsizetype wholeBytes; // the bytes they take, from the start of the part
    bool damagedTail;     // bytes after them that are not a whole record that fits
    // Its text stands on the data file's bytes in `base`: the part starts from them, or its
    // text before a mark of them (memoFileMarkRecord) was not known without them.
    bool builtOnFile = false;
    // Built on a file that holds none of the bytes it names: no text, only what each of its
    // changes inserted.
    bool baseMissing = false;
    QStringList unplaced; // CR LF
};
// The text a memo part gives: its snapshot (or its data file's text, from `base`) with every
// whole change after it applied; where that is not known, from a mark of the bytes `base`
// holds on, their text with the changes after it. Nothing when not even the first record is
// whole.
std::optional<MemoLogText> readMemoLog(int part, QByteArrayView bytes,
                                       const MemoBase* base = nullptr);

class Journal;

// One memo's part as it is written: a snapshot replaces it (safely), a change is appended and
// flushed. Used by one thread at a time.
class MemoLog {
public:
    MemoLog(const Journal& journal, int part);

    // The part holds a snapshot this log wrote, so a change can follow it.
    bool started() const { return sequence_ > 0 && !exact_; }
    // What the part starts from is the data file, not a snapshot.
    bool builtOnFile() const { return started() && onFile_; }
    // The changes since the snapshot take more room than a new snapshot would: reading them
    // back gets slower and no byte of them is needed any more.
    bool wantsSnapshot() const;
    // A new part of one snapshot record in place of whatever was there.
    bool writeSnapshot(const QString& documentText, QString* reason);
    bool writeExact(const QString& crLfText, QString* reason);
    // A new part built on the data file's bytes (the editor's text `documentLength` long as
    // loaded from them) and the first change since.
    bool writeOnFile(const QByteArray& fileBytes, qsizetype documentLength,
                     const MemoChange& change, qsizetype lengthAfter, QString* reason);
    // One change after the last record written. A failed append leaves the part as it was.
    bool append(const MemoChange& change, qsizetype lengthAfter, QString* reason);
    // A mark after the last record (memoFileMarkRecord): the text the part gives is what
    // `fileBytes` give, loaded as a text `documentLength` long. Appended as a change is.
    bool appendFileMark(QByteArrayView fileBytes, qsizetype documentLength, QString* reason);
    // No part at all, as for a memo this run never changed.
    bool remove(QString* reason);
    // The part is gone (the journal removed): the next write is a snapshot.
    void forget();

    qint64 size() const { return size_; }

private:
    bool replaceWith(const QByteArray& records, qint64 count, QString* reason);
    bool appendRecord(const QByteArray& record, QString* reason);

    QString folder_, journalPath_, path_;
    int part_;
    qint64 sequence_ = 0;  // the next record's number; 0: nothing written
    qint64 size_ = 0;      // the whole records' bytes
    qint64 firstSize_ = 0; // the first record's
    qint64 textSize_ = 0;  // what the text it starts from takes: the snapshot, or the file
    bool exact_ = false;
    bool onFile_ = false;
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
    // A memo part built on its data file starts from `bases` (by memo), when given.
    std::optional<JournalContent> read(QString* reason,
                                       const std::array<MemoBase, 8>* bases = nullptr) const;

    // Gone, with everything in it.
    bool remove() const;

    // Moved to a folder beside it named after the time ("<instance>.aside-2026-12-21-044000").
    // Of the folders moved aside, this newest one is always kept, and the ones before it as long
    // as all kept take at most twice its size (with `comingBytes` that are still to be put in
    // it), kKeptAside at most. Returns the new path, or empty with the reason.
    QString setAside(const QDateTime& when, QString* reason, qint64 comingBytes = 0) const;
    // Puts a copy of the data file's bytes (by memo; empty: none) beside each memo part built on
    // its data file in a journal moved aside ("memo2.base"), so that the part is whole without
    // the file, which the run after it may change. Touches nothing but those files.
    static void keepBases(const QString& asideFolder, const std::array<QByteArray, 8>& bases);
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
