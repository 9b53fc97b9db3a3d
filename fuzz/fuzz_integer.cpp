// Number reading against a plain restatement of its rules, on any text.
#include "store/IntegerText.h"

#include <cstdlib>
#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<qint32> value = store::parseInteger(text);

    // The pattern ends in \z because $ would also accept a line feed after the digits. Spaces may
    // lead but not follow.
    static const QRegularExpression form(
        QStringLiteral("^ *([+-]?)(?:([0-9]+)|(?:\\$|x|X|0x|0X)([0-9a-fA-F]+))\\z"));
    std::optional<qint32> expected;
    const QRegularExpressionMatch match = form.match(text);
    if (match.hasMatch()) {
        const bool decimal = match.capturedLength(2) > 0;
        QString digits = match.captured(decimal ? 2 : 3);
        while (digits.size() > 1 && digits.startsWith(u'0'))
            digits.remove(0, 1);
        bool ok = false;
        // With leading zeros gone, more than 12 digits is out of range in either base, and 12
        // always fit a qint64. The sign goes on before the range test: "-$80000000" gives
        // -2147483648, a value, while "$80000000" gives 2147483648, which is none.
        qint64 magnitude = digits.size() <= 12 ? digits.toLongLong(&ok, decimal ? 10 : 16) : 0;
        if (ok && match.captured(1) == u"-")
            magnitude = -magnitude;
        if (ok && magnitude >= INT32_MIN && magnitude <= INT32_MAX)
            expected = qint32(magnitude);
    }
    if (value != expected)
        std::abort();
    if (value && store::parseInteger(QString::number(*value)) != value)
        std::abort();
    return 0;
}
