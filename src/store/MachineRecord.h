#pragma once

#include <functional>
#include <map>
#include <optional>
#include <QByteArray>
#include <QString>
#include <vector>

namespace store {

// Each machine keeps, in the shared folder, a small file of its own that only it writes: for each
// version of a data file it saved there, the checksum of that version and of the versions it was
// made from. A sync tool carries it to the other machines like any file, and never makes a
// conflict copy of it, as nobody else changes it. From all of them together, every machine can
// tell the version two others were made from, and whether a version is already in another.

// The name of a machine's record file: ".tarvoner-<machine id>.versions".
QString recordFileName(const QString& machineId);
// The machine a record file is of; empty for any other name (a sync tool's copy of one too).
QString recordMachine(const QString& fileName);

// This machine's id, kept in "<stateFolder>/machine-id", made at its first use: 16 hex digits.
QString machineId(const QString& stateFolder);

struct RecordEntry {
    QString file;                    // the data file's name in the folder
    QByteArray version;              // the checksum of what was saved
    std::vector<QByteArray> parents; // the checksums of the versions it was made from
};
// One line for each entry: "<file> <version> <parent>,<parent>", checksums in hex.
QByteArray recordText(const std::vector<RecordEntry>& entries);
// Lines that do not read as entries are passed over.
std::vector<RecordEntry> parseRecord(const QByteArray& text);
// The entry added to the ones of a record, of which each file keeps its last `kept`.
void addEntry(std::vector<RecordEntry>& entries, RecordEntry entry, std::size_t kept);

// The versions known from the records, with the ones each was made from and who made it.
class Lineage {
public:
    void add(const RecordEntry& entry, const QString& machine);
    bool knows(const QByteArray& version) const { return parents_.contains(version); }
    // The versions a version was made from, as its maker's record tells them.
    std::vector<QByteArray> parentsOf(const QByteArray& version) const {
        const auto found = parents_.find(version);
        return found == parents_.end() ? std::vector<QByteArray>() : found->second;
    }
    // The machine that saved a version; empty when no record has it.
    QString maker(const QByteArray& version) const;
    // `ancestor` is `version` itself or one it was made from, at any remove.
    bool contains(const QByteArray& version, const QByteArray& ancestor) const;
    // Some of `ours` contains `version`.
    bool containsAny(const std::vector<QByteArray>& ours, const QByteArray& version) const;
    // The nearest versions that `theirs` and one of `ours` were both made from, and that
    // `available` has: none of them is in another. Usually one; two or more where two machines
    // merged the same versions each on its own.
    std::vector<QByteArray>
    mergeBases(const std::vector<QByteArray>& ours, const QByteArray& theirs,
               const std::function<bool(const QByteArray&)>& available) const;

private:
    std::vector<QByteArray> ancestors(const std::vector<QByteArray>& from) const; // nearest first
    std::map<QByteArray, std::vector<QByteArray>> parents_;
    std::map<QByteArray, QString> makers_;
};

} // namespace store
