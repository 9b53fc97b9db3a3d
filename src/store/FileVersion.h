#pragma once

#include "store/FileRead.h"
#include "store/FileStamp.h"

#include <QByteArray>
#include <QString>

namespace store {

// One version of a file as this run read or wrote it: its bytes and the stamp of the descriptor
// that read or wrote them (so a save landing while the file was read is not taken for the
// version read).
struct FileVersion {
    FileStamp stamp;
    QByteArray bytes;

    // A checksum of the bytes, the same on every machine and in every run.
    QByteArray checksum() const;
    // The file stamped `now` is this version by its stamp alone. A version with no stamp (no
    // file held it) is told by nothing but its bytes.
    bool sameStamp(const FileStamp& now) const { return stamp.exists && now == stamp; }
};

// Whether a file still holds a version this run knows, and what it holds when that had to be
// read to tell.
struct VersionCheck {
    enum class Result {
        Same,       // the version known, by its stamp or, where that cannot tell, by its bytes
        Other,      // another version: `now` holds it
        Gone,       // nothing is there
        Unreadable, // something is there that cannot be read now (no regular file, a link loop)
        TooLarge,   // more than may be read
    };
    Result result = Result::Gone;
    FileVersion now; // for Same (when it was read) and Other
};

// The one answer to "is this the version I know". The same stamp says so at once. A stamp that
// differs in anything (a save of the same bytes, a touch, a same-size save in place that puts the
// old time back: its change time still moves) has the file read, and its bytes decide.
VersionCheck checkVersion(const QString& path, const FileVersion& known, qint64 maxBytes);

} // namespace store
