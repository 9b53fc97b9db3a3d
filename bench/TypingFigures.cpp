// Typing: from a key press until the memo has painted it.
#include "Figure.h"
#include "Measure.h"
#include "Window.h"

#include <algorithm>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <sstream>
#include <stdexcept>

namespace bench {

namespace {

// Counts the paints of a widget.
class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Each of 20 keys typed into the middle of memo A, at a typist's pace, from the key press until
// the memo has painted what it typed: the window shown, memo A's page clicked, the memo counted
// and given the focus (its caret blinking) first.
std::vector<double> keyToPaintMs(const Home& home) {
    Window window(home);
    window.showNormal();
    window.form->activateWindow();
    if (!QTest::qWaitForWindowActive(window.form.get()))
        throw std::runtime_error("the window did not become active");
    window.clickTab(1);
    platform::TMemo* memo = window.form->MemA;
    waitUntil([&] { return memo->linesCounted(); }, 120'000);
    memo->setFocus();
    memo->setSelection(memo->text().size() / 2, 0);
    QTest::qWait(500);
    if (!memo->hasFocus())
        throw std::runtime_error("memo A did not take the focus");
    PaintCount count;
    memo->viewport()->installEventFilter(&count);
    std::vector<double> keys;
    for (int key = 0; key < 20; ++key) {
        const int before = count.paints;
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(memo, Qt::Key_X);
        while (count.paints == before && clock.elapsed() < 120'000)
            QCoreApplication::processEvents();
        if (count.paints == before)
            throw std::runtime_error("a typed key was not painted within 2 minutes");
        keys.push_back(double(clock.nsecsElapsed()) / 1e6);
        QTest::qWait(300);
    }
    memo->viewport()->removeEventFilter(&count);
    return keys;
}

// The figure is each round's median key; the worst key of all rounds is noted, and so are the
// same keys in a memo of as many bytes in ordinary short lines, which must stay as fast as ever.
void typing(Rounds& r, Data paragraph, Data lines) {
    double worst = 0, linesWorst = 0;
    std::vector<double> linesMedians;
    for (int round = 0; round < r.count(); ++round) {
        const std::vector<double> shortLines = keyToPaintMs(r.fresh(lines));
        const std::vector<double> keys = keyToPaintMs(r.fresh(paragraph));
        worst = std::max(worst, maximum(keys));
        linesWorst = std::max(linesWorst, maximum(shortLines));
        linesMedians.push_back(median(shortLines));
        r.add(median(keys), median(shortLines));
    }
    std::ostringstream note;
    note.precision(3);
    note << "worst key " << worst << " ms; short lines: median " << median(linesMedians)
         << " ms, worst " << linesWorst << " ms";
    r.setNote(note.str());
}

void typing1(Rounds& r) {
    typing(r, Data::Paragraph1, Data::Words1);
}

void typing10(Rounds& r) {
    typing(r, Data::Paragraph10, Data::Words10);
}

} // namespace

// A key in a paragraph has Qt lay the whole paragraph out again, in proportion to its length:
// no target the program can reach without laying paragraphs out itself.
constexpr const char* kWholeParagraph = "Qt lays out a whole paragraph";

std::vector<Figure> typingFigures() {
    return {
        {"typing_paragraph_1mb", "key to paint in a 1 MB one-paragraph memo (median of 20 keys)",
         "the same keys, 1 MB in short lines", Kind::Open, 0, 900, false, typing1, kWholeParagraph},
        {"typing_paragraph_10mb", "key to paint in a 10 MB one-paragraph memo (median of 20 keys)",
         "the same keys, 10 MB in short lines", Kind::Open, 0, 1800, false, typing10,
         kWholeParagraph},
    };
}

} // namespace bench
