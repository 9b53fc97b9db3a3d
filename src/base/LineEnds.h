#pragma once

#include <QString>

namespace base {

// CR LF, lone CR and lone LF all become CR LF.
QString toCrLf(const QString& text);

// The length toCrLf(text) will have, without building it.
qsizetype crLfLength(const QString& text);

// The text with CR LF in place of every breakMark: an editor document marks its line breaks
// with one character of its own.
QString crLfText(const QString& text, char16_t breakMark);

// The text with every line break (CR LF, lone CR, lone LF) as one LF, as an editor document
// counts them.
QString withLfBreaks(const QString& text);

} // namespace base
