#pragma once

#include <QString>

class TForm1;

namespace app {

// Settings lines put into the window as start-up applies them: the settings memo takes the text,
// the tabs their names, then the first memo's colours and size go to all memos.
void applySettings(TForm1& form, const QString& settings);

} // namespace app
