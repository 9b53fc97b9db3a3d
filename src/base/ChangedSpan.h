#pragma once

#include <QString>
#include <QStringView>

namespace base {

// How long the start (end) two texts have in common; the end is never taken longer than
// `limit`.
qsizetype commonPrefix(QStringView a, QStringView b);
qsizetype commonSuffix(QStringView a, QStringView b, qsizetype limit);

// The one stretch of `was` that replacing with a stretch of `now` gives `now`, as short as the
// texts' common start and end allow (never splitting a surrogate pair): `length` characters from
// `from` are replaced by `now.sliced(from, replacementLength)`.
struct ChangedSpan {
    qsizetype from = 0;
    qsizetype length = 0;
    qsizetype replacementLength = 0;
};
ChangedSpan changedSpan(QStringView was, QStringView now);

} // namespace base
