#include "store/SafeSave.h"

#include <cerrno>
#include <fcntl.h>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.first(slash);
}

// Closes the descriptor it holds when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and says whether everything written reached the file system.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

int openRetrying(const QByteArray& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void syncFolder(const QString& folder) {
    FileDescriptor dir(openRetrying(nativePath(folder), O_RDONLY | O_DIRECTORY));
    if (dir.valid())
        ::fsync(dir.get());
}

bool isReadOnly(const QByteArray& path, const struct stat& st) {
    // Mode bits as well as access(): a file nobody may write counts as read-only even for root.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
           ::access(path.constData(), W_OK) != 0;
}

bool writeInPlace(const QByteArray& path, QByteArrayView bytes, const WriteStep& write) {
    FileDescriptor file(openRetrying(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
    if (!file.valid())
        return false;
    const bool written = write(file.get(), bytes) && ::fsync(file.get()) == 0;
    return file.close() && written;
}

bool replaceByRename(const QString& target, const struct stat* old, QByteArrayView bytes,
                     const WriteStep& write) {
    const QString folder = folderOf(target);
    const QString stem = folder + QStringLiteral("/.") + QFileInfo(target).fileName() + u'.';
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = nativePath(stem + QString::number(QRandomGenerator::global()->generate(), 36) +
                          QStringLiteral(".tmp"));
        // 0666 lets the umask decide for a new file, as for any file the user creates.
        fd = openRetrying(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    FileDescriptor file(fd);
    if (!file.valid())
        return false;
    bool ok = true;
    if (old) {
        ok = ::fchmod(file.get(), old->st_mode & 07777) == 0;
        if (ok && old->st_gid != getegid())
            (void)::fchown(file.get(), uid_t(-1), old->st_gid); // the group where we may
    }
    ok = ok && write(file.get(), bytes) && ::fsync(file.get()) == 0;
    ok = file.close() && ok;
    ok = ok && ::rename(temp.constData(), nativePath(target).constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    syncFolder(folder);
    return true;
}

} // namespace

bool writeAllBytes(int fd, QByteArrayView bytes) {
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

QString resolveLinks(const QString& path) {
    QString current = path;
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget(); // absolute, even when the target is missing
    }
    return current;
}

bool saveFile(const QString& path, QByteArrayView bytes, const WriteStep& write) {
    const QString target = resolveLinks(path);
    const QByteArray native = nativePath(target);
    const QByteArray folder = nativePath(folderOf(target));
    struct stat st {};
    const bool exists = ::stat(native.constData(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || isReadOnly(native, st)))
        return false;
    const bool folderTakesNewFiles = ::access(folder.constData(), W_OK | X_OK) == 0;
    const bool inPlace =
        !folderTakesNewFiles || (exists && (st.st_nlink > 1 || st.st_uid != geteuid()));
    if (inPlace)
        return writeInPlace(native, bytes, write);
    return replaceByRename(target, exists ? &st : nullptr, bytes, write);
}

bool createNewFile(const QString& path, QByteArrayView bytes, const WriteStep& write) {
    FileDescriptor file(openRetrying(nativePath(path), O_WRONLY | O_CREAT | O_EXCL, 0666));
    if (!file.valid())
        return false;
    const bool written = write(file.get(), bytes) && ::fsync(file.get()) == 0;
    if (!(file.close() && written)) {
        ::unlink(nativePath(path).constData());
        return false;
    }
    syncFolder(folderOf(path));
    return true;
}

} // namespace store
