/*
 * Windows names are resolved against the disk one part at a time, each looked up in the folder
 * matched so far, so a folder spelled in another case still leads to the entries inside it.
 */
#include "store/PathMapping.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace store {

QString matchName(const QString& folder, const QString& name) {
    const QString base = folder.isEmpty() ? QStringLiteral(".") : folder;
    const QFileInfo exact(base + u'/' + name);
    // exists() follows links and is false for a dangling one, which still holds the name.
    if (exact.exists() || exact.isSymLink())
        return name;
    const QStringList entries = QDir(base).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return name;
}

QString mapWindowsPath(const QString& windowsPath, const QString& home) {
    QString rest = windowsPath;
    QString path;
    const bool onDriveC = rest.size() >= 3 && rest.at(0).toLower() == u'c' && rest.at(1) == u':' &&
                          rest.at(2) == u'\\';
    if (onDriveC) {
        rest = rest.sliced(3);
        path = home;
    }
    const QStringList parts = rest.split(u'\\', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString matched = matchName(path, part);
        // With path still empty, joining with a slash would make a relative name absolute.
        path = path.isEmpty() ? matched : path + u'/' + matched;
    }
    return path;
}

} // namespace store
