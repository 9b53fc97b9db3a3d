#pragma once

#include <QString>

namespace platform {

class TMemo;

// Gives a memo new text as one step its undo takes back: only the stretch that differs from what
// it holds is replaced, so the caret, the selection and the lines in view stay where they were
// wherever the text before them is unchanged; a caret in or beside a stretch that is replaced stays
// in its own line where that line comes back (inside this side's half of a conflict block, say),
// so the next key lands where the user was typing. `becomes` may have line breaks of any kind.
//
// This is where the data files meet the memos. On the store's side of it a text is in file form,
// every line break CR LF: as DataFiles reads a file that changed, as the merges take and give
// texts, and as TMemo::text() gives a memo's. The memo's document counts a line break as one
// character; `becomes` is turned into that form here, once, and compared with what the document
// holds in its own form (TMemo::lfText).
void replaceAsOneStep(TMemo& memo, const QString& becomes);

} // namespace platform
