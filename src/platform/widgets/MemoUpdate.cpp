#include "platform/widgets/MemoUpdate.h"

#include "base/ChangedSpan.h"
#include "base/LineEnds.h"
#include "platform/widgets/TMemo.h"

#include <optional>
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

// Another program's save mostly changes a few lines here and there. Replacing everything from
// the first change to the last would cost what loading the whole memo costs (a 10 MB memo with a
// few lines changed at a tenth and at the end held the event loop some 100 ms longer than
// setPlainText does), so the texts are walked instead: after each stretch they share, the next
// lines of the old text are looked for a little way ahead in the new one, and where one is found
// the two go on together from there. Every stretch kept is compared whole, so a wrong guess costs
// a larger edit, never a wrong text.
constexpr int kLinesTried = 8;
constexpr qsizetype kShortestAnchor = 12;
constexpr qsizetype kLookAhead = 1 << 20;
constexpr int kMostEdits = 256;

std::vector<Edit> editsBetween(QStringView was, QStringView now) {
    const base::ChangedSpan span = base::changedSpan(was, now);
    const qsizetype wasEnd = span.from + span.length;
    const qsizetype nowEnd = span.from + span.replacementLength;
    std::vector<Edit> edits;
    qsizetype i = span.from, j = span.from;
    while (i < wasEnd || j < nowEnd) {
        const qsizetype shared =
            base::commonPrefix(was.sliced(i, wasEnd - i), now.sliced(j, nowEnd - j));
        i += shared;
        j += shared;
        if (i >= wasEnd && j >= nowEnd)
            break;
        // The lines after the one the difference starts in, tried in turn as the place where
        // both go on.
        qsizetype resumeWas = -1, resumeNow = -1;
        qsizetype line = was.indexOf(u'\n', i) + 1;
        for (int tried = 0;
             line > 0 && line < wasEnd && tried < kLinesTried && int(edits.size()) < kMostEdits;
             ++tried) {
            const qsizetype brk = was.indexOf(u'\n', line);
            const qsizetype next = brk < 0 || brk >= wasEnd ? wasEnd : brk + 1;
            const QStringView anchor = was.sliced(line, next - line);
            if (anchor.size() >= kShortestAnchor) {
                const QStringView ahead =
                    now.sliced(j, std::min(nowEnd - j, kLookAhead + anchor.size()));
                const qsizetype at = ahead.indexOf(anchor);
                if (at >= 0) {
                    resumeWas = line;
                    resumeNow = j + at;
                    break;
                }
            }
            line = next;
        }
        if (resumeWas < 0) {
            edits.push_back({i, wasEnd - i, now.sliced(j, nowEnd - j)});
            break;
        }
        edits.push_back({i, resumeWas - i, now.sliced(j, resumeNow - j)});
        i = resumeWas;
        j = resumeNow;
    }
    return edits;
}

// The edit the caret is in, or that ends or starts where it stands, in two where the part of the
// caret's line it replaces comes back in what replaces it: the line stays, and so does the caret
// in it. Where the same text comes back more than once, the first is taken: a merge keeps this
// side's lines first, before the other side's. Returns where the caret then stands in the new
// text: left to the document, a caret at the end of a replaced stretch would move to the end of
// what replaced it (into the last marker line of a conflict, say). Nothing when the caret's line
// does not come back, or no edit touches the caret.
std::optional<qsizetype> keepCaretLine(std::vector<Edit>& edits, QStringView was, qsizetype caret) {
    qsizetype shift = 0; // what the edits before the caret add to the text before it
    for (auto edit = edits.begin(); edit != edits.end(); ++edit) {
        const qsizetype end = edit->from + edit->length;
        if (caret > end) {
            shift += edit->replacement.size() - edit->length;
            continue;
        }
        if (caret < edit->from)
            return std::nullopt;
        if (edit->length == 0) {
            // Put in where the caret stands: before a caret at the start of its line (the line
            // moves on with it), after one in the middle or at the end of its text.
            const bool atLineStart = caret == 0 || was[caret - 1] == u'\n';
            return caret + shift + (atLineStart ? edit->replacement.size() : 0);
        }
        const qsizetype lineStart = std::max(was.first(caret).lastIndexOf(u'\n') + 1, edit->from);
        const qsizetype brk = was.indexOf(u'\n', caret);
        const qsizetype lineEnd = std::min(brk < 0 ? was.size() : brk + 1, end);
        const QStringView line = was.sliced(lineStart, lineEnd - lineStart);
        const qsizetype at = edit->replacement.indexOf(line);
        if (line.isEmpty() || line == u"\n" || at < 0)
            return std::nullopt;
        // The stretch before the line becomes what came before it in the replacement.
        const qsizetype placed = caret + shift + at - (lineStart - edit->from);
        const Edit after{lineEnd, end - lineEnd, edit->replacement.sliced(at + line.size())};
        *edit = {edit->from, lineStart - edit->from, edit->replacement.first(at)};
        edits.insert(edit + 1, after);
        return placed;
    }
    return std::nullopt;
}

} // namespace

void replaceAsOneStep(TMemo& memo, const QString& becomes) {
    // The document counts every line break as one character, as these forms do.
    const QString was = memo.lfText();
    const QString now = base::withLfBreaks(becomes);
    if (was == now)
        return;
    std::vector<Edit> edits = editsBetween(was, now);
    const bool selection = memo.textCursor().hasSelection();
    const std::optional<qsizetype> caretAfter =
        keepCaretLine(edits, was, memo.textCursor().position());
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
    if (caretAfter && !selection) {
        QTextCursor caret = memo.textCursor();
        caret.setPosition(int(*caretAfter));
        memo.setTextCursor(caret);
    }
    if (caretInView)
        firstInView += memo.textCursor().blockNumber() - caretLine;
    scroll->setValue(firstInView);
}

} // namespace platform
