#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <vector>

namespace bench {

template <class Work> double millisecondsOf(Work&& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values);
double minimum(const std::vector<double>& values);
double maximum(const std::vector<double>& values);

// CPU time of a whole process (every thread), in nanoseconds; -1 when it cannot be read.
qint64 processCpuNs(qint64 pid);
// Resident memory of a process in bytes; -1 when it cannot be read.
qint64 residentBytes(qint64 pid);
// CPU time of this process, user and system, in nanoseconds.
qint64 ownCpuNs();

// The event loop's longest stall while it runs: the largest gap between ticks of a precise timer.
class StallWatch {
public:
    explicit StallWatch(int intervalMs);
    // Starts (again) from now; the worst gap so far is kept.
    void start();
    void stop() { tick_.stop(); }
    double worstMs() const { return double(worst_) / 1e6; }
    double elapsedMs() const { return double(clock_.nsecsElapsed()) / 1e6; }

private:
    QTimer tick_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 worst_ = 0;
};

// Writes the bytes to a new file and flushes it to disk: what a save cannot do with less.
void writeAndFlush(const QString& path, const QByteArray& bytes);
// The same for several files, one after the other or each on its own thread.
void writeAndFlushSerially(const QStringList& paths, const QList<QByteArray>& bytes);
void writeAndFlushInParallel(const QStringList& paths, const QList<QByteArray>& bytes);

} // namespace bench
