#include "app/DataFileControls.h"
#include "base/LineEnds.h"
#include "config/SettingsMemo.h"
#include "store/SearchTerms.h"
#include "ui/MWform.h"

#include <QFileInfo>

using namespace app;
using config::writeSettingsAtEnd;

namespace {

// What the settings memo holds until start-up reads the settings file into it.
const QString kSettingsPlaceholder = QStringLiteral("secret");

} // namespace

std::vector<store::DataFiles::EndFile> TForm1::endFiles() {
    // Start-up stopped before it read the settings, and there is no settings file: it is made
    // from what the window shows, as a first run's would be, never from the placeholder, which
    // every later start would fail to read.
    if (secret->text() == kSettingsPlaceholder && !files_.isKnown(store::kSettingsFileName) &&
        !files_.exists(store::kSettingsFileName))
        secret->setText(config::shownSettings(*this));
    // The colours and the font size go into their settings lines.
    writeSettingsAtEnd(*secret, *MemA);
    std::vector<store::DataFiles::EndFile> saves{termsAtEnd(*combo, store::kTermFileName)};
    // A memo still waiting for the text start-up read holds nothing of its own: its file is
    // left as it is.
    for (int k = 1; k <= 8; ++k)
        if (!pendingTexts_.holds(*memoOfPage(k), platform::PendingTexts::Source::File))
            saves.push_back(memoAtEnd(*memoOfPage(k), store::memoFileName(k), QString()));
    saves.push_back(memoAtEnd(*secret, store::kSettingsFileName, kSettingsPlaceholder));
    return saves;
}

void TForm1::FormDestroy() {
    // Files this run never read are not written over; what changed in their place is set aside
    // beside them, and the user is told so once the saves are done or one of them has failed.
    QStringList setAside;
    const auto tellSetAside = [&] {
        if (!setAside.isEmpty())
            app_.showError(this, setAside.join(QStringLiteral(".\n")));
    };
    // The term list, the eight memos and the settings memo are saved in that order; the first
    // file that cannot be written ends the saves.
    std::vector<store::DataFiles::EndFile> saves = endFiles();
    // At the close, a save another machine made meanwhile is merged into the file with this run's
    // text, as a running merge would have merged it into the memo: the sync tool would otherwise
    // carry this run's text, set aside, to every machine, and nothing would ever merge it. While
    // the window stays (Ctrl+S), the running merge takes it into the memo instead.
    if (shutDownDone_)
        mergeAtClose(saves, setAside);
    try {
        saveAllAtEnd(files_, saves, setAside);
    } catch (...) {
        tellSetAside();
        throw;
    }
    tellSetAside();
}

void TForm1::mergeAtClose(std::vector<store::DataFiles::EndFile>& saves, QStringList& notices) {
    using store::MergedText;
    for (store::DataFiles::EndFile& save : saves) {
        const QString fileName = QFileInfo(files_.mappedPath(save.windowsPath)).fileName();
        if (save.windowsPath == store::kTermFileName) {
            save.merge = [](const QString& base, const QString& ours, const QString& theirs) {
                using store::splitTerms;
                return MergedText{store::joinTerms(store::mergeTerms(
                                      splitTerms(base), splitTerms(ours), splitTerms(theirs))),
                                  false};
            };
        } else if (save.windowsPath == store::kSettingsFileName) {
            // Where both changed a setting, the other machine's stays, as on every machine (see
            // store::settingsFromMachines); this run's goes where the other versions go.
            save.merge = [this, &notices, fileName](const QString& base, const QString& ours,
                                                    const QString& theirs) {
                MergedText merged =
                    store::settingsFromMachines(base::toCrLf(base), ours, base::toCrLf(theirs));
                if (!merged.conflicts)
                    return merged;
                const store::DataFiles::EndSave kept =
                    files_.keepOtherVersion(store::kSettingsFileName, ours);
                notices << (kept.outcome == store::DataFiles::Outcome::SetAside
                                ? QStringLiteral("The settings: another machine saved %1 with "
                                                 "changes to the same settings; where both "
                                                 "changed a setting, the other machine's stays. "
                                                 "This window's settings were saved to %2")
                                      .arg(fileName, kept.asidePath)
                                : QStringLiteral("The settings: another machine saved %1 with "
                                                 "changes to the same settings; where both "
                                                 "changed a setting, the other machine's stays. "
                                                 "This window's settings could not be kept: "
                                                 "Cannot create file %2")
                                      .arg(fileName, kept.asidePath));
                return merged;
            };
        } else {
            int page = 1;
            while (page < 8 && store::memoFileName(page) != save.windowsPath)
                ++page;
            const QString tab = Tabber->pageCaption(page);
            // The labels a running merge gives its block.
            save.merge = [&notices, tab, fileName](const QString& base, const QString& ours,
                                                   const QString& theirs) {
                MergedText merged = store::mergeText(
                    base::toCrLf(base), ours, base::toCrLf(theirs),
                    QStringLiteral("tab %1, as typed here").arg(tab),
                    QStringLiteral("%1, as another program saved it").arg(fileName));
                if (merged.conflicts)
                    notices << QStringLiteral(
                                   "Tab %1: another machine saved %2 with changes to the same "
                                   "lines; both versions are in the file: yours after the line "
                                   "<<<<<<<, the saved one after =======, up to >>>>>>>. Keep "
                                   "the lines you want, then delete the three marker lines")
                                   .arg(tab, fileName);
                return merged;
            };
        }
    }
}
