#include "store/SafeSave.h"

#include <algorithm>
#include <cerrno>
#include <exception>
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
    explicit FileDescriptor(int fd = -1)
        : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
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

// The file a save replaces, as found before anything is written.
struct Target {
    QString path; // links resolved
    bool exists = false;
    struct stat old {};
    bool inPlace = false;
};

// False when the file cannot be written at all.
bool examine(const QString& path, Target& target) {
    target.path = resolveLinks(path);
    const QByteArray native = nativePath(target.path);
    const QByteArray folder = nativePath(folderOf(target.path));
    target.exists = ::stat(native.constData(), &target.old) == 0;
    if (target.exists && (!S_ISREG(target.old.st_mode) || isReadOnly(native, target.old)))
        return false;
    const bool folderTakesNewFiles = ::access(folder.constData(), W_OK | X_OK) == 0;
    target.inPlace = !folderTakesNewFiles ||
                     (target.exists && (target.old.st_nlink > 1 || target.old.st_uid != geteuid()));
    return true;
}

// The new content of a replace by rename: a new file beside the target, written, flushed, then
// renamed over it. Until then the target is untouched, and a new file never put in place is
// removed.
class NewContent {
public:
    NewContent() = default;
    NewContent(const NewContent&) = delete;
    NewContent& operator=(const NewContent&) = delete;
    ~NewContent() { discard(); }

    void discard() {
        file_.reset();
        if (!temp_.isEmpty())
            ::unlink(temp_.constData());
        temp_.clear();
    }

    bool write(const Target& target, QByteArrayView bytes, const WriteStep& step) {
        const QString stem =
            folderOf(target.path) + QStringLiteral("/.") + QFileInfo(target.path).fileName() + u'.';
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            temp_ = nativePath(stem + QString::number(QRandomGenerator::global()->generate(), 36) +
                               QStringLiteral(".tmp"));
            // 0666 lets the umask decide for a new file, as for any file the user creates.
            fd = openRetrying(temp_, O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            temp_.clear();
            return false;
        }
        file_.reset(fd);
        bool ok = true;
        if (target.exists) {
            ok = ::fchmod(fd, target.old.st_mode & 07777) == 0;
            if (ok && target.old.st_gid != getegid())
                (void)::fchown(fd, uid_t(-1), target.old.st_gid); // the group where we may
        }
        return ok && step(fd, bytes);
    }

    bool flush() {
        const bool synced = ::fsync(file_.get()) == 0;
        return file_.close() && synced;
    }

    bool putInPlace(const Target& target) {
        if (::rename(temp_.constData(), nativePath(target.path).constData()) != 0)
            return false;
        temp_.clear();
        syncFolder(folderOf(target.path));
        return true;
    }

private:
    FileDescriptor file_;
    QByteArray temp_;
};

} // namespace

// One file of a sequence, saved on a thread of its own: the bytes are made, and in its turn to
// write the file is examined and the new content written; its flush overlaps what comes after;
// in its turn to replace, the new content is put in place.
struct SaveSequence::Item {
    std::future<bool> done;
};

SaveSequence::SaveSequence() = default;

// Every file begun is carried through (or given up after a failure before it) before the
// sequence goes.
SaveSequence::~SaveSequence() {
    for (const auto& item : items_)
        if (item->done.valid())
            item->done.wait();
}

void SaveSequence::waitForTurn(const std::size_t& turn, std::size_t index) {
    std::unique_lock lock(mutex_);
    turnChanged_.wait(lock, [&] { return turn == index; });
}

void SaveSequence::passTurn(std::size_t& turn) {
    {
        const std::lock_guard lock(mutex_);
        ++turn;
    }
    turnChanged_.notify_all();
}

bool SaveSequence::failedBefore(std::size_t index) {
    const std::lock_guard lock(mutex_);
    return firstFailure_ < index;
}

void SaveSequence::fail(std::size_t index) {
    const std::lock_guard lock(mutex_);
    firstFailure_ = std::min(firstFailure_, index);
}

bool SaveSequence::save(std::size_t index, const QString& path,
                        const std::function<QByteArray()>& make, const WriteStep& write) {
    QByteArray bytes;
    std::exception_ptr error;
    try {
        bytes = make();
    } catch (...) {
        error = std::current_exception();
    }
    Target target;
    NewContent content;
    // Turn to write: the files before this one are written in full.
    waitForTurn(writeTurn_, index);
    bool ok = !error && !failedBefore(index) && examine(path, target);
    if (ok && target.inPlace) {
        // Written in place only once the files before it are in place.
        waitForTurn(replaceTurn_, index);
        ok = !failedBefore(index) && writeInPlace(nativePath(target.path), bytes, write);
        if (!ok)
            fail(index);
        passTurn(writeTurn_);
        passTurn(replaceTurn_);
    } else {
        ok = ok && content.write(target, bytes, write);
        if (!ok)
            fail(index);
        passTurn(writeTurn_);
        bytes = QByteArray();
        ok = ok && content.flush();
        // Turn to replace: the files before this one are in place.
        waitForTurn(replaceTurn_, index);
        ok = ok && !failedBefore(index) && content.putInPlace(target);
        if (!ok)
            fail(index);
        passTurn(replaceTurn_);
    }
    if (error)
        std::rethrow_exception(error);
    return ok;
}

void SaveSequence::begin(const QString& path, std::function<QByteArray()> make, WriteStep write) {
    const std::size_t index = items_.size();
    auto item = std::make_unique<Item>();
    item->done = std::async(std::launch::async,
                            [this, index, path, make = std::move(make), write = std::move(write)] {
                                return save(index, path, make, write);
                            });
    items_.push_back(std::move(item));
}

bool SaveSequence::finishNext() {
    return items_.at(finished_++)->done.get();
}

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
    Target target;
    if (!examine(path, target))
        return false;
    if (target.inPlace)
        return writeInPlace(nativePath(target.path), bytes, write);
    NewContent content;
    return content.write(target, bytes, write) && content.flush() && content.putInPlace(target);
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
