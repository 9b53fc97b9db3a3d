#include "app/SettingsApply.h"

#include "store/IntegerText.h"
#include "store/SettingsLines.h"
#include "ui/MWform.h"

namespace app {

using store::parseInteger;
using store::settingsLine;

void applySettings(TForm1& form, const QString& settings) {
    form.secret->setText(settings);
    for (int k = 1; k <= 8; ++k)
        form.Tabber->setPageCaption(k, settingsLine(settings, k - 1));
    platform::TMemo* first = form.MemA;
    // A line that is no integer leaves the memo's present value, here and in the two below.
    if (const auto colour = parseInteger(settingsLine(settings, 8)))
        first->setColor(platform::TColor{*colour});
    if (const auto colour = parseInteger(settingsLine(settings, 9)))
        first->setFontColor(platform::TColor{*colour});
    if (const auto size = parseInteger(settingsLine(settings, 10)))
        first->setFontSize(*size);
    form.Fonsize->setEditText(QString::number(first->fontSize()));
    for (int k = 2; k <= 8; ++k) {
        platform::TMemo* memo = form.memoOfPage(k);
        memo->setFontSize(first->fontSize());
        memo->setColor(first->color());
        memo->setFontColor(first->fontColor());
    }
}

} // namespace app
