#pragma once

#include "Figure.h"

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <utility>

// The built program run as a process of its own, on the bench's X desktop or off screen, and
// driven as a person would.
namespace bench {

// Runs a command to its end; throws when it fails.
QString run(const QString& program, const QStringList& arguments);

// The built program, started as the desktop starts it, in a home of its own.
struct Program {
    const Settings& settings;
    QProcess process;
    bool onDisplay;
    Program(const Settings& s, const Home& home, bool display, const QString& executable = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    qint64 pid() const { return process.processId(); }
    // CPU time of the program and of the X server and window manager.
    std::pair<qint64, qint64> cpuNs() const;
    // The shares of one core the program and the display used over the next `ms` milliseconds,
    // in per cent.
    std::pair<double, double> cpuPercents(int ms) const;
    double cpuPercent(int ms, bool withDisplay) const;
    // Waits until start-up and the work after it are done: a second under 1 % of a core.
    void settle() const;

    // ---- its window on the X display, driven as a person would ----
    // Its top-level window: of the windows it made, the one the window manager manages.
    QString windowId() const;
    QString state(const QString& window) const;
    QPoint origin(const QString& window) const;
    void restore(const QString& window) const;
    // A click at a place in the window; then the pointer leaves it.
    void click(const QString& window, QPoint inWindow) const;
};

// Where things are in the window, from the same window built here (same fonts, same layout).
struct WindowPlaces {
    QPoint tab[10];
    QPoint memo; // inside every memo, on its page
    explicit WindowPlaces(Rounds& r);
};

// Where a click puts the caret into memo A, from the same window built here, shown.
QPoint memoPlace(Rounds& r);

} // namespace bench
