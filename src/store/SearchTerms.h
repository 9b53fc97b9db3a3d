#pragma once

#include <QString>
#include <QStringList>

namespace store {

// The terms of a search-term file: one per line, split at CR LF, lone CR or lone LF; empty lines
// between others are terms, the empty text after a final line end is not. A NUL ends the text.
QStringList splitTerms(const QString& text);

// Every term followed by CR LF, the last one too; no terms give the empty text.
QString joinTerms(const QStringList& terms);

} // namespace store
