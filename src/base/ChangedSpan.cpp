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

} // namespace base
