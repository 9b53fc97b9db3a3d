/*
 * Tells whether a file still holds a known version, cheapest test first: the path's stamp, then,
 * when that does not match, the bytes.
 */
#include "store/FileVersion.h"

#include <QCryptographicHash>

namespace store {

QByteArray FileVersion::checksum() const {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

VersionCheck checkVersion(const QString& path, const FileVersion& known, qint64 maxBytes) {
    using Result = VersionCheck::Result;
    const FileStamp now = stampOf(path);
    if (!now.exists) {
        // A link that leads nowhere or round in a loop is still something of the user's there.
        const bool there = entryKindOf(path) != EntryKind::None;
        return {there ? Result::Unreadable : Result::Gone, {}};
    }
    if (known.sameStamp(now))
        return {Result::Same, {}};
    FileBytes read = readRegularFile(path, maxBytes);
    if (read.status == FileBytes::Status::TooLarge)
        return {Result::TooLarge, {}};
    if (read.status != FileBytes::Status::Read)
        return {Result::Unreadable, {}};
    // The path may lead to another file since `now` was taken, so the version carries the stamp of
    // the descriptor read.
    FileVersion version{read.stamp, std::move(read.bytes)};
    // Without a known stamp the answer is Other, even when both byte arrays are empty.
    const bool same = known.stamp.exists && version.bytes == known.bytes;
    return {same ? Result::Same : Result::Other, std::move(version)};
}

} // namespace store
