#pragma once

#include "store/JournalFormat.h"

#include <initializer_list>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace store {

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

// A file of the journal written whole or not at all: a new file, readable by this user only,
// holding `pieces` one after the other, flushed and renamed over the old one. False, with the
// reason, when it could not be; the old file stays. The folder holding it is left to the caller
// to flush, once for all the files it writes there.
bool replaceJournalFile(const QString& path, std::initializer_list<QByteArrayView> pieces,
                        QString* reason);

} // namespace store
