#pragma once

#include <functional>
#include <QString>
#include <QStringView>
#include <utility>

namespace store {

// CR LF, lone CR and lone LF all become CR LF.
QString toCrLf(const QString& text);

// The length toCrLf(text) will have, without building it.
qsizetype crLfLength(const QString& text);

// Takes the pieces of a text, in order.
using TextSink = std::function<void(QStringView piece)>;

// A text in which every breakMark stands for the line break CR LF (with no mark, 0, a text as it
// is), handed over a piece at a time each time it is read. An editor document holds a memo this
// way, and a long memo is saved straight from there: a whole copy of it, let alone one with CR LF,
// would cost more than encoding it. A piece may end anywhere, even inside a surrogate pair.
class MarkedText {
public:
    using Pieces = std::function<void(const TextSink& take)>;
    // A text in one piece.
    MarkedText(QString plain = QString(), char16_t mark = 0);
    MarkedText(Pieces pieces, char16_t mark);

    void read(const TextSink& take) const;
    char16_t breakMark() const { return breakMark_; }
    // The pieces joined, marks and all.
    QString whole() const;

private:
    QString plain_; // the text in one piece, when there are no pieces_
    Pieces pieces_;
    char16_t breakMark_;
};

// The text with CR LF in place of every mark.
QString crLfText(const MarkedText& marked);
QString crLfText(const QString& text, char16_t breakMark);

} // namespace store
