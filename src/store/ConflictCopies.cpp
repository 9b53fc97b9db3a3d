#include "store/ConflictCopies.h"

#include "base/ChangedSpan.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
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

QString moveInto(const QString& path, const QString& folder, QString* reason) {
    if (!QDir().mkpath(folder)) {
        *reason = QStringLiteral("cannot create the folder %1").arg(folder);
        return QString();
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QFileInfo source(path);
    const QString stem = source.completeBaseName();
    const QString suffix =
        source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1;; ++n) {
        const QString name =
            n == 1 ? source.fileName() : QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix);
        const QString target = QDir(folder).filePath(name);
        const QByteArray to = QFile::encodeName(target);
        // A hard link never replaces a file already there; the name in the data folder goes
        // only once the copy has its new one.
        if (::link(from.constData(), to.constData()) == 0) {
            if (::unlink(from.constData()) != 0) {
                *reason = QString::fromLocal8Bit(std::strerror(errno));
                ::unlink(to.constData());
                return QString();
            }
            return target;
        }
        if (errno == EEXIST)
            continue;
        if (errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP) {
            *reason = QString::fromLocal8Bit(std::strerror(errno));
            return QString();
        }
        // Another file system, or one without hard links: copied, then the original removed.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        if (!QFile::copy(path, target)) {
            *reason = QStringLiteral("cannot copy it to %1").arg(target);
            return QString();
        }
        if (!QFile::remove(path)) {
            *reason = QStringLiteral("cannot remove it after copying it to %1").arg(target);
            return QString();
        }
        return target;
    }
}

} // namespace store
