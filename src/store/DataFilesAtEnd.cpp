#include "store/DataFiles.h"

#include "base/LineEnds.h"
#include "base/TError.h"
#include "store/FileRead.h"
#include "store/SafeSave.h"
#include "store/TextMerge.h"

#include <future>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <set>

// The close: every data file saved, merged with a save it meets, or set aside beside it.

namespace store {

std::optional<DataFiles::EndSave> DataFiles::mergeAtEnd(const EndFile& file, const QString& text) {
    const QString path = mappedPath(file.windowsPath);
    const QString k = key(path);
    const auto found = known_.find(k);
    if (!file.merge || found == known_.end() || found->second.holds(text) || !historyOn(path))
        return std::nullopt;
    FileBytes now = readRegularFile(path, mostBytesFor(capacity_));
    if (now.status != FileBytes::Status::Read)
        return std::nullopt;
    const QByteArray incoming = FileVersion{{}, now.bytes}.checksum();
    const Lineage lineage = history_->lineage(path);
    // Only a version the records tell of has a base known: any other (an editor's, or one whose
    // record has not come yet) is set aside, as it would be without a history.
    if (!lineage.knows(incoming))
        return std::nullopt;
    history_->saw(incoming, now.bytes);
    const std::vector<QByteArray> ours = madeFrom(k);
    const std::optional<QByteArray> baseBytes = history_->baseOf(lineage, ours, incoming);
    if (!baseBytes)
        return std::nullopt;
    const QString theirs = decodeText(now.bytes).text;
    const MergedText merged = file.merge(decodeText(*baseBytes).text, text, theirs);
    if (base::crLfLength(merged.text) > capacity_)
        return std::nullopt;
    // The save is made from what this run had and from the other machine's version, both.
    for (const QByteArray& version : ours)
        mergedIn(file.windowsPath, version);
    try {
        take(k, path, FileVersion{now.stamp, std::move(now.bytes)}, LineBreaks::AsRead);
    } catch (const base::TError&) {
        return std::nullopt;
    }
    mergedIn(file.windowsPath, incoming);
    write(file.windowsPath, merged.text);
    EndSave saved{Outcome::Written, QString(), true};
    saved.merged = true;
    saved.conflicts = merged.conflicts;
    return saved;
}

DataFiles::EndSave DataFiles::keepTheirs(const QString& windowsPath, const QString& text,
                                         const Known& known) {
    if (known.holds(text))
        return {Outcome::LeftAsItWas, QString(), true};
    const QString path = mappedPath(windowsPath);
    EndSave kept = besideOnce(beside_, windowsPath, path, text, true);
    // In a shared folder the text set aside is recorded as a version made from what this run
    // had, so that the next start (here, or on a machine that has that base) merges it from
    // there and moves it out of the folder, instead of the sync tool spreading it unmerged.
    if (kept.outcome == Outcome::SetAside && historyOn(path)) {
        const QByteArray bytes = encodeText(text, TextEncoding::Utf8, false).bytes;
        const QByteArray checksum = FileVersion{{}, bytes}.checksum();
        history_->willWrite(path + QStringLiteral(".unsaved"), checksum, bytes,
                            madeFrom(key(path)));
        // The memo goes on from that text: a later save of this run holds it, and says so, so
        // that the next start does not merge it a second time.
        mergedIn(windowsPath, checksum);
    }
    return kept;
}

DataFiles::EndSave DataFiles::keepOtherVersion(const QString& windowsPath, const QString& text) {
    const QString path = mappedPath(windowsPath);
    // Not to be merged anywhere: in a shared folder it stays on this machine.
    const QString stem = !asideFolder_.isEmpty() && inSharedFolder(windowsPath)
                             ? asideFolder_ + QLatin1Char('/') + QFileInfo(path).fileName()
                             : path;
    if (stem != path && !QDir().mkpath(asideFolder_))
        return {Outcome::SetAsideFailed, stem + QStringLiteral(".unsaved"), false};
    return besideOnce(otherBeside_, windowsPath, stem, text, false);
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
    return writeBesideStem(mappedPath(windowsPath), text, attempted);
}

QString DataFiles::writeBesideStem(const QString& path, const QString& text, QString* attempted) {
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
    return besideOnce(beside_, file.windowsPath, mappedPath(file.windowsPath), file.text()(),
                      false);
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
            const QString text = files[i].text()();
            std::optional<EndSave> merged = mergeAtEnd(files[i], text);
            done.push_back(merged ? std::move(*merged)
                                  : keepTheirs(files[i].windowsPath, text, known_[job.key]));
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
