#pragma once

#include "platform/logic/ColorValue.h"
#include "platform/widgets/DocumentFind.h"
#include "platform/widgets/FoundSelection.h"
#include "platform/widgets/LineBreakPositions.h"
#include "platform/widgets/LineCount.h"

#include <QPlainTextEdit>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// The multi-line edit control: plain text, word wrap at the memo's width, a vertical scroll bar.
// Text goes in and out with CR LF line breaks, and selection positions count every line break as
// the two characters CR LF, as the rest of the program expects.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    // The whole text, every line break as CR LF, every character as stored (no-break spaces kept).
    QString text() const;
    // Replaces the whole text; CR LF, lone CR and lone LF are line breaks. Selection to the start.
    void setText(const QString& text);
    // The document's own text (a paragraph separator for each line break) with CR LF breaks.
    static QString withCrLf(const QString& documentText);
    // The whole text in the memo's own form: every line break one LF, as the document counts it
    // (one character); otherwise as text() gives it, which is this with CR LF breaks.
    QString lfText() const;
    // What text() gives, made by the function returned, on any thread: the end of a run reads
    // every long memo on a thread of its own at once. The function reads the document itself,
    // which Qt lets one thread use at a time: from the moment it is called until it returns,
    // the memo must not be used, nor get an event (the thread that owns it waits on it and
    // processes none).
    std::function<QString()> textReader() const;

    bool isEmpty() const;

    qsizetype selStart() const;
    qsizetype selLength() const;
    void setSelection(qsizetype start, qsizetype length);
    // Selects found text as setSelection does, but scrolls it into view only when the event loop
    // next runs, before the memo takes any input or is painted: a run of finds made in one go
    // pays for one scroll, not one each. selStart and selLength report the selection at once;
    // textCursor() has it once it is shown. A cursor set in the meantime wins.
    void selectFound(qsizetype start, qsizetype length);
    // Replaces the selection (inserts at the caret without one); the caret ends after the text.
    void replaceSelection(const QString& text, bool undoable = true);

    // First position >= from (CR LF counting) where needle occurs, compared exactly; -1 if none.
    // The paragraphs from the one `from` falls in to kNearChars characters after it are searched
    // one by one; the rest in pieces of kSearchPiece characters, several at a time.
    qsizetype find(const QString& needle, qsizetype from) const;
    static constexpr int kNearChars = kFindNearChars;
    static constexpr int kSearchPiece = kFindPieceChars;

    // Lines as the memo shows them: wrapped lines counted, a last empty line not counted.
    // The memo counts them in small slices while the event loop is idle; a call that comes
    // before that is done finishes the count at once.
    int lineCount();
    // True when the count is known and lineCount() costs nothing.
    bool linesCounted() const { return lines_.counted(); }
    // Helper threads count a long text's lines (see LineCount).
    bool linesCountedAside() const { return lines_.helping(); }

    TColor color() const { return color_; }
    void setColor(TColor colour);
    TColor fontColor() const { return fontColor_; }
    void setFontColor(TColor colour);
    // Size in points as given; shown at the nearest size Qt can show.
    int fontSize() const { return fontSize_; }
    void setFontSize(int points);
    // The typeface name as the program knows it (the Windows name), whatever draws it here.
    QString fontName() const { return fontName_; }
    void setTypeface(const QString& name, bool bold);

    qsizetype toQtPosition(qsizetype crlfPosition) const;
    qsizetype toCrLfPosition(qsizetype qtPosition) const;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void doSetTextCursor(const QTextCursor& cursor) override;
    void insertFromMimeData(const QMimeData* source) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void textChanged(int from, int charsRemoved, int charsAdded);

    // The selection as the program sees it (document positions, first to last plus one): found
    // text not yet shown, or the memo's own.
    std::pair<int, int> selectionRange() const;
    QTextCursor cursorFor(int start, int end) const;

    void applyFont();
    void applyColours();
    void deliverPendingResize();

    TColor color_;
    TColor fontColor_;
    int fontSize_ = 0;
    QString fontName_;
    bool bold_ = false;

    LineCount lines_{*this, [this] { deliverPendingResize(); }};

    // A text given with characters the document turns into line breaks, kept as given until the
    // first edit (the document revision it was set at).
    bool holdsExactText() const;
    QString exactText_;
    int exactRevision_ = -1;

    // Forgotten at every change of the text.
    mutable LineBreakPositions positions_;
    FoundSelection found_{*this,
                          [this](int start, int end) { setTextCursor(cursorFor(start, end)); }};
};

} // namespace platform
