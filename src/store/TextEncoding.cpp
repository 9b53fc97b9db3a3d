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
    for (const char b : bytes)
        if (static_cast<unsigned char>(b) >= 0x80)
            return true;
    return false;
}

bool isContinuationByte(char b) {
    return (static_cast<unsigned char>(b) & 0xC0) == 0x80;
}

// The text of strict UTF-8 (as isValidUtf8 has it), decoded in one pass; nothing at the first
// error. Qt's decoder, stateless, rejects exactly what isValidUtf8 rejects, a sequence cut off
// at the end included. Decoding in pieces gives up early on a file in another encoding; each
// piece ends before a byte that begins a character, so no character is split between two.
std::optional<QString> strictUtf8(QByteArrayView bytes) {
    // A byte-order mark in the text is a character of it (the one before it was taken off).
    QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text(toUtf16.requiredSpace(bytes.size()), Qt::Uninitialized);
    QChar* const begin = text.data();
    QChar* out = begin;
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    while (!bytes.isEmpty()) {
        qsizetype cut = std::min(kPiece, bytes.size());
        while (cut < bytes.size() && isContinuationByte(bytes[cut]))
            ++cut;
        out = toUtf16.appendToBuffer(out, bytes.first(cut));
        if (toUtf16.hasError())
            return std::nullopt;
        bytes = bytes.sliced(cut);
    }
    text.truncate(out - begin);
    return text;
}

} // namespace

bool isValidUtf8(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF; // allowed range of the first continuation byte
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            if (b == 0xE0)
                low = 0xA0; // no overlong forms
            if (b == 0xED)
                high = 0x9F; // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            if (b == 0xF0)
                low = 0x90;
            if (b == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            const unsigned lo = k == 1 ? low : 0x80;
            const unsigned hi = k == 1 ? high : 0xBF;
            if (c < lo || c > hi)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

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
        QByteArray bytes(text.size(), Qt::Uninitialized);
        bool fits = true;
        for (qsizetype i = 0; i < text.size() && fits; ++i) {
            const auto byte = toWindows1252(text.at(i).unicode());
            fits = byte.has_value();
            if (fits)
                bytes[i] = *byte;
        }
        // Bytes that happen to form valid UTF-8 would read back as other text next time.
        if (fits && !(hasHighByte(bytes) && isValidUtf8(bytes)))
            return {bytes, TextEncoding::Windows1252};
        byteOrderMark = false;
    }
    QByteArray bytes = text.toUtf8();
    if (byteOrderMark)
        bytes.prepend(kByteOrderMark);
    return {bytes, TextEncoding::Utf8};
}

} // namespace store
