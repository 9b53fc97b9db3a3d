#pragma once

#include "store/FileStamp.h"
#include "store/MachineRecord.h"
#include "store/VersionStore.h"

#include <future>
#include <map>
#include <optional>
#include <QByteArray>
#include <QString>
#include <vector>

namespace store {

// What this machine knows of the data files' versions: each one it read or wrote, kept in its
// state folder, and the records of every machine sharing a data folder (its own included), so
// that a merge starts from the version both sides were made from.
// All of it is for a folder another machine shares: one where another machine's record is. A
// folder nobody else has costs one look at its names now and then; this machine's record is
// made there, empty, at the first save, for the others to find.
class VersionHistory {
public:
    // Each file keeps this many of its last saves in the record.
    static constexpr std::size_t kEntriesKept = 64;

    // The store in "<stateFolder>/versions", the machine's id in "<stateFolder>/machine-id".
    explicit VersionHistory(const QString& stateFolder);
    // Waits for the versions still being written to the store.
    ~VersionHistory();
    VersionHistory(const VersionHistory&) = delete;
    VersionHistory& operator=(const VersionHistory&) = delete;

    // Whether another machine shares the folder of `path`, by the names in it now (one listing).
    // `became` is set when it does and did not at the last look.
    bool shares(const QString& path, bool* became = nullptr);
    // Makes this machine's record in the folder of `path`, empty, unless it is there: the others
    // learn of this machine by it. Done at the first save there, so that a run that saves nothing
    // leaves the folder as it was.
    void announce(const QString& path);
    // Whether the folder of `path` was looked at, and what that found.
    bool looked(const QString& path);
    bool sharedAsLooked(const QString& path) { return folderOf(path).shared; }
    // Large versions are written to the store off the calling thread.
    static constexpr qsizetype kKeptInBackground = 256 * 1024;

    const QString& machine() const { return machine_; }
    const VersionStore& store() const { return store_; }

    // A version read (or known when the folder came to be shared).
    void saw(const QByteArray& checksum, const QByteArray& bytes);
    // A version about to be written at `path`, made from `parents`: kept, and put in this
    // machine's record beside it first, so that the record never lags behind the file it tells of.
    void willWrite(const QString& path, const QByteArray& checksum, const QByteArray& bytes,
                   const std::vector<QByteArray>& parents);

    // The records in the folder of `path`, this machine's as it wrote it.
    Lineage lineage(const QString& path);
    // The text both `ours` and `theirs` were made from, as bytes: the nearest version that one
    // of ours and theirs were both made from; where two machines merged the same versions each on
    // its own (there are two such), those merged with each other. Nothing when the records do not
    // know one, or it is no longer kept.
    std::optional<QByteArray> baseOf(const Lineage& lineage, const std::vector<QByteArray>& ours,
                                     const QByteArray& theirs) const;

private:
    struct Folder {
        std::vector<RecordEntry> own;
        bool read = false;   // own holds what the record in the folder held
        bool shared = false; // at the last look
        bool looked = false;
        bool ownThere = false; // this machine's record, at the last look or since made
        std::map<QString, std::pair<FileStamp, std::vector<RecordEntry>>> others; // by machine
    };
    Folder& folderOf(const QString& path);
    Folder& ownRead(const QString& path);
    void keep(const QByteArray& checksum, const QByteArray& bytes);
    std::optional<QByteArray> merged(const Lineage& lineage, std::vector<QByteArray> bases,
                                     int depth) const;

    VersionStore store_;
    QString machine_;
    std::map<QString, Folder> folders_;
    bool pruned_ = false;
    std::vector<std::future<bool>> writing_; // to the store
};

} // namespace store
