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

QByteArray joined(const std::vector<QByteArray>& pieces) {
    QByteArray whole;
    for (const QByteArray& piece : pieces)
        whole.append(piece);
    return whole;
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

    bool open(const Target& target) {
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
        if (!target.exists)
            return true;
        if (::fchmod(fd, target.old.st_mode & 07777) != 0)
            return false;
        if (target.old.st_gid != getegid())
            (void)::fchown(fd, uid_t(-1), target.old.st_gid); // the group where we may
        return true;
    }

    bool append(QByteArrayView bytes, const WriteStep& step) {
        return bytes.isEmpty() || step(file_.get(), bytes);
    }

    bool write(const Target& target, QByteArrayView bytes, const WriteStep& step) {
        return open(target) && append(bytes, step);
    }

    bool flush() {
        const bool synced = ::fsync(file_.get()) == 0;
        return file_.close() && synced;
    }

    // The file replaced stays open until release(): freeing a long file's blocks takes the file
    // system some milliseconds, which the rename would otherwise spend while the next file of a
    // sequence waits for its turn.
    bool putInPlace(const Target& target) {
        const QByteArray path = nativePath(target.path);
        if (target.exists)
            replaced_.reset(openRetrying(path, O_RDONLY | O_NOFOLLOW));
        if (::rename(temp_.constData(), path.constData()) != 0) {
            replaced_.reset();
            return false;
        }
        temp_.clear();
        syncFolder(folderOf(target.path));
        return true;
    }

    void release() { replaced_.reset(); }

private:
    FileDescriptor file_;
    QByteArray temp_;
    FileDescriptor replaced_;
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

bool SaveSequence::isTurn(const std::size_t& turn, std::size_t index) {
    const std::lock_guard lock(mutex_);
    return turn == index;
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

bool SaveSequence::save(std::size_t index, const QString& path, const Make& make,
                        const WriteStep& write) {
    Target target;
    NewContent content;
    // Made while the files before this one are still being written; kept piece by piece, as
    // one growing array would be copied over and over.
    std::vector<QByteArray> held;
    bool turnCame = false;  // to write: the files before this one are written in full
    bool streaming = false; // pieces go straight into the new content
    bool ok = true;
    const auto takeTurn = [&] {
        turnCame = true;
        ok = !failedBefore(index) && examine(path, target);
        streaming = ok && !target.inPlace;
        if (streaming) {
            ok = content.open(target) &&
                 std::all_of(held.cbegin(), held.cend(),
                             [&](const QByteArray& piece) { return content.append(piece, write); });
            held.clear();
        }
    };
    const ByteSink put = [&](QByteArrayView piece) {
        if (!turnCame && isTurn(writeTurn_, index))
            takeTurn();
        if (streaming)
            ok = ok && content.append(piece, write);
        else if (!turnCame || ok)
            held.emplace_back(piece.data(), piece.size());
    };
    std::exception_ptr error;
    try {
        make(put);
    } catch (...) {
        error = std::current_exception();
    }
    if (!turnCame) {
        waitForTurn(writeTurn_, index);
        if (!error)
            takeTurn();
    }
    ok = ok && !error;
    if (ok && target.inPlace) {
        // Written in place only once the files before it are in place.
        waitForTurn(replaceTurn_, index);
        ok = !failedBefore(index) && writeInPlace(nativePath(target.path), joined(held), write);
        if (!ok)
            fail(index);
        passTurn(writeTurn_);
        passTurn(replaceTurn_);
    } else {
        if (!ok)
            fail(index);
        passTurn(writeTurn_);
        held.clear();
        ok = ok && content.flush();
        // Turn to replace: the files before this one are in place.
        waitForTurn(replaceTurn_, index);
        ok = ok && !failedBefore(index) && content.putInPlace(target);
        if (!ok)
            fail(index);
        passTurn(replaceTurn_);
        content.release();
    }
    if (error)
        std::rethrow_exception(error);
    return ok;
}

void SaveSequence::begin(const QString& path, Make make, WriteStep write) {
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
