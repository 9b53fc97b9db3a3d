/*
 * Judges whether a sync is under way from the age of the temporary file beside the target.
 */
#include "store/SyncTemp.h"

#include <QDateTime>
#include <QFileInfo>

namespace store {

QString syncTempName(const QString& fileName) {
    return QStringLiteral(".syncthing.%1.tmp").arg(fileName);
}

bool syncToolWriting(const QString& path) {
    const QFileInfo file(path);
    const QFileInfo temp(file.absolutePath() + QLatin1Char('/') + syncTempName(file.fileName()));
    // A modification time in the future gives negative seconds and counts as fresh.
    return temp.exists() &&
           temp.lastModified().secsTo(QDateTime::currentDateTime()) < kSyncTempFresh.count();
}

} // namespace store
