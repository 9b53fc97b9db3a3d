#include "app/DataFileControls.h"
#include "config/SettingsMemo.h"
#include "ui/MWform.h"

using namespace app;
using config::writeSettingsAtEnd;

void TForm1::FormDestroy() {
    // Files this run never read are not written over; what changed in their place is set aside
    // beside them, and the user is told so once the saves are done or one of them has failed.
    QStringList setAside;
    const auto tellSetAside = [&] {
        if (!setAside.isEmpty())
            app_.showError(this, setAside.join(QStringLiteral(".\n")));
    };
    // The colours and the font size go into their settings lines.
    writeSettingsAtEnd(*secret, *MemA);
    // The term list, the eight memos and the settings memo are saved in that order; the first
    // file that cannot be written ends the saves.
    std::vector<store::DataFiles::EndFile> saves{termsAtEnd(*combo, store::kTermFileName)};
    for (int k = 1; k <= 8; ++k)
        saves.push_back(memoAtEnd(*memoOfPage(k), store::memoFileName(k), QString()));
    saves.push_back(memoAtEnd(*secret, store::kSettingsFileName, QStringLiteral("secret")));
    try {
        saveAllAtEnd(files_, saves, setAside);
    } catch (...) {
        tellSetAside();
        throw;
    }
    tellSetAside();
}
