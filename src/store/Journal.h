#pragma once

// The recovery journal: everything shut-down would write, kept while the program runs, so that a
// run that ends without its shut-down (a kill, a lost display, a crash) loses nothing. It is a
// folder of parts, one per memo, one for the term list, one for the settings lines and one for
// the data files' stamps; each part is written on its own, safely, when it changes. A part that
// is absent was never changed by the run that wrote the journal.
// Its jobs each have a header of their own: the parts' bytes (JournalFormat.h), reading them back
// (JournalReplay.h) and writing a memo's part (JournalWriter.h); this one is the journal as a
// whole, and brings them all in.

#include "store/JournalFormat.h"
#include "store/JournalReplay.h"
#include "store/JournalWriter.h"

#include <array>
#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace store {

class Journal {
public:
    // $XDG_STATE_HOME/tarvoner, or ~/.local/state/tarvoner when that is not set.
    static QString defaultFolder();
    // How many journals moved aside are kept.
    static constexpr int kKeptAside = 5;

    // The journal of one instance name (the name the single-instance lock goes by).
    Journal(QString folder, QString instanceName);

    const QString& folder() const { return folder_; }
    // The journal's own folder: "<folder>/<instance>.journal".
    QString path() const;
    bool exists() const;

    // Replaces one part: a new file, flushed, renamed over the old one, the folder flushed. The
    // folders are made as needed, readable by this user only. False, with the reason, when the
    // part could not be written (or the folder not flushed: the part may not survive a power
    // cut); the part as it was stays, or the new one.
    bool write(int part, const QByteArray& bytes, QString* reason) const;

    // Every part there is. Nothing, with the reason, when a part is torn or not a journal part.
    // A memo part built on its data file starts from `bases` (by memo), when given.
    std::optional<JournalContent> read(QString* reason,
                                       const std::array<MemoBase, 8>* bases = nullptr) const;

    // Gone, with everything in it.
    bool remove() const;

    // Moved to a folder beside it named after the time ("<instance>.aside-2026-12-21-044000").
    // Of the folders moved aside, this newest one is always kept, and the ones before it as long
    // as all kept take at most twice its size (with `comingBytes` that are still to be put in
    // it), kKeptAside at most. Returns the new path, or empty with the reason.
    QString setAside(const QDateTime& when, QString* reason, qint64 comingBytes = 0) const;
    // Puts a copy of the data file's bytes (by memo; empty: none) beside each memo part built on
    // its data file in a journal moved aside ("memo2.base"), so that the part is whole without
    // the file, which the run after it may change. Touches nothing but those files. False, with
    // the reason of the first that failed, when a copy could not be made or may not survive a
    // power cut; the others are made all the same.
    static bool keepBases(const QString& asideFolder, const std::array<QByteArray, 8>& bases,
                          QString* reason);
    // The journals moved aside, oldest first.
    QStringList setAsideFolders() const;
    // Where a sync tool's conflict copies go once merged ("<folder>/<instance>.aside-sync"): kept
    // with the journals moved aside, but never removed to make room.
    QString syncCopiesFolder() const;
    // A memo's part, to be written.
    MemoLog memoLog(int part) const { return MemoLog(*this, part); }

private:
    friend class MemoLog;
    QString folder_;
    QString instance_;
};

} // namespace store
