#include "store/VersionHistory.h"

#include "store/FileRead.h"
#include "store/SafeSave.h"
#include "store/TextEncoding.h"
#include "store/TextMerge.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace store {

VersionHistory::VersionHistory(const QString& stateFolder)
    : store_(stateFolder + QStringLiteral("/versions"))
    , machine_(machineId(stateFolder)) {
    store_.prune(QDateTime::currentDateTime());
}

void VersionHistory::saw(const QByteArray& checksum, const QByteArray& bytes) {
    store_.keep(checksum, bytes);
}

VersionHistory::Folder& VersionHistory::folderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    Folder& found = folders_[folder];
    if (!found.read) {
        found.read = true;
        // An earlier run's entries go on.
        const FileBytes own =
            readRegularFile(folder + QLatin1Char('/') + recordFileName(machine_), 1024 * 1024);
        if (own.status == FileBytes::Status::Read)
            found.own = parseRecord(own.bytes);
    }
    return found;
}

void VersionHistory::willWrite(const QString& path, const QByteArray& checksum,
                               const QByteArray& bytes, const std::vector<QByteArray>& parents) {
    store_.keep(checksum, bytes);
    Folder& folder = folderOf(path);
    const QFileInfo file(path);
    addEntry(folder.own, {file.fileName(), checksum, parents}, kEntriesKept);
    saveFile(file.absolutePath() + QLatin1Char('/') + recordFileName(machine_),
             recordText(folder.own));
}

Lineage VersionHistory::lineage(const QString& path) {
    Folder& folder = folderOf(path);
    const QDir dir(QFileInfo(path).absolutePath());
    // Records are read again only once their stamp moved.
    std::map<QString, std::pair<FileStamp, std::vector<RecordEntry>>> others;
    for (const QString& name :
         dir.entryList({QStringLiteral(".tarvoner-*.versions")}, QDir::Files | QDir::Hidden)) {
        const QString machine = recordMachine(name);
        if (machine.isEmpty() || machine == machine_)
            continue;
        const QString recordPath = dir.filePath(name);
        const FileStamp stamp = stampOf(recordPath);
        auto& known = folder.others[machine];
        if (!(known.first == stamp)) {
            const FileBytes read = readRegularFile(recordPath, 1024 * 1024);
            known = {read.stamp, read.status == FileBytes::Status::Read
                                     ? parseRecord(read.bytes)
                                     : std::vector<RecordEntry>()};
        }
        others[machine] = known;
    }
    folder.others = std::move(others);
    Lineage lineage;
    for (const RecordEntry& entry : folder.own)
        lineage.add(entry, machine_);
    for (const auto& [machine, record] : folder.others)
        for (const RecordEntry& entry : record.second)
            lineage.add(entry, machine);
    return lineage;
}

bool VersionHistory::shared(const QString& path) {
    lineage(path);
    return !folderOf(path).others.empty();
}

std::optional<QByteArray> VersionHistory::baseOf(const Lineage& lineage,
                                                 const std::vector<QByteArray>& ours,
                                                 const QByteArray& theirs) const {
    const auto kept = [this](const QByteArray& version) { return store_.has(version); };
    return merged(lineage, lineage.mergeBases(ours, theirs, kept), 0);
}

std::optional<QByteArray> VersionHistory::merged(const Lineage& lineage,
                                                 std::vector<QByteArray> bases, int depth) const {
    if (bases.empty())
        return std::nullopt;
    std::optional<QByteArray> result = store_.find(bases.front());
    // Two bases are merged from their own base, as if that merge were one more version; a
    // chain of them that goes on too long gives the first alone.
    const auto kept = [this](const QByteArray& version) { return store_.has(version); };
    for (std::size_t i = 1; result && i < bases.size() && depth < 8; ++i) {
        const std::optional<QByteArray> other = store_.find(bases[i]);
        if (!other)
            continue;
        const std::optional<QByteArray> below =
            merged(lineage, lineage.mergeBases({bases.front()}, bases[i], kept), depth + 1);
        if (!below)
            continue;
        const MergedText text = mergeText(decodeText(*below).text, decodeText(*result).text,
                                          decodeText(*other).text, QString(), QString());
        result = encodeText(text.text, TextEncoding::Utf8, false).bytes;
    }
    return result;
}

} // namespace store
