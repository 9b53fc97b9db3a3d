#pragma once

#include <optional>
#include <QString>

namespace store {

// A whole number as the settings lines hold it: blanks before it, an optional "+" or "-", then
// decimal digits, or hexadecimal digits after "$", "x" or "0x"; nothing after it; within the
// signed 32-bit range. Anything else gives no value.
std::optional<qint32> parseInteger(QStringView text);

// parseInteger, or the error "'<text>' is not a valid integer value".
qint32 readInteger(const QString& text);
// That error's message.
QString notAnInteger(const QString& text);

} // namespace store
