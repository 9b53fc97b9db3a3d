#include "ui/MWform.h"

void TForm1::Print1Click() {
    // Once off, other windows may cover this one for the rest of the run.
    setTopmost(false);
    const int p = Tabber->currentIndex();
    if (platform::TMemo* memo = memoOfPage(p)) {
        files_.write(QStringLiteral("c:\\tarvon\\Tarvon.rb%1").arg(p), memo->text());
        showMinimized();
        // The desktop's text viewer; whether it starts is not our concern.
        app_.services().startDetached(
            QStringLiteral("xdg-open"),
            {files_.mappedPath(QStringLiteral("c:\\tarvon\\Tarvon.Rb%1").arg(p))});
    }
    if (isMinimized())
        showNormal();
}
