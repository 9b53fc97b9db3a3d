/*
 * Takes a file's stamp with a single stat call; any failure, not only a missing file, gives the
 * default stamp, whose `exists` is false.
 */
#include "store/FileStamp.h"

#include <QFile>
#include <sys/stat.h>

namespace store {

FileStamp stampOf(const QString& path) {
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return FileStamp{true,           qint64(st.st_size), ns(st.st_mtim),
                     ns(st.st_ctim), quint64(st.st_ino), quint64(st.st_dev)};
}

} // namespace store
