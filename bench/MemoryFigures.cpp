// Resident memory per MB of memo text: the built program on an X desktop, as a session leaves it.
#include "Figure.h"
#include "Measure.h"
#include "Program.h"
#include "Window.h"

#include <QFileInfo>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

// The program's resident memory as a session leaves it, on the display: the window restored,
// each memo page looked at and a character typed into its memo, and the recovery journal
// written.
qint64 residentInUse(Rounds& r, const WindowPlaces& places, Data data) {
    const Home home = r.fresh(data);
    const Program program(r.settings(), home, true);
    const QString window = program.windowId();
    program.settle();
    program.restore(window);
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
    return residentBytes(program.pid());
}

void memoryPerMb(Rounds& r) {
    const WindowPlaces places(r);
    qint64 textBytes = 0;
    for (int k = 1; k <= 8; ++k)
        textBytes += QFileInfo(master(r.settings(), Data::Big).memoPath(k)).size();
    qint64 fullRss = 0;
    for (int round = 0; round < r.count(); ++round) {
        const qint64 emptyRss = residentInUse(r, places, Data::Empty);
        fullRss = residentInUse(r, places, Data::Big);
        const double perMb = double(fullRss - emptyRss) / double(textBytes);
        if (perMb < 1.0)
            throw std::runtime_error("start-up did not load the memos");
        r.add(perMb, double(emptyRss) / double(kMiB));
    }
    r.setNote(std::to_string(fullRss / kMiB) + " MB resident with " +
              std::to_string(textBytes / kMiB) + " MB of text");
}

} // namespace

std::vector<Figure> memoryFigures() {
    return {
        {"memory_per_mb", "resident memory added per MB of memo text (8 x 10 MB), each edited",
         "resident, empty memos", Kind::Memory, 4.5, 1200, true, memoryPerMb},
    };
}

} // namespace bench
