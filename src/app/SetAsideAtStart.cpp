/*
 * Goes through the data files at start and, for each text set aside beside one, merges it where
 * its base is known, records its checksum as merged and moves it to the aside folder. merge()
 * chooses by file name between the term list, the settings and a memo, and works from the base,
 * what the window holds and the text set aside. It returns a sentence for the notice; an empty one
 * marks a text without a base, so merge() must not return an empty string.
 */
#include "app/SetAsideAtStart.h"

#include "app/DataFileControls.h"
#include "app/NoticeTexts.h"
#include "base/LineEnds.h"
#include "config/SettingsMemo.h"
#include "platform/widgets/MemoUpdate.h"
#include "store/ConflictCopies.h"
#include "store/SearchTerms.h"
#include "store/TextMerge.h"
#include "ui/MWform.h"

#include <QFileInfo>

namespace app {

namespace {

// Merges the text into what stands for the file; says what was merged for a notice.
QString merge(TForm1& form, const QString& windowsPath, const QString& base, const QString& text) {
    const QString shown = shownAs(form, windowsPath);
    if (windowsPath == store::kTermFileName) {
        const QStringList ours = comboItems(form.termBox());
        const QStringList merged =
            store::mergeTerms(store::splitTerms(base), ours, store::splitTerms(text));
        if (merged != ours)
            setTerms(form.termBox(), merged);
        return QStringLiteral("%1: the terms it held were merged in").arg(shown);
    }
    if (windowsPath == store::kSettingsFileName) {
        // The file's settings were saved first: where both changed one, they stay.
        const auto [merged, error, ours] = config::mergeSettingsIn(
            form, base::toCrLf(text), [&base](const QString&) { return base::toCrLf(base); });
        if (!error.isEmpty())
            return QStringLiteral("%1. %2: those it held were not taken").arg(error, shown);
        return merged.conflicts ? QStringLiteral("%1: those it held were merged in; where the "
                                                 "file changed the same setting, the file's stays")
                                      .arg(shown)
                                : QStringLiteral("%1: those it held were merged in").arg(shown);
    }
    // The loop stops at 8 without comparing that page's name, so page 8 stands for whatever
    // matched none of 1 to 7. This relies on windowsPath naming a memo's file once the terms and
    // the settings are dealt with above.
    int page = 1;
    while (page < 8 && store::memoFileName(page) != windowsPath)
        ++page;
    platform::TMemo& memo = form.memo(page);
    const QString tab = form.tabName(page);
    const QString fileName = QFileInfo(form.dataFiles().mappedPath(windowsPath)).fileName();
    // The memo's text goes in as it is, while the base and the text set aside are brought to CRLF,
    // so that no line counts as changed for its line end alone.
    const QString ours = memo.text();
    const store::MergedText merged =
        store::mergeText(base::toCrLf(base), ours, base::toCrLf(text),
                         QStringLiteral("tab %1, as typed here").arg(tab),
                         QStringLiteral("%1, as set aside").arg(fileName));
    if (merged.text != ours)
        platform::replaceAsOneStep(memo, merged.text);
    if (!merged.conflicts)
        return QStringLiteral("%1: the text it held was merged in").arg(shown);
    // The sides follow the order of the arguments to mergeText: the memo's text first, the one set
    // aside second. Swapping them there would make this notice wrong.
    return QStringLiteral("%1: the text it held changed the same lines as the file\nBoth versions "
                          "are in the memo: the file's after the line <<<<<<<, the one set aside "
                          "after =======, up to >>>>>>>. Keep the lines you want, then delete the "
                          "three marker lines")
        .arg(shown);
}

} // namespace

void takeInSetAside(TForm1& form, const QString& asideFolder) {
    store::DataFiles& files = form.dataFiles();
    for (const store::DataFile file : store::kDataFiles) {
        const QString windowsPath = store::windowsPath(file);
        QStringList told;
        for (const store::DataFiles::SetAside& aside : files.setAsideInSharedFolder(windowsPath)) {
            if (aside.othersToMerge)
                continue; // the machine that set it aside has its base, and merges it
            const QString name = QFileInfo(aside.path).fileName();
            QString merged;
            if (aside.base) {
                merged = merge(form, windowsPath, *aside.base, store::decodeText(aside.bytes).text);
                // The checksum is of the file's bytes, not of the decoded text, as
                // SyncCopies::takeIn records its copies. It is recorded before the move, so it
                // stands even when the move fails.
                files.mergedIn(windowsPath, store::FileVersion{{}, aside.bytes}.checksum());
            }
            QString reason;
            const QString moved = store::moveInto(aside.path, asideFolder, &reason);
            // An empty path means the move failed, with the cause in reason. This is tested before
            // alreadyIn, so a file that stays in the shared folder is told of even when its text
            // is in already.
            if (moved.isEmpty())
                told << QStringLiteral("%1 could not be moved out of the shared folder (%2)")
                            .arg(name, reason);
            else if (aside.alreadyIn)
                continue; // its text is in the file already
            else if (!merged.isEmpty())
                told << QStringLiteral("%1, set aside by an earlier close, was merged. %2.\nIt "
                                       "was moved to %3.")
                            .arg(name, merged, moved);
            else
                told << QStringLiteral("%1: %2 holds text set aside by an earlier close that "
                                       "cannot be merged, as what it was made from is not "
                                       "known\nIt was moved out of the shared folder, to %3; "
                                       "take from it what you need.")
                            .arg(shownAs(form, windowsPath), name, moved);
        }
        // Everything told of one data file goes into one notice, as a newer notice on the same
        // subject replaces the older.
        if (!told.isEmpty())
            form.application().tell(&form, told.join(QStringLiteral("\n")), platform::BoxIcon::None,
                                    true, windowsPath);
    }
}

} // namespace app
