#pragma once

#include "store/TextMerge.h"

#include <functional>
#include <QString>

class TForm1;

namespace platform {
class TMemo;
}

// The settings lines are the lines of the settings memo: the tab names, then the memos' colours
// and font size.
namespace config {

QString readSettingsLine(const platform::TMemo& settings, int index);
// Replaces line `index` if the memo has it; never adds a line.
void writeSettingsLine(platform::TMemo& settings, int index, const QString& text);

// The settings lines as shut-down writes them: lines 8 to 10 take the first memo's background,
// text colour and font size.
QString settingsAtEnd(const platform::TMemo& settings, const platform::TMemo& first);
// The window's settings so: its settings memo, with its first memo's colours and size.
QString settingsAtEnd(const TForm1& form);
void writeSettingsAtEnd(platform::TMemo& settings, const platform::TMemo& first);

// The settings lines the window shows: the eight tab names, then the first memo's background,
// text colour and font size. For a settings file start-up never got to read, and that is not
// there: the close makes it from these, never from the settings memo's placeholder.
QString shownSettings(const TForm1& form);

// The window takes the settings memo's lines as start-up reads them (see store::readSettings):
// the first eight name the tabs, lines 8 to 10 give the first memo's background, text colour and
// font size, the size box shows the size and every other memo takes the first one's. A line 8 to
// 10 that is not a whole number is the error "'<line>' is not a valid integer value", and ends
// the reading there: the tab names and the first memo's numbers before it are taken.
void takeSettings(TForm1& form);

// Settings that come while the window is up (saved by another program, from a sync tool's copy,
// put back from the journal): when every line is as start-up takes it, the settings memo takes
// `text`, as one step its undo takes back, and the window every line, as takeSettings has them.
// Otherwise nothing changes at all, and the message start-up gives for the first bad line comes
// back; it is empty when the settings were taken.
QString takeSettingsText(TForm1& form, const QString& text);

// Settings another side saved (another program, a sync tool's copy), in file form: merged line by
// line (store::mergeSettings) with this run's as shut-down would write them (settingsAtEnd),
// from the version `baseFor` gives for this run's text, and taken by the window whole or not at
// all (takeSettingsText, whose message `error` is). A merge that leaves this run's settings as
// they are changes nothing. Where `theirs` is another machine's save, a line both changed takes
// that machine's value (store::settingsFromMachines), so that every machine sharing the folder
// agrees without a save going back and forth; another program's yields to this run's.
struct SettingsMerge {
    store::MergedText merged;
    QString error;
    QString ours; // this run's settings as the merge took them
};
enum class SettingsFrom { Program, Machine };
SettingsMerge mergeSettingsIn(TForm1& form, const QString& theirs,
                              const std::function<QString(const QString& ours)>& baseFor,
                              SettingsFrom from = SettingsFrom::Program);

} // namespace config
