/*
 * Finds the room for a save by asking the file system under each data file's nearest existing
 * folder and keeping the smallest answer.
 */
#include "store/FreeSpace.h"

#include "store/DataFileSet.h"

#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace store {

qint64 freeBytes(const QString& path) {
    const QFileInfo given(path);
    QString folder = given.isDir() ? given.absoluteFilePath() : given.absolutePath();
    while (!QFileInfo(folder).isDir() && folder != QDir::rootPath())
        folder = QFileInfo(folder).absolutePath();
    const QStorageInfo storage(folder);
    return storage.isValid() ? std::max<qint64>(storage.bytesAvailable(), 0) : 0;
}

qint64 roomFor(const DataFiles& files) {
    // -1 means no file asked yet; 0 cannot mean that, being a real answer for a full disk.
    qint64 least = -1;
    for (const DataFile file : kDataFiles) {
        const qint64 room = freeBytes(files.mappedPath(windowsPath(file)));
        least = least < 0 ? room : std::min(least, room);
    }
    return std::max<qint64>(least, 0);
}

} // namespace store
