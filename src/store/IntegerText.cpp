/*
 * Reads a signed 32-bit number in one pass over the text; parseInteger reports failure as an empty
 * optional, which readInteger turns into a thrown TError.
 */
#include "store/IntegerText.h"

#include "base/TError.h"

namespace store {

namespace {

int digitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    int value = 99;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    // The starting 99 is above both bases, so a character that is no digit becomes -1, as does a
    // hex digit in a decimal number: "f" is 15, not below 10.
    return value < base ? value : -1;
}

} // namespace

std::optional<qint32> parseInteger(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && (text.at(i) == u'$' || text.at(i) == u'x' || text.at(i) == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text.at(i) == u'0' &&
               (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digit after it, such as "-" or "0x", is refused.
    if (i == text.size())
        return std::nullopt;
    // The magnitude may reach 2^31 for the most negative number.
    const qint64 limit = negative ? qint64(1) << 31 : (qint64(1) << 31) - 1;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text.at(i), base);
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        // Checked after each digit, so `value` stays far inside 64 bits however long the text is;
        // "-2147483648" passes, "2147483648" does not.
        if (value > limit)
            return std::nullopt;
    }
    return qint32(negative ? -value : value);
}

qint32 readInteger(const QString& text) {
    if (const auto value = parseInteger(text))
        return *value;
    throw base::TError(notAnInteger(text));
}

QString notAnInteger(const QString& text) {
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

} // namespace store
