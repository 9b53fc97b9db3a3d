#include "store/MarkerLines.h"

#include <QStringTokenizer>

namespace store {

namespace {

// The opening and closing marks of a conflict block, as mergeText writes them.
bool isLabelledMarker(QStringView line) {
    return line.startsWith(u"<<<<<<<") || line.startsWith(u">>>>>>>");
}

} // namespace

bool sameButMarkerLabels(QStringView a, QStringView b) {
    if (a == b)
        return true;
    auto left = QStringTokenizer(a, u'\n');
    auto right = QStringTokenizer(b, u'\n');
    auto l = left.begin(), r = right.begin();
    for (; l != left.end() && r != right.end(); ++l, ++r) {
        const QStringView x = *l, y = *r;
        if (x == y)
            continue;
        if (!isLabelledMarker(x) || !isLabelledMarker(y) || x.first(7) != y.first(7))
            return false;
    }
    return l == left.end() && r == right.end();
}

} // namespace store
