#pragma once

#include <QString>

namespace platform {
class TMemo;
}

// The settings lines are the lines of the settings memo: the tab names, then the memos' colours
// and font size.
namespace config {

QString readSettingsLine(const platform::TMemo& settings, int index);
// Replaces line `index` if the memo has it; never adds a line.
void writeSettingsLine(platform::TMemo& settings, int index, const QString& text);

} // namespace config
