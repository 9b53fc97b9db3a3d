#pragma once

#include <QString>
#include <QtGlobal>

namespace store {

// What tells that a file was changed by someone else since this program last read or wrote it:
// any save replaces or rewrites it, which moves its change time, and a save by rename gives it a
// new inode as well.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 inode = 0;
    quint64 device = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file a path names, symbolic links followed; `exists` is false when there is
// none.
FileStamp stampOf(const QString& path);
// The stamp of the file an open descriptor is on: the very file read or written, whatever the
// path names by now.
FileStamp stampOfDescriptor(int fd);

} // namespace store
