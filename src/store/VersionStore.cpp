#include "store/VersionStore.h"

#include "store/FileRead.h"

#include <algorithm>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <vector>

namespace store {

QString VersionStore::pathOf(const QByteArray& checksum) const {
    return folder_ + QLatin1Char('/') + QString::fromLatin1(checksum.toHex());
}

bool VersionStore::keep(const QByteArray& checksum, const QByteArray& bytes) const {
    if (checksum.isEmpty() || bytes.size() > kLargestKept)
        return false;
    const QString path = pathOf(checksum);
    if (QFileInfo::exists(path)) {
        // Its age counts from its last use, so that a version still in use is not pruned.
        QFile file(path);
        return file.open(QIODevice::ReadWrite) &&
               file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    }
    if (!QDir().mkpath(folder_))
        return false;
    QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Written beside and renamed, so that a version under its name is whole, but never flushed
    // to disk: the store is a cache. A version a crash takes only leaves a later merge to start
    // from the likeliest base, as it would without the store; no text is lost with it.
    const QString temp =
        path + QStringLiteral(".%1.part")
                   .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (written && QFile::rename(temp, path))
        return true;
    QFile::remove(temp);
    return QFileInfo::exists(path);
}

std::optional<QByteArray> VersionStore::find(const QByteArray& checksum) const {
    if (checksum.isEmpty())
        return std::nullopt;
    FileBytes read = readRegularFile(pathOf(checksum), kLargestKept);
    if (read.status != FileBytes::Status::Read ||
        QCryptographicHash::hash(read.bytes, QCryptographicHash::Sha1) != checksum)
        return std::nullopt;
    return std::move(read.bytes);
}

bool VersionStore::has(const QByteArray& checksum) const {
    return !checksum.isEmpty() && QFileInfo::exists(pathOf(checksum));
}

void VersionStore::prune(const QDateTime& now, std::chrono::seconds maxAge, qint64 maxBytes) const {
    QFileInfoList entries =
        QDir(folder_).entryInfoList(QDir::Files | QDir::Hidden, QDir::Time); // newest first
    if (entries.isEmpty())
        return;
    const QDateTime oldest = now.addSecs(-maxAge.count());
    qint64 total = entries.front().size();
    for (qsizetype i = 1; i < entries.size(); ++i) {
        const QFileInfo& entry = entries[i];
        total += entry.size();
        if (entry.lastModified() < oldest || total > maxBytes) {
            QFile::remove(entry.filePath());
            total -= entry.size();
        }
    }
}

} // namespace store
