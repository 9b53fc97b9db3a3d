// CPU while nothing happens: the built program on an X desktop, minimised, showing a memo page,
// with the caret in a memo, scrolling the credits; the X server and window manager counted in.
#include "Figure.h"
#include "Measure.h"
#include "Program.h"

#include "ui/MWform.h"

#include <functional>
#include <QProcess>
#include <QTest>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

// The idle share of one core of the whole program in a real X session, counting the X server's
// work (and the window manager's) that its drawing causes; measured over rounds of 10 s, each
// begun with `beforeRound` when one is given.
void idleRounds(Rounds& r, const Program& program, const std::vector<double>& baselines = {},
                const std::function<void()>& beforeRound = {}) {
    // What the screen showed, for a look (an X window dump: xwd -root).
    if (const QString dump = qEnvironmentVariable("TARVONER_BENCH_SCREEN"); !dump.isEmpty())
        QProcess::execute(
            QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("xwd -root -silent > '%1'").arg(dump)});
    std::vector<double> own, display;
    for (int round = 0; round < r.count(); ++round) {
        if (beforeRound)
            beforeRound();
        const auto [program_, display_] = program.cpuPercents(10'000);
        own.push_back(program_);
        display.push_back(display_);
        r.add(program_ + display_, baselines.empty() ? 100.0 : baselines[size_t(round)]);
    }
    std::ostringstream note;
    note.precision(2);
    note << "program " << median(own) << " %, X server and window manager " << median(display)
         << " %";
    r.setNote(note.str());
}

void cpuMinimised(Rounds& r) {
    const Program program(r.settings(), r.fresh(Data::Small), true);
    const QString window = program.windowId();
    program.settle();
    if (!program.state(window).contains(QStringLiteral("Iconic")))
        throw std::runtime_error("the program did not start minimised");
    idleRounds(r, program);
}

// What Qt costs to show the time to the second in a label, on the same display: a round of 10 s
// each.
std::vector<double> labelClockRounds(Rounds& r) {
    std::vector<double> labelClock;
    const Program clock(r.settings(), r.fresh(Data::Empty), true,
                        QStringLiteral(TARVONER_LABEL_CLOCK));
    clock.windowId();
    QTest::qWait(2000);
    for (int round = 0; round < r.count(); ++round)
        labelClock.push_back(clock.cpuPercent(10'000, true));
    return labelClock;
}

void cpuMemoShown(Rounds& r) {
    const WindowPlaces places(r);
    const std::vector<double> labelClock = labelClockRounds(r);
    const Program program(r.settings(), r.fresh(Data::Small), true);
    const QString window = program.windowId();
    program.settle();
    program.restore(window);
    // The page as a click on its tab shows it; the caret is not in the memo (its blinking is
    // Qt's, twice a second, and would be measured here too).
    program.click(window, places.tab[1]);
    program.settle();
    idleRounds(r, program, labelClock);
}

// The idle share of a core with memo page A shown and the caret in its memo (a click into it),
// blinking: the caret rests 10 s after the last input, so each round of 10 s begins with a press
// of Shift, which wakes it and changes nothing else. What the caret's blinking costs over text.
std::vector<double> blinkingCaretIdle(Rounds& r, Data data, const QPoint& tab, const QPoint& inMemo,
                                      const std::vector<double>& baselines = {}) {
    const Program program(r.settings(), r.fresh(data), true);
    const QString window = program.windowId();
    program.settle();
    program.restore(window);
    program.click(window, tab);
    program.click(window, inMemo);
    program.settle();
    const auto wake = [] {
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("shift")});
    };
    if (!baselines.empty()) {
        idleRounds(r, program, baselines, wake);
        return {};
    }
    std::vector<double> rounds;
    for (int round = 0; round < r.count(); ++round) {
        wake();
        rounds.push_back(program.cpuPercent(10'000, true));
    }
    return rounds;
}

// Against the same words in short lines, the caret in them: a blink repaints the text under the
// caret either way, and only what the paragraph adds is the figure's own.
void cpuCaretInParagraph(Rounds& r) {
    const WindowPlaces places(r);
    const QPoint inMemo = memoPlace(r);
    const std::vector<double> shortLines =
        blinkingCaretIdle(r, Data::Lines10, places.tab[1], inMemo);
    blinkingCaretIdle(r, Data::Paragraph10, places.tab[1], inMemo, shortLines);
}

// The caret in memo A (a click into it), then no input: once the caret rests, what is left is the
// date label's clock, against the bare label clock.
void cpuCaretResting(Rounds& r) {
    const WindowPlaces places(r);
    const QPoint inMemo = memoPlace(r);
    const std::vector<double> labelClock = labelClockRounds(r);
    const Program program(r.settings(), r.fresh(Data::Small), true);
    const QString window = program.windowId();
    program.settle();
    program.restore(window);
    program.click(window, places.tab[1]);
    program.click(window, inMemo);
    // Ten seconds from the click, and a second more.
    QTest::qWait(11'000);
    idleRounds(r, program, labelClock);
}

void cpuHelpScrolling(Rounds& r) {
    const WindowPlaces places(r);
    const Program program(r.settings(), r.fresh(Data::Small), true);
    const QString window = program.windowId();
    program.settle();
    program.restore(window);
    program.click(window, places.tab[TForm1::kHelpPage]);
    QTest::qWait(1000);
    idleRounds(r, program);
    if (median(r.figures()) < 0.2)
        throw std::runtime_error("the credits do not seem to scroll on the Help page");
}

} // namespace

std::vector<Figure> idleFigures() {
    return {
        {"cpu_minimised", "CPU while minimised, program + X server", "one core", Kind::Percent,
         0.01, 300, true, cpuMinimised},
        {"cpu_memo_shown", "CPU with a memo page shown (tab clicked), program + X server",
         "a bare Qt window whose label shows the time each second", Kind::PercentRatio, 2.0, 300,
         true, cpuMemoShown},
        {"cpu_caret_paragraph_10mb",
         "CPU with memo page A shown, caret in its 10 MB one-paragraph memo, program + X server",
         "the same words in short lines, the caret in them", Kind::Spread, 0, 400, true,
         cpuCaretInParagraph},
        {"cpu_caret_resting",
         "CPU with memo page A shown, caret in its memo, 10 s after the last input, program + X "
         "server",
         "a bare Qt window whose label shows the time each second", Kind::PercentRatio, 1.2, 300,
         true, cpuCaretResting},
        {"cpu_help_scrolling", "CPU while the Help page scrolls, program + X server", "one core",
         Kind::Percent, 3.0, 300, true, cpuHelpScrolling},
    };
}

} // namespace bench
