// Find Next in long memos: the first find after an edit, and a run of hits.
#include "Figure.h"
#include "Measure.h"
#include "Window.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QTest>
#include <QTextCursor>
#include <sstream>
#include <stdexcept>

namespace bench {

namespace {

const QString kMissingNeedle = QStringLiteral("needlework");
const QString kHitNeedle = QStringLiteral("findmark");

// Find Next as the user gives it: the dialog's find event on memo page A, shown on screen.
struct FindSetup {
    Window window;
    platform::TMemo* memo;
    int edits = 0;
    FindSetup(const Home& home, const QString& text)
        : window(home)
        , memo(window.form->MemA) {
        memo->setText(text);
        window.showNormal();
        window.clickTab(1);
        QTest::qWait(200);
    }
    // A real change of the text, kept: a character typed in the middle of the memo, as a user
    // edits between two runs of finds. Nothing found before it may be reused.
    void edit() {
        QTextCursor middle(memo->document());
        middle.setPosition(memo->document()->characterCount() / 2 + ++edits);
        middle.insertText(QStringLiteral("x"));
    }
    void from(qsizetype position, const QString& needle) {
        memo->setSelection(position, 0);
        window.form->finddialog1->setFindText(needle);
        window.form->FindCount = 0;
        window.quiet.beeps = 0;
    }
    void findNext() { window.form->finddialog1Find(); }
    // What the user waits for before the last hit is on screen: the memo shows the selection
    // (scrolled into view) once the event loop runs, and paints.
    void showResult() {
        QCoreApplication::sendPostedEvents();
        memo->viewport()->repaint();
        QTextCursor start = memo->textCursor();
        start.setPosition(start.selectionStart());
        const QRect view = memo->viewport()->rect();
        if (!view.contains(memo->cursorRect(start)) || !view.contains(memo->cursorRect()))
            throw std::runtime_error("the last hit is not in view");
    }
};

// Against what a user feels: loading the same text, as the load figure's baseline loads a file.
// QStringView::indexOf over the text already in memory, the least a search can cost, is shown
// beside it.
void findMiss(Rounds& r) {
    FindSetup setup(r.fresh(Data::Empty), memoText(50 * kMiB, 51));
    std::vector<double> inMemoryMs;
    for (int round = 0; round < r.count(); ++round) {
        setup.edit();
        const QString path = r.freshDir() + QStringLiteral("/memo.txt");
        writeFile(path, setup.memo->text().toUtf8());
        const double baseline = baselineLoadMs(path, setup.memo->font());
        const QString inMemory = setup.memo->text();
        qsizetype hit = 0;
        inMemoryMs.push_back(
            millisecondsOf([&] { hit = QStringView(inMemory).indexOf(kMissingNeedle); }));
        benchmark::DoNotOptimize(hit);
        setup.from(0, kMissingNeedle);
        const double figure = millisecondsOf([&] { setup.findNext(); });
        if (setup.window.quiet.beeps != 1 || hit != -1)
            throw std::runtime_error("Find Next did not end in a beep");
        r.add(figure, baseline);
    }
    std::ostringstream note;
    note.precision(3);
    note << "indexOf in memory " << median(inMemoryMs) << " ms (" << minimum(inMemoryMs) << " - "
         << maximum(inMemoryMs) << ")";
    r.setNote(note.str());
}

void findHits(Rounds& r) {
    FindSetup setup(r.fresh(Data::Empty), withMarkers(memoText(10 * kMiB, 52), kHitNeedle, 1000));
    for (int round = 0; round < r.count(); ++round) {
        setup.edit();
        setup.from(0, kMissingNeedle);
        const double baseline = millisecondsOf([&] { setup.findNext(); });
        setup.from(0, kHitNeedle);
        const double figure = millisecondsOf([&] {
            for (int i = 0; i < 1000; ++i)
                setup.findNext();
            setup.showResult();
        });
        if (setup.window.form->FindCount != 1000 || setup.window.quiet.beeps != 0)
            throw std::runtime_error("1000 Find Next did not give 1000 hits");
        r.add(figure, baseline);
    }
}

} // namespace

std::vector<Figure> findFigures() {
    return {
        {"find_miss_50mb", "first Find Next without a hit after an edit, 50 MB",
         "loading the same text (read + decode + setPlainText)", Kind::Ratio, 0.1, 600, false,
         findMiss},
        {"find_1000_hits", "1 000 Find Next hits over a 10 MB memo", "one Find Next without a hit",
         Kind::Ratio, 3.0, 600, false, findHits},
    };
}

} // namespace bench
