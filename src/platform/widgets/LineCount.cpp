#include "platform/widgets/LineCount.h"

#include "platform/widgets/WrapLayout.h"

#include <algorithm>
#include <climits>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimerEvent>

namespace platform {

namespace {

// A slice of counting keeps the event loop answering: well under a frame.
constexpr qint64 kSliceNs = 4'000'000;
// Paragraphs longer than this are counted from the memo's own layout where it has one.
constexpr int kLaidOutReuseChars = 64 * 1024;
// Typing restarts the count; waiting a moment lets a burst of keys pay for one count.
constexpr int kAfterEditMs = 150;

} // namespace

LineCount::LineCount(QPlainTextEdit& memo, std::function<void()> prepare)
    : memo_(memo)
    , prepare_(std::move(prepare)) {}

int LineCount::lines() {
    prepare_();
    if (!counted_ || currentWrapSettings() != countedSettings_)
        countLines(-1);
    return total_;
}

LineCount::WrapSettings LineCount::currentWrapSettings() const {
    // The document's layout wraps at the width of the viewport it was last told of, which is the
    // viewport's width once the memo has had its resize.
    const QTextDocument* doc = memo_.document();
    const QTextOption option = memoOption();
    return WrapSettings{doc->defaultFont(),    qreal(memo_.viewport()->width()),
                        doc->documentMargin(), option.tabStopDistance(),
                        option.wrapMode(),     option.flags()};
}

void LineCount::textChanged(int from, int charsAdded) {
    // The paragraphs the change touched (merged, split, new or edited) are counted again.
    const QTextDocument* doc = memo_.document();
    QTextBlock block = doc->findBlock(from);
    const QTextBlock end = doc->findBlock(from + charsAdded).next();
    for (; block.isValid() && block != end; block = block.next())
        block.setUserState(-1);
    restartCount(kAfterEditMs);
}

void LineCount::restartCount(int delayMs) {
    counted_ = false;
    passPosition_ = 0;
    passSum_ = 0;
    countTimer_.start(delayMs, Qt::CoarseTimer, this);
}

void LineCount::fontChanged() {
    if (!memo_.document()->isEmpty())
        restartCount(0);
}

void LineCount::resized() {
    if (counted_ && currentWrapSettings() != countedSettings_)
        restartCount(0);
}

void LineCount::timerEvent(QTimerEvent* event) {
    if (event->timerId() != countTimer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    prepare_();
    if (countLines(kSliceNs))
        countTimer_.stop();
    else
        countTimer_.start(0, Qt::CoarseTimer, this);
}

bool LineCount::countLines(qint64 budgetNs) {
    QTextDocument* doc = memo_.document();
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

int LineCount::wrappedLines(const QTextBlock& block) {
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

QTextOption LineCount::memoOption() const {
    const auto* layout = qobject_cast<const WrapLayout*>(memo_.document()->documentLayout());
    return layout ? layout->memoOption() : memo_.document()->defaultTextOption();
}

} // namespace platform
