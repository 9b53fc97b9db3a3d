#include "store/FileRead.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

Descriptor::~Descriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

namespace {

int openForReading(const QByteArray& path, Links links) {
    // O_NONBLOCK: opening a FIFO for reading waits for a writer otherwise, and a device may wait
    // for its carrier; on the regular file that is then the only thing read it changes nothing.
    // O_NOFOLLOW: a link in the last step is refused by the open itself, so that nothing can put
    // one there between a look at the path and the open.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                      (links == Links::NotFollowed ? O_NOFOLLOW : 0);
    int fd;
    do
        fd = ::open(path.constData(), flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

EntryKind entryKindOf(const QString& path) {
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return EntryKind::None;
    if (S_ISREG(info.st_mode))
        return EntryKind::Regular;
    if (S_ISLNK(info.st_mode))
        return EntryKind::Link;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    return EntryKind::Special;
}

namespace {

FileBytes readOpenFile(int fd, qint64 maxBytes, const struct stat& info) {
    if (info.st_size > maxBytes)
        return {FileBytes::Status::TooLarge, {}, {}};
    // The size is only a first guess: a file in /proc says 0, another may grow meanwhile. One byte
    // more than allowed is asked for, so that a file that has grown past the limit is noticed.
    const qint64 limit = maxBytes + 1;
    QByteArray bytes(qsizetype(std::min<qint64>(qint64(info.st_size) + 1, limit)),
                     Qt::Uninitialized);
    qint64 filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled >= limit)
                return {FileBytes::Status::TooLarge, {}, {}};
            bytes.resize(qsizetype(std::min<qint64>(std::max<qint64>(filled * 2, 4096), limit)));
        }
        const ssize_t got =
            ::pread(fd, bytes.data() + filled, size_t(bytes.size() - filled), off_t(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {FileBytes::Status::CannotOpen, {}, {}};
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > maxBytes)
        return {FileBytes::Status::TooLarge, {}, {}};
    bytes.truncate(qsizetype(filled));
    return {FileBytes::Status::Read, std::move(bytes), {}};
}

} // namespace

FileBytes readRegularFile(const QString& path, qint64 maxBytes, Links links) {
    const Descriptor file(openForReading(QFile::encodeName(path), links));
    struct stat info{};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {FileBytes::Status::CannotOpen, {}, {}};
    // A writer rewriting the file in place meanwhile shows in its stamp: read again, a few times.
    constexpr int kTries = 3;
    for (int attempt = 1;; ++attempt) {
        const FileStamp before = stampOfDescriptor(file.get());
        FileBytes read = readOpenFile(file.get(), maxBytes, info);
        read.stamp = before;
        if (read.status != FileBytes::Status::Read || attempt == kTries ||
            stampOfDescriptor(file.get()) == before)
            return read;
        if (::fstat(file.get(), &info) != 0)
            return {FileBytes::Status::CannotOpen, {}, {}};
    }
}

} // namespace store
