#include "store/TextEncoding.h"

#include <algorithm>
#include <array>
#include <optional>
#include <QStringDecoder>

namespace store {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Windows-1252 from 0x80 to 0x9F. The five byte values the code page leaves undefined map to the
// control characters of the same number, as Windows itself maps them, so they survive a round trip.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::optional<char> toWindows1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == c)
            return char(0x80 + i);
    return std::nullopt;
}

bool hasHighByte(QByteArrayView bytes) {
    return std::any_of(bytes.cbegin(), bytes.cend(),
                       [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
}

// The text of strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF, no
// sequence cut off at the end); nothing when the bytes are not that.
std::optional<QString> strictUtf8(QByteArrayView bytes) {
    // A byte-order mark in the text is a character of it (the one before it was taken off).
    QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = toUtf16.decode(bytes);
    if (toUtf16.hasError())
        return std::nullopt;
    return text;
}

// The Windows-1252 bytes of a text; nothing when a character has no byte there.
std::optional<QByteArray> windows1252(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        if (const auto byte = toWindows1252(c.unicode())) {
            bytes.append(*byte);
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

} // namespace

DecodedText decodeText(QByteArrayView bytes) {
    DecodedText decoded;
    const bool byteOrderMark = bytes.startsWith(QByteArrayView(kByteOrderMark));
    if (auto text = strictUtf8(byteOrderMark ? bytes.sliced(3) : bytes)) {
        decoded.text = std::move(*text);
        decoded.byteOrderMark = byteOrderMark;
        decoded.encoding = TextEncoding::Utf8;
        return decoded;
    }
    decoded.encoding = TextEncoding::Windows1252;
    decoded.text = QString(bytes.size(), Qt::Uninitialized);
    QChar* out = decoded.text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = QChar(b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char16_t(b));
    }
    return decoded;
}

EncodedText encodeText(const QString& text, TextEncoding encoding, bool byteOrderMark) {
    if (encoding == TextEncoding::Windows1252) {
        std::optional<QByteArray> bytes = windows1252(text);
        // Bytes that happen to form valid UTF-8 would read back as other text next time.
        if (bytes && !(hasHighByte(*bytes) && strictUtf8(*bytes)))
            return {std::move(*bytes), TextEncoding::Windows1252};
        byteOrderMark = false;
    }
    QByteArray bytes = text.toUtf8();
    if (byteOrderMark)
        bytes.prepend(kByteOrderMark);
    return {std::move(bytes), TextEncoding::Utf8};
}

} // namespace store
