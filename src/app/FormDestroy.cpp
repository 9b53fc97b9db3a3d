#include "ui/MWform.h"

void TForm1::FormDestroy() {}
