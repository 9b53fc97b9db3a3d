#pragma once

#include "store/FileStamp.h"

#include <functional>
#include <memory>
#include <QByteArray>
#include <QString>

class QFileDevice;
class QSaveFile;

namespace store {

// The steps of a save that can fail on their own: writing the bytes, flushing them to disk and,
// for new content written beside the old, renaming it over the old file; a file written in place
// first has room for its new length reserved.
enum class SaveStep { Reserve, Write, Flush, Rename };

// Carries out one step on the file being saved (for Write, `bytes` are what is written) and says
// whether it worked. Tests put in one that fails a step as a full disk or a failing device would.
using SaveSteps = std::function<bool(SaveStep step, QFileDevice& file, QByteArrayView bytes)>;
bool runSaveStep(SaveStep step, QFileDevice& file, QByteArrayView bytes);

// Replaces a file's whole content so that a crash, a kill or a full disk leaves the old content or
// the new, never a torn file: QSaveFile writes a new file beside the old one (keeping its
// permissions, following symbolic links) and renames it over it; the folder is flushed after, and
// a folder that cannot be counts as a failed save (the new content may be lost in a power cut).
// Where the folder takes no new file or the file has more than one hard link, the file is written
// in place instead, once room for the new length is reserved: a full disk leaves the old
// content. False when the file could not be written: missing folder, no access, a read-only file
// or no regular file (then left as it was), a failed step. `damaged` says whether a failure came
// while the file was being written in place, so that it may be torn.
// `written`, when given, gets the stamp of the file as written (see PendingSave::written).
bool saveFile(const QString& path, const QByteArray& bytes, const SaveSteps& steps = runSaveStep,
              bool* damaged = nullptr, FileStamp* written = nullptr);

// saveFile in two halves, so that several files can be written side by side and put in place in
// order: made on the thread that commits, prepared on any thread, then committed. Until commit()
// nothing can be seen of it; given up before, it leaves no trace.
class PendingSave {
public:
    explicit PendingSave(const QString& path, const SaveSteps& steps = runSaveStep);
    ~PendingSave();
    PendingSave(const PendingSave&) = delete;
    PendingSave& operator=(const PendingSave&) = delete;

    // Writes the new content beside the file and flushes it (a file written in place keeps the
    // bytes for commit).
    void prepare(const QByteArray& bytes);
    // Puts the new content in place: true as saveFile says true.
    bool commit();
    // A commit failed while the file was written in place.
    bool damaged() const { return damaged_; }
    // After a commit that worked: the stamp of the file this save wrote, taken from its own
    // descriptor. When another save replaced it in the moment after the rename, this is still the
    // stamp of the file written, so that the other one counts as changed.
    FileStamp written() const { return written_; }

private:
    bool writeInPlace();

    QString target_; // links resolved
    SaveSteps steps_;
    bool refused_ = false;
    bool inPlace_ = false;
    bool ok_ = false;
    bool damaged_ = false;
    QByteArray bytes_; // in place: written at commit
    FileStamp written_;
    std::unique_ptr<QSaveFile> file_;
};

// Creates a file that does not exist yet and writes bytes to it; never touches an existing file.
// A file that could not be written in full, or whose folder could not be flushed after (its name
// may be lost in a power cut), is removed again: false means no file was made.
bool createNewFile(const QString& path, QByteArrayView bytes, const SaveSteps& steps = runSaveStep);

// Removes what a save cut off by a kill or a crash left beside the file: the new content an
// earlier version of the program wrote as ".<file>.<random>.tmp". (What QSaveFile would leave,
// "<file>.<6 random characters>", cannot be told from a file of the user's, and stays.)
void removeStaleSaves(const QString& path);

// A rename, a new file or a removal is on disk only once the folder holding the name is: flushes
// the folder. False, with the reason, when it could not be: the change may not survive a power
// cut. A file system that has no such flush for a folder (EINVAL) has nothing to flush.
bool flushFolder(const QString& folder, QString* reason = nullptr);

// The file a chain of symbolic links ends at (the path itself when it is no link).
QString resolveLinks(const QString& path);

} // namespace store
