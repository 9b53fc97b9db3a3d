/*
 * Turns what stat and fstat report into a FileStamp through one conversion, so stamps taken by
 * path and by descriptor can be compared directly.
 */
#include "store/FileStamp.h"

#include <QFile>
#include <sys/stat.h>

namespace store {

namespace {

FileStamp fromStat(const struct stat& st) {
    // Widened to 64 bits before multiplying; 2 s and 5 ns give 2000000005.
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return FileStamp{true,           qint64(st.st_size), ns(st.st_mtim),
                     ns(st.st_ctim), quint64(st.st_ino), quint64(st.st_dev)};
}

} // namespace

FileStamp stampOf(const QString& path) {
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return fromStat(st);
}

FileStamp stampOfDescriptor(int fd) {
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    return fromStat(st);
}

} // namespace store
