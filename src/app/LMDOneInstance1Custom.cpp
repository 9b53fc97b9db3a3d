#include "ui/MWform.h"

// Another copy is running: say so, and this copy ends once the box is dismissed.
void TForm1::LMDOneInstance1Custom() {
    app_.services().messageBox(platform::MessageBoxRequest{
        nullptr, app_.title(), QStringLiteral("Tarvoner is on Taskbar"), platform::BoxIcon::None});
}
