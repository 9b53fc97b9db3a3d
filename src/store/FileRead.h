#pragma once

#include <QByteArray>
#include <QString>

namespace store {

// The bytes of one data file, read whole. Only a regular file is read: a FIFO, a device, a socket
// or a folder in its place (also behind a symbolic link) is refused without waiting on it, and
// no more than `maxBytes` are ever taken from it, so that a file larger than a memo can hold
// (or one that grows while it is read) cannot fill the memory.
struct FileBytes {
    enum class Status { Read, CannotOpen, TooLarge };
    Status status = Status::CannotOpen;
    QByteArray bytes; // the whole content when Read, else empty
};
FileBytes readRegularFile(const QString& path, qint64 maxBytes);

} // namespace store
