#include "platform/TMemo.h"

#include "platform/Fonts.h"

#include <QCoreApplication>
#include <QPlainTextDocumentLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>

namespace platform {

namespace {

constexpr QChar kParagraphSeparator(0x2029);

// CR LF, lone CR and lone LF all become the one-character break Qt's document uses.
QString toQtBreaks(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            out += QLatin1Char('\n');
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

TMemo::TMemo(QWidget* parent)
    : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A memo with a vertical scroll bar always shows it, so its width never changes with the text.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    // A memo takes its window's font until told otherwise: Courier New, 19 px, which is 14 points.
    fontName_ = QStringLiteral("Courier New");
    fontSize_ = pointsFromPixels(19);
    applyFont();
    setColor(clWhite);
    setFontColor(clBlack);
}

QString TMemo::text() const {
    QString raw = document()->toRawText();
    return raw.replace(kParagraphSeparator, QStringLiteral("\r\n"));
}

void TMemo::setText(const QString& text) {
    setPlainText(toQtBreaks(text));
}

bool TMemo::isEmpty() const {
    return document()->isEmpty();
}

qsizetype TMemo::toCrLfPosition(qsizetype qtPosition) const {
    const QTextBlock block = document()->findBlock(int(qtPosition));
    return qtPosition + (block.isValid() ? block.blockNumber() : document()->blockCount() - 1);
}

qsizetype TMemo::toQtPosition(qsizetype crlfPosition) const {
    if (crlfPosition <= 0)
        return 0;
    const QTextDocument* doc = document();
    // The last block whose CR LF start is at or before the position.
    int low = 0;
    int high = doc->blockCount() - 1;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        const QTextBlock block = doc->findBlockByNumber(mid);
        if (block.position() + mid <= crlfPosition)
            low = mid;
        else
            high = mid - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(low);
    const qsizetype offset = crlfPosition - (block.position() + low);
    // A position between CR and LF, or past the end, falls on the end of that line.
    return block.position() + std::min<qsizetype>(offset, block.length() - 1);
}

qsizetype TMemo::selStart() const {
    return toCrLfPosition(textCursor().selectionStart());
}

qsizetype TMemo::selLength() const {
    const QTextCursor cursor = textCursor();
    return toCrLfPosition(cursor.selectionEnd()) - toCrLfPosition(cursor.selectionStart());
}

void TMemo::setSelection(qsizetype start, qsizetype length) {
    QTextCursor cursor(document());
    cursor.setPosition(int(toQtPosition(start)));
    cursor.setPosition(int(toQtPosition(start + length)), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void TMemo::replaceSelection(const QString& text, bool undoable) {
    const bool wasUndoable = document()->isUndoRedoEnabled();
    if (!undoable)
        document()->setUndoRedoEnabled(false);
    QTextCursor cursor = textCursor();
    cursor.insertText(toQtBreaks(text));
    setTextCursor(cursor);
    if (!undoable)
        document()->setUndoRedoEnabled(wasUndoable);
}

qsizetype TMemo::find(const QString& needle, qsizetype from) const {
    if (needle.isEmpty())
        return -1;
    // A needle that spans a line break needs the text with its CR LF pairs.
    if (needle.contains(QLatin1Char('\r')) || needle.contains(QLatin1Char('\n'))) {
        return text().indexOf(needle, std::max<qsizetype>(from, 0));
    }
    // Otherwise a hit lies inside one line: search line by line, so that no Find Next copies
    // the whole memo.
    const qsizetype qtFrom = toQtPosition(std::max<qsizetype>(from, 0));
    for (QTextBlock block = document()->findBlock(int(qtFrom)); block.isValid();
         block = block.next()) {
        const qsizetype offset = std::max<qsizetype>(qtFrom - block.position(), 0);
        const qsizetype hit = block.text().indexOf(needle, offset);
        if (hit >= 0)
            return toCrLfPosition(block.position() + hit);
    }
    return -1;
}

void TMemo::deliverPendingResize() {
    // A memo on a page that was never shown has its size but has not been told; its lines are
    // laid out at the width it will show, so tell it now: the frame first (it places the
    // viewport), then the viewport, whose resize is what sets the width lines wrap at.
    for (QWidget* widget : {static_cast<QWidget*>(this), viewport()}) {
        if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
            widget->setAttribute(Qt::WA_PendingResizeEvent, false);
            QResizeEvent event(widget->size(), QSize());
            QCoreApplication::sendEvent(widget, &event);
        }
    }
}

int TMemo::lineCount() {
    deliverPendingResize();
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
    int lines = 0;
    QTextBlock last;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() == 0)
            layout->blockBoundingRect(block); // lays the block out at the memo's width
        lines += block.layout()->lineCount();
        last = block;
    }
    if (last.isValid() && last.length() == 1)
        lines -= last.layout()->lineCount(); // the empty line after a final break
    return lines;
}

void TMemo::setColor(TColor colour) {
    color_ = colour;
    applyColours();
}

void TMemo::setFontColor(TColor colour) {
    fontColor_ = colour;
    applyColours();
}

void TMemo::applyColours() {
    QPalette p = palette();
    p.setColor(QPalette::Base, toQColor(color_));
    p.setColor(QPalette::Text, toQColor(fontColor_));
    setPalette(p);
}

void TMemo::setFontSize(int points) {
    fontSize_ = points;
    applyFont();
}

void TMemo::setTypeface(const QString& name, bool bold) {
    fontName_ = name;
    bold_ = bold;
    applyFont();
}

void TMemo::applyFont() {
    setFont(windowsFont(fontName_, pixelsFromPoints(fontSize_), bold_));
}

} // namespace platform
