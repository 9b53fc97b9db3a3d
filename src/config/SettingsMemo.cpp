#include "config/SettingsMemo.h"

#include "platform/TMemo.h"
#include "store/IntegerText.h"
#include "store/SettingsLines.h"
#include "ui/MWform.h"

using platform::TColor;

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

QString settingsAtEnd(const platform::TMemo& settings, const platform::TMemo& first) {
    QString text = settings.text();
    text = store::withSettingsLine(text, 8, QString::number(first.color().value));
    text = store::withSettingsLine(text, 9, QString::number(first.fontColor().value));
    return store::withSettingsLine(text, 10, QString::number(first.fontSize()));
}

void writeSettingsAtEnd(platform::TMemo& settings, const platform::TMemo& first) {
    const QString after = settingsAtEnd(settings, first);
    if (after != settings.text())
        settings.setText(after);
}

QString shownSettings(const TForm1& form) {
    QStringList lines;
    for (int k = 1; k <= 8; ++k)
        lines << form.Tabber->pageCaption(k);
    const platform::TMemo& first = *form.MemA;
    lines << QString::number(first.color().value) << QString::number(first.fontColor().value)
          << QString::number(first.fontSize());
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void takeSettings(TForm1& form) {
    platform::TMemo& settings = *form.secret;
    for (int k = 1; k <= 8; ++k)
        form.Tabber->setPageCaption(k, readSettingsLine(settings, k - 1));
    // Memo A takes the background, text colour and font size of settings lines 9-11.
    platform::TMemo& first = *form.MemA;
    first.setColor(TForm1::kMemoDefault);
    first.setColor(TColor{store::readInteger(readSettingsLine(settings, 8))});
    first.setFontColor(TColor{store::readInteger(readSettingsLine(settings, 9))});
    first.setFontSize(store::readInteger(readSettingsLine(settings, 10)));
    // The size box shows the font size; memos B-H take memo A's size and colours.
    form.Fonsize->setEditText(QString::number(first.fontSize()));
    for (int k = 2; k <= 8; ++k)
        form.memoOfPage(k)->setFontSize(first.fontSize());
    for (int k = 2; k <= 8; ++k) {
        form.memoOfPage(k)->setColor(first.color());
        form.memoOfPage(k)->setFontColor(first.fontColor());
    }
}

} // namespace config
