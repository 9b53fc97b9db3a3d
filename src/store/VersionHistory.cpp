/*
 * Stores versions of data files by checksum and tracks, per folder, which machines share it and
 * which versions each save was made from. A save passes through willWrite, which stores the bytes
 * and then rewrites this machine's record from memory. For a merge, lineage() joins that record
 * with the other machines' records, and baseOf() uses the result to find a common ancestor among
 * the stored versions. The per-folder state is created on first use; announce() relies on what the
 * last shares() call left there.
 */
#include "store/VersionHistory.h"

#include "store/FileRead.h"
#include "store/SafeSave.h"
#include "store/TextEncoding.h"
#include "store/TextMerge.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

namespace store {

VersionHistory::VersionHistory(const QString& stateFolder)
    : store_(stateFolder + QStringLiteral("/versions"))
    , machine_(machineId(stateFolder)) {}

VersionHistory::~VersionHistory() {
    for (std::future<bool>& writing : writing_)
        writing.wait();
}

void VersionHistory::keep(const QByteArray& checksum, const QByteArray& bytes) {
    if (!std::exchange(pruned_, true))
        store_.prune(QDateTime::currentDateTime());
    // Only finished writes are dropped: destroying the future of a std::async task still running
    // would block here until it ends. The same rule is why a new future is put in writing_ and not
    // discarded.
    std::erase_if(writing_, [](const std::future<bool>& writing) {
        return writing.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    if (bytes.size() <= kKeptInBackground) {
        store_.keep(checksum, bytes);
        return;
    }
    // The bytes are shared, not copied: the thread only reads them.
    writing_.push_back(std::async(std::launch::async, [store = store_, checksum, bytes] {
        return store.keep(checksum, bytes);
    }));
}

void VersionHistory::saw(const QByteArray& checksum, const QByteArray& bytes) {
    keep(checksum, bytes);
}

// Files in one folder share one entry, made on first use with its flags false. References stay
// valid as others are added, since a std::map does not move its elements.
VersionHistory::Folder& VersionHistory::folderOf(const QString& path) {
    return folders_[QFileInfo(path).absolutePath()];
}

bool VersionHistory::looked(const QString& path) {
    return folderOf(path).looked;
}

bool VersionHistory::shares(const QString& path, bool* became) {
    const QString folderPath = QFileInfo(path).absolutePath();
    Folder& folder = folders_[folderPath];
    const QDir dir(folderPath);
    bool others = false;
    bool own = false;
    for (const QString& name :
         dir.entryList({QStringLiteral(".tarvoner-*.versions")}, QDir::Files | QDir::Hidden)) {
        const QString machine = recordMachine(name);
        own = own || machine == machine_;
        others = others || (!machine.isEmpty() && machine != machine_);
    }
    folder.looked = true;
    folder.ownThere = own;
    // Compared before `shared` is overwritten below. A first look that finds another machine also
    // counts as a change, because `shared` starts out false.
    if (became)
        *became = others && !folder.shared;
    folder.shared = others;
    return others;
}

void VersionHistory::announce(const QString& path) {
    Folder& folder = folderOf(path);
    if (folder.ownThere)
        return;
    // Only in a folder a sync tool shares (Syncthing marks its folders with .stfolder) or another
    // machine's record shows shared: a folder of this machine's alone gets no file it did not have.
    const QDir dir(QFileInfo(path).absolutePath());
    if (!folder.shared && !dir.exists(QStringLiteral(".stfolder")))
        return;
    folder.ownThere = true;
    // Empty until a save is recorded in it: nothing of it needs to last a crash.
    QFile record(dir.filePath(recordFileName(machine_)));
    // NewOnly makes the open fail when the record already exists, so entries from an earlier run
    // are not truncated.
    if (record.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        record.close();
}

VersionHistory::Folder& VersionHistory::ownRead(const QString& path) {
    Folder& found = folderOf(path);
    // Read from disk once per run; after that the entries in memory lead, and willWrite adds to
    // them.
    if (!found.read) {
        found.read = true;
        // An earlier run's entries go on.
        const FileBytes own = readRegularFile(QFileInfo(path).absolutePath() + QLatin1Char('/') +
                                                  recordFileName(machine_),
                                              1024 * 1024);
        if (own.status == FileBytes::Status::Read)
            found.own = parseRecord(own.bytes);
    }
    return found;
}

void VersionHistory::willWrite(const QString& path, const QByteArray& checksum,
                               const QByteArray& bytes, const std::vector<QByteArray>& parents) {
    keep(checksum, bytes);
    Folder& folder = ownRead(path);
    const QFileInfo file(path);
    // The whole record is written anew each time, with the entries of the folder's other files in
    // it too.
    addEntry(folder.own, {file.fileName(), checksum, parents}, kEntriesKept);
    saveFile(file.absolutePath() + QLatin1Char('/') + recordFileName(machine_),
             recordText(folder.own));
}

Lineage VersionHistory::lineage(const QString& path) {
    Folder& folder = ownRead(path);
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
        // The stamp stored is the one that came with the read, not the one taken just before, so
        // it belongs to the bytes parsed. A record that could not be read counts as empty until
        // its stamp differs again.
        if (!(known.first == stamp)) {
            const FileBytes read = readRegularFile(recordPath, 1024 * 1024);
            known = {read.stamp, read.status == FileBytes::Status::Read
                                     ? parseRecord(read.bytes)
                                     : std::vector<RecordEntry>()};
        }
        others[machine] = known;
    }
    // Replaced as a whole, so a machine whose record has left the folder drops out.
    folder.others = std::move(others);
    Lineage lineage;
    for (const RecordEntry& entry : folder.own)
        lineage.add(entry, machine_);
    for (const auto& [machine, record] : folder.others)
        for (const RecordEntry& entry : record.second)
            lineage.add(entry, machine);
    return lineage;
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
    // find() also checks the content's hash, so a version has() reported can still be missing
    // here. Without the first base there is no result; a later one is just skipped.
    std::optional<QByteArray> result = store_.find(bases.front());
    // Two bases are merged from their own base, as if that merge were one more version; a
    // chain of them that goes on too long gives the first alone.
    const auto kept = [this](const QByteArray& version) { return store_.has(version); };
    // With bases A, B and C, A is merged with B over the base of A and B, then that result with C
    // over the base of A and C. Calls at depth 0 to 7 merge; one at depth 8 returns its first base
    // unmerged.
    for (std::size_t i = 1; result && i < bases.size() && depth < 8; ++i) {
        const std::optional<QByteArray> other = store_.find(bases[i]);
        if (!other)
            continue;
        const std::optional<QByteArray> below =
            merged(lineage, lineage.mergeBases({bases.front()}, bases[i], kept), depth + 1);
        if (!below)
            continue;
        // The conflict flag is not used: where the bases clash, the marked text with both versions
        // serves as the base.
        const MergedText text = mergeText(decodeText(*below).text, decodeText(*result).text,
                                          decodeText(*other).text, QString(), QString());
        result = encodeText(text.text, TextEncoding::Utf8, false).bytes;
    }
    return result;
}

} // namespace store
