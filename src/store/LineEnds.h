#pragma once

#include <QString>

namespace store {

// CR LF, lone CR and lone LF all become CR LF.
QString toCrLf(const QString& text);

// The length toCrLf(text) will have, without building it.
qsizetype crLfLength(const QString& text);

} // namespace store
