#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>

namespace platform {

// Tells when files may have changed on disk. The files are watched and so are the folders they
// (and the files their symbolic links lead to) are in: an editor or a sync tool saves by renaming
// a new file over the old one, which ends the watch of the old one, and a file that is gone for
// a while is watched again once it is back. The system reports the changes; while nothing
// changes, nothing runs.
class FileWatch : public QObject {
    Q_OBJECT
public:
    explicit FileWatch(QObject* parent = nullptr);

    void watch(const QStringList& files);
    QStringList watchedFiles() const { return files_; }

signals:
    // Something in a watched folder or file changed: any of the files may be new.
    void touched();

private:
    void rewatch();

    QFileSystemWatcher watcher_;
    QStringList files_;
};

} // namespace platform
