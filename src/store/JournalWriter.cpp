#include "store/JournalWriter.h"

#include "store/Journal.h"
#include "store/SafeSave.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// A write cut short (a disk with a little room left) reports no error; writing on until a write
// fails gives the reason ("No space left on device").
bool writeWhole(QFileDevice& file, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const qint64 written = file.write(bytes.data(), bytes.size());
        if (written <= 0)
            return false;
        bytes = bytes.sliced(qsizetype(written));
    }
    return true;
}

// A folder of ours: made readable by this user only, or left as the user has it.
bool makeFolder(const QString& path, QString* reason) {
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (!QDir().mkpath(info.absolutePath())) {
        *reason = QStringLiteral("cannot make the folder %1").arg(info.absolutePath());
        return false;
    }
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

bool replaceJournalFile(const QString& path, std::initializer_list<QByteArrayView> pieces,
                        QString* reason) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!std::all_of(pieces.begin(), pieces.end(),
                     [&file](QByteArrayView piece) { return writeWhole(file, piece); })) {
        *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

MemoLog::MemoLog(const Journal& journal, int part)
    : folder_(journal.folder_)
    , journalPath_(journal.path())
    , path_(journal.path() + QLatin1Char('/') + journalPartName(part))
    , part_(part) {}

bool MemoLog::wantsSnapshot() const {
    // A short memo's snapshot is cheap, but not worth writing after every few changes.
    constexpr qint64 kLeast = 64 * 1024;
    constexpr qint64 kMostRecords = 100'000;
    return started() &&
           (size_ - firstSize_ > std::max(textSize_, kLeast) || sequence_ > kMostRecords);
}

bool MemoLog::writeSnapshot(const QString& documentText, QString* reason) {
    const QByteArray record = memoSnapshotRecord(part_, documentText);
    if (!replaceWith(record, 1, reason))
        return false;
    firstSize_ = textSize_ = record.size();
    return true;
}

bool MemoLog::writeExact(const QString& crLfText, QString* reason) {
    const QByteArray record = memoExactRecord(part_, crLfText);
    if (!replaceWith(record, 1, reason))
        return false;
    firstSize_ = textSize_ = record.size();
    exact_ = true;
    return true;
}

bool MemoLog::writeOnFile(const QByteArray& fileBytes, qsizetype documentLength,
                          const MemoChange& change, qsizetype lengthAfter, QString* reason) {
    const QByteArray first = memoFileBaseRecord(part_, fileBytes, documentLength);
    if (!replaceWith(first + memoChangeRecord(part_, 1, change, lengthAfter), 2, reason))
        return false;
    firstSize_ = first.size();
    textSize_ = fileBytes.size();
    onFile_ = true;
    return true;
}

bool MemoLog::replaceWith(const QByteArray& records, qint64 count, QString* reason) {
    QString why;
    if (!makeFolder(folder_, &why) || !makeFolder(journalPath_, &why)) {
        *reason = why;
        return false;
    }
    if (!replaceJournalFile(path_, {records}, reason))
        return false;
    forget();
    // A part whose name may not survive a power cut is written whole again at the next write.
    if (!flushFolder(journalPath_, reason))
        return false;
    sequence_ = count;
    size_ = records.size();
    return true;
}

bool MemoLog::append(const MemoChange& change, qsizetype lengthAfter, QString* reason) {
    if (!started()) {
        *reason = QStringLiteral("%1 holds no snapshot to change").arg(path_);
        return false;
    }
    return appendRecord(memoChangeRecord(part_, sequence_, change, lengthAfter), reason);
}

bool MemoLog::appendFileMark(QByteArrayView fileBytes, qsizetype documentLength, QString* reason) {
    if (!started()) {
        *reason = QStringLiteral("%1 holds no snapshot to mark").arg(path_);
        return false;
    }
    return appendRecord(memoFileMarkRecord(part_, sequence_, fileBytes, documentLength), reason);
}

bool MemoLog::remove(QString* reason) {
    QFile file(path_);
    if (!file.exists()) {
        forget();
        return true;
    }
    if (!file.remove()) {
        *reason = file.errorString();
        return false;
    }
    forget();
    return flushFolder(journalPath_, reason);
}

bool MemoLog::appendRecord(const QByteArray& record, QString* reason) {
    QFile file(path_);
    // Only the part this log wrote: one removed meanwhile is not made anew from a change alone.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        *reason = file.errorString();
        forget();
        return false;
    }
    // Whatever an earlier failed append left after the whole records goes first.
    const bool written = (file.size() == size_ || file.resize(size_)) && file.seek(size_) &&
                         writeWhole(file, record) && file.flush() &&
                         ::fdatasync(file.handle()) == 0;
    if (!written) {
        *reason = file.error() != QFileDevice::NoError
                      ? file.errorString()
                      : QString::fromLocal8Bit(std::strerror(errno));
        // Cut back to the whole records; a part that cannot be is written anew next time.
        file.unsetError();
        if (!file.resize(size_))
            forget();
        return false;
    }
    ++sequence_;
    size_ += record.size();
    return true;
}

void MemoLog::forget() {
    sequence_ = 0;
    size_ = firstSize_ = textSize_ = 0;
    exact_ = onFile_ = false;
}

bool Journal::write(int part, const QByteArray& bytes, QString* reason) const {
    QString why;
    if (!makeFolder(folder_, &why) || !makeFolder(path(), &why)) {
        *reason = why;
        return false;
    }
    return replaceJournalFile(path() + QLatin1Char('/') + journalPartName(part),
                              {journalformat::partHeader(part, bytes), bytes}, reason) &&
           flushFolder(path(), reason);
}

} // namespace store
