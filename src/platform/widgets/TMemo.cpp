#include "platform/widgets/TMemo.h"

#include "base/LineEnds.h"

#include "platform/services/Fonts.h"
#include "platform/widgets/DocumentFind.h"
#include "platform/widgets/WrapLayout.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QResizeEvent>

#include <algorithm>

namespace platform {

namespace {

constexpr QChar kParagraphSeparator(0x2029);

} // namespace

TMemo::TMemo(QWidget* parent)
    : QPlainTextEdit(parent) {
    // A document of its own, laid out paragraph by paragraph so that a long unbroken run of text
    // wraps anywhere (see WrapLayout).
    auto* doc = new QTextDocument(this);
    auto* layout = new WrapLayout(doc);
    layout->setPaintDevice(viewport());
    doc->setDocumentLayout(layout);
    setDocument(doc);
    layout->followCaretOf(this);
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
    connect(document(), &QTextDocument::contentsChange, this, &TMemo::textChanged);
}

QString TMemo::withCrLf(const QString& documentText) {
    return base::crLfText(documentText, kParagraphSeparator.unicode());
}

bool TMemo::holdsExactText() const {
    return !exactText_.isNull() && document()->revision() == exactRevision_;
}

QString TMemo::text() const {
    return holdsExactText() ? exactText_ : withCrLf(document()->toRawText());
}

QString TMemo::lfText() const {
    if (holdsExactText())
        return base::withLfBreaks(exactText_);
    // The document holds no CR and no LF: each break is one paragraph separator, put in place.
    QString text = document()->toRawText();
    text.replace(kParagraphSeparator, QChar(u'\n'));
    return text;
}

std::function<QString()> TMemo::textReader() const {
    if (holdsExactText())
        return [text = exactText_] { return text; };
    return [document = document()] { return withCrLf(document->toRawText()); };
}

void TMemo::setText(const QString& text) {
    // Told its width while still empty, the memo never lays out a long text twice; and the
    // document reads CR LF, lone CR and lone LF as line breaks itself, so the text goes in as it
    // is.
    deliverPendingResize();
    found_.forget();
    setPlainText(text);
    // The document turns a few characters into line breaks of its own (the paragraph separator
    // and two characters Qt reserves for frames). A text holding one is kept as given, so that
    // a file loaded and saved without an edit keeps every byte.
    const auto becomesBreak = [](QChar c) {
        return c == kParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
    };
    if (std::any_of(text.cbegin(), text.cend(), becomesBreak)) {
        exactText_ = base::toCrLf(text);
        exactRevision_ = document()->revision();
    } else {
        exactText_ = QString();
    }
}

bool TMemo::isEmpty() const {
    return document()->isEmpty();
}

qsizetype TMemo::toCrLfPosition(qsizetype qtPosition) const {
    return positions_.toCrLf(*document(), qtPosition);
}

qsizetype TMemo::toQtPosition(qsizetype crlfPosition) const {
    return positions_.toQt(*document(), crlfPosition);
}

qsizetype TMemo::selStart() const {
    return toCrLfPosition(selectionRange().first);
}

qsizetype TMemo::selLength() const {
    const auto [start, end] = selectionRange();
    return toCrLfPosition(end) - toCrLfPosition(start);
}

std::pair<int, int> TMemo::selectionRange() const {
    if (found_.pending())
        return *found_.pending();
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd()};
}

QTextCursor TMemo::cursorFor(int start, int end) const {
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    return cursor;
}

void TMemo::setSelection(qsizetype start, qsizetype length) {
    setTextCursor(cursorFor(int(toQtPosition(start)), int(toQtPosition(start + length))));
}

void TMemo::selectFound(qsizetype start, qsizetype length) {
    found_.select(int(toQtPosition(start)), int(toQtPosition(start + length)));
}

// Qt 6.4 reads the first format of what is pasted without asking whether there is one, and an
// empty clipboard (no program owns it) has none: pasting it would crash, losing what was typed.
void TMemo::insertFromMimeData(const QMimeData* source) {
    if (source && !source->formats().isEmpty())
        QPlainTextEdit::insertFromMimeData(source);
}

void TMemo::doSetTextCursor(const QTextCursor& cursor) {
    // Whoever sets the cursor last wins, so found text not yet shown is forgotten.
    found_.forget();
    QPlainTextEdit::doSetTextCursor(cursor);
}

bool TMemo::event(QEvent* event) {
    if (FoundSelection::actsAtCursor(event->type()))
        found_.show();
    // Ctrl+Y redoes on every desktop, as it does beside Ctrl+Z in the editors of the system the
    // program comes from; Qt gives X11 desktops Ctrl+Shift+Z alone (which still works).
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Y &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            if (event->type() == QEvent::KeyPress && !isReadOnly())
                redo();
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

bool TMemo::viewportEvent(QEvent* event) {
    if (FoundSelection::actsAtCursor(event->type()))
        found_.show();
    return QPlainTextEdit::viewportEvent(event);
}

void TMemo::replaceSelection(const QString& text, bool undoable) {
    const bool wasUndoable = document()->isUndoRedoEnabled();
    if (!undoable)
        document()->setUndoRedoEnabled(false);
    const auto& found = found_.pending();
    QTextCursor cursor = found ? cursorFor(found->first, found->second) : textCursor();
    cursor.insertText(text); // CR LF, lone CR and lone LF are each one break to it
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
    return findInDocument(*document(), positions_, needle, from);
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
    return lines_.lines();
}

void TMemo::textChanged(int from, int charsRemoved, int charsAdded) {
    positions_.forget();
    found_.textChanged(from, charsRemoved, charsAdded);
    lines_.textChanged(from, charsAdded);
}

void TMemo::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        lines_.fontChanged();
}

void TMemo::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    lines_.resized();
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
