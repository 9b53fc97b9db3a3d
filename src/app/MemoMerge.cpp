/*
 * Merges a newly saved file version into a memo's text and remembers that merge, so that a version
 * following soon after is merged from the same starting texts, not on top of the earlier result.
 */
#include "app/MemoMerge.h"

#include <QHash>

namespace app {

bool MemoMerge::follows(const QString& base, const QDateTime& seen) const {
    // A change first seen before the merge time gives a negative difference and passes too; 5000
    // ms passes, 5001 does not.
    return last_ && last_->when.msecsTo(seen) <= kSoonAfter.count() &&
           qHash(base) == last_->fileHash;
}

store::MergedText MemoMerge::merge(const QString& base, const QString& ours, const QString& theirs,
                                   const Labels& labels, const QDateTime& seen,
                                   const QDateTime& now) {
    store::MergedText result;
    if (follows(base, seen)) {
        // Merged again from where the last merge started; typing since goes over onto that.
        store::MergedText again =
            store::mergeText(last_->base, last_->ours, theirs, labels.ours, labels.theirs);
        result.conflicts = again.conflicts;
        if (ours == last_->merged) {
            result.text = again.text;
        } else {
            const store::MergedText carried =
                store::mergeText(last_->merged, ours, again.text, labels.ours, labels.theirs);
            result.conflicts = result.conflicts || carried.conflicts;
            result.text = carried.text;
        }
        // Replaced only now, since the carry-over above needs the old merged text as its base;
        // base and ours stay, so a third version restarts from them too.
        last_->merged = std::move(again.text);
    } else {
        result = store::mergeText(base, ours, theirs, labels.ours, labels.theirs);
        last_ = Last{{}, base, ours, result.text, 0};
    }
    last_->when = now;
    last_->fileHash = qHash(theirs);
    return result;
}

} // namespace app
