#include "store/VersionStore.h"

#include "store/FileRead.h"
#include "store/SafeSave.h"

#include <algorithm>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    return createNewFile(path, bytes) || QFileInfo::exists(path);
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
