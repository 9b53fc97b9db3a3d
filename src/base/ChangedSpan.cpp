/*
 * Describes how one text became another as a single replaced stretch, found either by comparing
 * both texts or by gathering edits as they are reported. Both ways reduce to a count of untouched
 * characters at each end, from which spanBetween works out the lengths.
 */
#include "base/ChangedSpan.h"

#include <algorithm>

namespace base {

qsizetype commonPrefix(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    return std::mismatch(a.begin(), a.begin() + n, b.begin()).first - a.begin();
}

qsizetype commonSuffix(QStringView a, QStringView b, qsizetype limit) {
    const qsizetype n = std::min({limit, a.size(), b.size()});
    return std::mismatch(a.rbegin(), a.rbegin() + n, b.rbegin()).first - a.rbegin();
}

ChangedSpan changedSpan(QStringView was, QStringView now) {
    qsizetype p = commonPrefix(was, now);
    if (p > 0 && was[p - 1].isHighSurrogate())
        --p;
    // The prefix is taken off the limit so that the ends never overlap: "aa" to "aaa" has prefix
    // 2, leaving a suffix of 0 and one character inserted at 2.
    qsizetype s = commonSuffix(was, now, std::min(was.size(), now.size()) - p);
    if (s > 0 && was[was.size() - s].isLowSurrogate())
        --s;
    return {p, was.size() - s - p, now.size() - s - p, was.size()};
}

namespace {

// The span from `head` to `tail` characters before the end, of a text `wasLength` long as it was
// and `nowLength` long as it is; an end that would pass the other's is kept to the shorter text.
ChangedSpan spanBetween(qsizetype head, qsizetype tail, qsizetype wasLength, qsizetype nowLength) {
    tail = std::min(tail, std::min(wasLength, nowLength) - head);
    return {head, wasLength - head - tail, nowLength - head - tail, wasLength};
}

} // namespace

void noteEdit(std::optional<ChangedSpan>& span, qsizetype wasLength, qsizetype from,
              qsizetype added, qsizetype lengthNow) {
    // With wasLength 10, adding 2 at 3 (lengthNow 12) leaves 7 at the end; adding 1 at 8
    // (lengthNow 13) then leaves 4, so the span is 3 characters from 3 replaced by 6.
    const qsizetype untouchedEnd = std::max<qsizetype>(0, lengthNow - (from + added));
    qsizetype head = from, tail = untouchedEnd;
    if (span) {
        wasLength = span->wasLength;
        head = std::min(span->from, from);
        tail = std::min(span->untouchedEnd(), untouchedEnd);
    }
    // Keeps the head within both texts, or the tail worked out from it could turn negative.
    head = std::clamp<qsizetype>(head, 0, std::min(wasLength, lengthNow));
    span = spanBetween(head, tail, wasLength, lengthNow);
}

// The later span's wasLength must equal the earlier one's nowLength; the lengths between the two
// edits drop out of the result.
ChangedSpan widened(const ChangedSpan& earlier, const ChangedSpan& later) {
    return spanBetween(std::min(earlier.from, later.from),
                       std::min(earlier.untouchedEnd(), later.untouchedEnd()), earlier.wasLength,
                       later.nowLength());
}

ChangedSpan movedTo(const ChangedSpan& span, qsizetype from, qsizetype replacementEnd) {
    const qsizetype nowLength = span.nowLength();
    return spanBetween(from, nowLength - replacementEnd, span.wasLength, nowLength);
}

} // namespace base
