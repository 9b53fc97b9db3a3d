#pragma once

#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QStringView>
#include <QTextCursor>
#include <QTextOption>

class QPlainTextEdit;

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
// (Qt's ensureBlockLayout() lays out with the memo's option; the memo never calls it.) Qt
// offers no way of its own to give one paragraph its own option, and documents neither of the
// two behaviours relied on here: tst_memo_wrap shows them, and fails should a Qt release change
// them.
class WrapLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit WrapLayout(QTextDocument* document);
    QRectF blockBoundingRect(const QTextBlock& block) const override;
    // The memo's own option, also while a paragraph is being laid out with its own.
    QTextOption memoOption() const;

    // Keeps the whole layout of the long paragraph holding the editor's caret while the editor
    // has the focus (where the caret blinks). Qt throws a paragraph's layout away after laying it
    // out or painting it; finding the caret's place, painting it or a line needs it back, and
    // that costs as much as the whole paragraph each time: for a paragraph of megabytes, twice a
    // second while the caret blinks, and several times a key. Kept, it costs memory in
    // proportion to the paragraph (some 35 bytes a character), for that one paragraph only.
    void followCaretOf(QPlainTextEdit* editor);
    static constexpr int kKeptLayoutChars = 64 * 1024;
    // The paragraph whose layout is kept; invalid when none is.
    QTextBlock keptParagraph() const;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ParagraphOption;
    void keepCaretParagraph();
    void keep(const QTextBlock& block);

    // Set while a paragraph is laid out, which Qt does from its const blockBoundingRect too.
    mutable int depth_ = 0;
    mutable bool switching_ = false;
    mutable QTextOption memoOption_;
    // The bounding rectangle of the long paragraph last asked for. Qt finds it by visiting every
    // line of the paragraph, and the editor asks for it several times in each paint, also for
    // each blink of the caret. Kept for as long as the paragraph keeps its lines.
    struct Bounds {
        const QTextLayout* layout = nullptr;
        int lines = 0;
        qreal firstWidth = 0;
        qreal lastBottom = 0;
        bool last = false;
        bool operator==(const Bounds&) const = default;
    };
    static Bounds boundsOf(const QTextBlock& block);
    mutable Bounds bounds_;
    mutable QRectF boundingRect_;
    QPointer<QPlainTextEdit> editor_;
    // The same editor as the events it sends name it, to be compared, never used: the only
    // events from it come through the filter it carries, so while it lives.
    const QObject* editorObject_ = nullptr;
    // At the start of the paragraph whose layout is kept (null when none is): a cursor moves
    // with the text, so that it still points into the paragraph, or into the one it became part
    // of, after any edit.
    QTextCursor kept_;
};

} // namespace platform
