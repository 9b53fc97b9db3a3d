#include "app/InstanceLock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <QDir>
#include <QFileInfo>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

// This user's own folder that no one else may enter: anyone who could put a file into it could
// hold the lock first (no copy would ever start) or put a folder or a link where the lock goes
// (every copy would run unguarded).
bool isPrivateFolder(const QString& folder, bool followLink) {
    const QByteArray path = QFile::encodeName(folder);
    struct stat info{};
    const int got = followLink ? ::stat(path.constData(), &info) : ::lstat(path.constData(), &info);
    return got == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

// Makes a folder readable by this user only, where it is missing. One of ours that others may
// enter is closed to them; anything else in its place is left alone and not used.
bool makePrivateFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info{};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid())
        return false;
    return (info.st_mode & 077) == 0 || ::chmod(path.constData(), 0700) == 0;
}

} // namespace

QString executableFileName(const char* argv0) {
    const QString path = QFile::decodeName(argv0 ? argv0 : "");
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.isEmpty() ? QStringLiteral("tarvoner") : name;
}

QString InstanceLock::lockFolder() {
    // The session's runtime folder is set by the session, so a link to it is as good as it.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime, true))
        return runtime;
    // Otherwise a folder of our own below the home folder, which no other user can plant.
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    cache = QDir::cleanPath(cache);
    // The cache folder may be missing on a new account; the home folder itself is never made.
    if (!QFileInfo(cache).isDir() && (!QFileInfo(QFileInfo(cache).path()).isDir() ||
                                      ::mkdir(QFile::encodeName(cache).constData(), 0700) != 0))
        return {};
    const QString folder = cache + QStringLiteral("/tarvoner");
    if (!makePrivateFolder(folder))
        return {};
    return isPrivateFolder(folder, false) ? folder : QString();
}

QString InstanceLock::lockPath(const QString& executableFileName) {
    const QString folder = lockFolder();
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/tarvoner-instance-") + executableFileName +
           QStringLiteral(".lock");
}

InstanceLock::InstanceLock(const QString& executableFileName) {
    const QString path = lockPath(executableFileName);
    if (path.isEmpty()) {
        std::fprintf(stderr,
                     "%s: no private folder for the single-instance lock (XDG_RUNTIME_DIR is not "
                     "this user's own 0700 folder, and none could be made below the home "
                     "folder); running without it, so another copy may run at the same time\n",
                     qPrintable(executableFileName));
        return;
    }
    fd_ = ::open(QFile::encodeName(path).constData(),
                 O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd_ < 0) {
        std::fprintf(stderr,
                     "%s: cannot open the single-instance lock %s: %s; running without it\n",
                     qPrintable(executableFileName), qPrintable(path), std::strerror(errno));
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        alreadyExisted_ = (error == EWOULDBLOCK);
        if (!alreadyExisted_)
            std::fprintf(stderr,
                         "%s: cannot take the single-instance lock %s: %s; running "
                         "without it\n",
                         qPrintable(executableFileName), qPrintable(path), std::strerror(error));
        ::close(fd_);
        fd_ = -1;
    }
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace app
