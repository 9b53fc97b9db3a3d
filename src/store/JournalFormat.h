#pragma once

#include "store/DataFileSet.h"
#include "store/FileStamp.h"

#include <map>
#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace store {

// The bytes of the recovery journal's parts. The journal is a folder of parts, one per memo, one
// for the term list, one for the settings lines and one for the data files' stamps.
// The parts of the data files are numbered as the files are (DataFile).
enum JournalPart : int {
    kJournalMemo1 = int(DataFile::Memo1), // ... kJournalMemo1 + 7: the memos of tabs A to H
    kJournalTerms = int(DataFile::Terms),
    kJournalSettings = int(DataFile::Settings),
    kJournalStamps = kDataFileCount,
    kJournalPartCount = kDataFileCount + 1,
};

QString journalPartName(int part);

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

// The format read back, for the journal's replay and its writer.
namespace journalformat {

// A small part's file: a header line naming the part, its content's length and checksum, then
// the content.
QByteArray partHeader(int part, const QByteArray& content);
// The content of a part file, or nothing when it is not a whole part of this kind.
std::optional<QByteArray> contentOf(int part, const QByteArray& file);

// Each record of a memo's log: one line "Tarvoner journal 2 <part> <number> <kind> <position>
// <removed> <length after> <bytes>" and the checksum of that line's fields and the text, then the
// text. The number runs from 0 (the snapshot) on, so that a record from another place or out of
// order is told from one of this part; the lengths let a change be checked against the text it
// changes.
inline constexpr char kLogMagic[] = "Tarvoner journal 2";

// The kinds: a snapshot and a change whose text has CR LF line breaks, the same for a text that
// holds a CR or LF of its own (the editor never makes one, but a text so made is kept exactly),
// and a text kept as given.
inline constexpr char kSnapshot[] = "text";
inline constexpr char kRawSnapshot[] = "rawtext";
inline constexpr char kExact[] = "exact";
inline constexpr char kChange[] = "change";
// The data file's bytes stand for the text: the position is their count, the text their checksum.
inline constexpr char kFileBase[] = "file";
inline constexpr char kRawChange[] = "rawchange";

struct LogRecord {
    qint64 sequence = 0;
    QByteArray kind;
    qsizetype position = 0, removed = 0, lengthAfter = 0;
    QByteArrayView text;
    qsizetype end = 0; // where the next record starts
};
// The whole record at `from`, or nothing when the bytes there are not one (cut off, damaged,
// another part's).
std::optional<LogRecord> recordAt(int part, QByteArrayView bytes, qsizetype from);

QByteArray checksumOf(QByteArrayView bytes);
// A text with CR LF line breaks from the editor's own form and back.
QString fromDocumentForm(const QString& documentText);
QString toDocumentForm(QString crLfText);

// The stamps part's content read back; nothing when a line is not one of stampsPart's.
std::optional<std::map<QString, FileStamp>> readStamps(const QByteArray& bytes);

} // namespace journalformat

} // namespace store
