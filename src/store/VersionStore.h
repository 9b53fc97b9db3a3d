#pragma once

#include <chrono>
#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace store {

// Every version of a data file this machine read or wrote, kept by its checksum (see
// FileVersion::checksum) in a folder of its own, so that a merge can start from the very version
// both sides were made from, whenever it was seen. The same bytes are kept once. Bounded by age
// and size (see prune); the newest version is always kept.
class VersionStore {
public:
    static constexpr std::chrono::hours kMaxAge{24 * 7};
    static constexpr qint64 kMaxBytes = qint64(256) * 1024 * 1024;
    // A version longer than this is not kept: it would take a good share of the store alone.
    static constexpr qint64 kLargestKept = qint64(16) * 1024 * 1024;

    explicit VersionStore(QString folder)
        : folder_(std::move(folder)) {}

    const QString& folder() const { return folder_; }

    // Keeps the bytes under their checksum, or marks them used now when they are kept already.
    // False when they could not be kept (too large, or the folder cannot be written).
    bool keep(const QByteArray& checksum, const QByteArray& bytes) const;
    // The bytes kept under a checksum; nothing when none are, or when what is kept there does not
    // give that checksum (cut short, changed by hand).
    std::optional<QByteArray> find(const QByteArray& checksum) const;
    bool has(const QByteArray& checksum) const;

    // Removes the versions not used for longer than `maxAge`, then the oldest used ones while all
    // take more than `maxBytes`; the one used last always stays.
    void prune(const QDateTime& now, std::chrono::seconds maxAge = kMaxAge,
               qint64 maxBytes = kMaxBytes) const;

private:
    QString pathOf(const QByteArray& checksum) const;
    QString folder_;
};

} // namespace store
