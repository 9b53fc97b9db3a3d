#pragma once

#include <map>
#include <optional>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

namespace platform {

// Tells when files may have changed on disk. The files are watched and so are the folders they
// (and the files their symbolic links lead to) are in: an editor or a sync tool saves by renaming
// a new file over the old one, and a file that is gone for a while is watched again once it is
// back. The system watches a file or a folder itself, not its name: once a name stands for
// another one (a file renamed over one that another program keeps open, which lives on, or a
// folder removed and made again), the new one is watched instead. While a folder is missing, the
// nearest folder above it that exists is watched, so that the folder is seen when it comes back,
// and its files with it. The system reports the changes; while nothing changes, nothing runs.
class FileWatch : public QObject {
    Q_OBJECT
public:
    explicit FileWatch(QObject* parent = nullptr);

    // Files named relative to the working folder are taken as it is now.
    void watch(const QStringList& files);
    QStringList watchedFiles() const { return files_; }

signals:
    // Something in a watched folder or file changed: any of the files may be new.
    void touched();

private:
    // What a path stands for on disk: one file or folder, whatever its name.
    struct Node {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Node&) const = default;
    };
    // What a path stands for now; nothing when nothing is there.
    static std::optional<Node> nodeOf(const QString& path);
    // Each path to watch and what it stands for now.
    std::map<QString, Node> wanted() const;
    void rewatch();

    QFileSystemWatcher watcher_;
    QStringList files_;
    // Each path watched, and what it stood for when its watch began.
    std::map<QString, Node> watched_;
};

} // namespace platform
