// Tarvoner's costs, each against a baseline measured in the same run. Each subject's file
// (LoadFigures.cpp, FindFigures.cpp, ...) gives its rows of the table and the functions that
// measure their rounds; bench/run runs each figure in a process of its own (with a time limit)
// and prints one table of medians and spreads.
#include "Figure.h"
#include "Measure.h"

#include "platform/services/Fonts.h"

#include <benchmark/benchmark.h>
#include <iostream>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// Each subject's rows, in the order the table shows them.
std::vector<Figure> loadFigures();
std::vector<Figure> findFigures();
std::vector<Figure> countFigures();
std::vector<Figure> startFigures();
std::vector<Figure> mapFigures();
std::vector<Figure> idleFigures();
std::vector<Figure> typingFigures();
std::vector<Figure> journalFigures();
std::vector<Figure> syncFigures();
std::vector<Figure> memoryFigures();

} // namespace bench

using namespace bench;

namespace {

// Joins the rows in the order of the list below; a new subject needs its declaration above and its
// entry here.
std::vector<Figure> allFigures() {
    std::vector<Figure> all;
    for (const auto& subject :
         {loadFigures, findFigures, countFigures, startFigures, mapFigures, idleFigures,
          typingFigures, journalFigures, syncFigures, memoryFigures}) {
        const std::vector<Figure> rows = subject();
        all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
}

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Ratio:
        return "ratio";
    case Kind::Percent:
        return "percent";
    case Kind::PercentRatio:
        return "percent_ratio";
    case Kind::Memory:
        return "memory";
    case Kind::Milliseconds:
        return "ms";
    case Kind::Kilobytes:
        return "kb";
    case Kind::Excess:
        return "excess";
    case Kind::Spread:
        return "spread";
    case Kind::Open:
        return "open";
    }
    // Reached only by a value outside the cases above. With no default label, a compiler can warn
    // when a new kind lacks its name.
    return "?";
}

// The table as bench/run reads it.
void describe(const std::vector<Figure>& figures) {
    QJsonArray rows;
    for (const Figure& f : figures) {
        rows.append(QJsonObject{
            {QStringLiteral("name"), QString::fromUtf8(f.name)},
            {QStringLiteral("what"), QString::fromUtf8(f.what)},
            {QStringLiteral("baseline"), QString::fromUtf8(f.baseline)},
            {QStringLiteral("kind"), QString::fromUtf8(kindName(f.kind))},
            {QStringLiteral("target"), f.target},
            {QStringLiteral("timeout"), f.timeoutS},
            {QStringLiteral("display"), f.needsDisplay},
            {QStringLiteral("open"), QString::fromUtf8(f.openBecause ? f.openBecause : "")}});
    }
    std::cout << QJsonDocument(rows).toJson().toStdString();
}

// Runs one figure's rounds and reports their medians and spreads; a fault becomes its error.
void runFigure(benchmark::State& state, const Figure* figure, const Settings* settings) {
    for (auto _ : state) {
        try {
            // Figures share the master files, so their snapshot is compared after the rounds: a
            // figure that altered them fails instead of skewing those that follow.
            const QStringList before = snapshot(mastersDir(*settings));
            Rounds r(*settings, figure->name);
            figure->measure(r);
            if (snapshot(mastersDir(*settings)) != before)
                throw std::runtime_error("the figure changed the data other figures start from (" +
                                         mastersDir(*settings).toStdString() + ")");
            if (int(r.figures().size()) < kRounds)
                throw std::runtime_error("fewer than " + std::to_string(kRounds) + " rounds");
            std::vector<double> ratios, excesses;
            for (size_t i = 0; i < r.figures().size(); ++i) {
                // Each figure is paired with the baseline of its own round: 30 against 20 gives a
                // ratio of 1.5 and an excess of 10. The median is then taken over these pairs,
                // which can differ from the ratio of the two medians. A zero baseline gives a
                // ratio of 0 instead of a division by zero.
                ratios.push_back(r.baselines()[i] ? r.figures()[i] / r.baselines()[i] : 0);
                excesses.push_back(r.figures()[i] - r.baselines()[i]);
            }
            // Each name yields three counters, such as ratio for the median, ratio_min and
            // ratio_max.
            const auto counters = [&](const char* name, const std::vector<double>& values) {
                state.counters[std::string(name)] = median(values);
                state.counters[std::string(name) + "_min"] = minimum(values);
                state.counters[std::string(name) + "_max"] = maximum(values);
            };
            counters("figure", r.figures());
            counters("baseline", r.baselines());
            counters("ratio", ratios);
            counters("excess", excesses);
            state.counters["rounds"] = double(r.figures().size());
            // The library expects seconds, so a median of 250 ms is passed as 0.25 and shown as
            // 250 in the chosen unit.
            state.SetIterationTime(median(r.figures()) / 1000);
            if (!r.note().empty())
                state.SetLabel(r.note());
        } catch (const std::exception& error) {
            // Static, so that the text outlives this handler and the exception it came from.
            static std::string message;
            message = error.what();
            state.SkipWithError(message.c_str());
            // SkipWithError does not leave the loop by itself; a range-based loop over the state
            // has to be left explicitly.
            break;
        }
    }
}

// Finds the first --name or --name=value, takes it out of argv and returns its value, so the
// benchmark library later sees only the arguments left over. A value has to follow an equals sign:
// "--data-dir=/x" gives "/x", while a bare "--data-dir" gives an empty string and sets present if
// asked. An absent option also gives an empty string but leaves present untouched.
QString option(int& argc, char** argv, const char* name, bool* present = nullptr) {
    const QByteArray prefix = QByteArray("--") + name;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == prefix || arg.startsWith(prefix + '=')) {
            const QString value = QString::fromLocal8Bit(arg.mid(prefix.size() + 1));
            // Closes the gap by moving the later arguments down one place; argc shrinks with them.
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            if (present)
                *present = true;
            return value;
        }
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    // The bench itself draws nowhere; the program it starts may use the display.
    const QByteArray display = qgetenv("DISPLAY");
    // Has to be set before the QApplication is made, since Qt picks its platform plugin then.
    // Program overrides it in the environment of the process it starts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Settings settings;
    bool describeOnly = false, fixturesOnly = false;
    settings.dataDir = option(argc, argv, "data-dir");
    settings.program = option(argc, argv, "program");
    option(argc, argv, "describe", &describeOnly);
    option(argc, argv, "make-fixtures", &fixturesOnly);
    for (const QString& pid : option(argc, argv, "display-pids").split(',', Qt::SkipEmptyParts))
        settings.displayPids << pid.toLongLong();
    const std::vector<Figure> figures = allFigures();
    // Describing needs neither data files nor a QApplication, so it ends here, before anything is
    // written to disk.
    if (describeOnly) {
        describe(figures);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    QApplication application(argc, argv);
    // Figures build and close windows one after another, and closing the last one must not ask the
    // application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::installFontSubstitutes();
    // The default needs applicationDirPath, which works only once the application object exists.
    if (settings.dataDir.isEmpty())
        settings.dataDir = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-data");
    // Made absolute before the working directory changes below; a relative path would point
    // somewhere else afterwards.
    settings.dataDir = QDir(settings.dataDir).absolutePath();
    if (settings.program.isEmpty())
        settings.program = QStringLiteral(TARVONER_PROGRAM);
    // The files are written when asked for or when their directory is missing; an existing
    // directory is otherwise used as it is.
    if (fixturesOnly || !QDir(mastersDir(settings)).exists()) {
        std::cerr << "tarvoner_bench: writing the files under " << settings.dataDir.toStdString()
                  << '\n';
        makeFixtures(settings);
        if (fixturesOnly)
            return 0;
    }
    // Nothing here may touch the real home folder, whatever a measurement does.
    QDir().mkpath(settings.dataDir + QStringLiteral("/nohome"));
    qputenv("HOME", QFile::encodeName(settings.dataDir + QStringLiteral("/nohome")));
    QDir::setCurrent(settings.dataDir + QStringLiteral("/nohome"));
    if (!display.isEmpty())
        qputenv("DISPLAY", display);

    for (const Figure& figure : figures) {
        // The registered benchmarks keep pointers to the figure and the settings, so both must
        // stay in place until the run is over. One iteration is enough because each figure repeats
        // its own rounds, and manual time makes the library report the median from runFigure
        // instead of the time all the preparation took.
        benchmark::RegisterBenchmark(figure.name, runFigure, &figure, &settings)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
