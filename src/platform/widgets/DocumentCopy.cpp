#include "platform/widgets/DocumentCopy.h"

#include <algorithm>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>

namespace platform {

namespace {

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
    // Paragraph by paragraph, a paragraph separator after each but the last, as the document
    // stores its text. Not through a cursor: placing one lays out the paragraph it lands in, and
    // the paragraph keeps that layout, which over a long memo holds most of a MB per MB of text.
    const QString separator(QChar(0x2029));
    for (QTextBlock block = document_->findBlock(int(copied_.size()));
         block.isValid() && copied_.size() < end; block = block.next()) {
        const QString text = block.text();
        copied_ += QStringView(text).sliced(
            std::min<qsizetype>(copied_.size() - block.position(), text.size()));
        if (copied_.size() < end)
            copied_ += separator;
        if (budgetNs >= 0 && clock.nsecsElapsed() > budgetNs)
            break;
    }
    return isWhole();
}

} // namespace platform
