#pragma once

#include <QString>

namespace app {

// The per-user lock that tells a second copy of the same executable file name. The kernel drops
// it when the process ends, however it ends, so a crashed copy never blocks the next start.
class InstanceLock {
public:
    // Takes the lock named after the executable's file name, as started, letter case kept.
    explicit InstanceLock(const QString& executableFileName);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Another copy holds the lock. A lock that could not be made at all counts as free.
    bool alreadyExisted() const { return alreadyExisted_; }

    static QString lockFolder();
    static QString lockPath(const QString& executableFileName);

private:
    int fd_ = -1;
    bool alreadyExisted_ = false;
};

// The file name part of the program's path as started (argv[0]).
QString executableFileName(const char* argv0);

} // namespace app
