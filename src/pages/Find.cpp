#include "ui/MWform.h"

void TForm1::Find1Click() {}
void TForm1::finddialog1Find() {}
void TForm1::AdditClick() {}
