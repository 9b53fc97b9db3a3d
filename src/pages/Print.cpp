#include "ui/MWform.h"

void TForm1::Print1Click() {
    // Once off, other windows may cover this one for the rest of the run.
    setTopmost(false);
    const int p = Tabber->currentIndex();
    if (platform::TMemo* memo = memoOfPage(p)) {
        pendingTexts_.finish(*memo); // what is written is the memo's text, never an empty memo
        const QString file = store::memoFileName(p);
        files_.write(file, memo->text());
        showMinimized();
        // The desktop's text viewer gets the very file just written ("Tarvon.Rb" names the same
        // file, but where both spellings exist on disk it would resolve to the other one); whether
        // the viewer starts is not our concern.
        app_.services().startDetached(QStringLiteral("xdg-open"), {files_.mappedPath(file)});
    }
    if (isMinimized()) {
        showNormal();
        // The window manager may not have carried out the minimise yet; showNormal alone would
        // then be lost and the window left minimised. Restoring activates the window, and that
        // request reaches the manager after the minimise.
        activateWindow();
    }
}
