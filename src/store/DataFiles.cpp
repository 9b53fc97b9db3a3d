#include "store/DataFiles.h"

#include "base/LineEnds.h"
#include "base/TError.h"
#include "store/FileRead.h"
#include "store/PathMapping.h"
#include "store/SafeSave.h"
#include "store/SyncTemp.h"
#include "store/TextMerge.h"

#include <algorithm>
#include <future>
#include <QDateTime>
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
DataFiles::Known DataFiles::written(const Known& was, const EncodedText& encoded,
                                    const FileStamp& stamp, std::size_t textHash) {
    const TextEncoding encoding = encoded.encoding;
    return Known{encoding,
                 was.byteOrderMark && encoding == TextEncoding::Utf8,
                 FileVersion{stamp, encoded.bytes},
                 0,
                 textHash,
                 textHash,
                 textHash,
                 {}};
}

const QByteArray& DataFiles::Known::checksum() const {
    if (sha1.isEmpty())
        sha1 = version.checksum();
    return sha1;
}

bool DataFiles::Known::holds(const QString& text) const {
    const std::size_t hash = qHash(text);
    return hash == textHash || hash == crLfHash || (asWrittenHash != 0 && hash == asWrittenHash);
}

void DataFiles::know(const QString& key, Known known) {
    const auto found = known_.find(key);
    if (found == known_.end()) {
        known.generation = 1;
        known_.emplace(key, std::move(known));
        return;
    }
    std::deque<QByteArray>& earlier = earlier_[key];
    QByteArray& was = found->second.version.bytes;
    const bool same = was == known.version.bytes;
    known.generation = found->second.generation + (same ? 0 : 1);
    if (was.size() <= kEarlierBytes && !same && (earlier.empty() || earlier.front() != was)) {
        earlier.push_front(std::move(was));
        if (earlier.size() > kEarlierKept)
            earlier.pop_back();
    }
    found->second = std::move(known);
}

QStringList DataFiles::knownTexts(const QString& windowsPath) const {
    const QString k = key(mappedPath(windowsPath));
    QStringList texts;
    const auto found = known_.find(k);
    if (found == known_.end())
        return texts;
    texts << decodeText(found->second.version.bytes).text;
    if (const auto earlier = earlier_.find(k); earlier != earlier_.end())
        for (const QByteArray& bytes : earlier->second)
            texts << decodeText(bytes).text;
    return texts;
}

bool DataFiles::holds(const QString& windowsPath, const QString& text) const {
    const auto found = known_.find(key(mappedPath(windowsPath)));
    return found != known_.end() && found->second.holds(text);
}

void DataFiles::alsoHolds(const QString& windowsPath, const QString& text) {
    const auto found = known_.find(key(mappedPath(windowsPath)));
    if (found != known_.end())
        found->second.asWrittenHash = qHash(text);
}

namespace {

// Something is there: a symbolic link that leads nowhere (or round in a loop) counts, as it is
// the user's and must not be replaced.
bool entryExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

VersionCheck DataFiles::check(const QString& key, const QString& path) {
    const auto found = known_.find(key);
    if (found == known_.end())
        return {VersionCheck::Result::Gone, {}};
    VersionCheck checked = checkVersion(path, found->second.version, mostBytesFor(capacity_));
    if (checked.result == VersionCheck::Result::Same && checked.now.stamp.exists)
        found->second.version.stamp = checked.now.stamp;
    return checked;
}

bool DataFiles::isCurrent(const QString& windowsPath) {
    const QString path = mappedPath(windowsPath);
    return known_.contains(key(path)) &&
           check(key(path), path).result == VersionCheck::Result::Same;
}

quint64 DataFiles::generation(const QString& windowsPath) const {
    const auto found = known_.find(key(mappedPath(windowsPath)));
    return found == known_.end() ? 0 : found->second.generation;
}

// Replaced, rewritten or cut by someone else since this run last read or wrote it. A file gone
// is not (the save makes it anew), nor one whose stamp alone moved (its permissions, a touch);
// something there that cannot be read now (a link that loops) is, as it must not be replaced.
bool DataFiles::changedElsewhere(const QString& key, const QString& path) {
    const auto found = known_.find(key);
    if (found == known_.end() || !found->second.version.stamp.exists)
        return false;
    const VersionCheck::Result result = check(key, path).result;
    return result != VersionCheck::Result::Same && result != VersionCheck::Result::Gone;
}

std::optional<DataFiles::Change> DataFiles::readChange(const QString& windowsPath) {
    const QString path = mappedPath(windowsPath);
    const QString k = key(path);
    const auto found = known_.find(k);
    if (found == known_.end())
        return std::nullopt;
    VersionCheck checked = check(k, path);
    if (checked.result != VersionCheck::Result::Other)
        return std::nullopt;
    QByteArray baseBytes = found->second.version.bytes;
    bool concurrent = false;
    if (historyOn(path)) {
        const QByteArray known = found->second.checksum();
        const QByteArray incoming = checked.now.checksum();
        const Lineage lineage = history_->lineage(path);
        // A version made beside the one this run knows, not from it, is merged from the one both
        // were made from: from the one this run knows, its new text would take back what only
        // this run's version has.
        // So is one made from this run's version and from those merged into the memo since:
        // it is merged from all of them together, as the memo holds them, not from this run's
        // alone, which would make the lines they changed look changed on both sides.
        const auto merged = mergedIn_.find(k);
        const bool mergedSince = merged != mergedIn_.end() && !merged->second.empty();
        if (mergedSince || !lineage.contains(incoming, known)) {
            std::vector<QByteArray> ours = madeFrom(k);
            if (const auto base = history_->baseOf(lineage, ours, incoming);
                base && *base != baseBytes) {
                baseBytes = *base;
                concurrent = true;
            }
        }
        // What the memo holds was made from the version known until now, or is merged with it
        // from their common base: a copy of it is in already. Not so for a save the records do
        // not know, merged from the version known.
        if (lineage.knows(incoming))
            mergedIn(windowsPath, known);
    }
    QString base = decodeText(baseBytes).text;
    try {
        QString text = take(k, path, std::move(checked.now));
        return Change{std::move(base), std::move(text), concurrent};
    } catch (const base::TError&) {
        return std::nullopt;
    }
}

DataFiles::EndSave DataFiles::keepTheirs(const QString& windowsPath, const QString& text,
                                         const Known& known) {
    if (known.holds(text))
        return {Outcome::LeftAsItWas, QString(), true};
    return besideOnce(beside_, windowsPath, text, true);
}

DataFiles::EndSave DataFiles::keepOtherVersion(const QString& windowsPath, const QString& text) {
    return besideOnce(otherBeside_, windowsPath, text, false);
}

DataFiles::EndSave DataFiles::besideOnce(std::map<QString, Beside>& beside,
                                         const QString& windowsPath, const QString& text,
                                         bool changedElsewhere) {
    const QString k = QFileInfo(mappedPath(windowsPath)).absoluteFilePath();
    const std::size_t hash = qHash(text);
    // Saves while the program runs come every few seconds: one file beside, kept up to date.
    if (const auto found = beside.find(k); found != beside.end()) {
        Beside& was = found->second;
        if (stampOf(was.path) == was.stamp) {
            if (was.textHash != hash) {
                if (!saveFile(was.path, encodeText(text, TextEncoding::Utf8, false).bytes, steps_))
                    return {Outcome::SetAsideFailed, was.path, changedElsewhere};
                was = {was.path, stampOf(was.path), hash};
            }
            return {Outcome::SetAside, was.path, changedElsewhere, true};
        }
    }
    QString attempted;
    const QString aside = writeBeside(windowsPath, text, &attempted);
    if (aside.isEmpty())
        return {Outcome::SetAsideFailed, attempted, changedElsewhere};
    beside[k] = {aside, stampOf(aside), hash};
    return {Outcome::SetAside, aside, changedElsewhere};
}

std::vector<QByteArray> DataFiles::madeFrom(const QString& key) const {
    std::vector<QByteArray> from;
    if (const auto found = known_.find(key);
        found != known_.end() && found->second.version.stamp.exists)
        from.push_back(found->second.checksum());
    if (const auto merged = mergedIn_.find(key); merged != mergedIn_.end())
        for (const QByteArray& version : merged->second)
            if (std::find(from.begin(), from.end(), version) == from.end())
                from.push_back(version);
    return from;
}

void DataFiles::announceHistory() {
    if (history_)
        for (const auto& [key, known] : known_)
            history_->announce(key);
}

bool DataFiles::historyOn(const QString& path, bool lookAgain) {
    if (!history_)
        return false;
    bool became = false;
    const bool on = lookAgain || !history_->looked(path) ? history_->shares(path, &became)
                                                         : history_->sharedAsLooked(path);
    if (became)
        for (const auto& [key, known] : known_)
            history_->saw(known.checksum(), known.version.bytes);
    return on;
}

QByteArray DataFiles::recordWrite(const QString& key, const QString& path, const QByteArray& bytes,
                                  QByteArray checksum) {
    if (!history_)
        return {};
    history_->announce(path);
    if (!historyOn(path))
        return {};
    if (checksum.isEmpty())
        checksum = FileVersion{{}, bytes}.checksum();
    history_->willWrite(path, checksum, bytes, madeFrom(key));
    mergedIn_.erase(key);
    return checksum;
}

void DataFiles::mergedIn(const QString& windowsPath, const QByteArray& checksum) {
    std::vector<QByteArray>& merged = mergedIn_[key(mappedPath(windowsPath))];
    if (std::find(merged.begin(), merged.end(), checksum) == merged.end())
        merged.push_back(checksum);
}

bool DataFiles::readyToTake(const QString& windowsPath) {
    const QString path = mappedPath(windowsPath);
    const QString k = key(path);
    const auto found = known_.find(k);
    if (found == known_.end() || !historyOn(path)) {
        unknownSince_.erase(k);
        return true;
    }
    // The version known, by its stamp: nothing new to wait for.
    const FileStamp stamp = stampOf(path);
    if (found->second.version.stamp.exists && stamp == found->second.version.stamp) {
        unknownSince_.erase(k);
        return true;
    }
    // Read once for each stamp it has, however many times it is asked.
    auto& looked = lastLooked_[k];
    if (!stamp.exists || !(looked.first == stamp) || looked.second.isEmpty()) {
        const FileBytes read = readRegularFile(path, VersionStore::kLargestKept);
        if (read.status != FileBytes::Status::Read) {
            lastLooked_.erase(k);
            unknownSince_.erase(k);
            return true;
        }
        looked = {read.stamp, FileVersion{{}, read.bytes}.checksum()};
    }
    const QByteArray version = looked.second;
    if (version == found->second.checksum() || toldOfWhole(history_->lineage(path), version)) {
        unknownSince_.erase(k);
        return true;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto [entry, added] = unknownSince_.try_emplace(k, version, now);
    if (!added && entry->second.first != version)
        entry->second = {version, now};
    // Not told of by any record in time: another program's save, taken as such.
    return now - entry->second.second >= kRecordWaitMs;
}

// Known with what it was made from: a version merged from another machine's that no record here
// tells of yet would be merged from too old a base, and the lines changed since that base would
// look changed on both sides.
bool DataFiles::toldOfWhole(const Lineage& lineage, const QByteArray& version) const {
    const std::vector<QByteArray> parents = lineage.parentsOf(version);
    return lineage.knows(version) &&
           std::all_of(parents.begin(), parents.end(), [&](const QByteArray& parent) {
               return lineage.knows(parent) || history_->store().has(parent);
           });
}

bool DataFiles::holdsRecordedVersion(const QString& windowsPath) {
    const QString path = mappedPath(windowsPath);
    const QString k = key(path);
    const auto found = known_.find(k);
    const FileStamp stamp = stampOf(path);
    if (found == known_.end() || !stamp.exists || stamp == found->second.version.stamp ||
        !historyOn(path))
        return false;
    // Reads the file, once for each stamp it has; not ready while a record is still to come.
    if (!readyToTake(windowsPath))
        return false;
    const auto looked = lastLooked_.find(k);
    return looked != lastLooked_.end() && looked->second.first == stamp &&
           history_->lineage(path).knows(looked->second.second);
}

bool DataFiles::syncToolWritingAny() const {
    return std::any_of(known_.begin(), known_.end(),
                       [](const auto& entry) { return syncToolWriting(entry.first); });
}

DataFiles::CopyPlan DataFiles::planCopy(const QString& windowsPath, const QByteArray& copyBytes) {
    const QString path = mappedPath(windowsPath);
    const QString k = key(path);
    if (!known_.contains(k) || !historyOn(path))
        return {};
    const QByteArray copy = FileVersion{{}, copyBytes}.checksum();
    history_->saw(copy, copyBytes);
    const Lineage lineage = history_->lineage(path);
    const std::vector<QByteArray> ours = madeFrom(k);
    if (std::find(ours.begin(), ours.end(), copy) != ours.end() || lineage.containsAny(ours, copy))
        return {CopyPlan::Kind::AlreadyIn, std::nullopt};
    // The machine whose save lost to another's makes the copy of its own version: it holds that
    // version's text and merges it, once; every other machine leaves the copy to it.
    // Who made it is told by that machine's record, which may come a moment after the copy.
    if (!toldOfWhole(lineage, copy)) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const auto seen = unknownSince_.try_emplace(QString::fromLatin1(copy.toHex()), copy, now);
        if (now - seen.first->second.second < kRecordWaitMs)
            return {CopyPlan::Kind::Wait, std::nullopt};
    }
    const std::optional<QByteArray> base = history_->baseOf(lineage, ours, copy);
    // In the version this run knows by its text: merged here or elsewhere into what came since,
    // though no record says so (a merge that left the memo as the file was is not saved, and so
    // not recorded). Merged again, nothing would change.
    if (base && copyIsIn(*base, known_[k].version.bytes, copyBytes)) {
        copyWaits_.erase(copy);
        return {CopyPlan::Kind::AlreadyIn, std::nullopt};
    }
    const QString maker = lineage.maker(copy);
    if (!maker.isEmpty() && maker != history_->machine()) {
        // Left to its maker a while; one that does not merge it meanwhile (stopped, or cut off)
        // leaves it to this machine, as the copy must not stay.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 since = copyWaits_.try_emplace(copy, now).first->second;
        if (now - since < kMakerWaitMs)
            return {CopyPlan::Kind::NotOurs, std::nullopt};
    }
    copyWaits_.erase(copy);
    if (!base)
        return {};
    return {CopyPlan::Kind::Merge, decodeText(*base).text};
}

bool copyIsIn(const QByteArray& base, const QByteArray& version, const QByteArray& copy) {
    const QString text = decodeText(version).text;
    const MergedText merged =
        mergeText(decodeText(base).text, text, decodeText(copy).text, QString(), QString());
    return !merged.conflicts && merged.text == text;
}

QString DataFiles::key(const QString& mapped) {
    return QFileInfo(resolveLinks(mapped)).absoluteFilePath();
}

QString DataFiles::mappedPath(const QString& windowsPath) const {
    return mapWindowsPath(windowsPath, QDir::homePath(), workingFolder_);
}

bool DataFiles::isKnown(const QString& windowsPath) const {
    return known_.contains(key(mappedPath(windowsPath)));
}

FileStamp DataFiles::lastStamp(const QString& windowsPath) const {
    const auto found = known_.find(key(mappedPath(windowsPath)));
    return found == known_.end() ? FileStamp{} : found->second.version.stamp;
}

QByteArray DataFiles::bytesOf(const QString& windowsPath) const {
    const auto found = known_.find(key(mappedPath(windowsPath)));
    return found == known_.end() ? QByteArray() : found->second.version.bytes;
}

bool DataFiles::exists(const QString& windowsPath) const {
    return entryExists(mappedPath(windowsPath));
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
    FileBytes file = readRegularFile(path, mostBytesFor(capacity_));
    if (file.status == FileBytes::Status::TooLarge)
        throw base::TError(QStringLiteral("Text exceeds memo capacity"));
    if (file.status != FileBytes::Status::Read)
        throw base::TError(QStringLiteral("Cannot open file %1").arg(path));
    return take(key(path), path, FileVersion{file.stamp, std::move(file.bytes)}, &crLfLength);
}

QString DataFiles::take(const QString& key, const QString& path, FileVersion version,
                        qsizetype* crLfLengthOut) {
    const QByteArray bytes = std::move(version.bytes);
    DecodedText decoded = decodeText(bytes);
    const qsizetype crLfLength = base::crLfLength(decoded.text);
    if (crLfLengthOut)
        *crLfLengthOut = crLfLength;
    if (crLfLength > capacity_)
        throw base::TError(QStringLiteral("Text exceeds memo capacity"));
    // Hashing a long text costs more than reading it: a text that is its own CR LF form is
    // hashed once.
    const std::size_t textHash = qHash(decoded.text);
    const std::size_t crLfHash =
        crLfLength == decoded.text.size() ? textHash : qHash(base::toCrLf(decoded.text));
    Known known{decoded.encoding,
                decoded.byteOrderMark,
                FileVersion{version.stamp, bytes},
                0,
                textHash,
                crLfHash,
                0,
                {}};
    // Start-up reads look at the folder once, not at each file.
    if (historyOn(path, false))
        history_->saw(known.checksum(), bytes);
    know(key, std::move(known));
    return std::move(decoded.text);
}

void DataFiles::write(const QString& windowsPath, const QString& text) {
    if (notices_.saving)
        notices_.saving();
    const QString path = mappedPath(windowsPath);
    const QString k = key(path);
    const auto found = known_.find(k);
    if (found == known_.end() && entryExists(path))
        throw cannotCreate(path);
    const Known was = found == known_.end() ? Known{} : found->second;
    if (found != known_.end() && was.holds(text) &&
        check(k, path).result == VersionCheck::Result::Same)
        return;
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
    if (notices_.replacing)
        notices_.replacing(windowsPath, encoded.bytes);
    bool damaged = false;
    FileStamp stamp;
    QByteArray checksum = recordWrite(k, path, encoded.bytes);
    if (!saveFile(path, encoded.bytes, steps_, &damaged, &stamp))
        throw cannotCreate(path, damaged);
    know(k, written(was, encoded, stamp, qHash(text)));
    known_[k].sha1 = std::move(checksum);
}

namespace {

// The n-th file writeBeside may make beside a data file (n from 1 to kBesideNames).
constexpr int kBesideNames = 1000;
QString besideName(const QString& path, int n) {
    return n == 1 ? path + QStringLiteral(".unsaved") : path + QStringLiteral(".%1.unsaved").arg(n);
}

} // namespace

QString DataFiles::besideHolding(const QString& windowsPath, const QString& text) const {
    const QString path = mappedPath(windowsPath);
    const QByteArray bytes = encodeText(text, TextEncoding::Utf8, false).bytes;
    for (int n = 1; n <= kBesideNames; ++n) {
        const QString candidate = besideName(path, n);
        const QFileInfo info(candidate);
        if (!info.isFile() || info.size() != bytes.size())
            continue;
        QFile file(candidate);
        if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
            return candidate;
    }
    return QString();
}

QString DataFiles::writeBeside(const QString& windowsPath, const QString& text,
                               QString* attempted) {
    const QString path = mappedPath(windowsPath);
    const QByteArray bytes = encodeText(text, TextEncoding::Utf8, false).bytes;
    if (attempted)
        *attempted = besideName(path, 1);
    for (int n = 1; n <= kBesideNames; ++n) {
        const QString candidate = besideName(path, n);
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
    return besideOnce(beside_, file.windowsPath, file.text()(), false);
}

void DataFiles::saveAllAtEnd(const std::vector<EndFile>& files, std::vector<EndSave>& done) {
    struct Job {
        QString path;
        QString key;
        Known was;
        bool known = false;                // read or written by this run, and still there
        bool theirs = false;               // changed by another program meanwhile
        bool unchanged = false;            // holds what this run last read or wrote
        std::unique_ptr<PendingSave> save; // for a file that is written
        EncodedText encoded;
        std::size_t textHash = 0;
        bool history = false; // kept for the file: its checksum is taken with the rest
        QByteArray checksum;
        std::future<void> prepared; // last, so that it is waited for before the rest goes
    };
    if (notices_.saving)
        notices_.saving();
    std::vector<Job> jobs(files.size());
    const auto prepare = [](Job& job, const std::function<QString()>& text) {
        const QString made = text();
        job.textHash = qHash(made);
        job.unchanged = job.known && job.was.holds(made);
        if (job.unchanged)
            return;
        job.encoded = encodeText(made, job.was.encoding, job.was.byteOrderMark);
        if (job.history)
            job.checksum = FileVersion{{}, job.encoded.bytes}.checksum();
        job.save->prepare(job.encoded.bytes);
    };
    std::set<QString> keys;
    for (std::size_t i = 0; i < files.size(); ++i) {
        Job& job = jobs[i];
        job.path = mappedPath(files[i].windowsPath);
        job.key = key(job.path);
        // An existing file this run never read is not written over.
        const bool exists = entryExists(job.path);
        if (!known_.contains(job.key) && exists)
            continue;
        job.theirs = changedElsewhere(job.key, job.path);
        if (job.theirs)
            continue;
        job.known = exists && known_.contains(job.key);
        job.save = std::make_unique<PendingSave>(job.path, steps_);
        job.history = historyOn(job.path);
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
        if (!job.save && !job.unchanged) {
            done.push_back(setAside(files[i]));
            continue;
        }
        if (job.prepared.valid()) {
            job.prepared.get();
        } else if (job.save) {
            job.was = known_.contains(job.key) ? known_[job.key] : Known{};
            job.known = entryExists(job.path) && known_.contains(job.key);
            prepare(job, files[i].text());
        }
        if (job.unchanged) {
            job.save.reset();
            done.push_back({Outcome::LeftAsItWas, QString()});
            continue;
        }
        if (notices_.replacing)
            notices_.replacing(files[i].windowsPath, job.encoded.bytes);
        QByteArray checksum = recordWrite(job.key, job.path, job.encoded.bytes, job.checksum);
        if (!job.save->commit())
            throw cannotCreate(job.path, job.save->damaged());
        know(job.key, written(job.was, job.encoded, job.save->written(), job.textHash));
        known_[job.key].sha1 = std::move(checksum);
        job.save.reset();
        job.encoded = {};
        done.push_back({Outcome::Written, QString()});
    }
}

} // namespace store
