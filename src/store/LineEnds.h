#pragma once

#include <QString>
#include <utility>

namespace store {

// CR LF, lone CR and lone LF all become CR LF.
QString toCrLf(const QString& text);

// The length toCrLf(text) will have, without building it.
qsizetype crLfLength(const QString& text);

// A text in which every breakMark stands for the line break CR LF; with no mark (0), a text as
// it is. An editor document keeps its lines this way, and a long memo is saved straight from
// that form: a CR LF copy of it would cost more than encoding it.
struct MarkedText {
    MarkedText(QString plain = QString(), char16_t mark = 0)
        : text(std::move(plain))
        , breakMark(mark) {}
    QString text;
    char16_t breakMark;
};

// The text with CR LF in place of every mark.
QString crLfText(const MarkedText& marked);

} // namespace store
