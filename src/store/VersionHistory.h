#pragma once

#include "store/FileStamp.h"
#include "store/MachineRecord.h"
#include "store/VersionStore.h"

#include <map>
#include <optional>
#include <QByteArray>
#include <QString>
#include <vector>

namespace store {

// What this machine knows of the data files' versions: each one it read or wrote, kept in its
// state folder, and the records of every machine sharing a data folder (its own included), so
// that a merge starts from the version both sides were made from.
class VersionHistory {
public:
    // Each file keeps this many of its last saves in the record.
    static constexpr std::size_t kEntriesKept = 64;

    // The store in "<stateFolder>/versions", the machine's id in "<stateFolder>/machine-id".
    explicit VersionHistory(const QString& stateFolder);

    const QString& machine() const { return machine_; }
    const VersionStore& store() const { return store_; }

    // A version read.
    void saw(const QByteArray& checksum, const QByteArray& bytes);
    // A version about to be written at `path`, made from `parents`: kept, and put in this
    // machine's record beside it first, so that the record never lags behind the file it tells of.
    void willWrite(const QString& path, const QByteArray& checksum, const QByteArray& bytes,
                   const std::vector<QByteArray>& parents);

    // The records in the folder of `path`, this machine's as it wrote it.
    Lineage lineage(const QString& path);
    // Another machine has a record in the folder of `path`.
    bool shared(const QString& path);

    // The text both `ours` and `theirs` were made from, as bytes: the nearest version that one
    // of ours and theirs were both made from; where two machines merged the same versions each on
    // its own (there are two such), those merged with each other. Nothing when the records do not
    // know one, or it is no longer kept.
    std::optional<QByteArray> baseOf(const Lineage& lineage, const std::vector<QByteArray>& ours,
                                     const QByteArray& theirs) const;

private:
    struct Folder {
        std::vector<RecordEntry> own;
        bool read = false;
        std::map<QString, std::pair<FileStamp, std::vector<RecordEntry>>> others; // by machine
    };
    Folder& folderOf(const QString& path);
    std::optional<QByteArray> merged(const Lineage& lineage, std::vector<QByteArray> bases,
                                     int depth) const;

    VersionStore store_;
    QString machine_;
    std::map<QString, Folder> folders_;
};

} // namespace store
