#include "store/SafeSave.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.first(slash);
}

bool writeAndFlush(QFileDevice& file, QByteArrayView bytes, const SaveSteps& steps) {
    return steps(SaveStep::Write, file, bytes) && steps(SaveStep::Flush, file, {});
}

} // namespace

bool flushFolder(const QString& folder, QString* reason) {
    // QSaveFile flushes the file it renames, not the folder that holds its name.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool flushed = fd >= 0 && (::fsync(fd) == 0 || errno == EINVAL);
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!flushed && reason)
        *reason = QStringLiteral("cannot flush the folder %1: %2")
                      .arg(folder, QString::fromLocal8Bit(std::strerror(error)));
    return flushed;
}

bool runSaveStep(SaveStep step, QFileDevice& file, QByteArrayView bytes) {
    switch (step) {
    case SaveStep::Write:
        return file.write(bytes.data(), bytes.size()) == bytes.size();
    case SaveStep::Flush:
        return file.flush() && ::fsync(file.handle()) == 0;
    case SaveStep::Rename:
        if (auto* saveFile = qobject_cast<QSaveFile*>(&file))
            return saveFile->commit();
        return false;
    case SaveStep::Reserve:
        return bytes.isEmpty() || ::posix_fallocate(file.handle(), 0, off_t(bytes.size())) == 0;
    }
    return false;
}

QString resolveLinks(const QString& path) {
    QString current = path;
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget(); // absolute, even when the target is missing
    }
    return current;
}

PendingSave::PendingSave(const QString& path, const SaveSteps& steps)
    : target_(resolveLinks(path))
    , steps_(steps) {
    const QByteArray native = QFile::encodeName(target_);
    struct stat old{};
    const bool exists = ::stat(native.constData(), &old) == 0;
    // Links that go round in a loop lead to no file to write; the link is the user's and stays.
    const bool loops = !exists && errno == ELOOP;
    // Mode bits as well as access(): a file nobody may write counts as read-only even for root,
    // whom QSaveFile would let replace it.
    refused_ = loops || (exists && (!S_ISREG(old.st_mode) ||
                                    (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                                    ::access(native.constData(), W_OK) != 0));
    const bool folderTakesNewFiles =
        ::access(QFile::encodeName(folderOf(target_)).constData(), W_OK | X_OK) == 0;
    // A new file in its place would part the file from its other names, as on Windows.
    inPlace_ = !folderTakesNewFiles || (exists && old.st_nlink > 1);
    if (!refused_ && !inPlace_)
        file_ = std::make_unique<QSaveFile>(target_);
}

// Dropping the QSaveFile uncommitted removes the new content.
PendingSave::~PendingSave() = default;

void PendingSave::prepare(const QByteArray& bytes) {
    if (refused_)
        return;
    if (inPlace_) {
        bytes_ = bytes;
        ok_ = true;
        return;
    }
    ok_ = file_->open(QIODevice::WriteOnly) && writeAndFlush(*file_, bytes, steps_);
    if (ok_)
        written_ = stampOfDescriptor(file_->handle());
}

bool PendingSave::commit() {
    if (!ok_)
        return false;
    ok_ = false;
    if (inPlace_)
        return writeInPlace();
    if (!steps_(SaveStep::Rename, *file_, {}))
        return false;
    // The rename moves the file's change time and nothing else: the file the name gives now is
    // the one written as long as the rest of its stamp is.
    const FileStamp there = stampOf(target_);
    if (there.exists && there.inode == written_.inode && there.device == written_.device &&
        there.size == written_.size && there.modifiedNs == written_.modifiedNs)
        written_ = there;
    return flushFolder(folderOf(target_));
}

bool PendingSave::writeInPlace() {
    // Opened without truncating: until the new length is reserved the old content is whole, so
    // a full disk leaves it as it was. Only a failure after that can leave the file torn.
    const int fd =
        ::open(QFile::encodeName(target_).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    if (!steps_(SaveStep::Reserve, file, bytes_))
        return false;
    damaged_ = true;
    if (!steps_(SaveStep::Write, file, bytes_) || !file.resize(bytes_.size()) ||
        !steps_(SaveStep::Flush, file, {}))
        return false;
    damaged_ = false;
    written_ = stampOfDescriptor(file.handle());
    return true;
}

void removeStaleSaves(const QString& path) {
    const QFileInfo file(resolveLinks(path));
    QDir folder = file.dir();
    const QRegularExpression stale(QStringLiteral("^\\.%1\\.[0-9a-z]{1,7}\\.tmp$")
                                       .arg(QRegularExpression::escape(file.fileName())));
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names)
        if (stale.match(name).hasMatch())
            folder.remove(name);
}

bool saveFile(const QString& path, const QByteArray& bytes, const SaveSteps& steps, bool* damaged,
              FileStamp* written) {
    PendingSave save(path, steps);
    save.prepare(bytes);
    const bool saved = save.commit();
    if (damaged)
        *damaged = save.damaged();
    if (written)
        *written = save.written();
    return saved;
}

bool createNewFile(const QString& path, QByteArrayView bytes, const SaveSteps& steps) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    if (!writeAndFlush(file, bytes, steps) || !file.flush()) {
        file.remove();
        return false;
    }
    file.close();
    // A name that may be lost is no file made: nobody is told of it as of one that was.
    if (!flushFolder(folderOf(path))) {
        file.remove();
        return false;
    }
    return true;
}

} // namespace store
