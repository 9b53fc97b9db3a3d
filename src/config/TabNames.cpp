#include "ui/MWform.h"

void TForm1::NAMETABSChange() {}
void TForm1::unlodeClick() {}
