#include "store/DataFiles.h"

#include "base/LineEnds.h"
#include "base/TError.h"
#include "store/FileRead.h"
#include "store/PathMapping.h"
#include "store/SafeSave.h"

#include <future>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <set>

namespace store {

namespace {

base::TError cannotCreate(const QString& path, bool damaged = false) {
    if (damaged)
        return base::TError(
            QStringLiteral(
                "Cannot create file %1; it was being written in place and may be damaged")
                .arg(path));
    return base::TError(QStringLiteral("Cannot create file %1").arg(path));
}

} // namespace

// A file as written: the mark stays only while the file stays UTF-8.
DataFiles::Known DataFiles::written(const Known& was, TextEncoding encoding, const QString& path,
                                    std::size_t textHash) {
    return Known{encoding,      was.byteOrderMark && encoding == TextEncoding::Utf8,
                 stampOf(path), textHash,
                 textHash,      textHash};
}

bool DataFiles::Known::holds(const QString& text) const {
    const std::size_t hash = qHash(text);
    return hash == textHash || hash == crLfHash || (asWrittenHash != 0 && hash == asWrittenHash);
}

void DataFiles::alsoHolds(const QString& windowsPath, const QString& text) {
    const auto found = known_.find(key(mappedPath(windowsPath)));
    if (found != known_.end())
        found->second.asWrittenHash = qHash(text);
}

// Replaced, rewritten or cut by someone else since this run last read or wrote it. A file gone
// is not (the save makes it anew), nor one whose permissions alone changed.
bool DataFiles::changedElsewhere(const QString& key, const QString& path) const {
    const auto found = known_.find(key);
    if (found == known_.end())
        return false;
    const FileStamp& was = found->second.stamp;
    const FileStamp now = stampOf(path);
    return was.exists && now.exists &&
           (now.size != was.size || now.modifiedNs != was.modifiedNs || now.inode != was.inode ||
            now.device != was.device);
}

DataFiles::EndSave DataFiles::keepTheirs(const QString& windowsPath, const QString& text,
                                         const Known& known) {
    if (known.holds(text))
        return {Outcome::LeftAsItWas, QString(), true};
    QString attempted;
    const QString aside = writeBeside(windowsPath, text, &attempted);
    if (aside.isEmpty())
        return {Outcome::SetAsideFailed, attempted, true};
    return {Outcome::SetAside, aside, true};
}

QString DataFiles::key(const QString& mapped) {
    return QFileInfo(resolveLinks(mapped)).absoluteFilePath();
}

QString DataFiles::mappedPath(const QString& windowsPath) const {
    return mapWindowsPath(windowsPath, QDir::homePath());
}

bool DataFiles::isKnown(const QString& windowsPath) const {
    return known_.contains(key(mappedPath(windowsPath)));
}

FileStamp DataFiles::lastStamp(const QString& windowsPath) const {
    const auto found = known_.find(key(mappedPath(windowsPath)));
    return found == known_.end() ? FileStamp{} : found->second.stamp;
}

bool DataFiles::exists(const QString& windowsPath) const {
    return QFileInfo::exists(mappedPath(windowsPath));
}

QString DataFiles::read(const QString& windowsPath) {
    qsizetype crLfLength = 0;
    return read(windowsPath, crLfLength);
}

QString DataFiles::readCrLf(const QString& windowsPath) {
    qsizetype crLfLength = 0;
    QString text = read(windowsPath, crLfLength);
    // A text whose line ends are all CR LF already, as this program writes them, is its own CR LF
    // form: it is not scanned again.
    return crLfLength == text.size() ? text : base::toCrLf(text);
}

QString DataFiles::read(const QString& windowsPath, qsizetype& crLfLength) {
    const QString path = mappedPath(windowsPath);
    // A UTF-8 character takes at most three bytes per character of text; anything larger than
    // that cannot fit and is not read at all.
    FileBytes file = readRegularFile(path, 3 * capacity_ + 3);
    if (file.status == FileBytes::Status::TooLarge)
        throw base::TError(QStringLiteral("Text exceeds memo capacity"));
    if (file.status != FileBytes::Status::Read)
        throw base::TError(QStringLiteral("Cannot open file %1").arg(path));
    const QByteArray bytes = std::move(file.bytes);
    DecodedText decoded = decodeText(bytes);
    crLfLength = base::crLfLength(decoded.text);
    if (crLfLength > capacity_)
        throw base::TError(QStringLiteral("Text exceeds memo capacity"));
    // Hashing a long text costs more than reading it: a text that is its own CR LF form is
    // hashed once.
    const std::size_t textHash = qHash(decoded.text);
    const std::size_t crLfHash =
        crLfLength == decoded.text.size() ? textHash : qHash(base::toCrLf(decoded.text));
    known_[key(path)] =
        Known{decoded.encoding, decoded.byteOrderMark, stampOf(path), textHash, crLfHash};
    return std::move(decoded.text);
}

void DataFiles::write(const QString& windowsPath, const QString& text) {
    const QString path = mappedPath(windowsPath);
    const QString k = key(path);
    const auto found = known_.find(k);
    if (found == known_.end() && QFileInfo::exists(path))
        throw cannotCreate(path);
    const Known was = found == known_.end() ? Known{} : found->second;
    if (changedElsewhere(k, path)) {
        const EndSave kept = keepTheirs(windowsPath, text, was);
        if (kept.outcome == Outcome::SetAside)
            throw base::TError(
                QStringLiteral("%1 was changed by another program, so it was left as it was; the "
                               "new text was saved to %2")
                    .arg(path, kept.asidePath));
        if (kept.outcome == Outcome::SetAsideFailed)
            throw cannotCreate(kept.asidePath);
        return;
    }
    const EncodedText encoded = encodeText(text, was.encoding, was.byteOrderMark);
    bool damaged = false;
    if (!saveFile(path, encoded.bytes, steps_, &damaged))
        throw cannotCreate(path, damaged);
    known_[k] = written(was, encoded.encoding, path, qHash(text));
}

QString DataFiles::writeBeside(const QString& windowsPath, const QString& text,
                               QString* attempted) {
    const QString path = mappedPath(windowsPath);
    const QByteArray bytes = encodeText(text, TextEncoding::Utf8, false).bytes;
    const QString first = path + QStringLiteral(".unsaved");
    if (attempted)
        *attempted = first;
    for (int n = 1; n <= 1000; ++n) {
        const QString candidate = n == 1 ? first : path + QStringLiteral(".%1.unsaved").arg(n);
        if (QFileInfo(candidate).exists() || QFileInfo(candidate).isSymLink())
            continue;
        if (createNewFile(candidate, bytes, steps_))
            return candidate;
        if (QFileInfo(candidate).exists())
            continue; // created by someone else meanwhile
        return QString();
    }
    return QString();
}

DataFiles::EndSave DataFiles::saveAtEnd(const QString& windowsPath, const QString& text,
                                        bool changed) {
    std::vector<EndSave> done;
    saveAllAtEnd({{windowsPath, [&text] { return [&text] { return text; }; }, changed}}, done);
    return done.front();
}

DataFiles::EndSave DataFiles::setAside(const EndFile& file) {
    if (!file.changed)
        return {Outcome::LeftAsItWas, QString()};
    QString attempted;
    const QString aside = writeBeside(file.windowsPath, file.text()(), &attempted);
    if (aside.isEmpty())
        return {Outcome::SetAsideFailed, attempted};
    return {Outcome::SetAside, aside};
}

void DataFiles::saveAllAtEnd(const std::vector<EndFile>& files, std::vector<EndSave>& done) {
    struct Job {
        QString path;
        QString key;
        Known was;
        bool theirs = false;               // changed by another program meanwhile
        std::unique_ptr<PendingSave> save; // for a file that is written
        EncodedText encoded;
        std::size_t textHash = 0;
        std::future<void> prepared; // last, so that it is waited for before the rest goes
    };
    std::vector<Job> jobs(files.size());
    const auto prepare = [](Job& job, const std::function<QString()>& text) {
        const QString made = text();
        job.textHash = qHash(made);
        job.encoded = encodeText(made, job.was.encoding, job.was.byteOrderMark);
        job.save->prepare(job.encoded.bytes);
    };
    std::set<QString> keys;
    for (std::size_t i = 0; i < files.size(); ++i) {
        Job& job = jobs[i];
        job.path = mappedPath(files[i].windowsPath);
        job.key = key(job.path);
        // An existing file this run never read is not written over.
        if (!known_.contains(job.key) && QFileInfo::exists(job.path))
            continue;
        job.theirs = changedElsewhere(job.key, job.path);
        if (job.theirs)
            continue;
        job.save = std::make_unique<PendingSave>(job.path, steps_);
        // Two names for one file: the second save starts from what the first one left.
        if (keys.insert(job.key).second) {
            job.was = known_.contains(job.key) ? known_[job.key] : Known{};
            job.prepared = std::async(std::launch::async, prepare, std::ref(job), files[i].text());
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        Job& job = jobs[i];
        if (job.theirs) {
            done.push_back(keepTheirs(files[i].windowsPath, files[i].text()(), known_[job.key]));
            continue;
        }
        if (!job.save) {
            done.push_back(setAside(files[i]));
            continue;
        }
        if (job.prepared.valid()) {
            job.prepared.get();
        } else {
            job.was = known_.contains(job.key) ? known_[job.key] : Known{};
            prepare(job, files[i].text());
        }
        if (!job.save->commit())
            throw cannotCreate(job.path, job.save->damaged());
        known_[job.key] = written(job.was, job.encoded.encoding, job.path, job.textHash);
        job.save.reset();
        job.encoded = {};
        done.push_back({Outcome::Written, QString()});
    }
}

} // namespace store
