/*
 * Works out where the journal lies on disk and answers for its folder as a whole: whether it is
 * there, and its removal.
 */
#include "store/Journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace store {

QString Journal::defaultFolder() {
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    // A relative XDG path is to be ignored, as if unset.
    const QString base = !state.isEmpty() && state.startsWith('/')
                             ? QFile::decodeName(state)
                             : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/tarvoner");
}

Journal::Journal(QString folder, QString instanceName)
    : folder_(std::move(folder))
    , instance_(std::move(instanceName)) {}

QString Journal::path() const {
    return folder_ + QLatin1Char('/') + instance_ + QStringLiteral(".journal");
}

bool Journal::exists() const {
    // A plain file of that name does not count as a journal.
    return QFileInfo(path()).isDir();
}

bool Journal::remove() const {
    // Also true when the folder is already gone, so removing twice is no failure.
    return QDir(path()).removeRecursively();
}

} // namespace store
