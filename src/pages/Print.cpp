#include "ui/MWform.h"

void TForm1::Print1Click() {}
