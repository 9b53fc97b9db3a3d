// Tarvoner's costs, each against a baseline measured in the same run. Every figure is one row of
// kFigures below and one function that measures its rounds; bench/run runs each figure in a
// process of its own (with a time limit) and prints one table of medians and spreads.
#include "Fixtures.h"
#include "Measure.h"

#include "app/DataFileControls.h"
#include "app/DataFileWatch.h"
#include "app/Recovery.h"
#include "base/LineEnds.h"
#include "platform/Fonts.h"
#include "platform/TApplication.h"
#include "platform/TMemo.h"
#include "store/DataFiles.h"
#include "store/TextMerge.h"
#include "ui/MWform.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <sstream>
#include <stdexcept>

using bench::Encoding;
using bench::Home;
using bench::millisecondsOf;

// Start-up as the desktop sees it (StartFigures.cpp).
namespace bench {
using AddRound = std::function<void(double figure, double baseline)>;
void mapAgainstEmpty(const QString& program, int rounds, const std::function<Home()>& withMemos,
                     const std::function<Home()>& empty, const AddRound& add);
void idleAgainstPeer(const QString& program, int rounds, const std::function<Home()>& withMemo,
                     const AddRound& add);
} // namespace bench

namespace {

constexpr QRect kMemoGeometry(0, 0, 818, 351);
const QString kMissingNeedle = QStringLiteral("needlework");
const QString kHitNeedle = QStringLiteral("findmark");
// Every figure is judged on the median of at least this many rounds.
constexpr int kRounds = 5;

// The data every figure starts from, made once per run (bench --make-fixtures). No figure reads
// or writes these folders themselves: each takes fresh copies (Rounds::fresh), and after each
// figure the bench checks that they are exactly as they were.
enum class Data {
    Big,         // eight memos of 10 MB; memo 2 is Windows-1252
    One,         // memo A of 10 MB, the others empty
    Small,       // eight memos of 1 MB
    Empty,       // eight empty memos
    Unbroken1,   // memo A: one unbroken line of 1 MB, the others empty
    Unbroken10,  // the same at 10 MB
    Words1,      // memo A: 1 MB of ordinary words and lines, the others empty
    Words10,     // the same at 10 MB
    Paragraph1,  // memo A: 1 MB of ordinary words in one paragraph, the others empty
    Paragraph10, // the same at 10 MB
};
const std::map<Data, const char*> kDataNames = {
    {Data::Big, "big"},
    {Data::One, "one"},
    {Data::Small, "small"},
    {Data::Empty, "empty"},
    {Data::Unbroken1, "unbroken1"},
    {Data::Unbroken10, "unbroken10"},
    {Data::Words1, "words1"},
    {Data::Words10, "words10"},
    {Data::Paragraph1, "paragraph1"},
    {Data::Paragraph10, "paragraph10"},
};

struct Settings {
    QString dataDir;
    QString program;
    // The processes of the X desktop the whole-program figures run on (the X server and its
    // window manager), whose work the program causes is counted with the program's.
    QList<qint64> displayPids;
};

QString mastersDir(const Settings& s) {
    return s.dataDir + QStringLiteral("/masters");
}

Home master(const Settings& s, Data data) {
    return Home{mastersDir(s) + QLatin1Char('/') + QLatin1String(kDataNames.at(data))};
}

// One figure's measurements: each round adds its figure and its baseline.
class Rounds {
public:
    Rounds(const Settings& settings, const std::string& name)
        : settings_(settings)
        , workDir_(settings.dataDir + QStringLiteral("/work/") + QString::fromStdString(name)) {
        QDir(workDir_).removeRecursively();
        QDir().mkpath(workDir_);
    }
    ~Rounds() { QDir(workDir_).removeRecursively(); }

    const Settings& settings() const { return settings_; }
    int count() const { return kRounds; }
    // A folder of the figure's own, new for each call.
    QString freshDir() {
        const QString dir = workDir_ + QStringLiteral("/%1").arg(++made_);
        QDir().mkpath(dir);
        return dir;
    }
    // A new copy of a home for this round alone: whatever a shut-down writes there, no other
    // round or figure ever reads.
    Home fresh(Data data) {
        return bench::copyHome(master(settings_, data), freshDir() + QStringLiteral("/home"));
    }
    void add(double figure, double baseline) {
        figures_.push_back(figure);
        baselines_.push_back(baseline);
    }
    void setNote(const std::string& note) { note_ = note; }

    const std::vector<double>& figures() const { return figures_; }
    const std::vector<double>& baselines() const { return baselines_; }
    const std::string& note() const { return note_; }

private:
    const Settings& settings_;
    QString workDir_;
    int made_ = 0;
    std::vector<double> figures_, baselines_;
    std::string note_;
};

// Services that answer every box at once and count the beeps.
struct Quiet {
    QStringList boxes;
    int beeps = 0;
    std::function<void(const platform::MessageBoxRequest&)> answer; // a figure's own, if any
    platform::Services services() {
        platform::Services s = platform::desktopServices();
        s.messageBox = [this](const platform::MessageBoxRequest& r) {
            boxes << r.text;
            if (answer)
                answer(r);
        };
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
    void showNormal() {
        form->show();
        form->showNormal();
        if (!QTest::qWaitForWindowExposed(form.get()))
            throw std::runtime_error("the window was not shown");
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

void waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QTest::qWait(20);
}

// ---- loading, saving and finding ----

void loadFigure(Rounds& r, int memo) {
    const Home home = r.fresh(Data::Big);
    for (int i = 0; i < r.count(); ++i) {
        LoneMemo lone;
        store::DataFiles files;
        double figure = 0;
        {
            const bench::InHome in(home);
            figure = millisecondsOf(
                [&] { app::loadMemo(files, *lone.memo, Home::memoWindowsPath(memo)); });
        }
        // The baseline always reads the UTF-8 file of memo 1.
        r.add(figure, baselineLoadMs(home.memoPath(1), lone.memo->font()));
    }
}

void loadUtf8(Rounds& r) {
    loadFigure(r, 1);
}

void loadWindows1252(Rounds& r) {
    loadFigure(r, 2);
}

// The whole shut-down as the program runs it when the window closes: the term file, the eight
// memos and the settings file, each replaced safely.
void shutDownSave(Rounds& r) {
    const QStringList names = {
        QStringLiteral("com.tvn"),           QStringLiteral("tarvon/Tarvon.rb1"),
        QStringLiteral("tarvon/Tarvon.rb2"), QStringLiteral("tarvon/Tarvon.rb3"),
        QStringLiteral("tarvon/Tarvon.rb4"), QStringLiteral("tarvon/Tarvon.rb5"),
        QStringLiteral("tarvon/Tarvon.rb6"), QStringLiteral("tarvon/Tarvon.rb7"),
        QStringLiteral("tarvon/Tarvon.rb8"), QStringLiteral("tarvon/tarvon.mwt")};
    double saved = 0;
    for (int round = 0; round < r.count(); ++round) {
        const Home home = r.fresh(Data::Big);
        double figure = 0;
        {
            Window window(home);
            // Every memo edited, as a session leaves them: each file is written, none is left
            // as it was read.
            for (platform::TMemo* memo : window.memos()) {
                QTextCursor middle(memo->document());
                middle.setPosition(memo->document()->characterCount() / 2);
                middle.insertText(QStringLiteral("x"));
            }
            QCoreApplication::processEvents();
            figure = millisecondsOf([&] { window.form->shutDown(); });
            if (!window.quiet.boxes.isEmpty())
                throw std::runtime_error("shut-down said: " +
                                         window.quiet.boxes.join(' ').toStdString());
        }
        // The same bytes written and flushed to new files, one after the other and all at once;
        // the better of the two is the floor a save can reach.
        QList<QByteArray> bytes;
        for (const QString& name : names)
            bytes << bench::readFile(home.path + QLatin1Char('/') + name);
        saved = 0;
        for (const QByteArray& b : bytes)
            saved += double(b.size());
        const auto plainFiles = [&] {
            const QString dir = r.freshDir();
            QStringList paths;
            for (int k = 0; k < names.size(); ++k)
                paths << dir + QStringLiteral("/plain%1").arg(k);
            return paths;
        };
        const QStringList serialPaths = plainFiles();
        const double serial =
            millisecondsOf([&] { bench::writeAndFlushSerially(serialPaths, bytes); });
        const QStringList parallelPaths = plainFiles();
        const double parallel =
            millisecondsOf([&] { bench::writeAndFlushInParallel(parallelPaths, bytes); });
        r.add(figure, std::min(serial, parallel));
    }
    r.setNote(std::to_string(int(saved / double(bench::kMiB) + 0.5)) + " MB in 10 files");
}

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
    FindSetup setup(r.fresh(Data::Empty), bench::memoText(50 * bench::kMiB, 51));
    std::vector<double> inMemoryMs;
    for (int round = 0; round < r.count(); ++round) {
        setup.edit();
        const QString path = r.freshDir() + QStringLiteral("/memo.txt");
        bench::writeFile(path, setup.memo->text().toUtf8());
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
    note << "indexOf in memory " << bench::median(inMemoryMs) << " ms ("
         << bench::minimum(inMemoryMs) << " - " << bench::maximum(inMemoryMs) << ")";
    r.setNote(note.str());
}

void findHits(Rounds& r) {
    FindSetup setup(r.fresh(Data::Empty),
                    bench::withMarkers(bench::memoText(10 * bench::kMiB, 52), kHitNeedle, 1000));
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

// ---- the line count ----

// Counting a memo's wrapped lines with nothing done before, in the typeface and size memo A has
// after start-up: the cost the tab click must not pay.
double scratchCountMs(const QString& text, const QFont& font, int* lines) {
    LoneMemo lone;
    lone.memo->setFont(font);
    lone.memo->setText(text);
    return millisecondsOf([&] { *lines = lone.memo->lineCount(); });
}

void itemsOnTabClick(Rounds& r) {
    const QString text =
        QString::fromUtf8(bench::readFile(master(r.settings(), Data::One).memoPath(1)));
    for (int round = 0; round < r.count(); ++round) {
        Window window(r.fresh(Data::One));
        int expected = 0;
        const double baseline = scratchCountMs(text, window.form->MemA->font(), &expected);
        window.form->show();
        QTest::qWait(5000);
        window.form->showNormal();
        QCoreApplication::processEvents();
        const double figure = millisecondsOf([&] { window.clickTab(1); });
        const QString shown = window.form->MC->caption();
        if (shown != QStringLiteral("Items %1").arg(expected))
            throw std::runtime_error("the tab click showed \"" + shown.toStdString() +
                                     "\", the count from scratch is " + std::to_string(expected));
        r.add(figure, baseline);
    }
}

// The event loop's longest stall while it runs: the largest gap between ticks of a precise timer.
class StallWatch {
public:
    explicit StallWatch(int intervalMs) {
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.setInterval(intervalMs);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0)
                worst_ = std::max(worst_, now - last_);
            last_ = now;
        });
    }
    // Starts (again) from now; the worst gap so far is kept.
    void start() {
        last_ = -1;
        clock_.start();
        tick_.start();
    }
    void stop() { tick_.stop(); }
    double worstMs() const { return double(worst_) / 1e6; }
    double elapsedMs() const { return double(clock_.nsecsElapsed()) / 1e6; }

private:
    QTimer tick_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 worst_ = 0;
};

void stallWhileCounting(Rounds& r) {
    const QString text =
        QString::fromUtf8(bench::readFile(master(r.settings(), Data::One).memoPath(1)));
    double longestAllMs = 0;
    for (int round = 0; round < r.count(); ++round) {
        Window window(r.fresh(Data::Big));
        int lines = 0;
        const double baseline = scratchCountMs(text, window.form->MemA->font(), &lines);
        StallWatch watch(10);
        watch.start();
        window.form->show();
        waitUntil([&] { return window.allCounted(); }, 600'000);
        longestAllMs = std::max(longestAllMs, watch.elapsedMs());
        if (!window.allCounted())
            throw std::runtime_error("the memos were not counted within 10 minutes");
        r.add(watch.worstMs(), baseline);
    }
    r.setNote("all eight counted within " + std::to_string(int(longestAllMs / 1000 + 0.5)) + " s");
}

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

// ---- start-up ----

void startUp(Rounds& r) {
    for (int round = 0; round < r.count(); ++round) {
        double emptyWindowMs = 0;
        {
            Quiet quiet;
            platform::TApplication application(quiet.services());
            const bench::InHome in(r.fresh(Data::Empty));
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
        const bench::InHome in(small);
        std::unique_ptr<TForm1> form;
        const double figure =
            millisecondsOf([&] { form = std::make_unique<TForm1>(application, false); });
        if (!quiet.boxes.isEmpty() || form->MemH->text().size() < bench::kMiB / 2)
            throw std::runtime_error("start-up did not load the memos");
        r.add(figure, emptyWindowMs + loadsMs);
    }
}

// ---- the recovery journal ----

// The longest the event loop is held while memo A (10 MB) is edited 20 times, each edit journalled
// before the next: the figure with the journal, the baseline the same edits without one (what the
// memo itself costs, its line count included).
double longestStallOfEdits(TForm1& form, const std::function<bool()>& settled) {
    StallWatch watch(1);
    for (int edit = 0; edit < 20; ++edit) {
        QTextCursor cursor(form.MemA->document());
        cursor.setPosition(edit * 1000);
        watch.start();
        cursor.insertText(QStringLiteral("x"));
        // Long enough for the journal to take the change (it waits for typing to pause).
        QTest::qWait(200);
        waitUntil([&] { return settled() && form.MemA->linesCounted(); }, 30'000);
        watch.stop();
        if (!settled())
            throw std::runtime_error("an edit was not journalled within 30 s");
    }
    return watch.worstMs();
}

void journalStall(Rounds& r) {
    for (int round = 0; round < r.count(); ++round) {
        double baseline = 0;
        {
            Window window(r.fresh(Data::One));
            window.showNormal();
            window.clickTab(1);
            waitUntil([&] { return window.form->MemA->linesCounted(); }, 60'000);
            baseline = longestStallOfEdits(*window.form, [] { return true; });
        }
        const Home home = r.fresh(Data::One);
        Window window(home);
        app::Recovery recovery(*window.form, QStringLiteral("bench"),
                               home.path + QStringLiteral("/state"));
        recovery.offerEarlierRun();
        window.showNormal();
        window.clickTab(1);
        waitUntil([&] { return window.form->MemA->linesCounted(); }, 60'000);
        const QString part = home.path + QStringLiteral("/state/bench.journal/memo1");
        const double figure = longestStallOfEdits(
            *window.form, [&] { return recovery.idle() && QFileInfo::exists(part); });
        // Each edit a change of its own after the memo's file as loaded.
        QFile file(part);
        const std::optional<store::MemoLogText> log =
            file.open(QIODevice::ReadOnly)
                ? store::readMemoLog(store::kJournalMemo1, file.readAll())
                : std::nullopt;
        if (!log || log->unplaced.size() != 20)
            throw std::runtime_error("memo A was not journalled change by change");
        r.add(figure, baseline);
    }
}

// ---- typing ----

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
        worst = std::max(worst, bench::maximum(keys));
        linesWorst = std::max(linesWorst, bench::maximum(shortLines));
        linesMedians.push_back(bench::median(shortLines));
        r.add(bench::median(keys), bench::median(shortLines));
    }
    std::ostringstream note;
    note.precision(3);
    note << "worst key " << worst << " ms; short lines: median " << bench::median(linesMedians)
         << " ms, worst " << linesWorst << " ms";
    r.setNote(note.str());
}

void typing1(Rounds& r) {
    typing(r, Data::Paragraph1, Data::Words1);
}

void typing10(Rounds& r) {
    typing(r, Data::Paragraph10, Data::Words10);
}

// What this process has had written to the disk so far ("write_bytes": pages handed to the
// disk, metadata of the file system aside) and handed to write() ("wchar").
std::pair<qint64, qint64> bytesWrittenSoFar() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read /proc/self/io");
    qint64 disk = -1, handed = -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("write_bytes: "))
            disk = line.mid(13).toLongLong();
        else if (line.startsWith("wchar: "))
            handed = line.mid(7).toLongLong();
    }
    if (disk < 0 || handed < 0)
        throw std::runtime_error("/proc/self/io gives no write_bytes");
    return {disk, handed};
}

struct TypingCost {
    double diskPerKey = 0;   // bytes
    double handedPerKey = 0; // bytes given to write()
    double firstWrite = 0;   // bytes the memo's first journal write took
};

// A minute of typing into the middle of memo A, a key every 0.3 s, with the journal keeping up:
// what reached the disk per key, from the run's first key (and the memo's first journal write,
// which is counted in) until the journal has written the last.
TypingCost typingMinute(const Home& home) {
    Window window(home);
    app::Recovery recovery(*window.form, QStringLiteral("bench"),
                           home.path + QStringLiteral("/state"));
    recovery.offerEarlierRun();
    window.showNormal();
    window.clickTab(1);
    platform::TMemo* memo = window.form->MemA;
    waitUntil([&] { return memo->linesCounted(); }, 60'000);
    memo->setFocus();
    QTextCursor middle(memo->document());
    middle.setPosition(memo->document()->characterCount() / 2);
    memo->setTextCursor(middle);
    const QString part = home.path + QStringLiteral("/state/bench.journal/memo1");
    const auto journalled = [&] {
        waitUntil([&] { return recovery.idle() && QFileInfo::exists(part); }, 60'000);
        if (!recovery.idle() || !QFileInfo::exists(part))
            throw std::runtime_error("memo A was not journalled");
    };
    TypingCost cost;
    const qint64 beforeFirst = bytesWrittenSoFar().first;
    QTest::keyClick(memo, Qt::Key_K);
    QTest::qWait(200);
    journalled();
    const auto [disk, handed] = bytesWrittenSoFar();
    cost.firstWrite = double(disk - beforeFirst);
    constexpr int kKeys = 200; // one minute
    QElapsedTimer clock;
    clock.start();
    for (int key = 0; key < kKeys; ++key) {
        QTest::keyClick(memo, key % 10 == 9 ? Qt::Key_Space : Qt::Key_K);
        // The next key 0.3 s after this one, however long this one took.
        QTest::qWait(int(std::max<qint64>(1, (key + 1) * 300 - clock.elapsed())));
    }
    QTest::qWait(200);
    journalled();
    const auto [diskAfter, handedAfter] = bytesWrittenSoFar();
    cost.diskPerKey = double(diskAfter - beforeFirst) / (kKeys + 1);
    cost.handedPerKey = double(handedAfter - handed) / kKeys;
    return cost;
}

void journalBytesPerKey(Rounds& r) {
    double firstWrite = 0;
    std::vector<double> handed;
    for (int round = 0; round < r.count(); ++round) {
        // The baseline: the same typing in a memo of 10 KB.
        Home small = r.fresh(Data::Empty);
        bench::writeFile(small.memoPath(1),
                         bench::memoText(10 * 1024, 70 + unsigned(round)).toUtf8());
        const double baseline = typingMinute(small).diskPerKey;
        const TypingCost big = typingMinute(r.fresh(Data::One));
        firstWrite = std::max(firstWrite, big.firstWrite);
        handed.push_back(big.handedPerKey);
        r.add(big.diskPerKey / 1024, baseline / 1024);
    }
    r.setNote("given to write() " + std::to_string(int(bench::median(handed) + 0.5)) +
              " bytes a key; the run's first journal write of the memo, counted in: " +
              std::to_string(int(firstWrite / 1024 + 0.5)) + " KB");
}

// A run with eight 10 MB memos that ended without its shut-down, each memo typed in and
// journalled (its whole text, then a change), in a home of its own.
Home crashedWithEightMemos(Rounds& r) {
    const Home home = r.fresh(Data::Big);
    Window window(home);
    // As after a crash, nothing of the run reaches the data files: every save fails.
    window.form->dataFiles().setSaveSteps(
        [](store::SaveStep, QFileDevice&, QByteArrayView) { return false; });
    app::Recovery recovery(*window.form, QStringLiteral("bench"),
                           home.path + QStringLiteral("/state"));
    recovery.offerEarlierRun();
    for (platform::TMemo* memo : window.memos()) {
        QTextCursor cursor(memo->document());
        cursor.setPosition(memo->document()->characterCount() / 3);
        cursor.insertText(QStringLiteral("typed before the end"));
        recovery.journalNow();
        cursor.insertText(QStringLiteral(", and a little more"));
    }
    recovery.journalNow();
    return home;
}

struct RestoreTimes {
    double questionMs = 0; // from the earlier run's journal being looked for to the question
    double answerMs = 0;   // from Restore until the window answers input again
};

RestoreTimes restoreEight(const Home& home) {
    Window window(home);
    window.showNormal();
    RestoreTimes times;
    QElapsedTimer clock;
    window.quiet.answer = [&](const platform::MessageBoxRequest& box) {
        if (box.buttons.isEmpty())
            return;
        times.questionMs = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        box.answer(0);
    };
    app::Recovery recovery(*window.form, QStringLiteral("bench"),
                           home.path + QStringLiteral("/state"));
    clock.start();
    recovery.offerEarlierRun();
    if (times.questionMs <= 0)
        throw std::runtime_error("no question after the run with 8 x 10 MB memos");
    // Answering input: a click or a key is handled at the next turn of the event loop, so what
    // counts is until Restore returns and then the longest the loop is held over the next 5 s
    // (the memos laid out in the background).
    const double restoredMs = double(clock.nsecsElapsed()) / 1e6;
    StallWatch watch(1);
    watch.start();
    QTest::qWait(5000);
    watch.stop();
    times.answerMs = restoredMs + watch.worstMs();
    if (window.form->MemH->text().indexOf(
            QStringLiteral("typed before the end, and a little more")) < 0)
        throw std::runtime_error("Restore did not put memo H back");
    return times;
}

void journalRestoreQuestion(Rounds& r) {
    for (int round = 0; round < r.count(); ++round)
        r.add(restoreEight(crashedWithEightMemos(r)).questionMs, 0);
}

void journalRestoreAnswer(Rounds& r) {
    for (int round = 0; round < r.count(); ++round)
        r.add(restoreEight(crashedWithEightMemos(r)).answerMs, 0);
}

// ---- another program's saves ----

// Memo A (10 MB) shown and counted, then its file replaced by rename as a sync tool does, with a
// few lines changed in the middle and one added at the end: the longest the event loop is held
// from the rename until the memo shows the new text and has counted its lines. The baseline is
// setPlainText of the same text in a plain editor of the memo's size and font, the least a
// reload could cost without keeping the undo and the caret.
void reloadStall(Rounds& r) {
    double longestWaitMs = 0;
    for (int round = 0; round < r.count(); ++round) {
        const Home home = r.fresh(Data::One);
        const QString original = QString::fromUtf8(bench::readFile(home.memoPath(1)));
        QString changed = original;
        for (int i = 1; i <= 5; ++i) {
            const qsizetype at = changed.indexOf(QStringLiteral("\r\n"), changed.size() * i / 10);
            changed.insert(at, QStringLiteral(" (changed elsewhere)"));
        }
        changed += QStringLiteral("\r\nadded on another machine");
        const QByteArray bytes = changed.toUtf8();
        double baseline = 0;
        {
            QWidget host;
            auto* editor = new QPlainTextEdit(&host);
            editor->setGeometry(kMemoGeometry);
            Window fonts(r.fresh(Data::Empty));
            editor->setFont(fonts.form->MemA->font());
            editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            baseline = millisecondsOf([&] { editor->setPlainText(changed); });
        }
        Window window(home);
        const app::DataFileWatch watch(*window.form);
        window.showNormal();
        window.clickTab(1);
        platform::TMemo& memo = *window.form->MemA;
        waitUntil([&] { return memo.linesCounted(); }, 60'000);
        // The new file is made beforehand; what is measured starts with its rename.
        const QString path = home.memoPath(1);
        bench::writeFile(path + QStringLiteral(".sync"), bytes);
        const int revision = memo.document()->revision();
        StallWatch stalls(1);
        stalls.start();
        if (::rename(QFile::encodeName(path + QStringLiteral(".sync")).constData(),
                     QFile::encodeName(path).constData()) != 0)
            throw std::runtime_error("the file could not be replaced");
        waitUntil(
            [&] {
                return memo.document()->revision() != revision && watch.idle() &&
                       memo.linesCounted();
            },
            60'000);
        stalls.stop();
        longestWaitMs = std::max(longestWaitMs, stalls.elapsedMs());
        if (memo.text() != changed)
            throw std::runtime_error("the memo did not take the new file");
        r.add(stalls.worstMs(), baseline);
    }
    r.setNote("shown and counted within " + std::to_string(int(longestWaitMs + 0.5)) + " ms");
}

// The merge of a 10 MB memo changed here near its start with its file changed elsewhere near
// its end, as the program makes it (the texts in memory); against reading the file as start-up
// does (read and decode).
void merge10Mb(Rounds& r) {
    for (int round = 0; round < r.count(); ++round) {
        const Home home = r.fresh(Data::One);
        double baseline = 0;
        QString base;
        {
            const bench::InHome in(home);
            store::DataFiles files;
            baseline = millisecondsOf([&] { base = files.read(Home::memoWindowsPath(1)); });
        }
        base = base::toCrLf(base);
        QString ours = base, theirs = base;
        ours.insert(ours.indexOf(QStringLiteral("\r\n"), 100), QStringLiteral(" typed here"));
        ours.prepend(QStringLiteral("a new first line\r\n"));
        theirs.insert(theirs.lastIndexOf(QStringLiteral("\r\n"), theirs.size() - 100),
                      QStringLiteral(" saved elsewhere"));
        theirs.append(QStringLiteral("\r\na new last line"));
        store::MergedText merged;
        const double figure = millisecondsOf([&] {
            merged = store::mergeText(base, ours, theirs, QStringLiteral("ours"),
                                      QStringLiteral("theirs"));
        });
        if (merged.conflicts || !merged.text.startsWith(QStringLiteral("a new first line")) ||
            !merged.text.endsWith(QStringLiteral("a new last line")) ||
            merged.text.size() != ours.size() + theirs.size() - base.size())
            throw std::runtime_error("the merge lost a change");
        r.add(figure, baseline);
    }
}

// ---- the whole program ----

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30'000) || process.exitCode() != 0)
        throw std::runtime_error((program + QLatin1Char(' ') + arguments.join(' ')).toStdString() +
                                 " failed: " + process.readAllStandardError().toStdString());
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The built program, started as the desktop starts it, in a home of its own.
struct Program {
    const Settings& settings;
    QProcess process;
    bool onDisplay;
    Program(const Settings& s, const Home& home, bool display, const QString& executable = {})
        : settings(s)
        , onDisplay(display) {
        const QString runtime = home.path + QStringLiteral("/../runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path);
        // The recovery journal too stays in the round's home.
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.path + QStringLiteral("/.local/state"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(runtime).absolutePath());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   display ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
        if (display && env.value(QStringLiteral("DISPLAY")).isEmpty())
            throw std::runtime_error("no X display to run the program on");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        const QString started = executable.isEmpty() ? s.program : executable;
        process.start(started, {});
        if (!process.waitForStarted(10'000))
            throw std::runtime_error("cannot start " + started.toStdString());
    }
    ~Program() {
        process.terminate(); // ends normally: shut-down saves what it loaded
        if (!process.waitForFinished(120'000))
            process.kill();
        process.waitForFinished(5'000);
    }
    qint64 pid() const { return process.processId(); }
    // CPU time of the program and of the X server and window manager.
    std::pair<qint64, qint64> cpuNs() const {
        const qint64 own = bench::processCpuNs(pid());
        if (own < 0)
            throw std::runtime_error("the program ended while it was measured");
        qint64 display = 0;
        for (qint64 other : settings.displayPids)
            display += std::max<qint64>(bench::processCpuNs(other), 0);
        return {own, display};
    }
    // The shares of one core the program and the display used over the next `ms` milliseconds,
    // in per cent.
    std::pair<double, double> cpuPercents(int ms) const {
        const auto [own, display] = cpuNs();
        QThread::msleep(ulong(ms));
        const auto [ownAfter, displayAfter] = cpuNs();
        return {double(ownAfter - own) / (ms * 1e4), double(displayAfter - display) / (ms * 1e4)};
    }
    double cpuPercent(int ms, bool withDisplay) const {
        const auto [own, display] = cpuPercents(ms);
        return withDisplay ? own + display : own;
    }
    // Waits until start-up and the work after it are done: a second under 1 % of a core.
    void settle() const {
        QElapsedTimer clock;
        clock.start();
        while (cpuPercent(1000, false) >= 1.0 && clock.elapsed() < 600'000) {
        }
    }

    // ---- its window on the X display, driven as a person would ----
    // Its top-level window: of the windows it made, the one the window manager manages.
    QString windowId() const {
        QString id;
        waitUntil(
            [&] {
                QProcess search;
                search.start(
                    QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid())});
                search.waitForFinished(10'000);
                for (const QString& window : QString::fromLatin1(search.readAllStandardOutput())
                                                 .split('\n', Qt::SkipEmptyParts)) {
                    if (state(window).contains(QStringLiteral("window state"))) {
                        id = window;
                        return true;
                    }
                }
                return false;
            },
            30'000);
        if (id.isEmpty())
            throw std::runtime_error("the program's window did not appear");
        return id;
    }
    QString state(const QString& window) const {
        return run(QStringLiteral("xprop"),
                   {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")});
    }
    QPoint origin(const QString& window) const {
        QPoint at;
        for (const QString& line :
             run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).split('\n')) {
            const QString value = line.section(':', 1).trimmed();
            if (line.contains(QStringLiteral("Absolute upper-left X")))
                at.setX(value.toInt());
            if (line.contains(QStringLiteral("Absolute upper-left Y")))
                at.setY(value.toInt());
        }
        return at;
    }
    void restore(const QString& window) const {
        run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-a"), window});
        waitUntil([&] { return state(window).contains(QStringLiteral("Normal")); }, 30'000);
        if (!state(window).contains(QStringLiteral("Normal")))
            throw std::runtime_error("the window was not restored");
        QTest::qWait(500);
    }
    void click(const QString& window, QPoint inWindow) const {
        const QPoint at = origin(window) + inWindow;
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
             QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
        // The pointer leaves the window, so that no hover effect is measured.
        QTest::qWait(300);
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        QTest::qWait(300);
    }
};

// Where things are in the window, from the same window built here (same fonts, same layout).
struct WindowPlaces {
    QPoint tab[10];
    QPoint memo; // inside every memo, on its page
    explicit WindowPlaces(Rounds& r) {
        Window window(r.fresh(Data::Empty));
        QTabBar* strip = window.form->Tabber->tabStrip();
        for (int page = 0; page < 10; ++page)
            tab[page] = strip->mapTo(window.form.get(), strip->tabRect(page).center());
        memo = window.form->MemA->mapTo(window.form.get(), window.form->MemA->rect().center());
    }
};

// The idle share of one core of the whole program in a real X session, counting the X server's
// work (and the window manager's) that its drawing causes; measured over rounds of 10 s.
void idleRounds(Rounds& r, const Program& program, const std::vector<double>& baselines = {}) {
    // What the screen showed, for a look (an X window dump: xwd -root).
    if (const QString dump = qEnvironmentVariable("TARVONER_BENCH_SCREEN"); !dump.isEmpty())
        QProcess::execute(
            QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("xwd -root -silent > '%1'").arg(dump)});
    std::vector<double> own, display;
    for (int round = 0; round < r.count(); ++round) {
        const auto [program_, display_] = program.cpuPercents(10'000);
        own.push_back(program_);
        display.push_back(display_);
        r.add(program_ + display_, baselines.empty() ? 100.0 : baselines[size_t(round)]);
    }
    std::ostringstream note;
    note.precision(2);
    note << "program " << bench::median(own) << " %, X server and window manager "
         << bench::median(display) << " %";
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

// Where a click puts the caret into memo A, from the same window built here.
QPoint memoPlace(Rounds& r) {
    Window window(r.fresh(Data::Empty));
    window.showNormal();
    window.clickTab(1);
    const platform::TMemo* memo = window.form->MemA;
    return memo->mapTo(window.form.get(), memo->rect().center());
}

// The idle share of a core with memo page A shown and the caret in its memo (a click into it):
// what the caret's blinking costs.
std::vector<double> caretIdle(Rounds& r, Data data, const QPoint& tab, const QPoint& inMemo,
                              const std::vector<double>& baselines = {}) {
    const Program program(r.settings(), r.fresh(data), true);
    const QString window = program.windowId();
    program.settle();
    program.restore(window);
    program.click(window, tab);
    program.click(window, inMemo);
    program.settle();
    if (!baselines.empty()) {
        idleRounds(r, program, baselines);
        return {};
    }
    std::vector<double> rounds;
    for (int round = 0; round < r.count(); ++round)
        rounds.push_back(program.cpuPercent(10'000, true));
    return rounds;
}

void cpuCaretInParagraph(Rounds& r) {
    const WindowPlaces places(r);
    const QPoint inMemo = memoPlace(r);
    const std::vector<double> emptyPage = caretIdle(r, Data::Empty, places.tab[1], inMemo);
    caretIdle(r, Data::Paragraph10, places.tab[1], inMemo, emptyPage);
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
    if (bench::median(r.figures()) < 0.2)
        throw std::runtime_error("the credits do not seem to scroll on the Help page");
}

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
    return bench::residentBytes(program.pid());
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
        r.add(perMb, double(emptyRss) / double(bench::kMiB));
    }
    r.setNote(std::to_string(fullRss / bench::kMiB) + " MB resident with " +
              std::to_string(textBytes / bench::kMiB) + " MB of text");
}

// ---- the table of figures ----

// ratio: figure / baseline, both in ms; percent: a share of one core; percent ratio: a share of
// one core judged as a ratio against a share measured in the same run; memory: MB per MB of
// text, the baseline in MB; ms: a time in milliseconds against an absolute target; excess: how
// much longer than the baseline, in ms; spread: a share of one core, met when its median is
// within the baseline's rounds (at most the highest of them), the baseline in the same unit; kb:
// KB against an absolute target, the baseline in KB.
enum class Kind { Ratio, Percent, PercentRatio, Memory, Milliseconds, Excess, Spread, Kilobytes };

struct Figure {
    const char* name;
    const char* what;
    const char* baseline;
    Kind kind;
    double target;
    int timeoutS;      // bench/run gives up on the figure after this long
    bool needsDisplay; // runs the program on an X display of its own
    void (*measure)(Rounds&);
};

const Figure kFigures[] = {
    {"load_utf8", "load a 10 MB memo file (UTF-8, CR LF)", "read + decode + setPlainText",
     Kind::Ratio, 1.5, 300, false, loadUtf8},
    {"load_windows1252", "load a 10 MB Windows-1252 memo file", "the same on the UTF-8 file",
     Kind::Ratio, 1.5, 300, false, loadWindows1252},
    {"shutdown_save", "whole shut-down, 8 x 10 MB memos + 2 small files",
     "better of serial / parallel write + fsync", Kind::Ratio, 2.5, 600, false, shutDownSave},
    {"find_miss_50mb", "first Find Next without a hit after an edit, 50 MB",
     "loading the same text (read + decode + setPlainText)", Kind::Ratio, 0.1, 600, false,
     findMiss},
    {"find_1000_hits", "1 000 Find Next hits over a 10 MB memo", "one Find Next without a hit",
     Kind::Ratio, 3.0, 600, false, findHits},
    {"items_on_tab_click", "\"Items\" of a 10 MB memo on a tab click, 5 s after start",
     "count from scratch", Kind::Ratio, 0.05, 600, false, itemsOnTabClick},
    {"stall_while_counting", "longest event-loop stall while 8 x 10 MB are laid out",
     "count from scratch", Kind::Ratio, 0.05, 1200, false, stallWhileCounting},
    {"unbroken_line_1mb", "start-up + first look at a 1 MB memo of one unbroken line",
     "the same, 1 MB of ordinary words", Kind::Ratio, 2.0, 90, false, unbrokenLine1},
    {"unbroken_line_10mb", "start-up + first look at a 10 MB memo of one unbroken line",
     "the same, 10 MB of ordinary words", Kind::Ratio, 2.0, 180, false, unbrokenLine10},
    {"start_up", "start-up with 8 x 1 MB memos", "8 baseline loads + empty window", Kind::Ratio,
     1.3, 600, false, startUp},
    {"cpu_minimised", "CPU while minimised, program + X server", "one core", Kind::Percent, 0.01,
     300, true, cpuMinimised},
    {"cpu_memo_shown", "CPU with a memo page shown (tab clicked), program + X server",
     "a bare Qt window whose label shows the time each second", Kind::PercentRatio, 2.0, 300, true,
     cpuMemoShown},
    {"cpu_caret_paragraph_10mb",
     "CPU with memo page A shown, caret in its 10 MB one-paragraph memo, program + X server",
     "the same with an empty memo", Kind::Spread, 0, 400, true, cpuCaretInParagraph},
    {"typing_paragraph_1mb", "key to paint in a 1 MB one-paragraph memo (median of 20 keys)",
     "the same keys, 1 MB in short lines", Kind::Milliseconds, 50.0, 900, false, typing1},
    {"typing_paragraph_10mb", "key to paint in a 10 MB one-paragraph memo (median of 20 keys)",
     "the same keys, 10 MB in short lines", Kind::Milliseconds, 200.0, 1800, false, typing10},
    {"cpu_caret_resting",
     "CPU with memo page A shown, caret in its memo, 10 s after the last input, program + X "
     "server",
     "a bare Qt window whose label shows the time each second", Kind::PercentRatio, 1.2, 300, true,
     cpuCaretResting},
    {"cpu_help_scrolling", "CPU while the Help page scrolls, program + X server", "one core",
     Kind::Percent, 3.0, 300, true, cpuHelpScrolling},
    {"journal_stall", "longest event-loop stall, 10 MB memo journalled after each of 20 edits",
     "the same edits without the journal", Kind::Milliseconds, 16.0, 600, false, journalStall},
    {"journal_bytes_per_key",
     "journal: written to disk per key, a minute of typing in a 10 MB memo (a key per 0.3 s)",
     "the same typing in a 10 KB memo", Kind::Kilobytes, 4.0, 1500, false, journalBytesPerKey},
    {"journal_restore_question", "journal: the Restore question after a run with 8 x 10 MB memos",
     "(none)", Kind::Milliseconds, 1000.0, 900, false, journalRestoreQuestion},
    {"journal_restore_answer", "journal: the window answering input after Restore of 8 x 10 MB",
     "(none)", Kind::Milliseconds, 1000.0, 900, false, journalRestoreAnswer},
    {"reload_stall", "longest event-loop stall, 10 MB memo taking a file replaced elsewhere",
     "setPlainText of the same text", Kind::Excess, 50.0, 600, false, reloadStall},
    {"merge_10mb", "three-way merge of a 10 MB memo, edits at both ends", "reading the file",
     Kind::Ratio, 2.0, 300, false, merge10Mb},
    {"map_10mb", "window mapped (minimised) at start-up with a 10 MB memo",
     "the same start with empty memos", Kind::Ratio, 1.5, 300, true,
     [](Rounds& r) {
         bench::mapAgainstEmpty(
             r.settings().program, r.count(), [&] { return r.fresh(Data::One); },
             [&] { return r.fresh(Data::Empty); }, [&](double f, double b) { r.add(f, b); });
     }},
    {"map_8x10mb", "window mapped (minimised) at start-up with 8 x 10 MB memos",
     "the same start with empty memos", Kind::Ratio, 1.5, 600, true,
     [](Rounds& r) {
         bench::mapAgainstEmpty(
             r.settings().program, r.count(), [&] { return r.fresh(Data::Big); },
             [&] { return r.fresh(Data::Empty); }, [&](double f, double b) { r.add(f, b); });
     }},
    {"idle_10mb", "idle after start-up with a 10 MB memo", "FeatherPad opening the same file",
     Kind::Ratio, 1.0, 600, true,
     [](Rounds& r) {
         bench::idleAgainstPeer(
             r.settings().program, r.count(), [&] { return r.fresh(Data::One); },
             [&](double f, double b) { r.add(f, b); });
     }},
    {"memory_per_mb", "resident memory added per MB of memo text (8 x 10 MB), each edited",
     "resident, empty memos", Kind::Memory, 4.5, 1200, true, memoryPerMb},
};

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
    }
    return "?";
}

// The table as bench/run reads it.
void describe() {
    QJsonArray rows;
    for (const Figure& f : kFigures) {
        rows.append(QJsonObject{{QStringLiteral("name"), QString::fromUtf8(f.name)},
                                {QStringLiteral("what"), QString::fromUtf8(f.what)},
                                {QStringLiteral("baseline"), QString::fromUtf8(f.baseline)},
                                {QStringLiteral("kind"), QString::fromUtf8(kindName(f.kind))},
                                {QStringLiteral("target"), f.target},
                                {QStringLiteral("timeout"), f.timeoutS},
                                {QStringLiteral("display"), f.needsDisplay}});
    }
    std::cout << QJsonDocument(rows).toJson().toStdString();
}

// Runs one figure's rounds and reports their medians and spreads; a fault becomes its error.
void runFigure(benchmark::State& state, const Figure* figure, const Settings* settings) {
    for (auto _ : state) {
        try {
            const QStringList before = bench::snapshot(mastersDir(*settings));
            Rounds r(*settings, figure->name);
            figure->measure(r);
            if (bench::snapshot(mastersDir(*settings)) != before)
                throw std::runtime_error("the figure changed the data other figures start from (" +
                                         mastersDir(*settings).toStdString() + ")");
            if (int(r.figures().size()) < kRounds)
                throw std::runtime_error("fewer than " + std::to_string(kRounds) + " rounds");
            std::vector<double> ratios, excesses;
            for (size_t i = 0; i < r.figures().size(); ++i) {
                ratios.push_back(r.baselines()[i] ? r.figures()[i] / r.baselines()[i] : 0);
                excesses.push_back(r.figures()[i] - r.baselines()[i]);
            }
            const auto counters = [&](const char* name, const std::vector<double>& values) {
                state.counters[std::string(name)] = bench::median(values);
                state.counters[std::string(name) + "_min"] = bench::minimum(values);
                state.counters[std::string(name) + "_max"] = bench::maximum(values);
            };
            counters("figure", r.figures());
            counters("baseline", r.baselines());
            counters("ratio", ratios);
            counters("excess", excesses);
            state.counters["rounds"] = double(r.figures().size());
            state.SetIterationTime(bench::median(r.figures()) / 1000);
            if (!r.note().empty())
                state.SetLabel(r.note());
        } catch (const std::exception& error) {
            static std::string message;
            message = error.what();
            state.SkipWithError(message.c_str());
            break;
        }
    }
}

void makeFixtures(const Settings& s) {
    QDir(mastersDir(s)).removeRecursively();
    QList<QByteArray> big, small, one;
    for (int k = 1; k <= 8; ++k) {
        const Encoding encoding = k == 2 ? Encoding::Windows1252 : Encoding::Utf8;
        big << bench::encode(bench::memoText(10 * bench::kMiB, unsigned(k), encoding), encoding);
        small << bench::encode(bench::memoText(bench::kMiB, unsigned(100 + k)), Encoding::Utf8);
    }
    one << big[0];
    const auto unbroken = [](qint64 bytes) {
        return QList<QByteArray>{bench::unbrokenLine(bytes, 61).toUtf8()};
    };
    // The same kind of text as everywhere else, for the same size.
    const auto words = [](qint64 bytes) {
        return QList<QByteArray>{bench::memoText(bytes, 62).toUtf8()};
    };
    bench::makeHome(master(s, Data::Big).path, big);
    bench::makeHome(master(s, Data::One).path, one);
    bench::makeHome(master(s, Data::Small).path, small);
    bench::makeHome(master(s, Data::Empty).path, {});
    bench::makeHome(master(s, Data::Unbroken1).path, unbroken(bench::kMiB));
    bench::makeHome(master(s, Data::Unbroken10).path, unbroken(10 * bench::kMiB));
    bench::makeHome(master(s, Data::Words1).path, words(bench::kMiB));
    bench::makeHome(master(s, Data::Words10).path, words(10 * bench::kMiB));
    // The same words with every line break a pair of spaces: one paragraph of the same size, as
    // a pasted log or dump without line breaks gives.
    const auto paragraph = [](qint64 bytes) {
        return QList<QByteArray>{bench::memoText(bytes, 63)
                                     .replace(QStringLiteral("\r\n"), QStringLiteral("  "))
                                     .toUtf8()};
    };
    bench::makeHome(master(s, Data::Paragraph1).path, paragraph(bench::kMiB));
    bench::makeHome(master(s, Data::Paragraph10).path, paragraph(10 * bench::kMiB));
}

QString option(int& argc, char** argv, const char* name, bool* present = nullptr) {
    const QByteArray prefix = QByteArray("--") + name;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == prefix || arg.startsWith(prefix + '=')) {
            const QString value = QString::fromLocal8Bit(arg.mid(prefix.size() + 1));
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Settings settings;
    bool describeOnly = false, fixturesOnly = false;
    settings.dataDir = option(argc, argv, "data-dir");
    settings.program = option(argc, argv, "program");
    option(argc, argv, "describe", &describeOnly);
    option(argc, argv, "make-fixtures", &fixturesOnly);
    for (const QString& pid : option(argc, argv, "display-pids").split(',', Qt::SkipEmptyParts))
        settings.displayPids << pid.toLongLong();
    if (describeOnly) {
        describe();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::installFontSubstitutes();
    if (settings.dataDir.isEmpty())
        settings.dataDir = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-data");
    settings.dataDir = QDir(settings.dataDir).absolutePath();
    if (settings.program.isEmpty())
        settings.program = QStringLiteral(TARVONER_PROGRAM);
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

    for (const Figure& figure : kFigures) {
        benchmark::RegisterBenchmark(figure.name, runFigure, &figure, &settings)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
