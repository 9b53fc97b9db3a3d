#include "platform/widgets/WrapLayout.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace platform {

namespace {

bool isBreakingSpace(QChar c) {
    if (c.unicode() < 0x80)
        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
    return c.isSpace() && c.decompositionTag() != QChar::NoBreak;
}

} // namespace

bool hasLongUnbrokenRun(QStringView text) {
    qsizetype run = 0;
    for (const QChar c : text) {
        run = isBreakingSpace(c) ? 0 : run + 1;
        if (run > kLongestWrappedRun)
            return true;
    }
    return false;
}

QTextOption paragraphOption(const QTextOption& memoOption, QStringView paragraph) {
    QTextOption option = memoOption;
    if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere &&
        paragraph.size() > kLongestWrappedRun && hasLongUnbrokenRun(paragraph))
        option.setWrapMode(QTextOption::WrapAnywhere);
    return option;
}

// Lays out with the paragraph's option for as long as it lives, then puts back the option that
// was set before. Setting the document's option asks its layout to lay out the whole document
// anew; the layout knows that request is its own and skips it. Laying out one paragraph may lay
// out others (the scroll bars ask for their sizes): each gets its option from the memo's own,
// never from the one of the paragraph around it.
class WrapLayout::ParagraphOption {
public:
    ParagraphOption(const WrapLayout& layout, const QTextBlock& block)
        : layout_(layout)
        , before_(layout_.document()->defaultTextOption()) {
        if (layout_.depth_++ == 0)
            layout_.memoOption_ = before_;
        if (block.isValid())
            set(paragraphOption(layout_.memoOption_, block.text()));
    }
    ~ParagraphOption() {
        set(before_);
        --layout_.depth_;
    }
    ParagraphOption(const ParagraphOption&) = delete;
    ParagraphOption& operator=(const ParagraphOption&) = delete;

private:
    void set(const QTextOption& option) {
        const QTextOption current = layout_.document()->defaultTextOption();
        if (current.wrapMode() == option.wrapMode())
            return;
        layout_.switching_ = true;
        layout_.document()->setDefaultTextOption(option);
        layout_.switching_ = false;
    }

    const WrapLayout& layout_;
    QTextOption before_;
};

WrapLayout::WrapLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document) {}

QTextOption WrapLayout::memoOption() const {
    return depth_ > 0 ? memoOption_ : document()->defaultTextOption();
}

WrapLayout::Bounds WrapLayout::boundsOf(const QTextBlock& block) {
    const QTextLayout* layout = block.layout();
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    return Bounds{layout, layout->lineCount(), layout->lineAt(0).width(), last.y() + last.height(),
                  !block.next().isValid()};
}

QRectF WrapLayout::blockBoundingRect(const QTextBlock& block) const {
    if (!block.isValid())
        return QRectF();
    // Lays the paragraph out first when it has no lines yet.
    if (block.layout()->lineCount() == 0) {
        bounds_ = Bounds();
        const ParagraphOption option(*this, block);
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }
    if (block.length() <= kKeptLayoutChars || !block.isVisible())
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    const Bounds bounds = boundsOf(block);
    if (bounds != bounds_) {
        boundingRect_ = QPlainTextDocumentLayout::blockBoundingRect(block);
        bounds_ = bounds;
    }
    return boundingRect_;
}

void WrapLayout::followCaretOf(QPlainTextEdit* editor) {
    editor_ = editor;
    editorObject_ = editor;
    editor->installEventFilter(this);
    connect(editor, &QPlainTextEdit::cursorPositionChanged, this, &WrapLayout::keepCaretParagraph);
    keepCaretParagraph();
}

QTextBlock WrapLayout::keptParagraph() const {
    return kept_.isNull() ? QTextBlock() : kept_.block();
}

bool WrapLayout::eventFilter(QObject* watched, QEvent* event) {
    // Focus leaves the editor also while it is being destroyed: then the editor is not asked, and
    // it is told by its address alone, since it is no longer an editor by then.
    if (watched == editorObject_ && event->type() == QEvent::FocusIn)
        keepCaretParagraph();
    if (watched == editorObject_ && event->type() == QEvent::FocusOut)
        keep(QTextBlock());
    return QPlainTextDocumentLayout::eventFilter(watched, event);
}

void WrapLayout::keepCaretParagraph() {
    QTextBlock block;
    if (editor_ && editor_->hasFocus() && editor_->document() == document())
        block = editor_->textCursor().block();
    keep(block.isValid() && block.length() > kKeptLayoutChars ? block : QTextBlock());
}

// Qt has a paragraph's layout changed only by the document's layout, from its documentChanged().
// This is the document's layout, and whether a layout is kept changes none of its lines (Qt's
// own plain-text layout lays paragraphs out from blockBoundingRect too); tst_memo_wrap shows it.
void WrapLayout::keep(const QTextBlock& block) {
    // The paragraph kept before may since have become part of this one.
    const QTextBlock before = keptParagraph();
    if (before == block && (!block.isValid() || block.layout()->cacheEnabled()))
        return;
    // Given up, the layout is thrown away again the next time Qt has laid it out or painted it.
    if (before.isValid() && before != block)
        before.layout()->setCacheEnabled(false);
    if (block.isValid()) {
        block.layout()->setCacheEnabled(true);
        kept_ = QTextCursor(document());
        kept_.setPosition(block.position());
    } else {
        kept_ = QTextCursor();
    }
}

void WrapLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    if (switching_)
        return; // a paragraph's own option being set or put back: nothing changed
    bounds_ = Bounds();
    // A change within one paragraph is laid out at once, that paragraph only.
    const ParagraphOption option(*this, document()->findBlock(from));
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
}

} // namespace platform
