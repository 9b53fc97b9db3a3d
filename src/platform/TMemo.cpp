#include "platform/TMemo.h"

#include "base/LineEnds.h"

#include "platform/Fonts.h"
#include "platform/WrapLayout.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>
#include <utility>

namespace platform {

namespace {

constexpr QChar kParagraphSeparator(0x2029);
// A slice of counting keeps the event loop answering: well under a frame.
constexpr qint64 kSliceNs = 4'000'000;
// Paragraphs longer than this are counted from the memo's own layout where it has one.
constexpr int kLaidOutReuseChars = 64 * 1024;
// Typing restarts the count; waiting a moment lets a burst of keys pay for one count.
constexpr int kAfterEditMs = 150;

// Events that act at the memo's cursor or move the view: found text is shown before them, so
// that they act where the user sees the selection, and are not undone when it is shown later.
bool actsAtCursor(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// The document position of the first hit of `needle` at or after `from`, or -1; the needle holds
// no line break. Qt's public interface reads a long text slowly (bench/, find_miss_50mb): reading
// each paragraph's text costs six times the search itself, as every paragraph is looked up
// again, and a copy of the whole text five times, as fresh memory as large as the memo is
// touched. So the text is read in pieces of a few MB, each overlapping the next by the needle's
// length, searched on threads of their own (each a run of consecutive pieces, in order) while
// this one waits: nothing changes the document meanwhile, and reading a selection's text changes
// nothing in it. The cursors are made here, as the document keeps a list of them. A thread stops
// once one before it has found a hit.
qsizetype findInPieces(QTextDocument& document, int from, const QString& needle) {
    constexpr int kPiece = TMemo::kSearchPiece;
    const int end = document.characterCount() - 1; // the closing separator is not text
    std::vector<QTextCursor> pieces;
    for (qint64 start = from; start < end; start += kPiece) {
        QTextCursor piece(&document);
        piece.setPosition(int(start));
        piece.setPosition(int(std::min<qint64>(end, start + kPiece + needle.size())),
                          QTextCursor::KeepAnchor);
        pieces.push_back(piece);
    }
    const int count = int(pieces.size());
    if (count == 0)
        return -1;
    const int runs = std::clamp(QThread::idealThreadCount(), 1, std::min(count, 8));
    std::vector<qsizetype> hits(size_t(runs), -1);
    std::atomic<int> firstFound{runs};
    const auto search = [&](int run) {
        for (int i = count * run / runs; i < count * (run + 1) / runs; ++i) {
            if (firstFound.load(std::memory_order_relaxed) < run)
                return;
            const QTextCursor& piece = pieces[size_t(i)];
            const qsizetype hit = piece.selectedText().indexOf(needle);
            if (hit >= 0) {
                hits[size_t(run)] = piece.selectionStart() + hit;
                int found = firstFound.load();
                while (run < found && !firstFound.compare_exchange_weak(found, run)) {
                }
                return;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int run = 1; run < runs; ++run)
        threads.emplace_back(search, run);
    search(0);
    for (std::thread& thread : threads)
        thread.join();
    for (const qsizetype hit : hits)
        if (hit >= 0)
            return hit;
    return -1;
}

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

std::function<QString()> TMemo::textReader() const {
    if (holdsExactText())
        return [text = exactText_] { return text; };
    return [documentText = document()->toRawText()] { return withCrLf(documentText); };
}

void TMemo::setText(const QString& text) {
    // Told its width while still empty, the memo never lays out a long text twice; and the
    // document reads CR LF, lone CR and lone LF as line breaks itself, so the text goes in as it
    // is.
    deliverPendingResize();
    found_.reset();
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

QTextBlock TMemo::blockAt(int qtPosition) const {
    const QTextBlock block = document()->findBlock(qtPosition);
    if (block.isValid())
        converted_ = {block.position(), block.length(), block.blockNumber()};
    return block;
}

qsizetype TMemo::toCrLfPosition(qsizetype qtPosition) const {
    if (converted_.position >= 0 && qtPosition >= converted_.position &&
        qtPosition < converted_.position + converted_.length)
        return qtPosition + converted_.number;
    const QTextBlock block = blockAt(int(qtPosition));
    return qtPosition + (block.isValid() ? block.blockNumber() : document()->blockCount() - 1);
}

qsizetype TMemo::toQtPosition(qsizetype crlfPosition) const {
    if (crlfPosition <= 0)
        return 0;
    // A paragraph's CR LF positions run from its start to its CR LF (or the end of the text).
    const auto inConverted = [&] {
        const qsizetype crlfStart = converted_.position + converted_.number;
        return converted_.position >= 0 && crlfPosition >= crlfStart &&
               crlfPosition <= crlfStart + converted_.length;
    };
    if (!inConverted()) {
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
        converted_ = {block.position(), block.length(), low};
    }
    const qsizetype offset = crlfPosition - (converted_.position + converted_.number);
    // A position between CR and LF, or past the end, falls on the end of that line.
    return converted_.position + std::min<qsizetype>(offset, converted_.length - 1);
}

qsizetype TMemo::selStart() const {
    return toCrLfPosition(selectionRange().first);
}

qsizetype TMemo::selLength() const {
    const auto [start, end] = selectionRange();
    return toCrLfPosition(end) - toCrLfPosition(start);
}

std::pair<int, int> TMemo::selectionRange() const {
    if (found_)
        return *found_;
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
    // Setting the memo's cursor scrolls at once, and to scroll Qt lays out the paragraphs that
    // fill the view above the hit: far more than the find itself costs. The selection waits
    // here and is shown in one go.
    found_ = {int(toQtPosition(start)), int(toQtPosition(start + length))};
    if (!showQueued_) {
        showQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                showQueued_ = false;
                showFound();
            },
            Qt::QueuedConnection);
    }
}

void TMemo::showFound() {
    if (!found_)
        return;
    const auto [start, end] = *std::exchange(found_, std::nullopt);
    setTextCursor(cursorFor(start, end));
}

// Qt 6.4 reads the first format of what is pasted without asking whether there is one, and an
// empty clipboard (no program owns it) has none: pasting it would crash, losing what was typed.
void TMemo::insertFromMimeData(const QMimeData* source) {
    if (source && !source->formats().isEmpty())
        QPlainTextEdit::insertFromMimeData(source);
}

void TMemo::doSetTextCursor(const QTextCursor& cursor) {
    // Whoever sets the cursor last wins, so found text not yet shown is forgotten.
    found_.reset();
    QPlainTextEdit::doSetTextCursor(cursor);
}

bool TMemo::event(QEvent* event) {
    if (actsAtCursor(event->type()))
        showFound();
    return QPlainTextEdit::event(event);
}

bool TMemo::viewportEvent(QEvent* event) {
    if (actsAtCursor(event->type()))
        showFound();
    return QPlainTextEdit::viewportEvent(event);
}

void TMemo::replaceSelection(const QString& text, bool undoable) {
    const bool wasUndoable = document()->isUndoRedoEnabled();
    if (!undoable)
        document()->setUndoRedoEnabled(false);
    QTextCursor cursor = found_ ? cursorFor(found_->first, found_->second) : textCursor();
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
    // The memo's text never holds a paragraph separator of its own: there it is a line break.
    if (needle.contains(kParagraphSeparator))
        return -1;
    // Otherwise a hit lies inside one paragraph, and no find copies the whole text: near the
    // start, where the next hit of a run of finds mostly is, each paragraph is searched where
    // it stands; beyond that, the rest of a long memo in pieces side by side (findInPieces).
    const int qtFrom = int(toQtPosition(std::max<qsizetype>(from, 0)));
    QTextBlock block = document()->findBlock(qtFrom);
    const int nearEnd = qtFrom + kNearChars;
    int start = block.position();
    for (int number = block.blockNumber(); block.isValid() && start < nearEnd;
         block = block.next(), ++number) {
        // A paragraph shorter than the needle cannot hold it, and its text is not read.
        const qsizetype hit = block.length() > needle.size()
                                  ? block.text().indexOf(needle, std::max(qtFrom - start, 0))
                                  : -1;
        if (hit >= 0) {
            converted_ = {start, block.length(), number};
            return start + hit + number;
        }
        start += block.length();
    }
    if (!block.isValid())
        return -1;
    const qsizetype hit = findInPieces(*document(), start, needle);
    return hit < 0 ? -1 : toCrLfPosition(hit);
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
    if (!counted_ || currentWrapSettings() != countedSettings_)
        countLines(-1);
    return total_;
}

TMemo::WrapSettings TMemo::currentWrapSettings() const {
    // The document's layout wraps at the width of the viewport it was last told of, which is the
    // viewport's width once the memo has had its resize.
    const QTextDocument* doc = document();
    const QTextOption option = memoOption();
    return WrapSettings{doc->defaultFont(),       qreal(viewport()->width()), doc->documentMargin(),
                        option.tabStopDistance(), option.wrapMode(),          option.flags()};
}

void TMemo::textChanged(int from, int charsRemoved, int charsAdded) {
    converted_ = ConvertedBlock();
    if (found_) {
        // Found text not yet shown moves with the text as a cursor would (this plain memo
        // never changes formats, so every change reported here is a change of text).
        const auto moved = [&](int position) {
            if (position < from)
                return position;
            return position < from + charsRemoved ? from : position + charsAdded - charsRemoved;
        };
        found_ = {moved(found_->first), moved(found_->second)};
    }
    // The paragraphs the change touched (merged, split, new or edited) are counted again.
    const QTextDocument* doc = document();
    QTextBlock block = doc->findBlock(from);
    const QTextBlock end = doc->findBlock(from + charsAdded).next();
    for (; block.isValid() && block != end; block = block.next())
        block.setUserState(-1);
    restartCount(kAfterEditMs);
}

void TMemo::restartCount(int delayMs) {
    counted_ = false;
    passPosition_ = 0;
    passSum_ = 0;
    countTimer_.start(delayMs, Qt::CoarseTimer, this);
}

void TMemo::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange && !document()->isEmpty())
        restartCount(0);
}

void TMemo::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    if (counted_ && currentWrapSettings() != countedSettings_)
        restartCount(0);
}

void TMemo::timerEvent(QTimerEvent* event) {
    if (event->timerId() != countTimer_.timerId()) {
        QPlainTextEdit::timerEvent(event);
        return;
    }
    deliverPendingResize();
    if (countLines(kSliceNs))
        countTimer_.stop();
    else
        countTimer_.start(0, Qt::CoarseTimer, this);
}

bool TMemo::countLines(qint64 budgetNs) {
    QTextDocument* doc = document();
    const WrapSettings settings = currentWrapSettings();
    if (settings != countedSettings_) {
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
            block.setUserState(-1);
        countedSettings_ = settings;
        passPosition_ = 0;
        passSum_ = 0;
    }
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = doc->findBlock(passPosition_);
    QTextBlock last = doc->lastBlock();
    for (; block.isValid(); block = block.next()) {
        if (block.userState() < 0) {
            block.setUserState(wrappedLines(block));
            if (budgetNs >= 0 && clock.nsecsElapsed() > budgetNs && block != last) {
                passSum_ += block.userState();
                passPosition_ = block.next().position();
                return false;
            }
        }
        passSum_ += block.userState();
    }
    // The empty line after a final break (or of an empty memo) is not shown as a line.
    if (last.length() == 1)
        passSum_ -= last.userState();
    total_ = int(std::min<qint64>(passSum_, INT_MAX));
    counted_ = true;
    countTimer_.stop();
    return true;
}

int TMemo::wrappedLines(const QTextBlock& block) {
    if (!block.isVisible())
        return 0;
    // Laid out as the memo's own layout does it (same font, options and width), but in a layout
    // of its own, so that no paragraph keeps layout data for the sake of the count.
    const QString text = block.text();
    const QTextOption option = paragraphOption(memoOption(), text);
    qreal available = countedSettings_.width > 0 ? countedSettings_.width : qreal(INT_MAX);
    available -= 2 * countedSettings_.margin;
    if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        available -= QFontMetrics(countedSettings_.font).horizontalAdvance(QChar(0x21B5));
    // A long paragraph the memo has laid out already at that width (the one on screen, or one
    // set as a whole memo, which Qt lays out at once) is not laid out a second time: its own
    // lines are the count. Only long ones are asked, as asking gives a paragraph a layout object
    // to keep.
    if (block.length() > kLaidOutReuseChars) {
        const QTextLayout* own = block.layout();
        if (own->lineCount() > 0 && qAbs(own->lineAt(0).width() - available) < 0.05)
            return own->lineCount();
    }
    scratch_.setText(text);
    scratch_.setFont(countedSettings_.font);
    scratch_.setTextOption(option);
    scratch_.beginLayout();
    int lines = 0;
    for (QTextLine line = scratch_.createLine(); line.isValid(); line = scratch_.createLine()) {
        line.setLineWidth(available);
        ++lines;
    }
    scratch_.endLayout();
    scratch_.clearLayout();
    return lines;
}

QTextOption TMemo::memoOption() const {
    const auto* layout = qobject_cast<const WrapLayout*>(document()->documentLayout());
    return layout ? layout->memoOption() : document()->defaultTextOption();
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
