#pragma once

#include <QPlainTextDocumentLayout>
#include <QStringView>
#include <QTextOption>

namespace platform {

// The longest run of characters without a space that a memo wraps at word boundaries. Qt finds
// where a line may end by measuring each word whole, so every line of a run without a break
// point measures the rest of the run again: a 1 MB run costs minutes. A paragraph holding a
// longer run wraps anywhere at the memo's width instead, which costs the same for any text, and
// breaks the long run where word wrap would have broken it too (it cannot fit a line anyway).
inline constexpr qsizetype kLongestWrappedRun = 1000;

// True when the text holds a run of more than kLongestWrappedRun characters without a space
// at which a line may end (a no-break space is no such place).
bool hasLongUnbrokenRun(QStringView text);

// The option a paragraph is laid out with: the memo's own, wrapping anywhere where the
// paragraph holds a long unbroken run.
QTextOption paragraphOption(const QTextOption& memoOption, QStringView paragraph);

// The memo's document layout: Qt's plain-text layout, each paragraph laid out with its own
// paragraphOption. Qt's layout lays out a paragraph only from these two entry points, each time
// with the document's default option, so that option is the paragraph's own for the call.
// (Qt's ensureBlockLayout() lays out with the memo's option; the memo never calls it.)
class WrapLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit WrapLayout(QTextDocument* document);
    QRectF blockBoundingRect(const QTextBlock& block) const override;
    // The memo's own option, also while a paragraph is being laid out with its own.
    QTextOption memoOption() const;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    class ParagraphOption;
    int depth_ = 0;
    bool switching_ = false;
    QTextOption memoOption_;
};

} // namespace platform
