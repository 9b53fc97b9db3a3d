#include "store/SettingsLines.h"

#include "store/IntegerText.h"

namespace store {

namespace {

// Where line `index` starts and ends (before its CR LF), or {-1, -1} when there is none.
std::pair<qsizetype, qsizetype> lineSpan(const QString& text, int index) {
    if (index < 0 || text.isEmpty())
        return {-1, -1};
    qsizetype start = 0;
    for (int line = 0; line < index; ++line) {
        const qsizetype brk = text.indexOf(u"\r\n", start);
        if (brk < 0)
            return {-1, -1};
        start = brk + 2;
    }
    const qsizetype brk = text.indexOf(u"\r\n", start);
    return {start, brk < 0 ? text.size() : brk};
}

} // namespace

QString settingsLine(const QString& text, int index) {
    const auto [start, end] = lineSpan(text, index);
    return start < 0 ? QString() : text.sliced(start, end - start);
}

QString withSettingsLine(const QString& text, int index, const QString& line) {
    const auto [start, end] = lineSpan(text, index);
    if (start < 0)
        return text;
    QString out = text;
    // The span ends before the CR LF, so the break stays.
    out.replace(start, end - start, line);
    return out;
}

SettingsRead readSettings(const QString& text) {
    SettingsRead read;
    for (int k = 0; k < 8; ++k)
        read.settings.tabNames[std::size_t(k)] = settingsLine(text, k);
    for (qint32* number :
         {&read.settings.background, &read.settings.textColour, &read.settings.fontSize}) {
        const QString line = settingsLine(text, 8 + read.numbersRead);
        const auto value = parseInteger(line);
        if (!value) {
            read.error = notAnInteger(line);
            break;
        }
        *number = *value;
        ++read.numbersRead;
    }
    return read;
}

} // namespace store
