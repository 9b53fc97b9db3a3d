#include "config/SettingsMemo.h"

#include "platform/TMemo.h"
#include "store/SettingsLines.h"

namespace config {

QString readSettingsLine(const platform::TMemo& settings, int index) {
    return store::settingsLine(settings.text(), index);
}

void writeSettingsLine(platform::TMemo& settings, int index, const QString& text) {
    const QString before = settings.text();
    const QString after = store::withSettingsLine(before, index, text);
    if (after != before)
        settings.setText(after);
}

} // namespace config
