#include "store/IntegerText.h"
#include "ui/MWform.h"

using platform::TMemo;

// The target of a colour lies in which of the two is checked; the picker is always shown.
void TForm1::backClick() {
    colours->setVisible(true);
}

void TForm1::frontClick() {
    colours->setVisible(true);
}

void TForm1::coloursClick() {
    if (back->isChecked())
        MemA->setColor(colours->selectedColor());
    if (front->isChecked())
        MemA->setFontColor(colours->selectedColor());
    for (TMemo* memo : {MemB, MemC, MemD, MemE, MemF, MemG, MemH}) {
        memo->setColor(MemA->color());
        memo->setFontColor(MemA->fontColor());
    }
    // A colour applies once per choice of target.
    hoax->setChecked(true);
}

void TForm1::dcolClick() {
    MemA->setColor(kMemoDefault);
    for (TMemo* memo : {MemB, MemC, MemD, MemE, MemF, MemG, MemH})
        memo->setColor(MemA->color());
}

void TForm1::FonsizeClick() {
    // The item chosen from the list, not whatever has been typed into the box.
    const int size = store::readInteger(Fonsize->itemText(Fonsize->currentIndex()));
    MemA->setFontSize(size);
    for (TMemo* memo : {MemB, MemC, MemD, MemE, MemF, MemG, MemH})
        memo->setFontSize(MemA->fontSize());
}

void TForm1::GradMouseMove() {
    hoax->setChecked(true);
}
