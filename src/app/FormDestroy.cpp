#include "app/DataFileControls.h"
#include "config/SettingsMemo.h"
#include "ui/MWform.h"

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
    const std::vector<store::DataFiles::EndFile> saves = endFiles();
    try {
        saveAllAtEnd(files_, saves, setAside);
    } catch (...) {
        tellSetAside();
        throw;
    }
    tellSetAside();
}
