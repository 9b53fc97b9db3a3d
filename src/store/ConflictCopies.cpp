#include "store/ConflictCopies.h"

#include "base/ChangedSpan.h"
#include "store/FileRead.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace store {

namespace {

// What each tool puts into the name, before the extension (or at the end when there is none):
// Syncthing ".sync-conflict-<yyyyMMdd>-<HHmmss>-<device>", Nextcloud and ownCloud
// " (conflicted copy <date> <time>)", Dropbox " (<name>'s conflicted copy <date>)". A copy of a
// copy carries the mark twice.
const std::array kMarks{
    QRegularExpression(QStringLiteral(R"(\.sync-conflict-\d{8}-\d{6}-[A-Z0-9]{7})")),
    QRegularExpression(QStringLiteral(R"( \([^()]*conflicted copy[^()]*\))")),
};

} // namespace

QString conflictCopyOriginal(const QString& fileName) {
    static const QRegularExpression extension(QStringLiteral(R"(^(\.[^. ]+)?$)"));
    QString name = fileName;
    bool marked = false;
    for (const QRegularExpression& mark : kMarks) {
        qsizetype end = -1;
        for (auto matches = mark.globalMatch(name); matches.hasNext();)
            end = matches.next().capturedEnd();
        // Marks go in the stem only: after the last one comes the extension, or nothing.
        if (end < 0 || !extension.match(name.mid(end)).hasMatch())
            continue;
        name.remove(mark);
        marked = true;
    }
    return marked && !name.isEmpty() && !name.startsWith(QLatin1Char('.')) ? name : QString();
}

std::vector<ConflictCopy> findConflictCopies(const QString& folder, const QStringList& fileNames) {
    std::vector<ConflictCopy> found;
    const QDir dir(folder);
    // Links, FIFOs, sockets, devices and folders too (System, Dirs): each is found, so that it
    // is moved out of the way rather than read or left for another program to follow.
    const QStringList entries = dir.entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        const QString original = conflictCopyOriginal(entry);
        if (original.isEmpty())
            continue;
        for (const QString& name : fileNames) {
            if (original.compare(name, Qt::CaseInsensitive) == 0) {
                found.push_back({dir.filePath(entry), name});
                break;
            }
        }
    }
    return found;
}

QString copyBase(const QString& ours, const QString& copy, const QStringList& known) {
    // How many lines of either text the stretch where they differ touches.
    const auto lines = [&copy](const QString& text) {
        const base::ChangedSpan span = base::changedSpan(text, copy);
        const auto breaks = [&](const QString& side, qsizetype length) {
            return QStringView(side).sliced(span.from, length).count(u'\n');
        };
        return std::max(breaks(text, span.length), breaks(copy, span.replacementLength)) + 1;
    };
    const QString* best = nullptr;
    qsizetype bestLines = 0;
    for (const QString& text : known) {
        // The copy is the other side of a change made on both machines: neither side's text is
        // where both started. Taken for the base, either would let the other undo its edits.
        if (text == ours || text == copy)
            continue;
        const qsizetype changed = lines(text);
        if (!best || changed < bestLines) {
            best = &text;
            bestLines = changed;
        }
    }
    return best ? *best : QString();
}

namespace {

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Renames without ever replacing what is at `to`: 0, or the errno. Where the file system cannot
// promise that, a hard link does (it never replaces, and is made to a link itself, not what it
// leads to), then the old name goes; a folder, which takes no hard link, is renamed once nothing
// is at `to`: the folder it goes to is this user's alone.
int renameNoReplace(const QByteArray& from, const QByteArray& to, bool folder) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (folder) {
        struct stat there{};
        if (::lstat(to.constData(), &there) == 0)
            return EEXIST;
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    }
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 0) != 0)
        return errno;
    if (::unlink(from.constData()) != 0) {
        const int error = errno;
        ::unlink(to.constData());
        return error;
    }
    return 0;
}

bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size_t(size));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = EIO;
            return false;
        }
        data += put;
        size -= put;
    }
    return true;
}

// A new file at `to` with the bytes of the regular file at `from`, read through a descriptor that
// no link led to; 0, or the errno (EEXIST when something is at `to`).
int copyFile(const QByteArray& from, const QByteArray& to) {
    const Descriptor in(
        ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info{};
    if (in.get() < 0 || ::fstat(in.get(), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return EINVAL;
    const Descriptor out(
        ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return errno;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 && ::fsync(out.get()) == 0)
            return 0;
        if (got <= 0 || !writeAll(out.get(), buffer.constData(), got)) {
            const int error = errno;
            ::unlink(to.constData());
            return error;
        }
    }
}

// A symbolic link at `to` leading where the one at `from` does; 0, or the errno.
int copyLink(const QByteArray& from, const QByteArray& to) {
    QByteArray target(PATH_MAX + 1, Qt::Uninitialized);
    const ssize_t length = ::readlink(from.constData(), target.data(), size_t(target.size()));
    if (length < 0)
        return errno;
    if (length >= target.size())
        return ENAMETOOLONG;
    target.truncate(length);
    return ::symlink(target.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace

QString moveInto(const QString& path, const QString& folder, QString* reason) {
    if (!QDir().mkpath(folder)) {
        *reason = QStringLiteral("cannot create the folder %1").arg(folder);
        return QString();
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray from = QFile::encodeName(path);
    struct stat info{};
    if (::lstat(from.constData(), &info) != 0) {
        *reason = errnoText(errno);
        return QString();
    }
    const QFileInfo source(path);
    const QString stem = source.completeBaseName();
    const QString suffix =
        source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    for (int n = 1;; ++n) {
        const QString name =
            n == 1 ? source.fileName() : QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix);
        const QString target = QDir(folder).filePath(name);
        const QByteArray to = QFile::encodeName(target);
        int error = renameNoReplace(from, to, S_ISDIR(info.st_mode));
        bool copied = false;
        if (error == EXDEV || (error == EPERM && !S_ISDIR(info.st_mode))) {
            // Another file system, or one without hard links: a file is copied and a link made
            // anew, then the old name goes; anything else cannot be carried over.
            if (S_ISREG(info.st_mode))
                error = copyFile(from, to);
            else if (S_ISLNK(info.st_mode))
                error = copyLink(from, to);
            else {
                *reason = QStringLiteral("it is on another file system than %1").arg(folder);
                return QString();
            }
            copied = error == 0;
        }
        if (error == EEXIST)
            continue;
        if (error != 0) {
            *reason = errnoText(error);
            return QString();
        }
        if (copied && ::unlink(from.constData()) != 0) {
            // Left as it was: one of it, where it was.
            ::unlink(to.constData());
            *reason = QStringLiteral("cannot remove it after copying it to %1").arg(folder);
            return QString();
        }
        // Pruning goes by the time a copy came here, not by when the sync tool made it.
        const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        ::utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW);
        return target;
    }
}

QString movedCopyOriginal(const QString& fileName, const QStringList& fileNames) {
    QString original = conflictCopyOriginal(fileName);
    if (original.isEmpty()) {
        // moveInto's "-2" goes before the last dot, or at the end when there is none.
        static const QRegularExpression numbered(QStringLiteral(R"(-[1-9]\d*(\.[^.]*)?$)"));
        const QRegularExpressionMatch match = numbered.match(fileName);
        if (match.hasMatch())
            original =
                conflictCopyOriginal(fileName.first(match.capturedStart()) + match.captured(1));
    }
    if (original.isEmpty())
        return QString();
    for (const QString& name : fileNames)
        if (original.compare(name, Qt::CaseInsensitive) == 0)
            return name;
    return QString();
}

void pruneMovedCopies(const QString& folder, const QStringList& fileNames, const QStringList& keep,
                      int keptCount, qint64 keptBytes) {
    struct Moved {
        QString path;
        QString name;
        qint64 modifiedNs = 0;
        qint64 size = 0;
    };
    std::vector<Moved> moved;
    const QDir dir(folder);
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        if (movedCopyOriginal(name, fileNames).isEmpty())
            continue;
        const QString path = dir.filePath(name);
        struct stat info{};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 ||
            (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)))
            continue;
        moved.push_back({path, name,
                         qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                         qint64(info.st_size)});
    }
    std::sort(moved.begin(), moved.end(), [](const Moved& a, const Moved& b) {
        return std::tie(a.modifiedNs, a.name) < std::tie(b.modifiedNs, b.name);
    });
    qsizetype count = qsizetype(moved.size());
    qint64 bytes = 0;
    for (const Moved& copy : moved)
        bytes += copy.size;
    // The last one, the newest, is never looked at.
    for (std::size_t i = 0; i + 1 < moved.size() && (count > keptCount || bytes > keptBytes); ++i) {
        if (keep.contains(moved[i].path))
            continue;
        // unlink removes a link itself; a folder put in a file's place meanwhile stays.
        if (::unlink(QFile::encodeName(moved[i].path).constData()) == 0) {
            --count;
            bytes -= moved[i].size;
        }
    }
}

} // namespace store
