#pragma once

#include "store/FileStamp.h"

#include <QByteArray>
#include <QString>

namespace store {

// The bytes of one data file, read whole. Only a regular file is read: a FIFO, a device, a socket
// or a folder in its place (also behind a symbolic link) is refused without waiting on it, and
// no more than `maxBytes` are ever taken from it, so that a file larger than a memo can hold
// (or one that grows while it is read) cannot fill the memory.
// The stamp is the one of the descriptor read, taken before reading: a file changed while it was
// read is read again, and one that keeps changing keeps a stamp that no longer matches it, so
// whoever compares it later reads it anew.
struct FileBytes {
    enum class Status { Read, CannotOpen, TooLarge };
    Status status = Status::CannotOpen;
    QByteArray bytes; // the whole content when Read, else empty
    FileStamp stamp;  // when Read
};
FileBytes readRegularFile(const QString& path, qint64 maxBytes);

} // namespace store
