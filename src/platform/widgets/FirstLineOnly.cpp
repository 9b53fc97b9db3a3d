#include "platform/widgets/FirstLineOnly.h"

#include <algorithm>

namespace platform {

namespace {

bool isLineBreak(QChar c) {
    return c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

// Every change, whichever way it comes in, passes the validator before the text changes, with the
// cursor just after the inserted text; cutting from the first break up to the cursor keeps the
// first line of what arrived and the text that was there after the insertion point.
QValidator::State FirstLineOnly::validate(QString& input, int& pos) const {
    const auto nuls = int(std::count(input.cbegin(), input.cbegin() + pos, QChar(u'\0')));
    input.remove(QChar(u'\0'));
    pos -= nuls;
    const auto firstBreak = std::find_if(input.cbegin(), input.cend(), isLineBreak);
    if (firstBreak == input.cend())
        return Acceptable;
    const auto from = int(firstBreak - input.cbegin());
    const int to = std::max(pos, from + 1);
    input.remove(from, to - from);
    // Whatever followed the insertion may still hold breaks of its own (never from typing).
    input.erase(std::remove_if(input.begin(), input.end(), isLineBreak), input.end());
    pos = from;
    return Acceptable;
}

} // namespace platform
