#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <QByteArray>
#include <QString>
#include <vector>

#include "store/ByteSink.h"

namespace store {

// Writes bytes to an open file descriptor, all of them or fail. Tests put a failing one in its
// place to see what a save that breaks off half way leaves behind.
using WriteStep = std::function<bool(int fd, QByteArrayView bytes)>;
bool writeAllBytes(int fd, QByteArrayView bytes);

// Replaces a file's whole content so that a crash, a kill or a full disk leaves the old content or
// the new, never a torn file: a new file in the same folder, flushed, renamed over the old one,
// the folder flushed. The old file's permissions are kept; a symbolic link is written through to
// its target. Where the folder takes no new file, the file has more than one hard link or belongs
// to another user, the file is written in place instead. False when the file could not be
// written: missing folder, no access, a read-only file (then left as it was), a failed write.
bool saveFile(const QString& path, QByteArrayView bytes, const WriteStep& write = writeAllBytes);

// Safe replaces of several files in a row, as saveFile one after another makes them, each file
// saved on a thread of its own so that its flush to disk overlaps the work on the files after
// it. Nothing of that overlap can be seen from outside: a file is written only once the file
// before it was written in full (in place: put in place), it is put in place only once the file
// before it was, and once a file has failed no later file is written or put in place.
class SaveSequence {
public:
    // Makes a file's bytes and hands them over in pieces; runs on the file's own thread. Pieces
    // made once the file's turn to write has come go to disk at once, the others wait for it.
    using Make = std::function<void(const ByteSink& put)>;

    SaveSequence();
    // Waits until every file begun is saved or given up.
    ~SaveSequence();
    SaveSequence(const SaveSequence&) = delete;
    SaveSequence& operator=(const SaveSequence&) = delete;

    void begin(const QString& path, Make make, WriteStep write = writeAllBytes);
    // Waits for the oldest file begun and not yet asked for. False as saveFile says false, and
    // for every file after one that failed. An exception make() threw comes out here.
    bool finishNext();

private:
    struct Item;
    bool save(std::size_t index, const QString& path, const Make& make, const WriteStep& write);
    void waitForTurn(const std::size_t& turn, std::size_t index);
    bool isTurn(const std::size_t& turn, std::size_t index);
    void passTurn(std::size_t& turn);
    bool failedBefore(std::size_t index);
    void fail(std::size_t index);

    std::vector<std::unique_ptr<Item>> items_;
    std::size_t finished_ = 0;
    std::mutex mutex_;
    std::condition_variable turnChanged_;
    // Guarded by mutex_: whose turn it is to write and to put in place, the first file failed.
    std::size_t writeTurn_ = 0;
    std::size_t replaceTurn_ = 0;
    std::size_t firstFailure_ = SIZE_MAX;
};

// Creates a file that does not exist yet and writes bytes to it; never touches an existing file.
bool createNewFile(const QString& path, QByteArrayView bytes,
                   const WriteStep& write = writeAllBytes);

// The file a chain of symbolic links ends at (the path itself when it is no link).
QString resolveLinks(const QString& path);

} // namespace store
