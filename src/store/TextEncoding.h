#pragma once

#include <QByteArray>
#include <QString>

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
// text; otherwise UTF-8. A byte-order mark is written only for UTF-8 read with one.
EncodedText encodeText(const QString& text, TextEncoding encoding, bool byteOrderMark);

} // namespace store
