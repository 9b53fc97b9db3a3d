#include "store/DataFiles.h"

#include "platform/Error.h"

namespace store {

QString DataFiles::read(const QString& windowsPath) {
    throw platform::TError(QStringLiteral("Cannot open file %1").arg(mappedPath(windowsPath)));
}

void DataFiles::write(const QString& windowsPath, const QString&) {
    throw platform::TError(QStringLiteral("Cannot create file %1").arg(mappedPath(windowsPath)));
}

QString DataFiles::mappedPath(const QString& windowsPath) const {
    return windowsPath;
}

} // namespace store
