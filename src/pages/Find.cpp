#include "ui/MWform.h"

void TForm1::Find1Click() {
    finddialog1->execute();
    if (!combo->currentText().isEmpty()) {
        finddialog1->execute();
        finddialog1->setFindText(combo->currentText());
    }
}

void TForm1::finddialog1Find() {
    platform::TMemo* memo = memoOfPage(Tabber->currentIndex());
    if (!memo)
        return;
    pendingTexts_.finish(*memo);
    const QString needle = finddialog1->findText();
    // Searching starts after the selection, so repeated Find Next steps through the hits.
    const qsizetype from = memo->selStart() + memo->selLength();
    const qsizetype hit = memo->find(needle, from);
    if (hit >= 0) {
        memo->selectFound(hit, needle.size());
        ++FindCount;
        bollow->setCaption(QString::number(FindCount));
    } else {
        app_.services().beep();
    }
    // The dialog stays open behind the window. A run of finds asks the window system once.
    if (!memo->isActiveWindow())
        memo->activateWindow();
    if (!memo->hasFocus())
        memo->setFocus(Qt::OtherFocusReason);
}

void TForm1::AdditClick() {
    if (!combo->currentText().isEmpty())
        combo->addItem(combo->currentText());
}
