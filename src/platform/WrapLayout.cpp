#include "platform/WrapLayout.h"

#include <QTextBlock>
#include <QTextDocument>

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
        : layout_(const_cast<WrapLayout&>(layout))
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

    WrapLayout& layout_;
    QTextOption before_;
};

WrapLayout::WrapLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document) {}

QTextOption WrapLayout::memoOption() const {
    return depth_ > 0 ? memoOption_ : document()->defaultTextOption();
}

QRectF WrapLayout::blockBoundingRect(const QTextBlock& block) const {
    // Lays the paragraph out first when it has no lines yet.
    if (block.isValid() && block.layout()->lineCount() == 0) {
        const ParagraphOption option(*this, block);
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void WrapLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    if (switching_)
        return; // a paragraph's own option being set or put back: nothing changed
    // A change within one paragraph is laid out at once, that paragraph only.
    const ParagraphOption option(*this, document()->findBlock(from));
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
}

} // namespace platform
