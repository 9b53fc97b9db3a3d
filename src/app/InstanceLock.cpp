#include "app/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <QDir>
#include <QFileInfo>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

QString executableFileName(const char* argv0) {
    const QString path = QFile::decodeName(argv0 ? argv0 : "");
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.isEmpty() ? QStringLiteral("tarvoner") : name;
}

QString InstanceLock::lockFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(QFile::decodeName(runtime)).isDir())
        return QFile::decodeName(runtime);
    // No runtime folder: a private one of our own, readable by this user only.
    const QString folder = QDir::tempPath() + QStringLiteral("/tarvoner-%1").arg(getuid());
    const QByteArray encoded = QFile::encodeName(folder);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat info {};
    if (::lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != getuid() || (info.st_mode & 077) != 0)
        return {};
    return folder;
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
    if (path.isEmpty())
        return;
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                 0600);
    if (fd_ < 0)
        return;
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        alreadyExisted_ = (errno == EWOULDBLOCK);
        ::close(fd_);
        fd_ = -1;
    }
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace app
