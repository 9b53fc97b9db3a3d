#include "store/Journal.h"

#include "base/LineEnds.h"
#include "store/SearchTerms.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// Each part file starts with one line naming what it is, how long its content is and the content's
// checksum, so that a torn or foreign file is told from a part.
constexpr char kMagic[] = "Tarvoner journal 1";
constexpr auto kHash = QCryptographicHash::Sha1;

QByteArray header(int part, const QByteArray& bytes) {
    return QByteArray(kMagic) + ' ' + journalPartName(part).toLatin1() + ' ' +
           QByteArray::number(bytes.size()) + ' ' + QCryptographicHash::hash(bytes, kHash).toHex() +
           '\n';
}

// The content of a part file, or nothing when it is not a whole part of this kind.
std::optional<QByteArray> contentOf(int part, const QByteArray& file) {
    const qsizetype end = file.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> fields = file.left(end).split(' ');
    if (fields.size() != 6 || fields[0] + ' ' + fields[1] + ' ' + fields[2] != kMagic ||
        fields[3] != journalPartName(part).toLatin1())
        return std::nullopt;
    bool ok = false;
    const qsizetype length = fields[4].toLongLong(&ok);
    QByteArray content = file.mid(end + 1);
    if (!ok || length != content.size() ||
        QCryptographicHash::hash(content, kHash).toHex() != fields[5])
        return std::nullopt;
    return content;
}

// A write cut short (a disk with a little room left) reports no error; writing on until a write
// fails gives the reason ("No space left on device").
bool writeWhole(QFileDevice& file, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const qint64 written = file.write(bytes.data(), bytes.size());
        if (written <= 0)
            return false;
        bytes = bytes.sliced(qsizetype(written));
    }
    return true;
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A folder of ours: made readable by this user only, or left as the user has it.
bool makeFolder(const QString& path, QString* reason) {
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (!QDir().mkpath(info.absolutePath())) {
        *reason = QStringLiteral("cannot make the folder %1").arg(info.absolutePath());
        return false;
    }
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
        *reason = errnoText();
        return false;
    }
    return true;
}

// A rename is on disk once the folder holding it is flushed.
void flushFolder(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QByteArray utf8(const QString& text) {
    return text.toUtf8();
}

QString fromUtf8(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

std::optional<std::map<QString, FileStamp>> readStamps(const QByteArray& bytes) {
    std::map<QString, FileStamp> stamps;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        // Six numbers, then the file's name: the rest of the line, spaces and all.
        QList<QByteArray> f;
        qsizetype from = 0;
        for (int k = 0; k < 6; ++k) {
            const qsizetype space = line.indexOf(' ', from);
            if (space < 0)
                return std::nullopt;
            f << line.mid(from, space - from);
            from = space + 1;
        }
        bool ok[5] = {};
        const FileStamp s{f[0] == "1",
                          f[1].toLongLong(&ok[0]),
                          f[2].toLongLong(&ok[1]),
                          f[3].toLongLong(&ok[2]),
                          f[4].toULongLong(&ok[3]),
                          f[5].toULongLong(&ok[4])};
        if ((f[0] != "0" && f[0] != "1") ||
            !std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }))
            return std::nullopt;
        stamps[fromUtf8(line.mid(from))] = s;
    }
    return stamps;
}

} // namespace

QString journalPartName(int part) {
    if (part >= kJournalMemo1 && part < kJournalMemo1 + 8)
        return QStringLiteral("memo%1").arg(part - kJournalMemo1 + 1);
    switch (part) {
    case kJournalTerms:
        return QStringLiteral("terms");
    case kJournalSettings:
        return QStringLiteral("settings");
    case kJournalStamps:
        return QStringLiteral("stamps");
    default:
        return QString();
    }
}

bool JournalContent::isEmpty() const {
    return std::none_of(memos.begin(), memos.end(), [](const auto& m) { return m.has_value(); }) &&
           !terms && !settings;
}

QByteArray memoPart(const QString& text, char16_t breakMark) {
    return utf8(base::crLfText(text, breakMark));
}

QByteArray termsPart(const QStringList& terms) {
    return utf8(joinTerms(terms));
}

QByteArray settingsPart(const QString& settingsText) {
    return utf8(settingsText);
}

QByteArray stampsPart(const std::map<QString, FileStamp>& stamps) {
    QByteArray out;
    for (const auto& [name, s] : stamps)
        out += QByteArray(s.exists ? "1" : "0") + ' ' + QByteArray::number(s.size) + ' ' +
               QByteArray::number(s.modifiedNs) + ' ' + QByteArray::number(s.changedNs) + ' ' +
               QByteArray::number(s.inode) + ' ' + QByteArray::number(s.device) + ' ' + utf8(name) +
               '\n';
    return out;
}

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
    return QFileInfo(path()).isDir();
}

bool Journal::write(int part, const QByteArray& bytes, QString* reason) const {
    QString why;
    if (!makeFolder(folder_, &why) || !makeFolder(path(), &why)) {
        *reason = why;
        return false;
    }
    QSaveFile file(path() + QLatin1Char('/') + journalPartName(part));
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray head = header(part, bytes);
    if (!writeWhole(file, head) || !writeWhole(file, bytes)) {
        *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    flushFolder(path());
    return true;
}

std::optional<JournalContent> Journal::read(QString* reason) const {
    JournalContent content;
    bool anyPart = false;
    for (int part = 0; part < kJournalPartCount; ++part) {
        const QString name = path() + QLatin1Char('/') + journalPartName(part);
        QFile file(name);
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly)) {
            *reason = QStringLiteral("%1: %2").arg(name, file.errorString());
            return std::nullopt;
        }
        const std::optional<QByteArray> bytes = contentOf(part, file.readAll());
        const auto torn = [&] {
            *reason = QStringLiteral("%1 is damaged").arg(name);
            return std::nullopt;
        };
        if (!bytes)
            return torn();
        if (part < kJournalMemo1 + 8) {
            content.memos[std::size_t(part - kJournalMemo1)] = fromUtf8(*bytes);
        } else if (part == kJournalTerms) {
            content.terms = splitTerms(fromUtf8(*bytes));
        } else if (part == kJournalSettings) {
            content.settings = fromUtf8(*bytes);
        } else {
            auto stamps = readStamps(*bytes);
            if (!stamps)
                return torn();
            content.stamps = std::move(*stamps);
            continue;
        }
        anyPart = true;
    }
    // Texts without the stamps they were journalled against cannot be put back safely.
    if (anyPart && content.stamps.empty()) {
        *reason = QStringLiteral("%1 holds no record of the data files").arg(path());
        return std::nullopt;
    }
    return content;
}

bool Journal::remove() const {
    return QDir(path()).removeRecursively();
}

QString Journal::setAside(const QDateTime& when, QString* reason) const {
    const QString base = folder_ + QLatin1Char('/') + instance_ + QStringLiteral(".aside-") +
                         when.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + QStringLiteral("-%1").arg(n);
    if (::rename(QFile::encodeName(path()).constData(), QFile::encodeName(target).constData()) !=
        0) {
        *reason = errnoText();
        return QString();
    }
    flushFolder(folder_);
    const QStringList aside = setAsideFolders();
    for (qsizetype k = 0; k + kKeptAside < aside.size(); ++k)
        QDir(aside[k]).removeRecursively();
    return target;
}

QStringList Journal::setAsideFolders() const {
    QStringList found;
    const QDir dir(folder_);
    const QStringList names = dir.entryList({instance_ + QStringLiteral(".aside-*")},
                                            QDir::Dirs | QDir::NoSymLinks, QDir::Name);
    // Only the dated ones: the folder of sync copies lies beside them.
    const qsizetype dateAt = instance_.size() + QStringLiteral(".aside-").size();
    for (const QString& name : names)
        if (name.size() > dateAt && name[dateAt].isDigit())
            found << dir.filePath(name);
    return found;
}

QString Journal::syncCopiesFolder() const {
    return folder_ + QLatin1Char('/') + instance_ + QStringLiteral(".aside-sync");
}

} // namespace store
