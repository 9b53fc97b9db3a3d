#include "platform/DocumentCopy.h"

#include <algorithm>
#include <QElapsedTimer>
#include <QTextCursor>
#include <QTextDocument>

namespace platform {

namespace {

// Large enough that a slice pays little for finding its place, small enough to stop in time.
constexpr int kPieceChars = 1 << 16;

// The document's text ends before its closing paragraph separator.
int textLength(const QTextDocument* document) {
    return document->characterCount() - 1;
}

} // namespace

QString documentText(const QTextDocument* document, int* from, int* to) {
    const int end = textLength(document);
    *from = std::clamp(*from, 0, end);
    *to = std::clamp(*to, *from, end);
    if (*from > 0 && document->characterAt(*from - 1).isHighSurrogate())
        --*from;
    if (*to < end && document->characterAt(*to).isLowSurrogate())
        ++*to;
    QTextCursor cursor(const_cast<QTextDocument*>(document));
    cursor.setPosition(*from);
    cursor.setPosition(*to, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

void DocumentCopy::changedFrom(int position) {
    if (position < copied_.size())
        copied_.truncate(std::max(position, 0));
}

bool DocumentCopy::isWhole() const {
    return copied_.size() == textLength(document_);
}

bool DocumentCopy::copy(qint64 budgetNs) {
    QElapsedTimer clock;
    clock.start();
    const int end = textLength(document_);
    if (copied_.size() > end)
        copied_.clear();
    // Room for the whole text at once, and some to spare for typing: growing a long copy step by
    // step would move all of it each time, holding the event loop far longer than a slice. The
    // room is new, so that only what is copied so far moves.
    if (copied_.capacity() < end) {
        QString room;
        room.reserve(end + end / 8 + 4096);
        room.append(copied_);
        copied_ = std::move(room);
    }
    // The cursor reads the document's text as it is stored, line breaks as paragraph separators.
    QTextCursor cursor(const_cast<QTextDocument*>(document_));
    while (copied_.size() < end) {
        const int from = int(copied_.size());
        cursor.setPosition(from);
        cursor.setPosition(std::min(end, from + kPieceChars), QTextCursor::KeepAnchor);
        copied_ += cursor.selectedText();
        if (budgetNs >= 0 && clock.nsecsElapsed() > budgetNs)
            break;
    }
    return isWhole();
}

} // namespace platform
