#pragma once

#include <functional>
#include <QByteArray>
#include <QString>

namespace store {

// Writes bytes to an open file descriptor, all of them or fail. Tests put a failing one in its
// place to see what a save that breaks off half way leaves behind.
using WriteStep = std::function<bool(int fd, QByteArrayView bytes)>;
bool writeAllBytes(int fd, QByteArrayView bytes);

// Replaces a file's whole content so that a crash, a kill or a full disk leaves the old content or
// the new, never a torn file: a new file in the same folder, flushed, renamed over the old one,
// the folder flushed. The old file's permissions are kept; a symbolic link is written through to
// its target. Where the folder takes no new file, the file has more than one hard link or belongs
// to another user, the file is written in place instead. False when the file could not be
// written: missing folder, no access, a read-only file (then left as it was), a failed write.
bool saveFile(const QString& path, QByteArrayView bytes, const WriteStep& write = writeAllBytes);

// Creates a file that does not exist yet and writes bytes to it; never touches an existing file.
bool createNewFile(const QString& path, QByteArrayView bytes,
                   const WriteStep& write = writeAllBytes);

// The file a chain of symbolic links ends at (the path itself when it is no link).
QString resolveLinks(const QString& path);

} // namespace store
