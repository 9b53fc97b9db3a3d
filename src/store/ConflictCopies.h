#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace store {

// Sync tools keep both versions when two machines changed a file before it was synced: one stays
// under the file's name, the other goes beside it under a name of the tool's making. Each tool's
// naming is known here, and nowhere else.

// The name of the file a conflict copy was made from ("Tarvon.sync-conflict-20261221-101500-
// ABCDEF1.rb1" gives "Tarvon.rb1"); empty for a name that is no conflict copy.
QString conflictCopyOriginal(const QString& fileName);

struct ConflictCopy {
    QString path;     // the copy
    QString original; // the one of the names asked for that it was made from
};

// The conflict copies in `folder` of the files named (matched without regard to letter case, as
// data files are), in the order of their names: a sync tool names them after the time. Whatever
// bears such a name counts, a symbolic link, a folder or a FIFO as well as a file: each is found
// so that it can be moved out of the way, and nothing of it is read here.
std::vector<ConflictCopy> findConflictCopies(const QString& folder, const QStringList& fileNames);

// The text a conflict copy was most likely made from, among the texts this run knew for its file
// (`known`, newest first), with the same line ends as the others: the other machine changed the
// copy from there, while every later text here also holds this machine's own changes, so it is
// the one whose lines differ from the copy's least (of two as near, the newer). Never the
// memo's own text (`ours`) nor the copy's: a copy is made when both machines changed the file.
// Empty when none is left: then the two have nothing known in common.
QString copyBase(const QString& ours, const QString& copy, const QStringList& known);

// Moves what stands at `path` into `folder`, made as needed and readable by this user only,
// keeping its name, or adding "-2", "-3"... before the last dot when that is taken; nothing is
// ever written over. A symbolic link is moved as the link, never what it leads to; across file
// systems a file is copied and a link made anew, while a FIFO, socket, device or folder is left
// where it is. Its modification time becomes the time of the move. Returns the new path, or empty
// with the reason.
QString moveInto(const QString& path, const QString& folder, QString* reason);

// The file a conflict copy was made from, for a name moveInto may have given the copy (the name
// itself, or that with "-2", "-3"... before the last dot), when it is one of `fileNames`
// (matched without regard to letter case); empty for any other name.
QString movedCopyOriginal(const QString& fileName, const QStringList& fileNames);

// Removes the oldest of the copies moved into `folder` while there are more than `keptCount` or
// they take more than `keptBytes` in all: oldest by modification time (moveInto sets it), then by
// name. The newest always stays, however large, and so do those in `keep`. Only what bears a
// moved copy's name of one of `fileNames` (see movedCopyOriginal) and is a file or a symbolic
// link counts and may be removed: a link is removed itself, never followed; anything else in the
// folder is left alone.
void pruneMovedCopies(const QString& folder, const QStringList& fileNames, const QStringList& keep,
                      int keptCount, qint64 keptBytes);

} // namespace store
