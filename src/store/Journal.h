#pragma once

#include "store/FileStamp.h"

#include <array>
#include <map>
#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace store {

// The recovery journal: everything shut-down would write, kept while the program runs, so that a
// run that ends without its shut-down (a kill, a lost display, a crash) loses nothing. It is a
// folder of parts, one per memo, one for the term list, one for the settings lines and one for
// the data files' stamps; each part is written on its own, safely, when it changes. A part that
// is absent was never changed by the run that wrote the journal.
enum JournalPart : int {
    kJournalMemo1 = 0, // ... kJournalMemo1 + 7: the memos of tabs A to H
    kJournalTerms = 8,
    kJournalSettings = 9,
    kJournalStamps = 10,
    kJournalPartCount = 11,
};

QString journalPartName(int part);

// What a journal holds.
struct JournalContent {
    std::array<std::optional<QString>, 8> memos; // the texts, line breaks CR LF
    std::optional<QStringList> terms;
    std::optional<QString> settings; // the settings lines as shut-down writes them, CR LF
    // Each data file (as the program names it) as that run last read or wrote it.
    std::map<QString, FileStamp> stamps;

    bool isEmpty() const;
};

// The bytes of each part, as written and read back by JournalContent.
// A memo's text in which each breakMark stands for a line break (0: the text has CR LF already).
QByteArray memoPart(const QString& text, char16_t breakMark = 0);
QByteArray termsPart(const QStringList& terms);
QByteArray settingsPart(const QString& settingsText);
QByteArray stampsPart(const std::map<QString, FileStamp>& stamps);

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
    // part could not be written; the part as it was stays.
    bool write(int part, const QByteArray& bytes, QString* reason) const;

    // Every part there is. Nothing, with the reason, when a part is torn or not a journal part.
    std::optional<JournalContent> read(QString* reason) const;

    // Gone, with everything in it.
    bool remove() const;

    // Moved to a folder beside it named after the time ("<instance>.aside-2026-12-21-044000");
    // only the last kKeptAside of those are kept. Returns the new path, or empty with the reason.
    QString setAside(const QDateTime& when, QString* reason) const;
    // The journals moved aside, oldest first.
    QStringList setAsideFolders() const;
    // Where a sync tool's conflict copies go once merged ("<folder>/<instance>.aside-sync"): kept
    // with the journals moved aside, but never removed to make room.
    QString syncCopiesFolder() const;

private:
    QString folder_;
    QString instance_;
};

} // namespace store
