#include "platform/services/FileWatch.h"

#include <optional>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace platform {

// Symbolic links followed, as the system's watch follows them.
std::optional<FileWatch::Node> FileWatch::nodeOf(const QString& path) {
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Node{quint64(st.st_dev), quint64(st.st_ino)};
}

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
    files_.clear();
    for (const QString& file : files)
        files_ << QFileInfo(file).absoluteFilePath();
    rewatch();
}

std::map<QString, FileWatch::Node> FileWatch::wanted() const {
    std::map<QString, Node> paths;
    const auto want = [&](const QString& path) {
        const auto node = nodeOf(path);
        if (node)
            paths[path] = *node;
        return node.has_value();
    };
    for (const QString& file : files_) {
        const QFileInfo info(file);
        // The folder, or while it is missing the nearest one above it that is there.
        for (QString folder = info.absolutePath(); !want(folder);) {
            const QString above = QFileInfo(folder).absolutePath();
            if (above == folder)
                break;
            folder = above;
        }
        if (want(info.absoluteFilePath())) {
            const QString target = info.canonicalFilePath();
            if (!target.isEmpty())
                want(QFileInfo(target).absolutePath());
        }
    }
    return paths;
}

void FileWatch::rewatch() {
    // What the system still watches: a watch whose file or folder went away has ended.
    const QStringList active = watcher_.files() + watcher_.directories();
    std::erase_if(watched_, [&](const auto& entry) { return !active.contains(entry.first); });
    // A folder that comes back while it is being watched for is watched in turn, and so on:
    // once more each time the paths to watch moved on meanwhile.
    for (int round = 0; round < 8; ++round) {
        const std::map<QString, Node> paths = wanted();
        QStringList ended;
        for (auto entry = watched_.begin(); entry != watched_.end();) {
            const auto found = paths.find(entry->first);
            if (found == paths.end() || found->second != entry->second) {
                ended << entry->first;
                entry = watched_.erase(entry);
            } else {
                ++entry;
            }
        }
        if (!ended.isEmpty())
            watcher_.removePaths(ended);
        QStringList added;
        for (const auto& [path, node] : paths)
            if (!watched_.contains(path))
                added << path;
        if (added.isEmpty() && ended.isEmpty())
            return;
        const QStringList failed = added.isEmpty() ? QStringList() : watcher_.addPaths(added);
        for (const QString& path : added)
            if (!failed.contains(path))
                watched_[path] = paths.at(path);
        if (wanted() == paths)
            return;
    }
}

} // namespace platform
