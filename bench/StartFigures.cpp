// Start-up: the window built on eight memos, and a first look at a memo of one unbroken line.
#include "Figure.h"
#include "Measure.h"
#include "Window.h"

#include <memory>
#include <optional>
#include <stdexcept>

namespace bench {

namespace {

// Start-up with the memo in memo A, then the user's first look at it: the window shown, the
// tab clicked (which counts its wrapped lines for "Items") and the memo painted.
double startAndShowMs(const Home& home) {
    std::optional<Window> window;
    const double ms = millisecondsOf([&] {
        window.emplace(home);
        window->showNormal();
        window->clickTab(1);
        window->form->MemA->viewport()->repaint();
    });
    if (window->form->MemA->isEmpty())
        throw std::runtime_error("start-up did not load the memo");
    return ms;
}

void unbrokenLine(Rounds& r, Data unbroken, Data words) {
    for (int round = 0; round < r.count(); ++round) {
        const double baseline = startAndShowMs(r.fresh(words));
        r.add(startAndShowMs(r.fresh(unbroken)), baseline);
    }
}

void unbrokenLine1(Rounds& r) {
    unbrokenLine(r, Data::Unbroken1, Data::Words1);
}

void unbrokenLine10(Rounds& r) {
    unbrokenLine(r, Data::Unbroken10, Data::Words10);
}

void startUp(Rounds& r) {
    for (int round = 0; round < r.count(); ++round) {
        double emptyWindowMs = 0;
        {
            Quiet quiet;
            platform::TApplication application(quiet.services());
            const InHome in(r.fresh(Data::Empty));
            std::unique_ptr<TForm1> form;
            emptyWindowMs =
                millisecondsOf([&] { form = std::make_unique<TForm1>(application, false); });
            if (!quiet.boxes.isEmpty() || !form->MemA->isEmpty())
                throw std::runtime_error("the empty home was not empty");
        }
        const Home small = r.fresh(Data::Small);
        double loadsMs = 0;
        for (int k = 1; k <= 8; ++k)
            loadsMs += baselineLoadMs(small.memoPath(k), QFont());

        Quiet quiet;
        platform::TApplication application(quiet.services());
        const InHome in(small);
        std::unique_ptr<TForm1> form;
        // Until every memo holds its text: a long one gets it once the window is up.
        const double figure = millisecondsOf([&] {
            form = std::make_unique<TForm1>(application, false);
            handOverTexts(*form);
        });
        if (!quiet.boxes.isEmpty() || form->MemH->text().size() < kMiB / 2)
            throw std::runtime_error("start-up did not load the memos");
        r.add(figure, emptyWindowMs + loadsMs);
    }
}

} // namespace

std::vector<Figure> startFigures() {
    return {
        {"unbroken_line_1mb", "start-up + first look at a 1 MB memo of one unbroken line",
         "the same, 1 MB of ordinary words", Kind::Ratio, 2.0, 90, false, unbrokenLine1},
        {"unbroken_line_10mb", "start-up + first look at a 10 MB memo of one unbroken line",
         "the same, 10 MB of ordinary words", Kind::Ratio, 2.0, 180, false, unbrokenLine10},
        {"start_up", "start-up with 8 x 1 MB memos", "8 baseline loads + empty window", Kind::Ratio,
         1.3, 600, false, startUp},
    };
}

} // namespace bench
