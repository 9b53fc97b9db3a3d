// Resident memory per MB of memo text: the built program on an X desktop, as a session leaves it.
#include "Figure.h"
#include "Measure.h"
#include "Program.h"
#include "Window.h"

#include <QFileInfo>
#include <sstream>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

struct Resident {
    qint64 shown = 0; // each memo page shown once
    qint64 inUse = 0; // then each memo edited and journalled
};

// The program's resident memory on the display, as a user leaves it: the window restored and
// each memo page shown once (its tab clicked, A to H, as one clicks through them); then, page by
// page, a click into its memo and a character typed, and the recovery journal written.
Resident residentInUse(Rounds& r, const WindowPlaces& places, Data data) {
    const Home home = r.fresh(data);
    const Program program(r.settings(), home, true);
    const QString window = program.windowId();
    program.settle();
    program.restore(window);
    Resident resident;
    for (int page = 1; page <= 8; ++page)
        program.click(window, places.tab[page]);
    program.settle();
    resident.shown = residentBytes(program.pid());
    for (int page = 1; page <= 8; ++page) {
        program.click(window, places.tab[page]);
        program.click(window, places.memo);
        run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("x")});
    }
    const QString journal = home.path + QStringLiteral("/.local/state/tarvoner/tarvoner.journal");
    const auto journalled = [&] {
        for (int k = 1; k <= 8; ++k)
            if (!QFileInfo::exists(journal + QStringLiteral("/memo%1").arg(k)))
                return false;
        return true;
    };
    waitUntil(journalled, 120'000);
    if (!journalled())
        throw std::runtime_error("the typed characters did not reach the journal");
    program.settle();
    resident.inUse = residentBytes(program.pid());
    return resident;
}

// Eight memos of ordinary words in short lines, as people paste text: a memo's cost grows with
// its lines as much as with its bytes, and such text has the most lines per MB.
void memoryPerMb(Rounds& r) {
    const WindowPlaces places(r);
    qint64 textBytes = 0;
    for (int k = 1; k <= 8; ++k)
        textBytes += QFileInfo(master(r.settings(), Data::ShortLines).memoPath(k)).size();
    Resident full;
    std::vector<double> shownPerMb;
    for (int round = 0; round < r.count(); ++round) {
        const Resident empty = residentInUse(r, places, Data::Empty);
        full = residentInUse(r, places, Data::ShortLines);
        const double perMb = double(full.inUse - empty.inUse) / double(textBytes);
        if (perMb < 1.0)
            throw std::runtime_error("start-up did not load the memos");
        shownPerMb.push_back(double(full.shown - empty.shown) / double(textBytes));
        r.add(perMb, double(empty.inUse) / double(kMiB));
    }
    std::ostringstream note;
    note.precision(3);
    note << full.inUse / kMiB << " MB resident with " << textBytes / kMiB
         << " MB of text in short lines; each memo shown, before the edits: " << full.shown / kMiB
         << " MB, " << median(shownPerMb) << " MB per MB";
    r.setNote(note.str());
}

} // namespace

std::vector<Figure> memoryFigures() {
    return {
        {"memory_per_mb",
         "resident memory added per MB of memo text (8 x 10 MB, short lines), each edited",
         "resident, empty memos", Kind::Memory, 4.5, 1200, true, memoryPerMb},
    };
}

} // namespace bench
