/*
 * Starts the built program as a child process in a given home, reads its CPU time and works its
 * window through xdotool, xprop, xwininfo and wmctrl. The process lives as long as its Program
 * object: the constructor launches it and the destructor ends it. The window methods take the id
 * that windowId finds, and click takes a point relative to the window, which WindowPlaces and
 * memoPlace work out from a window built in the bench process itself.
 */
#include "Program.h"

#include "Measure.h"
#include "Window.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>
#include <QThread>
#include <stdexcept>

namespace bench {

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is also false when the command could not be started, so a missing tool ends
    // in the same exception as a non-zero exit or 30 seconds without an end.
    if (!process.waitForFinished(30'000) || process.exitCode() != 0)
        throw std::runtime_error((program + QLatin1Char(' ') + arguments.join(' ')).toStdString() +
                                 " failed: " + process.readAllStandardError().toStdString());
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Keeps a reference to the settings, so they must outlive this object.
Program::Program(const Settings& s, const Home& home, bool display, const QString& executable)
    : settings(s)
    , onDisplay(display) {
    const QString runtime = home.path + QStringLiteral("/../runtime");
    QDir().mkpath(runtime);
    // Owner-only access (0700) is what the XDG base directory rules ask of a runtime directory.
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
    // Nobody reads the program's output here; sent to the null device, it cannot pile up in
    // QProcess's buffers during a long measurement.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const QString started = executable.isEmpty() ? s.program : executable;
    process.start(started, {});
    // This waits only for the process to exist, not for its window or its loading; windowId and
    // settle wait for those.
    if (!process.waitForStarted(10'000))
        throw std::runtime_error("cannot start " + started.toStdString());
}

Program::~Program() {
    process.terminate(); // ends normally: shut-down saves what it loaded
    if (!process.waitForFinished(120'000))
        process.kill();
    // Collects the process after a kill; when it has already ended, this returns at once.
    process.waitForFinished(5'000);
}

// A negative reading means something different for each side: for the program it is an error,
// while a display process that cannot be read just counts as zero.
std::pair<qint64, qint64> Program::cpuNs() const {
    const qint64 own = processCpuNs(pid());
    if (own < 0)
        throw std::runtime_error("the program ended while it was measured");
    qint64 display = 0;
    for (qint64 other : settings.displayPids)
        display += std::max<qint64>(processCpuNs(other), 0);
    return {own, display};
}

std::pair<double, double> Program::cpuPercents(int ms) const {
    const auto [own, display] = cpuNs();
    QThread::msleep(ulong(ms));
    const auto [ownAfter, displayAfter] = cpuNs();
    // A millisecond is 1e6 ns and per cent multiplies by 100, which leaves ms * 1e4 as the
    // divisor: 50,000,000 ns used over 1000 ms gives 5 per cent. Several busy threads can bring
    // the share above 100, and ms must not be zero.
    return {double(ownAfter - own) / (ms * 1e4), double(displayAfter - display) / (ms * 1e4)};
}

double Program::cpuPercent(int ms, bool withDisplay) const {
    const auto [own, display] = cpuPercents(ms);
    return withDisplay ? own + display : own;
}

void Program::settle() const {
    QElapsedTimer clock;
    clock.start();
    // Each test of the condition sleeps through its own one-second sample, so the empty body does
    // not spin. After ten minutes the loop ends without an error, even if the program is still
    // busy.
    while (cpuPercent(1000, false) >= 1.0 && clock.elapsed() < 600'000) {
    }
}

QString Program::windowId() const {
    QString id;
    waitUntil(
        [&] {
            // Started directly and not through run, because xdotool exits with an error while no
            // window matches, and here that only means trying again.
            QProcess search;
            search.start(
                QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid())});
            search.waitForFinished(10'000);
            for (const QString& window : QString::fromLatin1(search.readAllStandardOutput())
                                             .split('\n', Qt::SkipEmptyParts)) {
                // xprop prints a "window state" line only for a window that carries WM_STATE,
                // which the window manager sets on those it manages; for the program's other
                // windows it reports the property as not found.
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

QString Program::state(const QString& window) const {
    return run(QStringLiteral("xprop"),
               {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")});
}

QPoint Program::origin(const QString& window) const {
    QPoint at;
    for (const QString& line :
         run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).split('\n')) {
        // Takes all that follows the first colon, so "Absolute upper-left X:  120" gives 120.
        // Without such lines the point stays at 0, 0.
        const QString value = line.section(':', 1).trimmed();
        if (line.contains(QStringLiteral("Absolute upper-left X")))
            at.setX(value.toInt());
        if (line.contains(QStringLiteral("Absolute upper-left Y")))
            at.setY(value.toInt());
    }
    return at;
}

void Program::restore(const QString& window) const {
    run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-a"), window});
    // wmctrl only sends the request, so its success does not show that the window is back.
    // waitUntil does not report a timeout either, hence the second look at the state below.
    waitUntil([&] { return state(window).contains(QStringLiteral("Normal")); }, 30'000);
    if (!state(window).contains(QStringLiteral("Normal")))
        throw std::runtime_error("the window was not restored");
    QTest::qWait(500);
}

void Program::click(const QString& window, QPoint inWindow) const {
    // xdotool moves in screen coordinates: a window at 100, 50 and a place 20, 10 inside it give
    // 120, 60. The origin is asked for at each click, so a moved window is still hit.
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

WindowPlaces::WindowPlaces(Rounds& r) {
    Window window(r.fresh(Data::Empty));
    QTabBar* strip = window.form->Tabber->tabStrip();
    // Mapped to the form, the points can be given to click as they are. They are plain values and
    // stay usable after this window is gone.
    for (int page = 0; page < 10; ++page)
        tab[page] = strip->mapTo(window.form.get(), strip->tabRect(page).center());
    memo = window.form->MemA->mapTo(window.form.get(), window.form->MemA->rect().center());
}

QPoint memoPlace(Rounds& r) {
    Window window(r.fresh(Data::Empty));
    window.showNormal();
    window.clickTab(1);
    const platform::TMemo* memo = window.form->MemA;
    return memo->mapTo(window.form.get(), memo->rect().center());
}

} // namespace bench
