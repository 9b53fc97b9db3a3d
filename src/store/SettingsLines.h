#pragma once

#include <array>
#include <QString>

namespace store {

// The settings lines are the lines of a CR LF text: a text ending with a line break has a last,
// empty line; the empty text has no lines at all.

// The text of line `index` without its line break; empty when there is no such line.
QString settingsLine(const QString& text, int index);

// The text with line `index` replaced by `line` and its line break kept. Without such a line the
// text comes back unchanged: writing never adds a line.
QString withSettingsLine(const QString& text, int index, const QString& line);

// What the settings lines set: the eight tab names, then the first memo's background and text
// colour and the memos' font size.
struct Settings {
    std::array<QString, 8> tabNames;
    qint32 background = 0;
    qint32 textColour = 0;
    qint32 fontSize = 0;
};

// The settings lines read and checked whole, as start-up takes them: lines 0 to 7 name the tabs
// (a missing one names it with nothing), lines 8 to 10 are whole numbers as parseInteger reads
// them (a missing one reads as empty, which is none). `numbersRead` counts the numbers read
// before the first line that is not one; `error` is the message start-up gives for that line,
// "'<line>' is not a valid integer value", and empty when every line is good.
struct SettingsRead {
    Settings settings;
    int numbersRead = 0;
    QString error;
    bool good() const { return error.isEmpty(); }
};
SettingsRead readSettings(const QString& text);

} // namespace store
