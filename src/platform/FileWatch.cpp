/*
 * Watches a set of files and their folders, and emits touched() on any reported change without
 * saying which file it was. Both kinds of report run rewatch() first, so a file that was replaced
 * or came back is watched again before listeners react.
 */
#include "platform/FileWatch.h"

#include <QFileInfo>

namespace platform {

FileWatch::FileWatch(QObject* parent)
    : QObject(parent) {
    const auto changed = [this] {
        rewatch();
        emit touched();
    };
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
}

void FileWatch::watch(const QStringList& files) {
    files_ = files;
    rewatch();
}

void FileWatch::rewatch() {
    QStringList wanted;
    for (const QString& file : files_) {
        const QFileInfo info(file);
        wanted << info.absolutePath();
        if (info.exists()) {
            wanted << info.absoluteFilePath();
            // Differs from the absolute path when symbolic links are involved; it is empty if the
            // file has vanished since the check above.
            const QString target = info.canonicalFilePath();
            if (!target.isEmpty())
                wanted << QFileInfo(target).absolutePath();
        }
    }
    wanted.removeDuplicates();
    const QStringList watched = watcher_.files() + watcher_.directories();
    QStringList added;
    // Paths already watched are skipped, and a missing folder is left for a later call.
    for (const QString& path : wanted)
        if (!watched.contains(path) && QFileInfo::exists(path))
            added << path;
    if (!added.isEmpty())
        watcher_.addPaths(added);
}

} // namespace platform
