#pragma once

#include <QString>

namespace platform {

class TMemo;

// Gives a memo new text as one step its undo takes back: only the stretch that differs from what
// it holds is replaced, so the caret, the selection and the lines in view stay where they were
// wherever the text before them is unchanged. `holds` is the memo's text as it stands, with line
// breaks of any kind; so is `becomes`.
void replaceAsOneStep(TMemo& memo, const QString& holds, const QString& becomes);

} // namespace platform
