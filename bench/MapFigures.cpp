// The window first: start-up as the desktop sees it: how soon the window is there, and how soon the
// program has nothing left to do, each against a baseline started on the same display in the same
// round.
#include "Figure.h"
#include "Fixtures.h"
#include "Measure.h"

#include <algorithm>
#include <functional>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <stdexcept>

namespace bench {

using AddRound = std::function<void(double figure, double baseline)>;

namespace {

// The window manager's list of the windows it manages, each time it changes: a program's window
// is there from the moment the window manager maps it.
class ManagedWindows {
public:
    ManagedWindows() {
        spy_.setProcessChannelMode(QProcess::MergedChannels);
        spy_.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-spy"),
                                             QStringLiteral("_NET_CLIENT_LIST")});
        if (!spy_.waitForStarted(10'000))
            throw std::runtime_error("cannot start xprop -spy");
        initial_ = nextLine(10'000);
    }
    ~ManagedWindows() {
        spy_.kill();
        spy_.waitForFinished(5'000);
    }
    // Waits until the list holds a window more than it did at the start.
    void waitForNew(int timeoutMs) {
        const qsizetype before = windowCount(initial_);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs)
            if (windowCount(nextLine(int(timeoutMs - clock.elapsed()))) > before)
                return;
        throw std::runtime_error("no new window was mapped");
    }

private:
    QString nextLine(int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (!spy_.canReadLine()) {
            if (clock.elapsed() >= timeoutMs ||
                !spy_.waitForReadyRead(int(timeoutMs - clock.elapsed())))
                if (!spy_.canReadLine())
                    throw std::runtime_error("xprop -spy said nothing");
        }
        return QString::fromLatin1(spy_.readLine());
    }
    static qsizetype windowCount(const QString& line) { return line.count(QStringLiteral("0x")); }

    QProcess spy_;
    QString initial_;
};

// A program started as the desktop starts it, in a home of its own, on the display.
class Started {
public:
    Started(const QString& homePath, const QString& program, const QStringList& arguments) {
        const QString runtime = homePath + QStringLiteral("/../runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (env.value(QStringLiteral("DISPLAY")).isEmpty())
            throw std::runtime_error("no X display to start the program on");
        env.insert(QStringLiteral("HOME"), homePath);
        env.insert(QStringLiteral("XDG_STATE_HOME"), homePath + QStringLiteral("/.local/state"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), homePath + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(runtime).absolutePath());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(homePath);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        clock_.start();
        process_.start(program, arguments);
        if (!process_.waitForStarted(10'000))
            throw std::runtime_error("cannot start " + program.toStdString());
    }
    ~Started() {
        process_.terminate();
        if (!process_.waitForFinished(120'000))
            process_.kill();
        process_.waitForFinished(5'000);
    }
    double elapsedMs() const { return double(clock_.nsecsElapsed()) / 1e6; }
    // When, from its start, the program had nothing left to do: the first moment after which it
    // used under 1 % of a core for a whole second.
    double idleAfterMs() const {
        struct Sample {
            double atMs;
            qint64 cpuNs;
        };
        std::vector<Sample> samples;
        constexpr double kQuietMs = 1000;
        constexpr double kQuietShare = 0.01;
        while (elapsedMs() < 120'000) {
            const qint64 cpu = processCpuNs(process_.processId());
            if (cpu < 0)
                throw std::runtime_error("the program ended before it was idle");
            samples.push_back({elapsedMs(), cpu});
            for (const Sample& from : samples) {
                const Sample& to = samples.back();
                if (to.atMs - from.atMs < kQuietMs)
                    break;
                const auto later =
                    std::find_if(samples.begin(), samples.end(),
                                 [&](const Sample& s) { return s.atMs >= from.atMs + kQuietMs; });
                if (double(later->cpuNs - from.cpuNs) < kQuietShare * kQuietMs * 1e6)
                    return from.atMs;
            }
            QThread::msleep(10);
        }
        throw std::runtime_error("the program was not idle within two minutes");
    }

private:
    QProcess process_;
    QElapsedTimer clock_;
};

double mapMs(const QString& program, const Home& home) {
    ManagedWindows windows;
    const Started started(home.path, program, {});
    windows.waitForNew(60'000);
    return started.elapsedMs();
}

} // namespace

// The program's window mapped (minimised, as it starts) with the memos of `withMemos`, against
// the same start with empty memos, in each round.
void mapAgainstEmpty(const QString& program, int rounds, const std::function<Home()>& withMemos,
                     const std::function<Home()>& empty, const AddRound& add) {
    for (int round = 0; round < rounds; ++round) {
        const double baseline = mapMs(program, empty());
        const double figure = mapMs(program, withMemos());
        add(figure, baseline);
    }
}

// The program idle after start-up with memo 1 of `withMemo`, against a peer editor, FeatherPad,
// opening the same file.
void idleAgainstPeer(const QString& program, int rounds, const std::function<Home()>& withMemo,
                     const AddRound& add) {
    const QString featherPad = QStringLiteral("/usr/bin/featherpad");
    if (!QFile::exists(featherPad))
        throw std::runtime_error("featherpad is not installed (scripts/install-deps)");
    for (int round = 0; round < rounds; ++round) {
        const Home peerHome = withMemo();
        double baseline = 0;
        {
            const Started peer(peerHome.path, featherPad, {peerHome.memoPath(1)});
            baseline = peer.idleAfterMs();
        }
        double figure = 0;
        {
            const Started started(withMemo().path, program, {});
            figure = started.idleAfterMs();
        }
        add(figure, baseline);
    }
}

namespace {

void mapWith(Rounds& r, Data memos) {
    mapAgainstEmpty(
        r.settings().program, r.count(), [&] { return r.fresh(memos); },
        [&] { return r.fresh(Data::Empty); }, [&](double f, double b) { r.add(f, b); });
}

} // namespace

std::vector<Figure> mapFigures() {
    return {
        {"map_10mb", "window mapped (minimised) at start-up with a 10 MB memo",
         "the same start with empty memos", Kind::Ratio, 1.5, 300, true,
         [](Rounds& r) { mapWith(r, Data::One); }},
        {"map_8x10mb", "window mapped (minimised) at start-up with 8 x 10 MB memos",
         "the same start with empty memos", Kind::Ratio, 1.5, 600, true,
         [](Rounds& r) { mapWith(r, Data::Big); }},
        {"idle_10mb", "idle after start-up with a 10 MB memo", "FeatherPad opening the same file",
         Kind::Ratio, 1.0, 600, true,
         [](Rounds& r) {
             idleAgainstPeer(
                 r.settings().program, r.count(), [&] { return r.fresh(Data::One); },
                 [&](double f, double b) { r.add(f, b); });
         }},
    };
}

} // namespace bench
