/*
 * Turns version history into text lines and back, names the file each machine's lines go in, and
 * walks the history to find what two versions share. Parsed entries reach a Lineage one at a time
 * through add, which merges them into two maps keyed by checksum. The queries about descent all
 * rest on one walk, ancestors, whose result is rebuilt at each call, so entries may be added
 * between queries. Nothing here reads or writes a record file itself; only the machine id touches
 * the disk.
 */
#include "store/MachineRecord.h"

#include "store/FileRead.h"
#include "store/SafeSave.h"

#include <algorithm>
#include <deque>
#include <QDir>
#include <QRandomGenerator>
#include <set>

namespace store {

namespace {

const QString kRecordPrefix = QStringLiteral(".tarvoner-");
const QString kRecordSuffix = QStringLiteral(".versions");

// Lower case only, the form machineId makes, so an id has a single spelling and with it a single
// file name.
bool isMachineId(QStringView id) {
    return id.size() == 16 && std::all_of(id.begin(), id.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

} // namespace

QString recordFileName(const QString& machineId) {
    return kRecordPrefix + machineId + kRecordSuffix;
}

QString recordMachine(const QString& fileName) {
    if (!fileName.startsWith(kRecordPrefix) || !fileName.endsWith(kRecordSuffix))
        return QString();
    // The prefix ends in '-', which the suffix does not hold, so the two cannot overlap in a
    // matching name and the length is never negative.
    const QString id = fileName.sliced(
        kRecordPrefix.size(), fileName.size() - kRecordPrefix.size() - kRecordSuffix.size());
    return isMachineId(id) ? id : QString();
}

QString machineId(const QString& stateFolder) {
    const QString path = stateFolder + QStringLiteral("/machine-id");
    const FileBytes read = readRegularFile(path, 64);
    if (read.status == FileBytes::Status::Read) {
        const QString id = QString::fromLatin1(read.bytes).trimmed();
        if (isMachineId(id))
            return id;
    }
    // Padded with zeros to 16 digits: 255 gives 00000000000000ff. Unpadded, a small number would
    // fail isMachineId when read back.
    const quint64 random = QRandomGenerator::system()->generate64();
    QString id = QStringLiteral("%1").arg(random, 16, 16, QLatin1Char('0'));
    QDir().mkpath(stateFolder);
    // Two copies starting at once both make one: the one that lands first is the machine's.
    if (!createNewFile(path, id.toLatin1() + '\n')) {
        const FileBytes again = readRegularFile(path, 64);
        const QString there = QString::fromLatin1(again.bytes).trimmed();
        if (isMachineId(there))
            return there;
    }
    return id;
}

// A file name must hold no space or line break, since parseRecord splits on both. An entry without
// parents ends in a space, which parseRecord trims, leaving two fields.
QByteArray recordText(const std::vector<RecordEntry>& entries) {
    QByteArray text;
    for (const RecordEntry& entry : entries) {
        text += entry.file.toUtf8() + ' ' + entry.version.toHex() + ' ';
        for (std::size_t i = 0; i < entry.parents.size(); ++i)
            text += (i ? "," : "") + entry.parents[i].toHex();
        text += '\n';
    }
    return text;
}

std::vector<RecordEntry> parseRecord(const QByteArray& text) {
    std::vector<RecordEntry> entries;
    // fromHex skips characters that are not hex digits, so the size alone proves little: 40 digits
    // with a 'z' among them still decode to 20 bytes. Encoding the bytes again and comparing
    // catches that; upper case passes.
    const auto checksum = [](const QByteArray& hex) {
        const QByteArray bytes = QByteArray::fromHex(hex);
        return bytes.size() == 20 && bytes.toHex() == hex.toLower() ? bytes : QByteArray();
    };
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() < 2 || fields.size() > 3)
            continue;
        RecordEntry entry{QString::fromUtf8(fields[0]), checksum(fields[1]), {}};
        if (entry.version.isEmpty())
            continue;
        bool whole = true;
        if (fields.size() == 3)
            for (const QByteArray& hex : fields[2].split(',')) {
                entry.parents.push_back(checksum(hex));
                // One unreadable parent drops the entire entry, rather than keeping it with an
                // incomplete list of parents.
                whole = whole && !entry.parents.back().isEmpty();
            }
        if (whole)
            entries.push_back(std::move(entry));
    }
    return entries;
}

void addEntry(std::vector<RecordEntry>& entries, RecordEntry entry, std::size_t kept) {
    // Copied first, as the entry is moved from on the next line.
    const QString file = entry.file;
    entries.push_back(std::move(entry));
    std::size_t count = 0;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        count += it->file == file ? 1 : 0;
    // Erases from the front, where the oldest are, and leaves other files' entries in their order:
    // with `kept` 2, adding A3 to A1 B1 A2 leaves B1 A2 A3.
    for (auto it = entries.begin(); count > kept && it != entries.end();) {
        if (it->file == file) {
            it = entries.erase(it);
            --count;
        } else {
            ++it;
        }
    }
}

// Parents from several records of the same version are joined without duplicates, while the maker
// stays the first machine added, so the order of the calls decides it. A version without parents
// still gets its place in parents_, which is what knows() looks at.
void Lineage::add(const RecordEntry& entry, const QString& machine) {
    std::vector<QByteArray>& parents = parents_[entry.version];
    for (const QByteArray& parent : entry.parents)
        if (parent != entry.version &&
            std::find(parents.begin(), parents.end(), parent) == parents.end())
            parents.push_back(parent);
    makers_.try_emplace(entry.version, machine);
}

QString Lineage::maker(const QByteArray& version) const {
    const auto found = makers_.find(version);
    return found == makers_.end() ? QString() : found->second;
}

// Goes breadth first, starting with the versions in `from` themselves. A version no record tells
// of is listed too, but leads no further.
std::vector<QByteArray> Lineage::ancestors(const std::vector<QByteArray>& from) const {
    std::vector<QByteArray> order;
    std::set<QByteArray> seen;
    std::deque<QByteArray> next(from.begin(), from.end());
    while (!next.empty()) {
        QByteArray version = std::move(next.front());
        next.pop_front();
        // Besides sparing repeats, this ends the walk on a loop: a version is a checksum of
        // content, so a file changed and then changed back can be its own ancestor.
        if (!seen.insert(version).second)
            continue;
        if (const auto found = parents_.find(version); found != parents_.end())
            next.insert(next.end(), found->second.begin(), found->second.end());
        order.push_back(std::move(version));
    }
    return order;
}

bool Lineage::contains(const QByteArray& version, const QByteArray& ancestor) const {
    return containsAny({version}, ancestor);
}

bool Lineage::containsAny(const std::vector<QByteArray>& ours, const QByteArray& version) const {
    const std::vector<QByteArray> all = ancestors(ours);
    return std::find(all.begin(), all.end(), version) != all.end();
}

std::vector<QByteArray>
Lineage::mergeBases(const std::vector<QByteArray>& ours, const QByteArray& theirs,
                    const std::function<bool(const QByteArray&)>& available) const {
    const std::vector<QByteArray> oursAll = ancestors(ours);
    const std::set<QByteArray> inOurs(oursAll.begin(), oursAll.end());
    std::vector<QByteArray> common;
    // `available` is asked before the nearest are picked, so an older version can stand in: if S
    // was made from R and both sides from S, the result is S, or R when S is not available. When
    // `theirs` is itself among the ancestors of `ours`, it is a candidate too.
    for (const QByteArray& version : ancestors({theirs}))
        if (inOurs.contains(version) && available(version))
            common.push_back(version);
    // Of the versions both were made from, those not already in another of them.
    std::vector<QByteArray> bases;
    for (const QByteArray& candidate : common) {
        const bool inAnother =
            std::any_of(common.begin(), common.end(), [&](const QByteArray& other) {
                return other != candidate && contains(other, candidate);
            });
        if (!inAnother)
            bases.push_back(candidate);
    }
    return bases;
}

} // namespace store
