#pragma once

#include "store/FileStamp.h"

#include <QByteArray>
#include <QString>

namespace store {

// Whether a symbolic link in the last step of a path is followed. A data file may be a link the
// user made; a sync tool's copy never is one a program should follow: whatever can put a file in a
// shared folder could point it at any file the user can read.
enum class Links { Followed, NotFollowed };

// The bytes of one data file, read whole. Only a regular file is read: a FIFO, a device, a socket
// or a folder in its place (also behind a symbolic link) is refused without waiting on it, and
// no more than `maxBytes` are ever taken from it, so that a file larger than a memo can hold
// (or one that grows while it is read) cannot fill the memory. What is read is what was opened:
// the checks are made on the open file, never on its path beforehand. The stamp is the one of
// the descriptor read, taken before reading: a file changed while it was read is read again, and
// one that keeps changing keeps a stamp that no longer matches it, so whoever compares it later
// reads it anew.
struct FileBytes {
    enum class Status { Read, CannotOpen, TooLarge };
    Status status = Status::CannotOpen;
    QByteArray bytes; // the whole content when Read, else empty
    FileStamp stamp;  // when Read
};
FileBytes readRegularFile(const QString& path, qint64 maxBytes, Links links = Links::Followed);

// What stands at a path itself, a symbolic link there not followed.
enum class EntryKind { None, Regular, Link, Folder, Special /* FIFO, socket, device */ };
EntryKind entryKindOf(const QString& path);

// An open file's descriptor, closed at the end of its scope; negative for none.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : fd_(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace store
