#include "store/Journal.h"

#include "store/SafeSave.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

// The journals moved aside: where they go, which are kept, and the copies of data files kept
// with them.

namespace store {

namespace {

// What the files in a folder take.
qint64 bytesIn(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        total += it.nextFileInfo().size();
    return total;
}

} // namespace

QString Journal::setAside(const QDateTime& when, QString* reason, qint64 comingBytes) const {
    const QString base = folder_ + QLatin1Char('/') + instance_ + QStringLiteral(".aside-") +
                         when.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + QStringLiteral("-%1").arg(n);
    if (::rename(QFile::encodeName(path()).constData(), QFile::encodeName(target).constData()) !=
        0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }
    // A move that a power cut may undo would bring the journal back under this run's: as if it
    // had not been moved.
    if (!flushFolder(folder_, reason))
        return QString();
    // Newest first: this one, then the others by their names, which sort by time.
    QStringList aside = setAsideFolders();
    const QString targetName = QFileInfo(target).fileName();
    aside.removeIf([&](const QString& p) { return QFileInfo(p).fileName() == targetName; });
    std::reverse(aside.begin(), aside.end());
    qint64 kept = bytesIn(target) + comingBytes;
    const qint64 room = 2 * kept;
    int count = 1;
    bool full = false;
    for (const QString& older : aside) {
        const qint64 size = bytesIn(older);
        full = full || count == kKeptAside || kept + size > room;
        if (full) {
            QDir(older).removeRecursively();
        } else {
            kept += size;
            ++count;
        }
    }
    return target;
}

bool Journal::keepBases(const QString& asideFolder, const std::array<QByteArray, 8>& bases,
                        QString* reason) {
    // At worst a part stays as it was found, its base in the data file for as long as nobody
    // changes that; a copy that fails stops none of the others.
    QString failure;
    for (std::size_t k = 0; k < bases.size(); ++k) {
        QString why;
        if (!bases[k].isEmpty() &&
            !replaceJournalFile(asideFolder + QLatin1Char('/') +
                                    journalPartName(kJournalMemo1 + int(k)) +
                                    QStringLiteral(".base"),
                                {bases[k]}, &why) &&
            failure.isEmpty())
            failure = why;
    }
    QString why;
    if (!flushFolder(asideFolder, &why) && failure.isEmpty())
        failure = why;
    *reason = failure;
    return failure.isEmpty();
}

QStringList Journal::setAsideFolders() const {
    QStringList found;
    const QDir dir(folder_);
    const QStringList names = dir.entryList({instance_ + QStringLiteral(".aside-*")},
                                            QDir::Dirs | QDir::NoSymLinks, QDir::Name);
    // Only the dated ones: the folder of sync copies lies beside them.
    const qsizetype dateAt = instance_.size() + QStringLiteral(".aside-").size();
    for (const QString& name : names)
        if (name.size() > dateAt && name[dateAt].isDigit())
            found << dir.filePath(name);
    return found;
}

QString Journal::syncCopiesFolder() const {
    return folder_ + QLatin1Char('/') + instance_ + QStringLiteral(".aside-sync");
}

} // namespace store
