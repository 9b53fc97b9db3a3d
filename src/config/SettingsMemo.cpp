/*
 * Carries settings between the settings memo's text and the form: the tab names, two colours and
 * font size. One direction writes what memo A shows into the settings lines, the other parses the
 * text and applies it to the form. A merge uses both: the form's present state becomes our side,
 * and a result that differs from it is parsed, put in the memo and shown. Memo A is the reference
 * throughout, and the other memos copy it.
 */
#include "config/SettingsMemo.h"

#include "base/TError.h"
#include "platform/widgets/MemoUpdate.h"
#include "platform/widgets/TMemo.h"
#include "store/SettingsLines.h"
#include "ui/MWform.h"

using platform::TColor;

namespace config {

QString readSettingsLine(const platform::TMemo& settings, int index) {
    return store::settingsLine(settings.text(), index);
}

// An unchanged line leaves the memo alone, with no setText call.
void writeSettingsLine(platform::TMemo& settings, int index, const QString& text) {
    const QString before = settings.text();
    const QString after = store::withSettingsLine(before, index, text);
    if (after != before)
        settings.setText(after);
}

// Works on a copy, so the memo keeps its text. Lines count from 0: the eight tab names fill 0 to
// 7, so the numbers start at 8.
QString settingsAtEnd(const platform::TMemo& settings, const platform::TMemo& first) {
    QString text = settings.text();
    text = store::withSettingsLine(text, 8, QString::number(first.color().value));
    text = store::withSettingsLine(text, 9, QString::number(first.fontColor().value));
    return store::withSettingsLine(text, 10, QString::number(first.fontSize()));
}

QString settingsAtEnd(const TForm1& form) {
    return settingsAtEnd(form.settingsMemo(), form.memo(1));
}

void writeSettingsAtEnd(platform::TMemo& settings, const platform::TMemo& first) {
    const QString after = settingsAtEnd(settings, first);
    if (after != settings.text())
        settings.setText(after);
}

// Built from the form alone, whatever the settings memo says.
QString shownSettings(const TForm1& form) {
    QStringList lines;
    for (int k = 1; k <= 8; ++k)
        lines << form.tabName(k);
    const platform::TMemo& first = form.memo(1);
    lines << QString::number(first.color().value) << QString::number(first.fontColor().value)
          << QString::number(first.fontSize());
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

namespace {

void showTabNames(TForm1& form, const store::Settings& settings) {
    for (int k = 1; k <= 8; ++k)
        form.setTabName(k, settings.tabNames[std::size_t(k - 1)]);
}

// Every line at once: memo A takes the colours and the size, the size box shows the size, and
// memos B-H take memo A's.
void showSettings(TForm1& form, const store::Settings& settings) {
    showTabNames(form, settings);
    platform::TMemo& first = form.memo(1);
    first.setColor(TColor{settings.background});
    first.setFontColor(TColor{settings.textColour});
    first.setFontSize(settings.fontSize);
    // Memo A is read back after being set, so the box and the other memos follow the size it
    // really holds.
    form.fontSizeBox().setEditText(QString::number(first.fontSize()));
    for (int k = 2; k <= 8; ++k) {
        platform::TMemo& memo = form.memo(k);
        memo.setFontSize(first.fontSize());
        memo.setColor(first.color());
        memo.setFontColor(first.fontColor());
    }
}

} // namespace

// Throws TError on a bad line, but only after the good part has been applied, so a caller that
// catches it finds the form partly changed.
void takeSettings(TForm1& form) {
    const store::SettingsRead read = store::readSettings(form.settingsMemo().text());
    if (read.good())
        return showSettings(form, read.settings);
    // Start-up has always gone as far as the first bad line: the tab names, memo A's default
    // background and then its numbers in turn; the size box and memos B-H keep what they had.
    showTabNames(form, read.settings);
    platform::TMemo& first = form.memo(1);
    first.setColor(TForm1::kMemoDefault);
    // With numbersRead at 1 only the background is applied and the font colour stays as it was; at
    // 2 both are.
    if (read.numbersRead > 0)
        first.setColor(TColor{read.settings.background});
    if (read.numbersRead > 1)
        first.setFontColor(TColor{read.settings.textColour});
    throw base::TError(read.error);
}

// All or nothing, unlike takeSettings: a text that does not parse changes neither memo nor form,
// and its error is returned. An empty string means it was taken.
QString takeSettingsText(TForm1& form, const QString& text) {
    const store::SettingsRead read = store::readSettings(text);
    if (!read.good())
        return read.error;
    platform::TMemo& settings = form.settingsMemo();
    const QString held = settings.text();
    if (held != text)
        platform::replaceAsOneStep(settings, text);
    // Shown even when the memo already held this text, as the form's colours or size may have
    // changed since.
    showSettings(form, read.settings);
    return QString();
}

SettingsMerge mergeSettingsIn(TForm1& form, const QString& theirs,
                              const std::function<QString(const QString& ours)>& baseFor,
                              SettingsFrom from) {
    // Colours and size chosen on the form count as our side even if the memo's lines do not have
    // them yet.
    QString ours = settingsAtEnd(form);
    const QString base = baseFor(ours);
    store::MergedText merged = from == SettingsFrom::Machine
                                   ? store::settingsFromMachines(base, ours, theirs)
                                   : store::mergeSettings(base, ours, theirs);
    // A merge that yields our own text touches nothing. On an error the merged text is still
    // returned though it was not applied, so the caller has to check the error first.
    QString error = merged.text == ours ? QString() : takeSettingsText(form, merged.text);
    return {std::move(merged), std::move(error), std::move(ours)};
}

} // namespace config
