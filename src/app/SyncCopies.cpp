#include "app/SyncCopies.h"

#include "app/DataFileControls.h"
#include "app/NoticeTexts.h"
#include "base/LineEnds.h"
#include "config/SettingsMemo.h"
#include "platform/MemoUpdate.h"
#include "store/FileRead.h"
#include "store/MarkerLines.h"
#include "store/SearchTerms.h"
#include "store/TextEncoding.h"
#include "store/TextMerge.h"
#include "ui/MWform.h"

#include <QDir>
#include <QFileInfo>

namespace app {

namespace {

QStringList dataFiles() {
    QStringList names;
    for (const store::DataFile file : store::kDataFiles)
        names << store::windowsPath(file);
    return names;
}

} // namespace

SyncCopies::SyncCopies(TForm1& form, QString asideFolder, qsizetype capacity)
    : form_(form)
    , aside_(std::move(asideFolder))
    , capacity_(capacity) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &SyncCopies::look);
    later_.setSingleShot(true);
    connect(&later_, &QTimer::timeout, this, &SyncCopies::look);
    connect(&watch_, &platform::FileWatch::touched, this, [this] {
        if (!retry_.isActive())
            retry_.start(0);
    });
}

void SyncCopies::start() {
    if (std::exchange(started_, true))
        return;
    // The folders the files are in are watched with them: a copy appears there.
    QStringList files;
    for (const QString& name : dataFiles())
        files << form_.dataFiles().mappedPath(name);
    watch_.watch(files);
    look();
}

void SyncCopies::look() {
    std::map<QString, QStringList> byFolder; // file names by their folder
    QStringList fileNames;
    for (const QString& name : dataFiles()) {
        const QFileInfo file(form_.dataFiles().mappedPath(name));
        byFolder[file.absolutePath()] << file.fileName();
        fileNames << file.fileName();
    }
    std::vector<Told> told;
    bool waiting = false;
    bool later = false;
    present_.clear();
    moved_.clear();
    for (const auto& [folder, names] : byFolder) {
        for (const store::ConflictCopy& copy : store::findConflictCopies(folder, names)) {
            present_ << copy.path;
            if (left_.contains(copy.path))
                continue;
            const Step step = takeIn(copy, told);
            if (step == Step::Wait)
                waiting = true;
            else if (step == Step::Later)
                later = true;
            else if (step == Step::Leave)
                left_ << copy.path;
        }
    }
    std::erase_if(seen_, [&](const auto& entry) { return !present_.contains(entry.first); });
    left_.removeIf([&](const QString& path) { return !present_.contains(path); });
    waitTold_.removeIf([&](const QString& path) { return !present_.contains(path); });
    // The copies' text is in the memos now: the folder keeps the last few, for a look back.
    if (!moved_.isEmpty())
        store::pruneMovedCopies(aside_, fileNames, moved_, kKeptCopies, kKeptBytes);
    for (const Told& notice : told)
        tell(notice);
    if (waiting)
        retry_.start(int(kSettleTime.count()) / 2);
    if (later && !later_.isActive())
        later_.start(kLaterTime);
}

// The path's stamp has stayed the same for kSettleTime.
bool SyncCopies::settled(const QString& path) {
    const store::FileStamp stamp = store::stampOf(path);
    Seen& seen = seen_[path];
    if (!seen.since.isValid() || seen.stamp != stamp) {
        seen = Seen{stamp, {}, std::nullopt};
        seen.since.start();
        return false;
    }
    return seen.since.elapsed() >= kSettleTime.count();
}

// Start-up could read the data file as it is now, so this run takes it in shortly. Found out once
// for each state of the file.
bool SyncCopies::readableNow(const QString& windowsPath) {
    Seen& seen = seen_[form_.dataFiles().mappedPath(windowsPath)];
    if (!seen.readable) {
        store::DataFiles probe(capacity_);
        try {
            probe.read(windowsPath);
            seen.readable = true;
        } catch (const base::TError&) {
            seen.readable = false;
        }
    }
    return *seen.readable;
}

SyncCopies::Step SyncCopies::takeIn(const store::ConflictCopy& copy, std::vector<Told>& told) {
    store::DataFiles& files = form_.dataFiles();
    const QString copyPath = copy.path;
    const QString copyName = QFileInfo(copyPath).fileName();
    QString windowsPath;
    for (const QString& name : dataFiles()) {
        const QFileInfo file(files.mappedPath(name));
        if (file.fileName() == copy.original &&
            file.absolutePath() == QFileInfo(copyPath).absolutePath())
            windowsPath = name;
    }
    // What a notice about the copy is about: a newer one on the same file replaces it.
    const QString subject = windowsPath.isEmpty() ? copy.original : windowsPath;
    // Anything can be put in a shared folder under a copy's name: only a file is read, and no link
    // is followed, so that no other file of the user's reaches a memo and the other machines.
    switch (store::entryKindOf(copyPath)) {
    case store::EntryKind::None:
        return Step::Done; // gone meanwhile
    case store::EntryKind::Link:
        return setAside(
            copyPath, QStringLiteral("%1 is a symbolic link, so it was not followed").arg(copyName),
            subject, told);
    case store::EntryKind::Folder:
        return setAside(copyPath, QStringLiteral("%1 is a folder, not a file").arg(copyName),
                        subject, told);
    case store::EntryKind::Special:
        return setAside(copyPath, QStringLiteral("%1 is no file, so it was not read").arg(copyName),
                        subject, told);
    case store::EntryKind::Regular:
        break;
    }
    if (!settled(copyPath))
        return Step::Wait;

    // A file this run could not read has nothing to merge into; the copy waits for it.
    if (windowsPath.isEmpty() || !files.isKnown(windowsPath))
        return waitForFile(copyPath,
                           windowsPath.isEmpty() ? copy.original : files.mappedPath(windowsPath),
                           subject, told);
    // The file itself is taken in first (a sync tool puts the other version in its place as it
    // makes the copy): until this run knows the file as it is now, the copy waits, on a timer
    // while the run can read the file and so takes it in shortly.
    const QString stored = files.mappedPath(windowsPath);
    if (!files.isCurrent(windowsPath)) {
        present_ << stored;
        if (!settled(stored) || readableNow(windowsPath))
            return Step::Wait;
        return waitForFile(copyPath, stored, subject, told);
    }

    // As the data files are read.
    const qint64 readLimit = store::mostBytesFor(capacity_);
    const QString tooLarge =
        QStringLiteral("%1 is larger than a memo can hold, so nothing was merged from it")
            .arg(copyName);
    const store::FileBytes bytes =
        store::readRegularFile(copyPath, readLimit, store::Links::NotFollowed);
    if (bytes.status == store::FileBytes::Status::TooLarge)
        return setAside(copyPath, tooLarge, subject, told);
    if (bytes.status != store::FileBytes::Status::Read) {
        told.push_back(
            {subject, QStringLiteral("%1: a copy from %2 could not be read\n"
                                     "The sync tool's copy %3 was left where it is.")
                          .arg(shownAs(form_, windowsPath), machineOf(copyName).name, copyName)});
        return Step::Leave;
    }
    const QString text = store::decodeText(bytes.bytes).text;
    if (base::crLfLength(text) > capacity_)
        return setAside(copyPath, tooLarge, subject, told);
    const store::DataFiles::CopyPlan plan = files.planCopy(windowsPath, bytes.bytes);
    using Kind = store::DataFiles::CopyPlan::Kind;
    // Another machine's version, which that machine merges and moves aside; looked at again
    // until it is gone, or in what this run holds, or left too long.
    if (plan.kind == Kind::NotOurs)
        return Step::Later;
    if (plan.kind == Kind::Wait)
        return Step::Wait;
    if (plan.kind == Kind::AlreadyIn) {
        // Merged before, here or on another machine: merged again, its lines would come twice.
        QString reason;
        const QString moved = store::moveInto(copyPath, aside_, &reason);
        if (moved.isEmpty())
            return Step::Leave;
        moved_ << moved;
        return Step::Done;
    }
    const std::optional<QString> into = merge(windowsPath, copyPath, text, plan.base);
    if (!into)
        return setAside(copyPath,
                        QStringLiteral("Merged with what this run holds, %1 would make more than a "
                                       "memo can hold, so nothing was merged from it")
                            .arg(copyName),
                        subject, told);
    files.mergedIn(windowsPath, store::FileVersion{{}, bytes.bytes}.checksum());
    QString reason;
    const QString moved = store::moveInto(copyPath, aside_, &reason);
    if (moved.isEmpty()) {
        told.push_back({subject, QStringLiteral("%1\nThe sync tool's copy %2 stays in the "
                                                "notes folder: it could not be moved aside "
                                                "(%3).")
                                     .arg(into->isEmpty() ? shownAs(form_, windowsPath) +
                                                                QStringLiteral(": a copy stays")
                                                          : *into,
                                          copyName, reason)});
        return Step::Leave;
    }
    moved_ << moved;
    if (!into->isEmpty())
        told.push_back({subject, *into});
    return Step::Done;
}

// Moves a copy that is not merged where nothing is removed; `why` starts the sentence told.
SyncCopies::Step SyncCopies::setAside(const QString& copyPath, const QString& why,
                                      const QString& subject, std::vector<Told>& told) {
    QString reason;
    const QString moved = store::moveInto(copyPath, unmergedFolder(), &reason);
    if (moved.isEmpty()) {
        told.push_back(
            {subject, QStringLiteral("%1; it could not be moved to %2 (%3), so it was left where "
                                     "it is")
                          .arg(why, unmergedFolder(), reason)});
        return Step::Leave;
    }
    told.push_back({subject, QStringLiteral("%1; it was moved to %2").arg(why, moved)});
    return Step::Done;
}

// Nothing changes for the copy until something in the folder does: told once, and no timer runs.
SyncCopies::Step SyncCopies::waitForFile(const QString& copyPath, const QString& stored,
                                         const QString& subject, std::vector<Told>& told) {
    if (!waitTold_.contains(copyPath)) {
        waitTold_ << copyPath;
        told.push_back({subject, QStringLiteral("%1 waits to be merged until %2 can be read")
                                     .arg(QFileInfo(copyPath).fileName(), stored)});
    }
    return Step::Stuck;
}

// Merges a copy's text into what stands for its file; says what it did, as a notice (empty when
// the copy held nothing new). Nothing, and nothing merged, when the merged text would be more
// than a memo holds: the file could not be read again.
std::optional<QString> SyncCopies::merge(const QString& windowsPath, const QString& copyPath,
                                         const QString& copyText,
                                         const std::optional<QString>& knownBase) {
    store::DataFiles& files = form_.dataFiles();
    const QString copyName = QFileInfo(copyPath).fileName();
    QStringList known = files.knownTexts(windowsPath);
    if (windowsPath == store::kTermFileName) {
        const QStringList ours = comboItems(*form_.combo);
        const QStringList theirs = store::splitTerms(copyText);
        for (QString& text : known)
            text = store::joinTerms(store::splitTerms(text));
        const QString base =
            knownBase ? store::joinTerms(store::splitTerms(*knownBase))
                      : store::copyBase(store::joinTerms(ours), store::joinTerms(theirs), known);
        const QStringList merged = store::mergeTerms(store::splitTerms(base), ours, theirs);
        if (store::joinTerms(merged).size() > capacity_)
            return std::nullopt;
        if (merged != ours)
            setTerms(*form_.combo, merged);
        return QStringLiteral("The search terms: the changes made %1 were merged in")
            .arg(madeOn(machineOf(copyName)));
    }
    for (QString& text : known)
        text = base::toCrLf(text);
    const QString theirs = base::toCrLf(copyText);
    // The version the copy was made from, as the records tell it; else the likeliest one known.
    const auto baseFor = [&](const QString& ours) {
        return knownBase ? base::toCrLf(*knownBase) : store::copyBase(ours, theirs, known);
    };
    if (windowsPath == store::kSettingsFileName) {
        // This run's settings as shut-down would write them, the colours and size included.
        const QString ours = config::settingsAtEnd(*form_.secret, *form_.MemA);
        const store::MergedText merged = store::mergeSettings(baseFor(ours), ours, theirs);
        const QString error =
            merged.text == ours ? QString() : config::takeSettingsText(form_, merged.text);
        const CopyMachine machine = machineOf(copyName);
        if (!error.isEmpty())
            return QStringLiteral("%1. The settings: those changed %2 were not taken, so nothing "
                                  "of them changed here\nThe sync tool's copy is kept as %3 in "
                                  "the folder tarvoner.aside-sync, beside the recovery journal.")
                .arg(error, madeOn(machine), copyName);
        if (!merged.conflicts)
            return QStringLiteral("The settings: the changes made %1 were merged in")
                .arg(madeOn(machine));
        const QString merging =
            QStringLiteral("The settings: some were changed both here and %1\nWhere both "
                           "changed a setting, this window's stays")
                .arg(madeOn(machine));
        const store::DataFiles::EndSave kept = files.keepOtherVersion(windowsPath, theirs);
        if (kept.outcome != store::DataFiles::Outcome::SetAside)
            return QStringLiteral("%1; the other version could not be kept beside it (Cannot "
                                  "create file %2), and is kept as %3 in the folder "
                                  "tarvoner.aside-sync, beside the recovery journal.")
                .arg(merging, kept.asidePath, copyName);
        if (kept.again)
            return merging + QLatin1Char('.'); // told where the other versions go the first time
        return QStringLiteral("%1; the other version was saved as %2 beside the settings file.")
            .arg(merging, QFileInfo(kept.asidePath).fileName());
    }
    int page = 1;
    while (page <= 8 && store::memoFileName(page) != windowsPath)
        ++page;
    platform::TMemo& memo = *form_.memoOfPage(page);
    const QString ours = memo.text();
    const QString tab = form_.Tabber->pageCaption(page);
    // Another machine took in the same copy and made the same block, naming the machines as it
    // knows them: nothing is new in it.
    if (store::sameButMarkerLabels(ours, theirs))
        return QString();
    const CopyMachine machine = machineOf(copyName);
    const store::MergedText merged =
        store::mergeText(baseFor(ours), ours, theirs, oursLabel(tab), theirsLabel(tab, machine));
    if (merged.text.size() > capacity_)
        return std::nullopt;
    if (merged.text != ours)
        platform::replaceAsOneStep(memo, ours, merged.text);
    if (!merged.conflicts)
        return QStringLiteral("Tab %1: the changes made %2 were merged in\nThey were in other "
                              "lines than this window's; nothing to do.")
            .arg(tab, madeOn(machine));
    const QString todo = QStringLiteral("Keep the lines you want, then delete the three marker "
                                        "lines.");
    if (machine.here)
        return QStringLiteral("Tab %1: an earlier save of yours came back\nThe sync tool had set "
                              "it apart when another machine changed the same lines. Both "
                              "versions are in the memo: the other machine's after the line "
                              "<<<<<<<, yours after =======, up to >>>>>>>. %2")
            .arg(tab, todo);
    return QStringLiteral("Tab %1: %2 changed the same lines\nBoth versions are in the memo: yours "
                          "after the line <<<<<<<, %2's after =======, up to >>>>>>>. %3")
        .arg(tab, machine.name, todo);
}

void SyncCopies::tell(const Told& told) {
    form_.application().tell(&form_, told.text, platform::BoxIcon::None, true, told.windowsPath);
}

} // namespace app
