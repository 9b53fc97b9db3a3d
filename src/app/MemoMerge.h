#pragma once

#include "store/TextMerge.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <QDateTime>
#include <QString>

namespace app {

// A memo's merges with the versions of its file another program saves, every text in file form
// (CR LF, as the store reads them and the memo's text() gives its own).
//
// A writer may stop for longer than the watch waits for a file to settle: a memo merged with what
// turns out to be part of a save would then be merged again with the rest, against that part,
// and mix the two. So for kSoonAfter after a merge, the next version of the file (when it follows
// the one merged, with no write of this run between) is merged again from where the first merge
// started, and what was typed into the memo since is carried over onto that.
class MemoMerge {
public:
    static constexpr std::chrono::milliseconds kSoonAfter{5000};

    // How the sides are named in a conflict block.
    struct Labels {
        QString ours;
        QString theirs;
    };

    // A version of the file whose base (the version before it) is `base`, first seen changing at
    // `seen`, may be the rest of the one merged last: it comes soon after that merge, and nothing
    // was written to the file between.
    bool follows(const QString& base, const QDateTime& seen) const;

    // `theirs` merged into what the memo holds, `ours`: from `base`, or, when the version
    // follows the one merged last, again from where that merge started, with what was typed
    // since carried over. The merge is kept, made at `now`, for a version that may follow.
    store::MergedText merge(const QString& base, const QString& ours, const QString& theirs,
                            const Labels& labels, const QDateTime& seen, const QDateTime& now);

    // No version can follow the last merge any more (the memo took a file whole, say).
    void forget() { last_.reset(); }
    bool kept() const { return last_.has_value(); }

private:
    // The last merge: the file before it (the base) and the memo before it, the two merged as
    // they would be with the file's newest version, and the hash of that version's text.
    struct Last {
        QDateTime when;
        QString base;
        QString ours;
        QString merged;
        std::size_t fileHash = 0;
    };
    std::optional<Last> last_;
};

} // namespace app
