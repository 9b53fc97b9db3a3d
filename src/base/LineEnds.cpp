#include "base/LineEnds.h"

namespace base {

QString toCrLf(const QString& text) {
    const qsizetype length = crLfLength(text);
    // Files written by this program already hold only CR LF pairs: they go through untouched,
    // sharing the text instead of copying it.
    if (length == text.size())
        return text;
    QString out(length, Qt::Uninitialized);
    const char16_t* from = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = from + text.size();
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (; from != end; ++from) {
        const char16_t c = *from;
        if (c == u'\r' || c == u'\n') {
            *to++ = u'\r';
            *to++ = u'\n';
            if (c == u'\r' && from + 1 != end && from[1] == u'\n')
                ++from;
        } else {
            *to++ = c;
        }
    }
    return out;
}

qsizetype crLfLength(const QString& text) {
    // Every CR and every LF becomes a pair, except where the two already form one: counted
    // without branches, so the loop stays fast on a long text.
    const char16_t* const p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype breaks = 0;
    qsizetype pairs = 0;
    for (qsizetype i = 0; i < n; ++i)
        breaks += qsizetype(p[i] == u'\r') + qsizetype(p[i] == u'\n');
    for (qsizetype i = 1; i < n; ++i)
        pairs += qsizetype((p[i - 1] == u'\r') & (p[i] == u'\n'));
    return n + breaks - 2 * pairs;
}

QString crLfText(const QString& text, char16_t breakMark) {
    const QChar mark(breakMark);
    const qsizetype breaks = breakMark ? QStringView(text).count(mark) : 0;
    if (breaks == 0)
        return text;
    // One pass into a string of the final size: far quicker on a long memo than replacing.
    QString out(text.size() + breaks, Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (const QChar c : text) {
        if (c == mark) {
            *to++ = u'\r';
            *to++ = u'\n';
        } else {
            *to++ = c.unicode();
        }
    }
    return out;
}

QString withLfBreaks(const QString& text) {
    if (!text.contains(u'\r'))
        return text;
    // One pass by hand: QString::replace of CR LF, then of CR, held a 10 MB reload 55 ms longer
    // (the reload figure went from 131 to 186 ms, with rounds past its target).
    QString out(text.size(), Qt::Uninitialized);
    const QChar* from = text.constData();
    const QChar* const end = from + text.size();
    QChar* to = out.data();
    for (; from != end; ++from) {
        if (*from == u'\r') {
            *to++ = u'\n';
            if (from + 1 != end && from[1] == u'\n')
                ++from;
        } else {
            *to++ = *from;
        }
    }
    out.truncate(to - out.constData());
    return out;
}

} // namespace base
