#include "platform/DataFileControls.h"
#include "ui/MWform.h"

using namespace platform;

void TForm1::FormDestroy() {
    // Files this run never read are not written over; what changed in their place is set aside
    // beside them, and the user is told so once the saves are done or one of them has failed.
    QStringList setAside;
    const auto tellSetAside = [&] {
        if (!setAside.isEmpty())
            app_.showError(this, setAside.join(QStringLiteral(".\n")));
    };
    try {
        // 1
        saveTermsAtEnd(files_, *combo, store::kTermFileName, setAside);
        // 2
        writeSettingsLine(*secret, 8, QString::number(MemA->color().value));
        writeSettingsLine(*secret, 9, QString::number(MemA->fontColor().value));
        writeSettingsLine(*secret, 10, QString::number(MemA->fontSize()));
        // 3
        std::vector<MemoAtEnd> memos;
        for (int k = 1; k <= 8; ++k)
            memos.push_back({memoOfPage(k), store::memoFileName(k), QString()});
        saveMemosAtEnd(files_, memos, setAside);
        // 4
        saveMemoAtEnd(files_, *secret, store::kSettingsFileName, QStringLiteral("secret"),
                      setAside);
    } catch (...) {
        tellSetAside();
        throw;
    }
    tellSetAside();
}
