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
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

// A slice of counting keeps the event loop answering: well under a frame.
constexpr qint64 kSliceNs = 4'000'000;
// Paragraphs longer than this are counted from the memo's own layout where it has one.
constexpr int kLaidOutReuseChars = 64 * 1024;
// Typing restarts the count; waiting a moment lets a burst of keys pay for one count.
constexpr int kAfterEditMs = 150;
// Fewer characters to count than this are counted on the memo's own thread alone.
constexpr qsizetype kHelpedChars = 256 * 1024;
// The count of a 10 MB memo is some 1.2 s of layout work; with eight helpers (where the machine
// has the cores) the program is idle after opening it about as soon as a plain editor is.
constexpr unsigned kMostHelpers = 8;

// A paragraph's wrapped lines, laid out in `scratch` with the font, option and width given.
int linesOf(QTextLayout& scratch, const QString& text, const QFont& font, const QTextOption& option,
            qreal available) {
    scratch.setText(text);
    scratch.setFont(font);
    scratch.setTextOption(option);
    scratch.beginLayout();
    int lines = 0;
    for (QTextLine line = scratch.createLine(); line.isValid(); line = scratch.createLine()) {
        line.setLineWidth(available);
        ++lines;
    }
    scratch.endLayout();
    scratch.clearLayout();
    return lines;
}

} // namespace

struct LineCount::Helpers {
    int revision = 0;
    WrapSettings settings;
    qreal available = 0;
    std::vector<int> blocks; // the paragraphs handed out, by number, first to last
    std::vector<QString> texts;
    std::vector<QTextOption> options;
    std::vector<int> lines;
    // The font as text: each helper makes a QFont of its own from it, since a QFont (reentrant,
    // its engine cache filled as it is used) is never shared between threads.
    QString font;
    std::vector<std::thread> threads;
    std::atomic<unsigned> running{0};
    std::atomic<bool> stop{false};
};

LineCount::~LineCount() {
    stopHelpers();
}

LineCount::LineCount(QPlainTextEdit& memo, std::function<void()> prepare)
    : memo_(memo)
    , prepare_(std::move(prepare)) {}

int LineCount::lines() {
    prepare_();
    takeHelpers(true);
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
    stopHelpers();
    helped_ = false;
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
    // The helpers' counts are taken once they are all done; until then the timer only looks.
    if (!takeHelpers(false)) {
        countTimer_.start(5, Qt::CoarseTimer, this);
        return;
    }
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
        helped_ = false;
    }
    // Counted in slices, a long text first goes to the helpers, once a pass.
    if (budgetNs >= 0 && passPosition_ == 0 && !std::exchange(helped_, true) && startHelpers())
        return false;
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
    qreal available = availableWidth();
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
    return linesOf(scratch_, text, countedSettings_.font, option, available);
}

qreal LineCount::availableWidth() const {
    qreal available = countedSettings_.width > 0 ? countedSettings_.width : qreal(INT_MAX);
    available -= 2 * countedSettings_.margin;
    return available;
}

bool LineCount::startHelpers() {
    const QTextDocument* doc = memo_.document();
    if (doc->characterCount() < kHelpedChars)
        return false;
    auto helpers = std::make_unique<Helpers>();
    helpers->revision = doc->revision();
    helpers->settings = countedSettings_;
    helpers->available = availableWidth();
    helpers->font = countedSettings_.font.toString();
    if (QFont made; !made.fromString(helpers->font) || made != countedSettings_.font)
        return false; // a font its description does not make again: counted here
    if (memoOption().flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        return false; // a width of its own for each paragraph: counted here
    const QTextOption option = memoOption();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // Long paragraphs may have the memo's own lines to count from; hidden ones count none.
        if (block.userState() >= 0 || !block.isVisible() || block.length() > kLaidOutReuseChars)
            continue;
        helpers->blocks.push_back(block.blockNumber());
        helpers->texts.push_back(block.text());
        helpers->options.push_back(paragraphOption(option, helpers->texts.back()));
    }
    helpers->lines.assign(helpers->blocks.size(), -1);
    const std::size_t count = helpers->blocks.size();
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostHelpers);
    const std::size_t share = (count + threads - 1) / threads;
    Helpers* h = helpers.get();
    for (std::size_t from = 0; from < count; from += share) {
        const std::size_t to = std::min(count, from + share);
        h->running.fetch_add(1);
        h->threads.emplace_back([h, from, to] {
            QTextLayout scratch;
            QFont font;
            font.fromString(h->font);
            for (std::size_t i = from; i < to && !h->stop.load(std::memory_order_relaxed); ++i)
                h->lines[i] = linesOf(scratch, h->texts[i], font, h->options[i], h->available);
            h->running.fetch_sub(1, std::memory_order_release);
        });
    }
    helpers_ = std::move(helpers);
    return true;
}

bool LineCount::takeHelpers(bool wait) {
    if (!helpers_)
        return true;
    if (!wait && helpers_->running.load(std::memory_order_acquire) > 0)
        return false;
    std::unique_ptr<Helpers> done = std::move(helpers_);
    for (std::thread& thread : done->threads)
        thread.join();
    QTextDocument* doc = memo_.document();
    if (done->stop || doc->revision() != done->revision ||
        currentWrapSettings() != done->settings || countedSettings_ != done->settings)
        return true;
    QTextBlock block = doc->begin();
    for (std::size_t i = 0; i < done->blocks.size() && block.isValid(); ++i) {
        while (block.isValid() && block.blockNumber() < done->blocks[i])
            block = block.next();
        if (block.isValid() && block.userState() < 0 && done->lines[i] >= 0)
            block.setUserState(done->lines[i]);
    }
    return true;
}

void LineCount::stopHelpers() {
    if (!helpers_)
        return;
    helpers_->stop = true;
    for (std::thread& thread : helpers_->threads)
        thread.join();
    helpers_.reset();
}

QTextOption LineCount::memoOption() const {
    const auto* layout = qobject_cast<const WrapLayout*>(memo_.document()->documentLayout());
    return layout ? layout->memoOption() : memo_.document()->defaultTextOption();
}

} // namespace platform
