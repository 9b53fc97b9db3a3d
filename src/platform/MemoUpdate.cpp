#include "platform/MemoUpdate.h"

#include "base/ChangedSpan.h"
#include "platform/TMemo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <vector>

namespace platform {

namespace {

struct Edit {
    qsizetype from = 0;   // in the text as it was
    qsizetype length = 0; // replaced there
    QStringView replacement;
};

// The span that differs, in two where the caret's line lies in it and comes back once, and only
// once, in what replaces it: the line stays, and so does the caret in it.
std::vector<Edit> editsAround(QStringView was, QStringView now, qsizetype caret) {
    const base::ChangedSpan span = base::changedSpan(was, now);
    const Edit whole{span.from, span.length, now.sliced(span.from, span.replacementLength)};
    const qsizetype end = span.from + span.length;
    if (caret <= span.from || caret >= end)
        return {whole};
    const qsizetype lineStart = std::max(was.first(caret).lastIndexOf(u'\n') + 1, span.from);
    const qsizetype brk = was.indexOf(u'\n', caret);
    const qsizetype lineEnd = std::min(brk < 0 ? was.size() : brk + 1, end);
    const QStringView line = was.sliced(lineStart, lineEnd - lineStart);
    const qsizetype at = whole.replacement.indexOf(line);
    if (line.isEmpty() || at < 0 || whole.replacement.lastIndexOf(line) != at)
        return {whole};
    return {{span.from, lineStart - span.from, whole.replacement.first(at)},
            {lineEnd, end - lineEnd, whole.replacement.sliced(at + line.size())}};
}

} // namespace

void replaceAsOneStep(TMemo& memo, const QString& holds, const QString& becomes) {
    // The document counts every line break as one character, as these forms do.
    const QString was = base::withLfBreaks(holds);
    const QString now = base::withLfBreaks(becomes);
    if (was == now)
        return;
    const std::vector<Edit> edits = editsAround(was, now, memo.textCursor().position());
    // The view moves with the caret's line while the caret is in view; otherwise with the lines
    // added or removed above the first line in view.
    QScrollBar* scroll = memo.verticalScrollBar();
    const bool caretInView = memo.viewport()->rect().contains(memo.cursorRect().center());
    const int caretLine = memo.textCursor().blockNumber();
    const int topPosition = memo.cursorForPosition(QPoint(0, 0)).block().position();
    int firstInView = scroll->value();
    for (const Edit& edit : edits)
        if (!caretInView && edit.from + edit.length < topPosition)
            firstInView += int(edit.replacement.count(u'\n')) -
                           int(QStringView(was).sliced(edit.from, edit.length).count(u'\n'));
    QTextCursor cursor(memo.document());
    cursor.beginEditBlock();
    // From the last, so that the positions of the ones before still hold.
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
        cursor.setPosition(int(edit->from));
        cursor.setPosition(int(edit->from + edit->length), QTextCursor::KeepAnchor);
        cursor.insertText(edit->replacement.toString());
    }
    cursor.endEditBlock();
    if (caretInView)
        firstInView += memo.textCursor().blockNumber() - caretLine;
    scroll->setValue(firstInView);
}

} // namespace platform
