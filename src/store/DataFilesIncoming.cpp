#include "store/DataFiles.h"

#include "base/LineEnds.h"
#include "store/FileRead.h"
#include "store/SyncTemp.h"
#include "store/TextMerge.h"

#include <algorithm>
#include <QDir>
#include <QFileInfo>

// Versions that other machines and programs saved: which base each is merged from, when it may be
// taken in, and what becomes of a conflict copy or of text set aside in a shared folder.

namespace store {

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
    bool fromMachine = false;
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
        const QString maker = lineage.maker(incoming);
        fromMachine = !maker.isEmpty() && maker != history_->machine();
    }
    // Both in file form, as the memos' text is and the merge takes them.
    QString baseText = base::toCrLf(decodeText(baseBytes).text);
    try {
        QString text = take(k, path, std::move(checked.now), LineBreaks::CrLf);
        return Change{std::move(baseText), std::move(text), concurrent, fromMachine};
    } catch (const base::TError&) {
        return std::nullopt;
    }
}

bool DataFiles::inSharedFolder(const QString& windowsPath) {
    const QString path = mappedPath(windowsPath);
    return history_ && (historyOn(path) ||
                        QDir(QFileInfo(path).absolutePath()).exists(QStringLiteral(".stfolder")));
}

std::vector<DataFiles::SetAside> DataFiles::setAsideInSharedFolder(const QString& windowsPath) {
    std::vector<SetAside> found;
    const QString path = mappedPath(windowsPath);
    const QString k = key(path);
    if (!known_.contains(k) || !inSharedFolder(windowsPath))
        return found;
    const QFileInfo file(path);
    const QDir dir(file.absolutePath());
    // "<file>.unsaved", "<file>.2.unsaved", ..., the name matched as the data file's is.
    const QString stem = file.fileName();
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.size() <= stem.size() || !name.startsWith(stem, Qt::CaseInsensitive))
            continue;
        // ".unsaved" or ".<n>.unsaved", as writeBeside names them.
        const QStringView rest = QStringView(name).sliced(stem.size());
        const QLatin1StringView tail(".unsaved");
        if (!rest.endsWith(tail))
            continue;
        const QStringView number = rest.chopped(tail.size());
        bool numbered = number.isEmpty();
        if (!numbered && number.startsWith(QLatin1Char('.')))
            numbered = number.sliced(1).toInt(&numbered) > 1 && numbered;
        if (!numbered)
            continue;
        const FileBytes read =
            readRegularFile(dir.filePath(name), mostBytesFor(capacity_), Links::NotFollowed);
        if (read.status != FileBytes::Status::Read)
            continue;
        SetAside aside{dir.filePath(name), read.bytes, std::nullopt};
        const QByteArray checksum = FileVersion{{}, read.bytes}.checksum();
        const Lineage lineage = history_->lineage(path);
        const std::vector<QByteArray> ours = madeFrom(k);
        if (lineage.containsAny(ours, checksum)) {
            aside.alreadyIn = true;
        } else if (lineage.knows(checksum)) {
            aside.ours = lineage.maker(checksum) == history_->machine();
            if (const auto base = history_->baseOf(lineage, ours, checksum))
                aside.base = decodeText(*base).text;
            else
                aside.othersToMerge = !aside.ours;
        }
        found.push_back(std::move(aside));
    }
    return found;
}

DataFiles::EndSave DataFiles::besideOnce(std::map<QString, Beside>& beside,
                                         const QString& windowsPath, const QString& stem,
                                         const QString& text, bool changedElsewhere) {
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
    const QString aside = writeBesideStem(stem, text, &attempted);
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
    if (found->second.version.sameStamp(stamp)) {
        unknownSince_.erase(k);
        return true;
    }
    const auto looked = lookAt(k, path, stamp);
    if (!looked) {
        unknownSince_.erase(k);
        return true;
    }
    const QByteArray version = looked->second;
    if (version == found->second.checksum() || toldOfWhole(history_->lineage(path), version)) {
        unknownSince_.erase(k);
        return true;
    }
    const qint64 now = nowMs();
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

std::optional<std::pair<FileStamp, QByteArray>>
DataFiles::lookAt(const QString& key, const QString& path, const FileStamp& stamp) {
    auto& looked = lastLooked_[key];
    if (!stamp.exists || !(looked.first == stamp) || looked.second.isEmpty()) {
        const FileBytes read = readRegularFile(path, VersionStore::kLargestKept);
        if (read.status != FileBytes::Status::Read) {
            lastLooked_.erase(key);
            return std::nullopt;
        }
        looked = {read.stamp, FileVersion{{}, read.bytes}.checksum()};
    }
    return looked;
}

std::optional<FileStamp> DataFiles::otherVersionThere(const QString& key, const QString& path) {
    const auto found = known_.find(key);
    const FileStamp stamp = stampOf(path);
    if (found == known_.end() || !stamp.exists || stamp == found->second.version.stamp ||
        !historyOn(path))
        return std::nullopt;
    return stamp;
}

bool DataFiles::holdsRecordedVersion(const QString& windowsPath) {
    const QString path = mappedPath(windowsPath);
    const QString k = key(path);
    const auto stamp = otherVersionThere(k, path);
    // Reads the file, once for each stamp it has; not ready while a record is still to come.
    if (!stamp || !readyToTake(windowsPath))
        return false;
    const auto looked = lastLooked_.find(k);
    return looked != lastLooked_.end() && looked->second.first == *stamp &&
           history_->lineage(path).knows(looked->second.second);
}

bool DataFiles::holdsVersionMadeFromKnown(const QString& windowsPath) {
    const QString path = mappedPath(windowsPath);
    const QString k = key(path);
    const auto stamp = otherVersionThere(k, path);
    if (!stamp)
        return false;
    // Looked at as readyToTake looks, but without it: the wait for a record that is still to come
    // starts only when the version is taken.
    const auto looked = lookAt(k, path, *stamp);
    if (!looked || !(looked->first == *stamp))
        return false;
    // Made from the version known and from every one merged into this run's text since.
    const QByteArray& version = looked->second;
    const Lineage lineage = history_->lineage(path);
    const std::vector<QByteArray> ours = madeFrom(k);
    return lineage.knows(version) && !ours.empty() &&
           std::all_of(ours.begin(), ours.end(),
                       [&](const QByteArray& made) { return lineage.contains(version, made); });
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
        const qint64 now = nowMs();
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
        const qint64 now = nowMs();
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

} // namespace store
