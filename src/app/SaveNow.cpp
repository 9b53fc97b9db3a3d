#include "ui/MWform.h"

void TForm1::SaveNow1Click() {
    // The close's saves, with their rules, while the window stays as it is: FormDestroy does
    // nothing but those saves.
    FormDestroy();
}
