#include "base/ChangedSpan.h"

#include <algorithm>

namespace base {

qsizetype commonPrefix(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    return std::mismatch(a.begin(), a.begin() + n, b.begin()).first - a.begin();
}

qsizetype commonSuffix(QStringView a, QStringView b, qsizetype limit) {
    const qsizetype n = std::min({limit, a.size(), b.size()});
    return std::mismatch(a.rbegin(), a.rbegin() + n, b.rbegin()).first - a.rbegin();
}

ChangedSpan changedSpan(QStringView was, QStringView now) {
    qsizetype p = commonPrefix(was, now);
    if (p > 0 && was[p - 1].isHighSurrogate())
        --p;
    qsizetype s = commonSuffix(was, now, std::min(was.size(), now.size()) - p);
    if (s > 0 && was[was.size() - s].isLowSurrogate())
        --s;
    return {p, was.size() - s - p, now.size() - s - p};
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
