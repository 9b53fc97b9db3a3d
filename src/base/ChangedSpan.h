#pragma once

#include <optional>
#include <QString>
#include <QStringView>

namespace base {

// How long the start (end) two texts have in common; the end is never taken longer than
// `limit`.
qsizetype commonPrefix(QStringView a, QStringView b);
qsizetype commonSuffix(QStringView a, QStringView b, qsizetype limit);

// Where a text changed, as one stretch: of the text as it was, `wasLength` characters long,
// `length` characters from `from` were replaced by the `replacementLength` characters from `from`
// of the text as it is. Whatever lies before `from` and after the stretch is the same in both.
struct ChangedSpan {
    qsizetype from = 0;
    qsizetype length = 0;
    qsizetype replacementLength = 0;
    qsizetype wasLength = 0;

    qsizetype nowLength() const { return wasLength - length + replacementLength; }
    // Where the replacement ends in the text as it is.
    qsizetype replacementEnd() const { return from + replacementLength; }
    // The characters at the end the change left alone.
    qsizetype untouchedEnd() const { return wasLength - from - length; }
};

// The one stretch of `was` that replacing with a stretch of `now` gives `now`, as short as the
// texts' common start and end allow (never splitting a surrogate pair).
ChangedSpan changedSpan(QStringView was, QStringView now);

// The edits made to a text gathered as they come into one span, an editor's reports one at a
// time: whatever lies between the start and the end that no edit touched. Typing in one place
// makes a small span however long the text is; edits far apart make one that spans them.
// `span` is none until the first edit, which is made to the text `wasLength` long; from then on
// `wasLength` is the span's own. The edit: `added` characters now stand at `from`, and the text
// is `lengthNow` long. Counts beyond the text (an editor may count its closing line break) only
// widen the span.
void noteEdit(std::optional<ChangedSpan>& span, qsizetype wasLength, qsizetype from,
              qsizetype added, qsizetype lengthNow);
// A span and a later one made to the text as the first left it, as one span from the text the
// first was made to.
ChangedSpan widened(const ChangedSpan& earlier, const ChangedSpan& later);
// The span with its ends moved to `from` and `replacementEnd` in the text as it is.
ChangedSpan movedTo(const ChangedSpan& span, qsizetype from, qsizetype replacementEnd);

} // namespace base
