/*
 * Turns a backslash-separated Windows path into a local one by walking it part by part. The walk
 * starts at the home folder or the working folder, and each part is looked up on disk in the
 * folder reached so far, so existing entries give their own spelling and missing ones keep the
 * given one.
 */
#include "store/PathMapping.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sys/stat.h>

namespace store {

namespace {

// The folder a bare file name lies in: the current working directory (empty, the name stays
// relative) while it is the folder `workingFolder` names, else that path.
QString workingBase(const QString& workingFolder) {
    if (workingFolder.isEmpty())
        return QString();
    struct stat here{};
    struct stat there{};
    // Device and inode together identify a folder whatever its path; if either stat fails, the
    // result is workingFolder.
    const bool same = ::stat(".", &here) == 0 &&
                      ::stat(QFile::encodeName(workingFolder).constData(), &there) == 0 &&
                      here.st_dev == there.st_dev && here.st_ino == there.st_ino;
    return same ? QString() : workingFolder;
}

} // namespace

QString matchName(const QString& folder, const QString& name) {
    const QString base = folder.isEmpty() ? QStringLiteral(".") : folder;
    const QFileInfo exact(base + u'/' + name);
    // exists() follows links and is false for one whose target is missing; isSymLink() still finds
    // that name taken.
    if (exact.exists() || exact.isSymLink())
        return name;
    const QStringList entries = QDir(base).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return name;
}

QString mapWindowsPath(const QString& windowsPath, const QString& home,
                       const QString& workingFolder) {
    QString rest = windowsPath;
    QString path;
    const bool onDriveC = rest.size() >= 3 && rest.at(0).toLower() == u'c' && rest.at(1) == u':' &&
                          rest.at(2) == u'\\';
    if (onDriveC) {
        rest = rest.sliced(3);
        path = home;
    } else {
        path = workingBase(workingFolder);
    }
    const QStringList parts = rest.split(u'\\', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString matched = matchName(path, part);
        // With an empty path a joining slash would move the name to the root folder.
        path = path.isEmpty() ? matched : path + u'/' + matched;
    }
    return path;
}

} // namespace store
