#include "ui/MWform.h"

// Another copy is running: say so, and this copy ends once the box is dismissed. The box must not
// open hidden under the running copy's window, which stays on top of every other.
void TForm1::LMDOneInstance1Custom() {
    app_.services().messageBox(platform::MessageBoxRequest{nullptr, app_.title(),
                                                           QStringLiteral("Tarvoner is on Taskbar"),
                                                           platform::BoxIcon::None, true});
}
