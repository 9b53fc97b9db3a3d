#pragma once

#include "base/TError.h"
#include "store/DataFileSet.h"
#include "store/FileRead.h"
#include "store/FileStamp.h"
#include "store/FileVersion.h"
#include "store/SafeSave.h"
#include "store/TextEncoding.h"
#include "store/TextMerge.h"
#include "store/VersionHistory.h"

#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <QDateTime>
#include <QDir>
#include <QString>
#include <QStringList>
#include <vector>

namespace store {

// The most text a memo is given: 100 Mi characters (a line break counts as the two of CR LF). A
// memo holds that much and stays usable (ordinary lines of prose take some 8 s and 1.5 GB to
// load); a file that would give more is refused rather than half loaded.
inline constexpr qsizetype kMemoCapacity = qsizetype(100) * 1024 * 1024;

// The most bytes read of a file whose text is to fit `capacity` characters: a UTF-8 character
// takes at most three bytes, and anything larger cannot fit and is not read at all.
constexpr qint64 mostBytesFor(qsizetype capacity) {
    return 3 * qint64(capacity) + 3;
}

// The data files of one run. Remembers how each file was read (its encoding, a byte-order mark),
// so that it is written back the same way, and which files were read at all, so that a file this
// run never read is not written over with content that never came from it.
// A conflict copy made from `base` holds nothing that `version` lacks: merged into it, from that
// base, it leaves it as it is.
bool copyIsIn(const QByteArray& base, const QByteArray& version, const QByteArray& copy);

class DataFiles {
public:
    explicit DataFiles(qsizetype capacity = kMemoCapacity)
        : capacity_(capacity) {}

    // Reads a data file whole, named as the program names it ("c:\tarvon\Tarvon.rb1", "com.tvn").
    // Returns the decoded text; no line-end rule is applied. Throws "Cannot open file %s", and
    // "Text exceeds memo capacity" for a text longer than the capacity once its line ends are
    // CR LF. Only a file read without error counts as read.
    QString read(const QString& windowsPath);
    // read, with every line end as CR LF (as a memo holds its text).
    QString readCrLf(const QString& windowsPath);
    // readCrLf of several files: they are read and decoded at the same time, a thread each, and
    // taken in the order given, each text going to `take` (with its file's place in the list);
    // the first file that cannot be read or taken throws as readCrLf would, once every file
    // before it went to `take`; nothing of a file after it is taken.
    void readCrLfAll(const QStringList& windowsPaths,
                     const std::function<void(qsizetype, QString)>& take);
    // Reads started before the data files of a run exist (as the program starts), for its
    // readCrLfAll to take (see readAhead).
    class ReadsAhead;
    // Starts reading and decoding these files, a thread each, for the readCrLfAll of a DataFiles
    // made later in this folder with this capacity: nothing of them is known until it takes them.
    // A file changed in between is taken as it was read, with that version's stamp, so that the
    // change is seen as any later change is.
    static ReadsAhead readAhead(const QStringList& windowsPaths,
                                qsizetype capacity = kMemoCapacity);
    void takeReadsAhead(ReadsAhead reads);

    // Writes a data file whole, safely, in the encoding it was read in; a file that still holds
    // what this run last read or wrote there and that nobody changed since is left untouched.
    // Throws "Cannot create file %s", also for an existing file that this run did not read. A file
    // another program changed since this run last read or wrote it is not written over: when
    // the text is still what this run read or wrote, the file is left as it is; otherwise the
    // text goes to a new file beside it (see writeBeside) and the throw says so.
    void write(const QString& windowsPath, const QString& text);

    // What another program saved in a file this run read or wrote, once its stamp differs from
    // the one this run knows: the text as this run last read or wrote it (the base a merge
    // starts from) and the new text, read as `readCrLf` does; both are in file form, every line
    // end CR LF, as a memo's text() gives its own. From then on the file counts as read with
    // that new text. Nothing when the stamp is the same, the file was never read or
    // written, or it cannot be read now (gone, no regular file, too large): then everything stays
    // as it was.
    // With a history kept (see keepHistory), the base is the version both the new text and
    // this run's were made from, as the machines' records tell it; `concurrent` says that is not
    // the text this run last knew: the new text was made beside it, not from it, and is merged
    // with it even where the memo is unchanged.
    // `fromMachine` says the records tell the new text is another machine's save, which every
    // machine sharing the folder has in the file.
    struct Change {
        QString base;
        QString text;
        bool concurrent = false;
        bool fromMachine = false;
    };
    std::optional<Change> readChange(const QString& windowsPath);

    // Keeps every version read or written in the history, and records each save's own version
    // and the ones it was made from beside the file.
    void keepHistory(std::shared_ptr<VersionHistory> history) { history_ = std::move(history); }
    // Makes this machine's record in the folders of the files read, for the other machines to
    // find: once start-up has read them all (one that stopped halfway leaves the folders alone).
    void announceHistory();
    // Whether a changed file may be taken in now: a version another machine saved is told of in
    // that machine's record, which a sync tool may bring a moment after the file. While the
    // records do not know the version yet, this says no for up to kRecordWait.
    bool readyToTake(const QString& windowsPath);
    static constexpr qint64 kRecordWaitMs = 3000;
    // The file holds, as it is now, a version a machine's record tells of: that machine saved it
    // whole, and the sync tool puts a file in place whole, so it is never the rest of a save that
    // stopped halfway.
    bool holdsRecordedVersion(const QString& windowsPath);
    // The file holds a version a machine's record tells of, made from the one this run knows and
    // from every version merged into this run's text since: taking it needs no merge.
    bool holdsVersionMadeFromKnown(const QString& windowsPath);
    // A sync tool is bringing in one of the files this run read or wrote (see syncToolWriting).
    bool syncToolWritingAny() const;

    // What a conflict copy of a file is to this run, by its bytes.
    struct CopyPlan {
        enum class Kind {
            Merge,     // to be merged: from `base` when the records know it
            AlreadyIn, // already in what this run holds or in the file's version: moved aside
            NotOurs,   // another machine saved it and merges it: left to it, kMakerWaitMs
            Wait,      // the records do not know it yet, and one may come (see readyToTake)
        };
        Kind kind = Kind::Merge;
        std::optional<QString> base;
    };
    CopyPlan planCopy(const QString& windowsPath, const QByteArray& copyBytes);
    static constexpr qint64 kMakerWaitMs = 20000;
    // A version was merged into the text this run holds for the file: the next save records it
    // as one the save was made from.
    void mergedIn(const QString& windowsPath, const QByteArray& checksum);

    // The texts this run read or wrote for the file, newest first: the one it last read or wrote,
    // then up to kEarlierKept before it, each of at most kEarlierBytes (a memo kept short, as
    // notes are; longer ones are not kept). A sync tool's conflict copy of the file was made
    // from one of them on another machine, and is merged from there.
    QStringList knownTexts(const QString& windowsPath) const;
    static constexpr std::size_t kEarlierKept = 3;
    static constexpr qsizetype kEarlierBytes = 1024 * 1024;

    // The text is what this run last read or wrote for the file (or differs in form only, see
    // alsoHolds).
    bool holds(const QString& windowsPath, const QString& text) const;

    // The text this run would write back for a file it read, when that differs from the file in
    // form only (a term list gets its last line ended): such a text counts as unchanged, so an
    // edit by another program is kept without setting anything aside.
    void alsoHolds(const QString& windowsPath, const QString& text);

    // The file a Windows name stands for here.
    QString mappedPath(const QString& windowsPath) const;

    // Read or written by this run.
    bool isKnown(const QString& windowsPath) const;
    // The file still holds what this run last read or wrote there (see checkVersion); false for a
    // file it never did. A file whose stamp alone moved is read to tell, and from then on its
    // new stamp is the one known.
    bool isCurrent(const QString& windowsPath);
    // Counts the versions this run has known of the file: it moves when a read or a write
    // brings other bytes, and stays when a file is found to hold the bytes known.
    quint64 generation(const QString& windowsPath) const;
    // The file as this run last read or wrote it; `exists` false for a file it never did.
    FileStamp lastStamp(const QString& windowsPath) const;
    // The file's bytes as this run last read or wrote them; empty for a file it never did.
    QByteArray bytesOf(const QString& windowsPath) const;
    bool exists(const QString& windowsPath) const;

    // What the end of a run does with a file and the content it has for it. A file read or
    // written by this run, or one that does not exist, is written (throwing as write does),
    // unless it exists and the text made is what this run last read or wrote there: then it
    // stays as it is, bytes and stamp. An
    // existing file this run never read is left as it was; content that was changed meanwhile
    // goes to a new file beside it instead, never over another file. So does a file another
    // program changed since this run last read or wrote it, as write has it.
    enum class Outcome { Written, LeftAsItWas, SetAside, SetAsideFailed };
    struct EndSave {
        Outcome outcome = Outcome::Written;
        QString asidePath;             // the new file (or the one that could not be created)
        bool changedElsewhere = false; // left as another program saved it
        // Set aside in the same file as an earlier save of this run, which has told of it.
        bool again = false;
        // Another machine saved the file meanwhile, and the text was merged with that version
        // from the one both were made from: the file holds both; `conflicts` says some lines
        // are there twice, between marker lines (or, for the settings, kept as the file had them).
        bool merged = false;
        bool conflicts = false;
    };
    EndSave saveAtEnd(const QString& windowsPath, const QString& text, bool changed);

    // Where a file's text comes from: called on the thread that saves, in its turn, it returns
    // what makes the text (reading a memo's document, say). For a file that is written, that
    // runs on a thread of its own, beside the other files' (see saveAllAtEnd).
    using TextSource = std::function<std::function<QString()>()>;
    // A file for the end of a run.
    struct EndFile {
        QString windowsPath;
        TextSource text;
        // For a file this run never read: changed since start-up, so that it is set aside.
        bool changed = false;
        // How the text is merged with a version another machine saved since this run last read
        // or wrote the file (in a folder other machines share, a version their records tell of):
        // from the base both were made from (this run's version and every one merged into it
        // since), this run's text, the other's. Without it, such a file is left as the other
        // machine saved it and the text set aside, as for any other program's change.
        using Merge = std::function<MergedText(const QString& base, const QString& ours,
                                               const QString& theirs)>;
        Merge merge = {};
    };
    // The end-of-run saves of several files: each one's outcome, in order, appended to `done`
    // as it comes, with the stop at the first error that saveAtEnd for each in turn has. The
    // files written have their new content made, written and flushed side by side; they are
    // put in place in order, and once one fails the ones after it are dropped. Every text made
    // on a thread of its own is done before this returns or throws; meanwhile the calling
    // thread only works on the files, so what a text is made from need not be shared.
    void saveAllAtEnd(const std::vector<EndFile>& files, std::vector<EndSave>& done);

    // A new file "<file>.unsaved" beside the stored one ("<file>.2.unsaved" and so on when that
    // exists), written in UTF-8. Returns its path, or empty when none could be created; then
    // `attempted` holds the name tried first.
    QString writeBeside(const QString& windowsPath, const QString& text, QString* attempted);

    // Another program's version of a file that this run did not take in whole (settings that
    // conflict with this run's, or that cannot be taken): set aside as writeBeside does the
    // first time, and from then on in that same file, brought up to date with the newest
    // version, while nobody else changed it. `again` says an earlier version went there, and
    // was told of then. Kept apart from where the saves set this run's own text aside.
    EndSave keepOtherVersion(const QString& windowsPath, const QString& text);

    // Where text set aside for a file in a folder other machines share goes instead of beside
    // it, when it is not to be merged there (see keepOtherVersion): the sync tool would carry
    // it to every machine. The program's is tarvoner.aside-sync beside the recovery journal.
    void setAsideFolder(QString folder) { asideFolder_ = std::move(folder); }
    const QString& asideFolder() const { return asideFolder_; }
    // The folder of the file is one a sync tool shares with other machines: it carries the sync
    // tool's mark (Syncthing's .stfolder) or another machine's record.
    bool inSharedFolder(const QString& windowsPath);

    // The text a close (or a save) set aside beside a file in a shared folder, found at start:
    // for each, its bytes and, where the records tell what it was made from and that is kept,
    // the text to merge it from, and whether this machine set it aside.
    struct SetAside {
        QString path;
        QByteArray bytes;
        std::optional<QString> base;
        bool ours = false;
        bool othersToMerge = false; // another machine set it aside, and no base is kept here
        bool alreadyIn = false;     // merged before, into a save this run's version comes from
    };
    std::vector<SetAside> setAsideInSharedFolder(const QString& windowsPath);

    // The file writeBeside made beside this one earlier ("<file>.unsaved", "<file>.2.unsaved",
    // ...) that holds exactly this text as writeBeside writes it; empty when none does.
    QString besideHolding(const QString& windowsPath, const QString& text) const;

    // Removes what a save cut off by a kill left beside the file (see removeStaleSaves).
    void removeStaleSaves(const QString& windowsPath) const {
        store::removeStaleSaves(mappedPath(windowsPath));
    }

    // The program's clock, which the waits above (kRecordWaitMs, kMakerWaitMs) are measured on:
    // the wall clock unless the program gives its own, so that a test can move it on.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // How every save of this run carries out its steps; tests make a step fail with it.
    void setSaveSteps(SaveSteps steps) { steps_ = std::move(steps); }

    // Who is told, on the thread that saves, as write and saveAllAtEnd save: `saving` before
    // either makes a text or writes anything, `replacing` just before a file's new bytes take
    // its place (whether they then do or not). The recovery journal keeps up with the files so.
    struct SaveNotices {
        std::function<void()> saving;
        std::function<void(const QString& windowsPath, QByteArrayView bytes)> replacing;
    };
    void setSaveNotices(SaveNotices notices) { notices_ = std::move(notices); }

private:
    struct Known {
        TextEncoding encoding = TextEncoding::Utf8;
        bool byteOrderMark = false;
        FileVersion version;
        quint64 generation = 0;
        // The text as read (also with CR LF breaks, as a memo holds it) or as written.
        std::size_t textHash = 0;
        std::size_t crLfHash = 0;
        std::size_t asWrittenHash = 0; // see alsoHolds
        // version.checksum(), once asked for: while a folder is shared (see historyOn).
        mutable QByteArray sha1;
        const QByteArray& checksum() const;
        // version.bytes, the file's bytes as read or written, are shared with nothing: the base
        // of a merge. They cost as much memory again as the file is long, less than the text
        // they decode to.
        bool holds(const QString& text) const;
    };
    // A text's line ends as the file has them, or every one as CR LF (readCrLf).
    enum class LineBreaks { AsRead, CrLf };
    QString read(const QString& windowsPath, LineBreaks breaks);
    // A version read from the file becomes the one known; its text, as read gives it.
    QString take(const QString& key, const QString& path, FileVersion version, LineBreaks breaks);
    // What take makes of a file's bytes before anything is known of them; made on any thread.
    struct Decoded {
        DecodedText decoded;
        QString crLf; // the text with every line break CR LF; null when it is that already
        qsizetype crLfLength = 0;
        std::size_t textHash = 0;
        std::size_t crLfHash = 0;
    };
    static Decoded decode(const QByteArray& bytes);
    // A file read and decoded on a thread of its own.
    struct Read {
        FileBytes file;
        Decoded decoded;
    };
    static std::future<Read> startRead(const QString& path, qsizetype capacity);
    // By mapped path: reads readAhead started, not taken yet.
    std::map<QString, std::future<Read>> readsAhead_;
    QString take(const QString& key, const QString& path, FileVersion version, Decoded decoded,
                 LineBreaks breaks);
    static QString key(const QString& mapped);
    static base::TError cannotCreate(const QString& path, bool damaged = false);
    static bool entryExists(const QString& path);
    static Known written(const Known& was, const EncodedText& encoded, const FileStamp& stamp,
                         std::size_t textHash);
    EndSave setAside(const EndFile& file);
    // Sets a text aside beside a file; a later save of this run puts its text in the same new
    // file (while nobody else changed that), not in one more.
    struct Beside {
        QString path;
        FileStamp stamp; // as this run wrote it
        std::size_t textHash = 0;
    };
    // `stem`: the path whose "<stem>.unsaved" names are tried.
    EndSave besideOnce(std::map<QString, Beside>& beside, const QString& windowsPath,
                       const QString& stem, const QString& text, bool changedElsewhere);
    QString writeBesideStem(const QString& stem, const QString& text, QString* attempted);
    // By the file's own name: two names for one file, two files beside.
    std::map<QString, Beside> beside_;
    std::map<QString, Beside> otherBeside_; // see keepOtherVersion
    // A file another machine saved since this run knew it, merged as `file` says: nothing when it
    // cannot be (no merge given, a version no record tells of, too large), and the text is set
    // aside instead.
    std::optional<EndSave> mergeAtEnd(const EndFile& file, const QString& text);
    // A file another program changed since this run knew it.
    EndSave keepTheirs(const QString& windowsPath, const QString& text, const Known& known);
    bool changedElsewhere(const QString& key, const QString& path);
    // checkVersion against what this run knows of the file, the stamp brought up to date when
    // the bytes are the same.
    VersionCheck check(const QString& key, const QString& path);

    // A file read or written anew; what it held before is kept among its earlier texts.
    void know(const QString& key, Known known);

    // Whether the history is kept for the file at `path`: another machine shares its folder. The
    // folder is looked at again when `lookAgain`, else only the first time. When it has just come
    // to be shared, the versions this run knows are kept, for the merges to come to start from.
    bool historyOn(const QString& path, bool lookAgain = true);
    // The records tell of the version and of each one it was made from (or this machine has that
    // one's bytes).
    bool toldOfWhole(const Lineage& lineage, const QByteArray& version) const;
    // The versions the next save of a file is made from, and puts in the record.
    std::vector<QByteArray> madeFrom(const QString& key) const;
    // Records a save about to be written, of `checksum` when known; returns the checksum, empty
    // when no history is kept for the file.
    QByteArray recordWrite(const QString& key, const QString& path, const QByteArray& bytes,
                           QByteArray checksum = {});

    std::map<QString, Known> known_;
    std::map<QString, std::deque<QByteArray>> earlier_;
    std::shared_ptr<VersionHistory> history_;
    // By file: what was merged into the text this run holds since its last save.
    std::map<QString, std::vector<QByteArray>> mergedIn_;
    // By file: a version the records did not know yet, and since when.
    std::map<QString, std::pair<QByteArray, qint64>> unknownSince_;
    // By copy checksum: since when a copy is left to its maker.
    std::map<QByteArray, qint64> copyWaits_;
    // By file: the stamp and checksum of what readyToTake last read there.
    std::map<QString, std::pair<FileStamp, QByteArray>> lastLooked_;
    // The stamp and checksum of what the file holds, read once for each stamp it has however
    // often it is asked (kept in lastLooked_); none when it cannot be read.
    std::optional<std::pair<FileStamp, QByteArray>> lookAt(const QString& key, const QString& path,
                                                           const FileStamp& stamp);
    // The file's stamp when it holds another version than the one known, in a folder whose
    // history is kept; none otherwise.
    std::optional<FileStamp> otherVersionThere(const QString& key, const QString& path);
    qsizetype capacity_;
    // The working folder as it was at start: the term file stays in the folder of that path.
    QString workingFolder_ = QDir::currentPath();
    SaveSteps steps_ = runSaveStep;
    SaveNotices notices_;
    QString asideFolder_;
    Clock clock_ = [] { return QDateTime::currentDateTime(); };
    qint64 nowMs() const { return clock_().toMSecsSinceEpoch(); }
};

class DataFiles::ReadsAhead {
public:
    ReadsAhead() = default;

private:
    friend class DataFiles;
    QString workingFolder;
    qsizetype capacity = 0;
    std::map<QString, std::future<Read>> reads;
};

} // namespace store
