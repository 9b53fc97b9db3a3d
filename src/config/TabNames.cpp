#include "config/SettingsMemo.h"
#include "ui/MWform.h"

void TForm1::NAMETABSChange() {
    // The checked letter's page takes the box's whole text as its name, an empty one included.
    const std::array<QRadioButton*, 8> letters{RB1, RB2, RB3, RB4, RB5, RB6, RB7, RB8};
    for (int k = 1; k <= 8; ++k)
        if (letters[std::size_t(k - 1)]->isChecked())
            Tabber->setPageCaption(k, NAMETABS->text());

    // Every name into its settings line, on every change; a line the list lacks is not written.
    for (int k = 1; k <= 8; ++k)
        config::writeSettingsLine(*secret, k - 1, Tabber->pageCaption(k));
}

void TForm1::unlodeClick() {
    hoax->setChecked(true);
    NAMETABS->setText(QString());
}
