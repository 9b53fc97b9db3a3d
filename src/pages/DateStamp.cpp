#include "ui/MWform.h"

void TForm1::Timer1Timer() {}
void TForm1::TDClick() {}
