/*
 * Turns a list text into terms and back; reading accepts three kinds of line end, writing gives
 * only CR LF, so a round trip can change the line ends.
 */
#include "store/SearchTerms.h"

namespace store {

QStringList splitTerms(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    const QStringView view = QStringView(text).first(nul < 0 ? text.size() : nul);
    QStringList terms;
    qsizetype start = 0;
    for (qsizetype i = 0; i < view.size(); ++i) {
        const QChar c = view.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        terms.append(view.sliced(start, i - start).toString());
        // Steps over the LF of a pair, or "a\r\nb" would give an empty term between a and b.
        if (c == u'\r' && i + 1 < view.size() && view.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < view.size())
        terms.append(view.sliced(start).toString());
    return terms;
}

QString joinTerms(const QStringList& terms) {
    QString text;
    for (const QString& term : terms) {
        text += term;
        text += u"\r\n";
    }
    return text;
}

} // namespace store
