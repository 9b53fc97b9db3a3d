#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <QBasicTimer>
#include <QFont>
#include <QObject>
#include <QTextLayout>
#include <QTextOption>

class QPlainTextEdit;
class QTextBlock;

namespace platform {

// Lines as a memo shows them: wrapped lines counted, a last empty line not counted. The count is
// made in small slices while the event loop is idle; asked for before that is done, it finishes
// at once.
class LineCount : public QObject {
public:
    // `prepare` runs before the memo's lines are counted: it gives the memo the size it is shown
    // at.
    LineCount(QPlainTextEdit& memo, std::function<void()> prepare);
    ~LineCount() override;
    LineCount(const LineCount&) = delete;
    LineCount& operator=(const LineCount&) = delete;

    int lines();
    // True when the count is known and lines() costs nothing.
    bool counted() const { return counted_; }
    // Helper threads are counting the text as it was when they started.
    bool helping() const { return helpers_ != nullptr; }

    // What the memo reports: a change of its text, of its font, of its size.
    void textChanged(int from, int charsAdded);
    void fontChanged();
    void resized();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // What a paragraph's wrapped lines depend on; a change means every paragraph is counted anew.
    struct WrapSettings {
        QFont font;
        qreal width = 0;
        qreal margin = 0;
        qreal tabStop = 0;
        QTextOption::WrapMode wrapMode = QTextOption::NoWrap;
        QTextOption::Flags flags;
        bool operator==(const WrapSettings&) const = default;
    };
    WrapSettings currentWrapSettings() const;
    // The memo's text option, which paragraphs holding a long unbroken run wrap anywhere from.
    QTextOption memoOption() const;
    void restartCount(int delayMs);
    // Counts paragraphs until done or until the time is up (a negative budget: until done).
    bool countLines(qint64 budgetNs);
    int wrappedLines(const QTextBlock& block);
    // The width a paragraph's lines take, as the counted settings give it.
    qreal availableWidth() const;

    // A long text newly set is counted on helper threads, each its share of the paragraphs, from
    // copies of their texts: the work is the same, but it is done in a fraction of the time, and
    // the memo's own thread only copies the texts and takes the counts. Whatever changes meanwhile
    // (the text, the font, the width) throws their counts away.
    struct Helpers;
    bool startHelpers();
    // True when there were none, or they are done and their counts are taken (or thrown away).
    bool takeHelpers(bool wait);
    void stopHelpers();
    std::unique_ptr<Helpers> helpers_;
    bool helped_ = false; // this pass had its helpers

    QPlainTextEdit& memo_;
    std::function<void()> prepare_;

    // Each paragraph keeps its wrapped-line count as its user state (-1: not yet counted); a pass
    // walks the paragraphs from the first, counting where needed and adding up.
    WrapSettings countedSettings_;
    QTextLayout scratch_;
    QBasicTimer countTimer_;
    int passPosition_ = 0;
    qint64 passSum_ = 0;
    int total_ = 0;
    bool counted_ = false;
};

} // namespace platform
