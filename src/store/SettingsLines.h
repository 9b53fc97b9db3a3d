#pragma once

#include <QString>

namespace store {

// The settings lines are the lines of a CR LF text: a text ending with a line break has a last,
// empty line; the empty text has no lines at all.

// The text of line `index` without its line break; empty when there is no such line.
QString settingsLine(const QString& text, int index);

// The text with line `index` replaced by `line` and its line break kept. Without such a line the
// text comes back unchanged: writing never adds a line.
QString withSettingsLine(const QString& text, int index, const QString& line);

} // namespace store
