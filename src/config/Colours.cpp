#include "ui/MWform.h"

void TForm1::backClick() {}
void TForm1::frontClick() {}
void TForm1::coloursClick() {}
void TForm1::dcolClick() {}
void TForm1::FonsizeClick() {}
void TForm1::GradMouseMove() {}
