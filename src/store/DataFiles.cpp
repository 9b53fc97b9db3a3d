/*
 * Reads and saves text files while remembering, for each resolved path, the bytes, stamp, encoding
 * and text hashes last read or written. Reads end in take, which refuses text over the capacity
 * and then has know replace the record; a save looks that record up, compares it with the disk
 * through check, and ends in know as well. An existing file must therefore be read before it can
 * be written. Reads started ahead hold only futures: takeReadsAhead hands them to an instance, and
 * readCrLfAll turns them into records on the calling thread.
 */
#include "store/DataFiles.h"

#include "base/LineEnds.h"
#include "base/TError.h"
#include "store/FileRead.h"
#include "store/PathMapping.h"
#include "store/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace store {

// What cannot be written: said in the words every save uses.
base::TError DataFiles::cannotCreate(const QString& path, bool damaged) {
    if (damaged)
        return base::TError(
            QStringLiteral(
                "Cannot create file %1; it was being written in place and may be damaged")
                .arg(path));
    return base::TError(QStringLiteral("Cannot create file %1").arg(path));
}

// A file as written: the mark stays only while the file stays UTF-8.
DataFiles::Known DataFiles::written(const Known& was, const EncodedText& encoded,
                                    const FileStamp& stamp, std::size_t textHash) {
    const TextEncoding encoding = encoded.encoding;
    // One hash fills all three slots, so a form registered earlier through alsoHolds stops
    // counting once a save is done. The generation is 0 here because know assigns the real one.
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
    // Empty means not computed yet. The cached value cannot go stale, because know replaces the
    // whole record whenever new bytes come in, and check touches only the stamp.
    if (sha1.isEmpty())
        sha1 = version.checksum();
    return sha1;
}

bool DataFiles::Known::holds(const QString& text) const {
    const std::size_t hash = qHash(text);
    // An asWrittenHash of 0 means that no such form was registered, so it is ruled out before
    // comparing.
    return hash == textHash || hash == crLfHash || (asWrittenHash != 0 && hash == asWrittenHash);
}

void DataFiles::know(const QString& key, Known known) {
    const auto found = known_.find(key);
    if (found == known_.end()) {
        // Counting starts at 1, which leaves 0 for generation to return for an unknown file.
        known.generation = 1;
        known_.emplace(key, std::move(known));
        return;
    }
    std::deque<QByteArray>& earlier = earlier_[key];
    QByteArray& was = found->second.version.bytes;
    // Compared before the old bytes are moved out below. Reading A, then B, then B again gives
    // generations 1, 2 and 2.
    const bool same = was == known.version.bytes;
    known.generation = found->second.generation + (same ? 0 : 1);
    // The front can equal the old bytes when an oversized version came between: A, then a large L,
    // then A, then C. A was kept when L arrived and L was never kept, so without the last test A
    // would be listed twice when C arrives.
    if (was.size() <= kEarlierBytes && !same && (earlier.empty() || earlier.front() != was)) {
        earlier.push_front(std::move(was));
        if (earlier.size() > kEarlierKept)
            earlier.pop_back();
    }
    // Must come last: `was` refers into this record, and its bytes may just have been moved away.
    found->second = std::move(known);
}

QStringList DataFiles::knownTexts(const QString& windowsPath) const {
    const QString k = key(mappedPath(windowsPath));
    QStringList texts;
    const auto found = known_.find(k);
    if (found == known_.end())
        return texts;
    // Only bytes are kept, so each call decodes them again, the current version first and then the
    // earlier ones from newest to oldest.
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
    // Lasts until the next read or save of the file, as both store a new record. For a file not
    // known this does nothing.
    if (found != known_.end())
        found->second.asWrittenHash = qHash(text);
}

// Something is there: a symbolic link that leads nowhere (or round in a loop) counts, as it is
// the user's and must not be replaced.
bool DataFiles::entryExists(const QString& path) {
    const QFileInfo info(path);
    // QFileInfo::exists follows links and is false for a dangling one, hence the second test.
    return info.exists() || info.isSymLink();
}

VersionCheck DataFiles::check(const QString& key, const QString& path) {
    const auto found = known_.find(key);
    if (found == known_.end())
        return {VersionCheck::Result::Gone, {}};
    VersionCheck checked = checkVersion(path, found->second.version, mostBytesFor(capacity_));
    // The content is the same, so only the stamp moves on; bytes, hashes and generation stay as
    // they are.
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

QString DataFiles::key(const QString& mapped) {
    // Records go by this key, so that a link and its target share one, while reading and saving
    // use the mapped path itself.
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
    return read(windowsPath, LineBreaks::AsRead);
}

QString DataFiles::readCrLf(const QString& windowsPath) {
    return read(windowsPath, LineBreaks::CrLf);
}

QString DataFiles::read(const QString& windowsPath, LineBreaks breaks) {
    const QString path = mappedPath(windowsPath);
    // The byte limit is only a first bound: a capacity of 10 characters lets 33 bytes through,
    // which may be 33 characters of plain ASCII. The exact test on the text is in take.
    FileBytes file = readRegularFile(path, mostBytesFor(capacity_));
    if (file.status == FileBytes::Status::TooLarge)
        throw base::TError(QStringLiteral("Text exceeds memo capacity"));
    if (file.status != FileBytes::Status::Read)
        throw base::TError(QStringLiteral("Cannot open file %1").arg(path));
    return take(key(path), path, FileVersion{file.stamp, std::move(file.bytes)}, breaks);
}

DataFiles::ReadsAhead DataFiles::readAhead(const QStringList& windowsPaths, qsizetype capacity) {
    ReadsAhead ahead;
    ahead.workingFolder = QDir::currentPath();
    ahead.capacity = capacity;
    for (const QString& windowsPath : windowsPaths) {
        const QString path = mapWindowsPath(windowsPath, QDir::homePath(), ahead.workingFolder);
        // A file named twice is read once. The map goes by mapped path, since readCrLfAll looks
        // its files up that way.
        if (!ahead.reads.contains(path))
            ahead.reads.emplace(path, startRead(path, capacity));
    }
    return ahead;
}

void DataFiles::takeReadsAhead(ReadsAhead reads) {
    // Read for other files than this run's, or to another limit: not taken.
    if (reads.workingFolder != workingFolder_ || reads.capacity != capacity_)
        return;
    // A path already waiting here keeps its earlier read, and the newer one is dropped with the
    // parameter. Dropping a future made by std::async waits for its thread to end, so reads that
    // are turned away can still hold up the caller.
    readsAhead_.merge(reads.reads);
}

std::future<DataFiles::Read> DataFiles::startRead(const QString& path, qsizetype capacity) {
    // The thread gets its own copy of the path and the limit and uses no instance, so it may run
    // before any DataFiles exists.
    return std::async(std::launch::async, [path, most = mostBytesFor(capacity)] {
        Read read{readRegularFile(path, most), {}};
        if (read.file.status == FileBytes::Status::Read)
            read.decoded = decode(read.file.bytes);
        return read;
    });
}

void DataFiles::readCrLfAll(const QStringList& windowsPaths,
                            const std::function<void(qsizetype, QString)>& each) {
    // The files are read and decoded at the same time, a thread each (or were, by readAhead);
    // what this run knows of them is taken in their order, and nothing of a file after one that
    // cannot be taken.
    std::vector<std::pair<QString, std::future<Read>>> reads;
    for (const QString& windowsPath : windowsPaths) {
        const QString path = mappedPath(windowsPath);
        // A read made ahead serves once. The same path later in the list, or in a later call, is
        // read from disk again.
        if (const auto ahead = readsAhead_.find(path); ahead != readsAhead_.end()) {
            reads.emplace_back(path, std::move(ahead->second));
            readsAhead_.erase(ahead);
        } else {
            reads.emplace_back(path, startRead(path, capacity_));
        }
    }
    for (std::size_t k = 0; k < reads.size(); ++k) {
        const QString& path = reads[k].first;
        // Waits for this file even if later ones are done, which keeps the list's order. If a file
        // throws, the futures left in the vector still wait for their threads before the exception
        // leaves.
        Read read = reads[k].second.get();
        if (read.file.status == FileBytes::Status::TooLarge)
            throw base::TError(QStringLiteral("Text exceeds memo capacity"));
        if (read.file.status != FileBytes::Status::Read)
            throw base::TError(QStringLiteral("Cannot open file %1").arg(path));
        // take runs before the callback is entered, so the file already counts as known when its
        // text is handed over.
        each(qsizetype(k),
             take(key(path), path, FileVersion{read.file.stamp, std::move(read.file.bytes)},
                  std::move(read.decoded), LineBreaks::CrLf));
    }
}

DataFiles::Decoded DataFiles::decode(const QByteArray& bytes) {
    Decoded d{decodeText(bytes), {}, 0, 0, 0};
    // Equal lengths mean there is nothing to convert. "a\nb" has 3 characters but 4 as CR LF, so a
    // second form is made; "a\r\nb" has 4 both ways, so crLf stays null and both hashes are the
    // same.
    d.crLfLength = base::crLfLength(d.decoded.text);
    // A text whose line ends are all CR LF already, as this program writes them, is its own CR LF
    // form: it is neither made again nor hashed twice (hashing a long text costs more than
    // reading it).
    if (d.crLfLength != d.decoded.text.size())
        d.crLf = base::toCrLf(d.decoded.text);
    d.textHash = qHash(d.decoded.text);
    d.crLfHash = d.crLf.isNull() ? d.textHash : qHash(d.crLf);
    return d;
}

QString DataFiles::take(const QString& key, const QString& path, FileVersion version,
                        LineBreaks breaks) {
    Decoded decoded = decode(version.bytes);
    return take(key, path, std::move(version), std::move(decoded), breaks);
}

QString DataFiles::take(const QString& key, const QString& path, FileVersion version,
                        Decoded decodedFile, LineBreaks breaks) {
    const QByteArray bytes = std::move(version.bytes);
    DecodedText decoded = std::move(decodedFile.decoded);
    // Tested before know, so a refused file leaves the earlier record as it was. The CR LF length
    // counts even when the text is returned as read: with a capacity of 4, "a\nb\n" is refused
    // because it would take 6.
    if (decodedFile.crLfLength > capacity_)
        throw base::TError(QStringLiteral("Text exceeds memo capacity"));
    Known known{decoded.encoding,
                decoded.byteOrderMark,
                FileVersion{version.stamp, bytes},
                0,
                decodedFile.textHash,
                decodedFile.crLfHash,
                0,
                {}};
    // Start-up reads look at the folder once, not at each file.
    if (historyOn(path, false))
        history_->saw(known.checksum(), bytes);
    // A checksum computed for the history is cached in the record and moves along with it.
    know(key, std::move(known));
    // A null crLf means the text is in that form already, so the text itself is the right answer.
    return breaks == LineBreaks::CrLf && !decodedFile.crLf.isNull() ? std::move(decodedFile.crLf)
                                                                    : std::move(decoded.text);
}

void DataFiles::write(const QString& windowsPath, const QString& text) {
    if (notices_.saving)
        notices_.saving();
    const QString path = mappedPath(windowsPath);
    const QString k = key(path);
    const auto found = known_.find(k);
    if (found == known_.end() && entryExists(path))
        throw cannotCreate(path);
    // A copy, since the record may change below. For a new file the defaults apply: UTF-8 without
    // a mark.
    const Known was = found == known_.end() ? Known{} : found->second;
    // Both tests are needed: the text may be unchanged while the file is not. If the file is gone,
    // the check fails here, changedElsewhere says no, and the file is made anew.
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
    // A failed save throws before know, so the record still describes the version known before.
    if (!saveFile(path, encoded.bytes, steps_, &damaged, &stamp))
        throw cannotCreate(path, damaged);
    know(k, written(was, encoded, stamp, qHash(text)));
    // know has just replaced the record, so the checksum goes in afterwards. When no history is
    // kept it is empty, and checksum computes it on demand.
    known_[k].sha1 = std::move(checksum);
}

} // namespace store
