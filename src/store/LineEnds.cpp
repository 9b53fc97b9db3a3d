/*
 * Both functions walk the text by the same rules, one building the CR LF form and the other
 * counting it, so a change to one must be made in the other.
 */
#include "store/LineEnds.h"

namespace store {

QString toCrLf(const QString& text) {
    QString out;
    out.reserve(crLfLength(text));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            out += u"\r\n";
            if (i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += u"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

qsizetype crLfLength(const QString& text) {
    qsizetype length = text.size();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            // A CR LF pair already has its final length; a lone CR gains one, so "a\rb\r\n" goes
            // from 5 to 6.
            if (i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            else
                ++length;
        } else if (c == u'\n') {
            ++length;
        }
    }
    return length;
}

} // namespace store
