// Tarvoner's costs, each against a baseline measured in the same run. Every benchmark reports the
// counters "figure" and "baseline" (and a unit in its label); bench/run turns them into one table.
#include "Fixtures.h"
#include "Measure.h"

#include "app/DataFileControls.h"
#include "platform/Fonts.h"
#include "platform/TApplication.h"
#include "platform/TMemo.h"
#include "store/DataFiles.h"
#include "ui/MWform.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <stdexcept>

using bench::Encoding;
using bench::Home;
using bench::millisecondsOf;

namespace {

constexpr QRect kMemoGeometry(0, 0, 818, 351);
const QString kMissingNeedle = QStringLiteral("needlework");
const QString kHitNeedle = QStringLiteral("findmark");

struct Context {
    QString dataDir;
    QString program;
    Home big;   // eight memos of 10 MB; memo 2 is Windows-1252
    Home one;   // memo A of 10 MB, the others empty
    Home small; // eight memos of 1 MB
    Home empty; // eight empty memos
    QString plainDir;
    std::optional<double> scratchCountMs;
    std::string error;
};

// Services that answer every box at once and count the beeps.
struct Quiet {
    QStringList boxes;
    int beeps = 0;
    platform::Services services() {
        platform::Services s = platform::desktopServices();
        s.messageBox = [this](const platform::MessageBoxRequest& r) { boxes << r.text; };
        s.beep = [this] { ++beeps; };
        s.startDetached = [](const QString&, const QStringList&) {};
        s.openUrl = [](const QUrl&) { return true; };
        return s;
    }
};

// A window of the program, built in a home as start-up finds it.
struct Window {
    Quiet quiet;
    platform::TApplication application{quiet.services()};
    bench::InHome in; // for the window's whole life: shut-down saves where start-up loaded
    std::unique_ptr<TForm1> form;

    explicit Window(const Home& home)
        : in(home) {
        form = std::make_unique<TForm1>(application, false);
        if (!quiet.boxes.isEmpty())
            throw std::runtime_error("start-up said: " + quiet.boxes.join(' ').toStdString());
    }
    ~Window() { form.reset(); }
    std::vector<platform::TMemo*> memos() const {
        std::vector<platform::TMemo*> all;
        for (int k = 1; k <= 8; ++k)
            all.push_back(form->memoOfPage(k));
        return all;
    }
    bool allCounted() const {
        const auto list = memos();
        return std::all_of(list.begin(), list.end(), [](auto* m) { return m->linesCounted(); });
    }
    void clickTab(int page) {
        QTabBar* strip = form->Tabber->tabStrip();
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(page).center());
    }
};

// A memo on its own, at the size the window gives its memos.
struct LoneMemo {
    QWidget host;
    platform::TMemo* memo = new platform::TMemo(&host);
    LoneMemo() { memo->setGeometry(kMemoGeometry); }
};

// What Qt alone does to show a file: read it whole, decode it, hand it to a plain-text editor.
double baselineLoadMs(const QString& path, const QFont& font) {
    QWidget host;
    auto* editor = new QPlainTextEdit(&host);
    editor->setGeometry(kMemoGeometry);
    editor->setFont(font);
    editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return millisecondsOf([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        editor->setPlainText(QString::fromUtf8(file.readAll()));
    });
}

void report(benchmark::State& state, double figure, double baseline,
            const std::string& label = {}) {
    state.SetIterationTime(figure / 1000);
    state.counters["figure"] = figure;
    state.counters["baseline"] = baseline;
    if (!label.empty())
        state.SetLabel(label);
}

// Runs a measurement once inside the benchmark loop; an error becomes the benchmark's error.
template <class Body> void run(benchmark::State& state, Context* context, Body body) {
    for (auto _ : state) {
        try {
            body();
        } catch (const std::exception& error) {
            context->error = error.what();
            state.SkipWithError(context->error.c_str());
            break;
        }
    }
}

void waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QTest::qWait(20);
}

// ---- loading, saving and finding ----

void loadFigure(benchmark::State& state, Context* c, int memo, int rounds) {
    run(state, c, [&] {
        std::vector<double> figure, baseline;
        for (int i = 0; i < rounds; ++i) {
            LoneMemo lone;
            store::DataFiles files;
            {
                const bench::InHome in(c->big);
                figure.push_back(millisecondsOf(
                    [&] { app::loadMemo(files, *lone.memo, Home::memoWindowsPath(memo)); }));
            }
            // The baseline always reads the UTF-8 file of memo 1.
            baseline.push_back(baselineLoadMs(c->big.memoPath(1), lone.memo->font()));
        }
        report(state, bench::median(figure), bench::median(baseline));
    });
}

void BM_LoadUtf8(benchmark::State& state, Context* c) {
    loadFigure(state, c, 1, 5);
}

void BM_LoadWindows1252(benchmark::State& state, Context* c) {
    loadFigure(state, c, 2, 5);
}

void BM_SaveEight(benchmark::State& state, Context* c) {
    run(state, c, [&] {
        const bench::InHome in(c->big);
        store::DataFiles files;
        std::vector<std::unique_ptr<LoneMemo>> memos;
        std::vector<QByteArray> bytes;
        for (int k = 1; k <= 8; ++k) {
            memos.push_back(std::make_unique<LoneMemo>());
            app::loadMemo(files, *memos.back()->memo, Home::memoWindowsPath(k));
            bytes.push_back(bench::readFile(c->big.memoPath(k)));
        }
        std::vector<double> figure, baseline;
        for (int round = 0; round < 3; ++round) {
            for (int k = 1; k <= 8; ++k)
                QFile::remove(c->plainDir + QStringLiteral("/plain%1").arg(k));
            baseline.push_back(millisecondsOf([&] {
                for (int k = 1; k <= 8; ++k)
                    bench::writeAndFlush(c->plainDir + QStringLiteral("/plain%1").arg(k),
                                         bytes[size_t(k - 1)]);
            }));
            QStringList notices;
            // As shut-down saves them: the eight memos in one run of end-of-run saves.
            figure.push_back(millisecondsOf([&] {
                std::vector<store::DataFiles::EndFile> eight;
                for (int k = 1; k <= 8; ++k)
                    eight.push_back(
                        app::memoAtEnd(*memos[size_t(k - 1)]->memo, Home::memoWindowsPath(k), {}));
                app::saveAllAtEnd(files, eight, notices);
            }));
            if (!notices.isEmpty())
                throw std::runtime_error(notices.join(' ').toStdString());
        }
        report(state, bench::median(figure), bench::median(baseline));
    });
}

// Find Next as the user gives it: the dialog's find event on memo page A, shown on screen.
struct FindSetup {
    Window window;
    platform::TMemo* memo;
    FindSetup(const Context* c, const QString& text)
        : window(c->empty)
        , memo(window.form->MemA) {
        memo->setText(text);
        window.form->show();
        window.form->showNormal();
        window.clickTab(1);
        if (!QTest::qWaitForWindowExposed(window.form.get()))
            throw std::runtime_error("the window was not shown");
        QTest::qWait(200);
    }
    void from(qsizetype position, const QString& needle) {
        // A change made since the last find: the first find of a run starts from nothing kept.
        QTextCursor end(memo->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral("x"));
        end.deletePreviousChar();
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

void BM_FindMiss(benchmark::State& state, Context* c) {
    run(state, c, [&] {
        FindSetup setup(c, bench::memoText(50 * bench::kMiB, 51));
        const QString inMemory = setup.memo->text();
        std::vector<double> figure, baseline;
        for (int round = 0; round < 5; ++round) {
            qsizetype hit = 0;
            baseline.push_back(
                millisecondsOf([&] { hit = QStringView(inMemory).indexOf(kMissingNeedle); }));
            benchmark::DoNotOptimize(hit);
            setup.from(0, kMissingNeedle);
            figure.push_back(millisecondsOf([&] { setup.findNext(); }));
            if (setup.window.quiet.beeps != 1 || hit != -1)
                throw std::runtime_error("Find Next did not end in a beep");
        }
        report(state, bench::median(figure), bench::median(baseline));
    });
}

void BM_FindHits(benchmark::State& state, Context* c) {
    run(state, c, [&] {
        FindSetup setup(
            c, bench::withMarkers(bench::memoText(10 * bench::kMiB, 52), kHitNeedle, 1000));
        std::vector<double> figure, baseline;
        for (int round = 0; round < 3; ++round) {
            setup.from(0, kMissingNeedle);
            baseline.push_back(millisecondsOf([&] { setup.findNext(); }));
            setup.from(0, kHitNeedle);
            figure.push_back(millisecondsOf([&] {
                for (int i = 0; i < 1000; ++i)
                    setup.findNext();
                setup.showResult();
            }));
            if (setup.window.form->FindCount != 1000 || setup.window.quiet.beeps != 0)
                throw std::runtime_error("1000 Find Next did not give 1000 hits");
        }
        report(state, bench::median(figure), bench::median(baseline));
    });
}

// ---- the line count ----

// Counting a 10 MB memo's wrapped lines with nothing done before: the cost the tab click must not
// pay. Measured once per run and shared by the figures that compare against it.
double scratchCountMs(Context* c, int* lines = nullptr) {
    static int counted = -1;
    if (!c->scratchCountMs) {
        const QString text = QString::fromUtf8(bench::readFile(c->one.memoPath(1)));
        Window window(c->empty); // for the typeface and size memo A has after start-up
        std::vector<double> times;
        for (int round = 0; round < 3; ++round) {
            LoneMemo lone;
            lone.memo->setFont(window.form->MemA->font());
            lone.memo->setText(text);
            times.push_back(millisecondsOf([&] { counted = lone.memo->lineCount(); }));
        }
        c->scratchCountMs = bench::median(times);
    }
    if (lines)
        *lines = counted;
    return *c->scratchCountMs;
}

void BM_ItemsOnTabClick(benchmark::State& state, Context* c) {
    run(state, c, [&] {
        int expected = 0;
        const double baseline = scratchCountMs(c, &expected);
        Window window(c->one);
        window.form->show();
        QTest::qWait(5000);
        window.form->showNormal();
        QCoreApplication::processEvents();
        const double figure = millisecondsOf([&] { window.clickTab(1); });
        const QString shown = window.form->MC->caption();
        if (shown != QStringLiteral("Items %1").arg(expected))
            throw std::runtime_error("the tab click showed \"" + shown.toStdString() +
                                     "\", the count from scratch is " + std::to_string(expected));
        report(state, figure, baseline);
    });
}

void BM_StallWhileCounting(benchmark::State& state, Context* c) {
    run(state, c, [&] {
        const double baseline = scratchCountMs(c);
        Window window(c->big);
        QElapsedTimer clock;
        qint64 last = -1;
        qint64 worst = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0)
                worst = std::max(worst, now - last);
            last = now;
        });
        clock.start();
        tick.start();
        window.form->show();
        waitUntil([&] { return window.allCounted(); }, 600'000);
        const double allMs = double(clock.nsecsElapsed()) / 1e6;
        if (!window.allCounted())
            throw std::runtime_error("the memos were not counted within 10 minutes");
        const double stallMs = double(worst) / 1e6;
        report(state, stallMs, baseline,
               "stall " + std::to_string(int(stallMs + 0.5)) + " ms; all eight counted after " +
                   std::to_string(int(allMs / 1000 + 0.5)) + " s");
    });
}

// ---- start-up ----

void BM_StartUp(benchmark::State& state, Context* c) {
    run(state, c, [&] {
        std::vector<double> figure, baseline;
        for (int round = 0; round < 5; ++round) {
            double emptyWindowMs = 0;
            {
                Quiet quiet;
                platform::TApplication application(quiet.services());
                const bench::InHome in(c->empty);
                std::unique_ptr<TForm1> form;
                emptyWindowMs =
                    millisecondsOf([&] { form = std::make_unique<TForm1>(application, false); });
            }
            double loadsMs = 0;
            for (int k = 1; k <= 8; ++k)
                loadsMs += baselineLoadMs(c->small.memoPath(k), QFont());
            baseline.push_back(emptyWindowMs + loadsMs);

            Quiet quiet;
            platform::TApplication application(quiet.services());
            const bench::InHome in(c->small);
            std::unique_ptr<TForm1> form;
            figure.push_back(
                millisecondsOf([&] { form = std::make_unique<TForm1>(application, false); }));
            if (!quiet.boxes.isEmpty() || form->MemH->text().size() < bench::kMiB / 2)
                throw std::runtime_error("start-up did not load the memos");
        }
        report(state, bench::median(figure), bench::median(baseline));
    });
}

// ---- the whole program ----

struct Program {
    QProcess process;
    explicit Program(const Context* c, const Home& home) {
        const QString runtime = c->dataDir + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(c->program, {});
        if (!process.waitForStarted(10'000))
            throw std::runtime_error("cannot start " + c->program.toStdString());
    }
    ~Program() {
        process.terminate(); // ends normally: shut-down saves what it loaded
        if (!process.waitForFinished(120'000))
            process.kill();
        process.waitForFinished(5'000);
    }
    qint64 pid() const { return process.processId(); }
    // The share of one core used over the next `ms` milliseconds, in per cent.
    double cpuPercent(int ms) const {
        const qint64 before = bench::processCpuNs(pid());
        QThread::msleep(ulong(ms));
        const qint64 after = bench::processCpuNs(pid());
        if (before < 0 || after < 0)
            throw std::runtime_error("the program ended while it was measured");
        return double(after - before) / (ms * 1e4);
    }
    // Waits until start-up and the work after it are done: a second under 1 % of a core.
    void settle() const {
        QElapsedTimer clock;
        clock.start();
        while (cpuPercent(1000) >= 1.0 && clock.elapsed() < 600'000) {
        }
    }
};

void BM_CpuMinimised(benchmark::State& state, Context* c) {
    run(state, c, [&] {
        const Program program(c, c->small);
        program.settle();
        const double percent = program.cpuPercent(10'000);
        report(state, percent, 100.0, "% of a core");
    });
}

void BM_CpuHelpScrolling(benchmark::State& state, Context* c) {
    run(state, c, [&] {
        Window window(c->small);
        window.form->show();
        window.form->showNormal();
        if (!QTest::qWaitForWindowExposed(window.form.get()))
            throw std::runtime_error("the window was not shown");
        waitUntil([&] { return window.allCounted(); }, 120'000);
        window.clickTab(TForm1::kHelpPage);
        QTest::qWait(1000);
        if (!window.form->scroller->isStepping())
            throw std::runtime_error("the credits do not scroll on the Help page");
        const qint64 before = bench::ownCpuNs();
        QTest::qWait(10'000);
        const double percent = double(bench::ownCpuNs() - before) / 1e8;
        report(state, percent, 100.0, "% of a core");
    });
}

void BM_MemoryPerMb(benchmark::State& state, Context* c) {
    run(state, c, [&] {
        qint64 emptyRss = 0;
        {
            const Program program(c, c->empty);
            program.settle();
            emptyRss = bench::residentBytes(program.pid());
        }
        qint64 textBytes = 0;
        for (int k = 1; k <= 8; ++k)
            textBytes += QFileInfo(c->big.memoPath(k)).size();
        const Program program(c, c->big);
        program.settle();
        const qint64 fullRss = bench::residentBytes(program.pid());
        const double perMb = double(fullRss - emptyRss) / double(textBytes);
        if (perMb < 1.0)
            throw std::runtime_error("start-up did not load the memos");
        report(state, perMb, double(emptyRss) / double(bench::kMiB),
               "MB per MB; " + std::to_string(fullRss / bench::kMiB) + " MB resident with " +
                   std::to_string(textBytes / bench::kMiB) + " MB of text");
    });
}

// ---- fixtures ----

void makeFixtures(Context& c) {
    QDir().mkpath(c.dataDir);
    QList<QByteArray> big, small, one;
    for (int k = 1; k <= 8; ++k) {
        const Encoding encoding = k == 2 ? Encoding::Windows1252 : Encoding::Utf8;
        big << bench::encode(bench::memoText(10 * bench::kMiB, unsigned(k), encoding), encoding);
        small << bench::encode(bench::memoText(bench::kMiB, unsigned(100 + k)), Encoding::Utf8);
    }
    one << big[0];
    c.big = bench::makeHome(c.dataDir + QStringLiteral("/big"), big);
    c.one = bench::makeHome(c.dataDir + QStringLiteral("/one"), one);
    c.small = bench::makeHome(c.dataDir + QStringLiteral("/small"), small);
    c.empty = bench::makeHome(c.dataDir + QStringLiteral("/empty"), {});
    c.plainDir = c.dataDir + QStringLiteral("/plain");
    QDir().mkpath(c.plainDir);
}

QString option(int& argc, char** argv, const char* name) {
    const QByteArray prefix = QByteArray("--") + name + '=';
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]).startsWith(prefix)) {
            const QString value = QString::fromLocal8Bit(argv[i] + prefix.size());
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            return value;
        }
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Context context;
    context.dataDir = option(argc, argv, "data-dir");
    context.program = option(argc, argv, "program");
    benchmark::Initialize(&argc, argv);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::installFontSubstitutes();
    if (context.dataDir.isEmpty())
        context.dataDir = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-data");
    if (context.program.isEmpty())
        context.program = QStringLiteral(TARVONER_PROGRAM);
    std::cerr << "tarvoner_bench: writing the files under " << context.dataDir.toStdString()
              << '\n';
    makeFixtures(context);
    // Nothing here may touch the real home folder, whatever a measurement does.
    QDir().mkpath(context.dataDir + QStringLiteral("/nohome"));
    qputenv("HOME", QFile::encodeName(context.dataDir + QStringLiteral("/nohome")));
    QDir::setCurrent(context.dataDir + QStringLiteral("/nohome"));

    const auto add = [&](const char* name, void (*function)(benchmark::State&, Context*)) {
        benchmark::RegisterBenchmark(name, function, &context)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    };
    add("load_utf8", BM_LoadUtf8);
    add("load_windows1252", BM_LoadWindows1252);
    add("save_eight", BM_SaveEight);
    add("find_miss_50mb", BM_FindMiss);
    add("find_1000_hits", BM_FindHits);
    add("items_on_tab_click", BM_ItemsOnTabClick);
    add("stall_while_counting", BM_StallWhileCounting);
    add("start_up", BM_StartUp);
    add("cpu_minimised", BM_CpuMinimised);
    add("cpu_help_scrolling", BM_CpuHelpScrolling);
    add("memory_per_mb", BM_MemoryPerMb);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
