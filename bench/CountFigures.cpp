// The line count ("Items"): a tab click, and the event loop while long memos are counted.
#include "Figure.h"
#include "Measure.h"
#include "Window.h"

#include <algorithm>
#include <QCoreApplication>
#include <QTest>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

// Counting a memo's wrapped lines with nothing done before, in the typeface and size memo A has
// after start-up: the cost the tab click must not pay.
double scratchCountMs(const QString& text, const QFont& font, int* lines) {
    // The font and the text are set before the clock starts, so the returned time holds
    // lineCount() alone. The count itself goes out through lines, for the caller to check against.
    LoneMemo lone;
    lone.memo->setFont(font);
    lone.memo->setText(text);
    return millisecondsOf([&] { *lines = lone.memo->lineCount(); });
}

void itemsOnTabClick(Rounds& r) {
    // The master is only read here, which keeps it as it was. Memo 1 is the one memo of Data::One
    // that has content.
    const QString text = QString::fromUtf8(readFile(master(r.settings(), Data::One).memoPath(1)));
    for (int round = 0; round < r.count(); ++round) {
        Window window(r.fresh(Data::One));
        int expected = 0;
        // This runs before show(), so the scratch count is not timed against the work of a window
        // on screen.
        const double baseline = scratchCountMs(text, window.form->MemA->font(), &expected);
        window.form->show();
        QTest::qWait(5000);
        window.form->showNormal();
        QCoreApplication::processEvents();
        const double figure = millisecondsOf([&] { window.clickTab(1); });
        const QString shown = window.form->MC->caption();
        // The caption must match the scratch count exactly, so a quick click that shows an
        // unfinished or stale count ends the figure instead of being recorded as a good time.
        if (shown != QStringLiteral("Items %1").arg(expected))
            throw std::runtime_error("the tab click showed \"" + shown.toStdString() +
                                     "\", the count from scratch is " + std::to_string(expected));
        r.add(figure, baseline);
    }
}

void stallWhileCounting(Rounds& r) {
    // memoPath(1) of Data::One holds the same bytes as memo 1 of Data::Big, so the baseline counts
    // one of the eight memos that the window below loads.
    const QString text = QString::fromUtf8(readFile(master(r.settings(), Data::One).memoPath(1)));
    double longestAllMs = 0;
    for (int round = 0; round < r.count(); ++round) {
        Window window(r.fresh(Data::Big));
        int lines = 0;
        const double baseline = scratchCountMs(text, window.form->MemA->font(), &lines);
        StallWatch watch(10);
        // The watch starts before show(), so a stall while the window first appears is measured
        // too.
        watch.start();
        window.form->show();
        waitUntil([&] { return window.allCounted(); }, 600'000);
        longestAllMs = std::max(longestAllMs, watch.elapsedMs());
        // waitUntil also comes back when its time is up, so the condition is asked again to tell a
        // finished count from a timeout.
        if (!window.allCounted())
            throw std::runtime_error("the memos were not counted within 10 minutes");
        r.add(watch.worstMs(), baseline);
    }
    // Adding 0.5 before the cut to int rounds to the nearest second: 12600 ms gives 13.1 and so
    // 13.
    r.setNote("all eight counted within " + std::to_string(int(longestAllMs / 1000 + 0.5)) + " s");
}

} // namespace

std::vector<Figure> countFigures() {
    return {
        {"items_on_tab_click", "\"Items\" of a 10 MB memo on a tab click, 5 s after start",
         "count from scratch", Kind::Ratio, 0.05, 600, false, itemsOnTabClick},
        {"stall_while_counting", "longest event-loop stall while 8 x 10 MB are laid out",
         "count from scratch", Kind::Ratio, 0.05, 1200, false, stallWhileCounting},
    };
}

} // namespace bench
