#pragma once

#include <QByteArray>
#include <QString>

#include "store/ByteSink.h"
#include "store/LineEnds.h"

namespace store {

enum class TextEncoding { Utf8, Windows1252 };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
    bool byteOrderMark = false; // a UTF-8 byte-order mark opened the file
};

struct EncodedText {
    QByteArray bytes;
    TextEncoding encoding = TextEncoding::Utf8;
};

// UTF-8 when the bytes are valid UTF-8 (a leading byte-order mark noted and dropped), else
// Windows-1252 with every byte value mapped to one character, so no byte is ever lost.
DecodedText decodeText(QByteArrayView bytes);

// The text in the encoding it was read in, as long as it fits there and reads back as the same
// text; otherwise UTF-8. A byte-order mark is written only for UTF-8 read with one. A marked text
// is encoded as its crLfText would be.
EncodedText encodeText(const MarkedText& text, TextEncoding encoding, bool byteOrderMark);
// The same bytes handed to `put` a piece at a time as they are made; returns the encoding used.
// A UTF-8 text's first pieces come before the rest is encoded.
TextEncoding encodeText(const MarkedText& text, TextEncoding encoding, bool byteOrderMark,
                        const ByteSink& put);

} // namespace store
