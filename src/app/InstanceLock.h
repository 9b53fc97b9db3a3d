#pragma once

#include <QString>

namespace app {

// The per-user lock that tells a second copy of the same executable file name. The kernel drops
// it when the process ends, however it ends, so a crashed copy never blocks the next start. It
// lives only in a folder no other user can reach, so that nobody else can take it first, or put
// something in its place that switches it off.
class InstanceLock {
public:
    // Takes the lock named after the executable's file name, as started, letter case kept.
    explicit InstanceLock(const QString& executableFileName);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Another copy holds the lock. A lock that could not be made at all counts as free; that is
    // said on standard error, and held() is false.
    bool alreadyExisted() const { return alreadyExisted_; }
    bool held() const { return fd_ >= 0; }

    // $XDG_RUNTIME_DIR when it is this user's own folder that only this user may enter, else
    // "tarvoner" below $XDG_CACHE_HOME (~/.cache), made so when missing. Empty when neither is
    // such a folder and none can be made.
    static QString lockFolder();
    static QString lockPath(const QString& executableFileName);

private:
    int fd_ = -1;
    bool alreadyExisted_ = false;
};

// The file name part of the program's path as started (argv[0]).
QString executableFileName(const char* argv0);

} // namespace app
