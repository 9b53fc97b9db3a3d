/*
 * Takes the raw measurements behind the figures: statistics over rounds, CPU time and resident
 * memory read from the kernel, event-loop stalls, and plain flushed writes used as a floor for
 * saves. The functions keep no state between calls; StallWatch alone does, carrying its worst gap
 * across restarts. Both multi-file writers go through writeAndFlush and report failure by
 * throwing, whereas the readers of another process return -1.
 */
#include "Measure.h"

#include <algorithm>
#include <fcntl.h>
#include <QDir>
#include <QFile>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace bench {

// Takes its own copy, so sorting leaves the caller's order alone. With an even count the two
// middle values are averaged: 1, 2, 3, 4 gives middle = 2 and (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double minimum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double maximum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

qint64 processCpuNs(qint64 pid) {
    // The process's own CPU clock, in nanoseconds: it keeps the time of threads that have ended,
    // which a sum over the threads still there (their schedstat) loses as a thread ends.
    clockid_t clock{};
    timespec time{};
    if (clock_getcpuclockid(pid_t(pid), &clock) != 0 || clock_gettime(clock, &time) != 0)
        return -1;
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

qint64 residentBytes(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = file.readAll().split(' ');
    // The second field of statm is the resident size in pages, hence the factor: 1200 pages of
    // 4096 bytes are 4,915,200 bytes.
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

qint64 ownCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& t) {
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_usec * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

StallWatch::StallWatch(int intervalMs) {
    tick_.setTimerType(Qt::PreciseTimer);
    tick_.setInterval(intervalMs);
    QObject::connect(&tick_, &QTimer::timeout, [this] {
        const qint64 now = clock_.nsecsElapsed();
        // The first tick after a start only sets the reference, so the time between stop and the
        // next start never counts as a stall. Ticks at 5, 6 and 40 ms leave a worst gap of 34 ms.
        if (last_ >= 0)
            worst_ = std::max(worst_, now - last_);
        last_ = now;
    });
}

void StallWatch::start() {
    last_ = -1;
    clock_.start();
    tick_.start();
}

void writeAndFlush(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path.toStdString());
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than offered, so the loop continues from what has been taken.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path.toStdString());
        }
        done += n;
    }
    ::fsync(fd);
    ::close(fd);
}

} // namespace bench

namespace bench {

void writeAndFlushSerially(const QStringList& paths, const QList<QByteArray>& bytes) {
    for (qsizetype i = 0; i < paths.size(); ++i)
        writeAndFlush(paths[i], bytes[i]);
}

// Paths and bytes are paired by index, so bytes must be at least as long as paths.
void writeAndFlushInParallel(const QStringList& paths, const QList<QByteArray>& bytes) {
    std::vector<std::thread> threads;
    std::vector<std::string> errors(size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i) {
        threads.emplace_back([&, i] {
            try {
                writeAndFlush(paths[i], bytes[i]);
            } catch (const std::exception& error) {
                // An exception leaving a thread would end the process, so its text is kept in a
                // slot only this thread writes, which needs no lock. The slots are read after
                // every join, and the first failure in path order is thrown.
                errors[size_t(i)] = error.what();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& error : errors)
        if (!error.empty())
            throw std::runtime_error(error);
}

} // namespace bench
