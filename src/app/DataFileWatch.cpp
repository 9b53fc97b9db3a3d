#include "app/DataFileWatch.h"

#include "app/DataFileControls.h"
#include "config/SettingsMemo.h"
#include "platform/widgets/MemoUpdate.h"
#include "store/SearchTerms.h"
#include "store/TextMerge.h"
#include "ui/MWform.h"

#include <QFileInfo>
#include <QTextDocument>
#include <QTimer>

namespace app {

using store::DataFiles;

DataFileWatch::DataFileWatch(TForm1& form)
    : form_(form)
    , settle_(form.application().services().timer([this] { settle(); }))
    , forget_(form.application().services().timer([this] { forgetMerges(); })) {
    countWait_.setInterval(50);
    connect(&countWait_, &QTimer::timeout, this, [this] { showCountWhenDone(countedPage_); });
    QStringList files;
    for (const store::DataFile file : store::kDataFiles) {
        seen_[store::indexOf(file)] = form_.dataFiles().lastStamp(store::windowsPath(file));
        files << form_.dataFiles().mappedPath(store::windowsPath(file));
    }
    for (int page = 1; page <= 8; ++page)
        synced_[std::size_t(page - 1)] = form_.memo(page).document()->revision();
    // A long memo gets the text start-up read once the window is up: it holds its file then.
    connect(&form_.pendingTexts(), &platform::PendingTexts::handedOver, this,
            [this](platform::TMemo* memo, platform::PendingTexts::Source source) {
                for (int page = 1; page <= 8; ++page)
                    if (&form_.memo(page) == memo && source == platform::PendingTexts::Source::File)
                        synced_[std::size_t(page - 1)] = memo->document()->revision();
            });
    connect(&watch_, &platform::FileWatch::touched, this, &DataFileWatch::touched);
    watch_.watch(files);
    // A file changed after start-up read it and before the watch began is seen as well.
    QTimer::singleShot(0, this, &DataFileWatch::touched);
}

void DataFileWatch::touched() {
    DataFiles& files = form_.dataFiles();
    bool any = false;
    const QDateTime now = form_.application().services().now();
    for (const store::DataFile file : store::kDataFiles) {
        const QString path = store::windowsPath(file);
        if (!files.isKnown(path))
            continue;
        const store::FileStamp stamp = store::stampOf(files.mappedPath(path));
        const std::size_t i = store::indexOf(file);
        if (stamp == seen_[i])
            continue;
        seen_[i] = stamp;
        lastChanged_[i] = now;
        if (!std::exchange(pending_[i], true))
            changedSince_[i] = now;
        any = true;
    }
    // Every change starts the wait again: a file is read once it has been quiet that long. So
    // is a version another machine saved that has to be merged: merged at once, machines saving
    // at the same moment race each other in the sync tool, which then skips versions a merge
    // needs for its base. One the memo takes as it is, with nothing to merge, is taken at once:
    // it changes nothing that is saved. Its record may come a moment after it, and the wait is
    // cut short then.
    bool ahead = false;
    for (const store::DataFile file : store::kDataFiles)
        ahead = ahead || (pending_[store::indexOf(file)] && takenAsItIs(file));
    if (ahead)
        settle_->start(kAheadTime);
    else if (any)
        settle_->start(kSettleTime);
}

bool DataFileWatch::takenAsItIs(store::DataFile file) {
    if (!store::isMemo(file))
        return false;
    // The memo holds what the file held: untouched since it took it, or saved since it was typed
    // in. The merge decides as it always does; this only says it need not wait.
    const int page = store::pageOf(file);
    const platform::TMemo& memo = form_.memo(page);
    const QString path = store::windowsPath(file);
    DataFiles& files = form_.dataFiles();
    return !form_.pendingTexts().holds(memo) && files.holdsVersionMadeFromKnown(path) &&
           (memo.document()->revision() == synced_[std::size_t(page - 1)] ||
            files.holds(path, memo.text()));
}

void DataFileWatch::settle() {
    DataFiles& files = form_.dataFiles();
    const QDateTime now = form_.application().services().now();
    // The shortest wait left before a file still settling is quiet long enough.
    qint64 waitMs = -1;
    const auto wait = [&waitMs](qint64 ms) { waitMs = waitMs < 0 ? ms : std::min(waitMs, ms); };
    for (const store::DataFile file : store::kDataFiles) {
        const std::size_t i = store::indexOf(file);
        if (!pending_[i])
            continue;
        const store::FileStamp stamp = store::stampOf(files.mappedPath(store::windowsPath(file)));
        if (stamp != seen_[i]) {
            seen_[i] = stamp;
            lastChanged_[i] = now;
            wait(kSettleTime.count());
            continue;
        }
        const qint64 quiet = lastChanged_[i].msecsTo(now);
        if (quiet >= 0 && quiet < kSettleTime.count() && !takenAsItIs(file)) {
            wait(kSettleTime.count() - quiet);
            continue;
        }
        // Another machine's save waits a moment for its record, which tells what it was made from.
        if (!files.readyToTake(store::windowsPath(file))) {
            wait(kSettleTime.count());
            continue;
        }
        pending_[i] = false;
        const bool whole = files.holdsRecordedVersion(store::windowsPath(file));
        if (const auto change = files.readChange(store::windowsPath(file)))
            take(file, *change, whole);
    }
    if (waitMs >= 0)
        settle_->start(std::chrono::milliseconds(waitMs));
}

void DataFileWatch::take(store::DataFile file, const DataFiles::Change& change, bool whole) {
    if (file == store::DataFile::Settings)
        takeSettings(change);
    else if (file == store::DataFile::Terms)
        takeTerms(change);
    else
        takeMemo(store::pageOf(file), change, whole);
}

// The path of another program's save into a memo: the store has read it, in file form, with the
// version it was made from; it is merged in that form with the memo's text(), and
// replaceAsOneStep turns the result into the memo's own form.
void DataFileWatch::takeMemo(int page, const DataFiles::Change& change, bool whole) {
    platform::TMemo& memo = form_.memo(page);
    // Merged with the text start-up read, never with a memo still waiting for it.
    form_.pendingTexts().finish(memo);
    const std::size_t index = std::size_t(page - 1);
    int& synced = synced_[index];
    MemoMerge& merges = merges_[index];
    const QString fileName =
        QFileInfo(form_.dataFiles().mappedPath(store::memoFileName(page))).fileName();
    const QString tab = form_.tabName(page);
    const QDateTime seen = changedSince_[store::indexOf(store::memoFile(page))];
    // A version a machine's record tells of was saved whole: it is merged from the base the
    // records give, as it is, never as the rest of the one merged last.
    if (whole)
        merges.forget();
    if (!merges.follows(change.base, seen) && memo.document()->revision() == synced &&
        !change.concurrent) {
        // Untouched since it held the file's text: the new text replaces it.
        merges.forget();
        platform::replaceAsOneStep(memo, change.text);
        synced = memo.document()->revision();
        emit memoHoldsItsFile(page);
        showCountWhenDone(page);
        return;
    }
    const QString ours = memo.text();
    const store::MergedText merged =
        merges.merge(change.base, ours, change.text,
                     {QStringLiteral("tab %1, as typed here").arg(tab),
                      QStringLiteral("%1, as another program saved it").arg(fileName)},
                     seen, form_.application().services().now());
    forget_->start(kSoonAfter);
    platform::replaceAsOneStep(memo, merged.text);
    if (merged.text == change.text) {
        synced = memo.document()->revision();
        emit memoHoldsItsFile(page);
    }
    if (merged.conflicts)
        tell(store::memoFileName(page),
             QStringLiteral("Tab %1: another program (or machine) saved %2 with changes to the "
                            "same lines\nBoth versions are in the memo: yours after the line "
                            "<<<<<<<, the saved one after =======, up to >>>>>>>. Keep the "
                            "lines you want, then delete the three marker lines.")
                 .arg(tab, fileName));
    showCountWhenDone(page);
}

// A merge is followed only by a version seen changing soon after it; one that is still settling
// may yet be that version.
void DataFileWatch::forgetMerges() {
    bool kept = false;
    for (int page = 1; page <= 8; ++page) {
        MemoMerge& merges = merges_[std::size_t(page - 1)];
        if (!pending_[store::indexOf(store::memoFile(page))])
            merges.forget();
        kept = kept || merges.kept();
    }
    if (kept)
        forget_->start(kSoonAfter);
}

void DataFileWatch::takeSettings(const DataFiles::Change& change) {
    const QString& theirs = change.text;
    QString base = change.base;
    // Nothing of settings the window could not take went in: the next version merges from what
    // it last took, as long as nobody wrote the file in between.
    if (untakenSettings_ && untakenSettings_->text == base)
        base = untakenSettings_->base;
    // A setting changed here and, at the same time, on another machine: that machine's value,
    // saved first and in the file on every machine by now, stays on each of them.
    const bool machine = change.fromMachine;
    const auto [merged, error, ours] = config::mergeSettingsIn(
        form_, theirs, [&base](const QString&) { return base; },
        machine ? config::SettingsFrom::Machine : config::SettingsFrom::Program);
    untakenSettings_.reset();
    if (!error.isEmpty())
        untakenSettings_ = UntakenSettings{theirs, base};
    if (error.isEmpty() && !merged.conflicts)
        return;
    if (error.isEmpty() && machine) {
        tellMachineSettings(ours);
        return;
    }
    // The other program's version is kept beside the file: shut-down writes this run's settings
    // over it.
    const DataFiles::EndSave kept =
        form_.dataFiles().keepOtherVersion(store::kSettingsFileName, theirs);
    const bool failed = kept.outcome != DataFiles::Outcome::SetAside;
    const QString stored =
        QFileInfo(form_.dataFiles().mappedPath(store::kSettingsFileName)).fileName();
    // Beside the file, or (for a shared folder) where this machine keeps it.
    const QString aside =
        QFileInfo(kept.asidePath).absolutePath() ==
                QFileInfo(form_.dataFiles().mappedPath(store::kSettingsFileName)).absolutePath()
            ? QFileInfo(kept.asidePath).fileName() + QStringLiteral(" beside it")
            : kept.asidePath;
    if (!error.isEmpty()) {
        tell(store::kSettingsFileName,
             failed ? QStringLiteral("%1. The settings: another program saved %2 with settings "
                                     "that cannot be taken, so none of them were\nThe other "
                                     "program's could not be kept: Cannot create file %3")
                          .arg(error, stored, kept.asidePath)
                    : QStringLiteral("%1. The settings: another program saved %2 with settings "
                                     "that cannot be taken, so none of them were\nThe other "
                                     "program's file is kept as %3.")
                          .arg(error, stored, aside));
        return;
    }
    if (kept.again && !failed)
        return; // told when the first conflict of this run was kept there
    tell(store::kSettingsFileName,
         failed ? QStringLiteral("The settings: another program saved %1 with changes to the same "
                                 "settings\nWhere both changed a setting, this window's stays; "
                                 "the other program's could not be kept: Cannot create file %2")
                      .arg(stored, kept.asidePath)
                : QStringLiteral("The settings: another program saved %1 with changes to the same "
                                 "settings\nWhere both changed a setting, this window's stays; "
                                 "the other program's file is kept as %2.")
                      .arg(stored, aside));
}

// This run's settings gave way to another machine's where both changed one: they are kept where
// the other versions go, and the user is told once in the run.
void DataFileWatch::tellMachineSettings(const QString& ours) {
    const DataFiles::EndSave kept =
        form_.dataFiles().keepOtherVersion(store::kSettingsFileName, ours);
    const bool failed = kept.outcome != DataFiles::Outcome::SetAside;
    if (kept.again && !failed)
        return;
    const QString stored =
        QFileInfo(form_.dataFiles().mappedPath(store::kSettingsFileName)).fileName();
    tell(store::kSettingsFileName,
         failed ? QStringLiteral("The settings: another machine saved %1 with changes to the same "
                                 "settings\nWhere both changed a setting, the other machine's "
                                 "(saved first) stays, as on every machine; this window's could "
                                 "not be kept: Cannot create file %2")
                      .arg(stored, kept.asidePath)
                : QStringLiteral("The settings: another machine saved %1 with changes to the same "
                                 "settings\nWhere both changed a setting, the other machine's "
                                 "(saved first) stays, as on every machine; this window's are "
                                 "kept in %2.")
                      .arg(stored, kept.asidePath));
}

void DataFileWatch::takeTerms(const DataFiles::Change& change) {
    const QStringList theirs = store::splitTerms(change.text);
    form_.dataFiles().alsoHolds(store::kTermFileName, store::joinTerms(theirs));
    const QStringList ours = comboItems(form_.termBox());
    const QStringList merged = store::mergeTerms(store::splitTerms(change.base), ours, theirs);
    if (merged != ours)
        setTerms(form_.termBox(), merged);
}

// "Items" shows the line count of the memo in view; a memo with new text counts its lines
// while the event loop is idle, and the caption follows once it is done.
void DataFileWatch::showCountWhenDone(int page) {
    if (form_.pageInView() != page) {
        countWait_.stop();
        return;
    }
    platform::TMemo& memo = form_.memo(page);
    if (!memo.linesCounted()) {
        countedPage_ = page;
        countWait_.start();
        return;
    }
    countWait_.stop();
    form_.itemCount().setCaption(QStringLiteral("Items ") + QString::number(memo.lineCount()));
}

void DataFileWatch::tell(const QString& windowsPath, const QString& text) {
    form_.application().tell(&form_, text, platform::BoxIcon::None, true, windowsPath);
}

} // namespace app
