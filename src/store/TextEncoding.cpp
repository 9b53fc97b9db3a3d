#include "store/TextEncoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <QStringDecoder>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Copies the run of plain ASCII characters at p as bytes, sixteen or four at a time, and returns
// where the run ends; most of any memo is such runs.
const char16_t* copyAscii(const char16_t* p, const char16_t* end, char*& out) {
#if defined(__SSE2__)
    const __m128i highBits = _mm_set1_epi16(short(0xFF80));
    while (end - p >= 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        const __m128i wide = _mm_and_si128(_mm_or_si128(low, high), highBits);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, _mm_setzero_si128())) != 0xFFFF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
        p += 16;
        out += 16;
    }
#endif
    while (end - p >= 4) {
        std::uint64_t four;
        std::memcpy(&four, p, sizeof four);
        if (four & 0xFF80FF80FF80FF80u)
            break;
        for (int i = 0; i < 4; ++i)
            *out++ = char(p[i]);
        p += 4;
    }
    return p;
}

// The Windows-1252 bytes of a marked text, CR LF for each mark; nothing when a character has no
// byte there.
std::optional<QByteArray> windows1252(const MarkedText& marked) {
    const char16_t mark = marked.breakMark();
    QByteArray bytes;
    bool fits = true;
    marked.read([&](QStringView piece) {
        if (!fits)
            return;
        const qsizetype at = bytes.size();
        bytes.resize(at + (mark ? 2 : 1) * piece.size());
        char* to = bytes.data() + at;
        const char16_t* p = piece.utf16();
        const char16_t* const end = p + piece.size();
        while (p != end && fits) {
            p = copyAscii(p, end, to);
            if (p == end)
                break;
            const char16_t c = *p++;
            if (mark && c == mark) {
                *to++ = '\r';
                *to++ = '\n';
            } else if (const auto byte = toWindows1252(c)) {
                *to++ = *byte;
            } else {
                fits = false;
            }
        }
        bytes.truncate(to - bytes.constData());
    });
    if (!fits)
        return std::nullopt;
    return bytes;
}

// Appends the UTF-8 of part to out, CR LF for each mark, and returns the new end; out has room
// for three bytes a character. A surrogate without its other half becomes '?', as
// QString::toUtf8 has it. Plain ASCII, most of any memo, goes sixteen characters at a time.
char* appendUtf8(QStringView part, char16_t mark, char* out) {
    const char16_t* p = part.utf16();
    const char16_t* const end = p + part.size();
    while (p != end) {
        p = copyAscii(p, end, out);
        if (p == end)
            break;
        const char16_t c = *p++;
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c == mark) {
            *out++ = '\r';
            *out++ = '\n';
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && p != end && QChar::isLowSurrogate(*p)) {
            const char32_t u = QChar::surrogateToUcs4(c, *p++);
            *out++ = char(0xF0 | (u >> 18));
            *out++ = char(0x80 | ((u >> 12) & 0x3F));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(c)) {
            *out++ = '?';
        } else {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The UTF-8 of crLfText(marked), made and handed over a piece at a time from one buffer: no CR LF
// copy of a long text is ever made. The two halves of a surrogate pair are encoded together, also
// when they arrive in two pieces.
void putUtf8(const MarkedText& marked, const ByteSink& put) {
    // A mark of 0 never matches: NUL is plain ASCII to the encoder.
    const char16_t mark = marked.breakMark();
    constexpr qsizetype kChunk = 16 * 1024;  // characters encoded in one go
    constexpr qsizetype kHandOn = 64 * 1024; // bytes handed on in one piece
    QByteArray buffer(kHandOn + 3 * kChunk + 8, Qt::Uninitialized);
    char* const begin = buffer.data();
    char* out = begin;
    const auto encode = [&](QStringView part) {
        out = appendUtf8(part, mark, out);
        if (out - begin >= kHandOn) {
            put(QByteArrayView(begin, out - begin));
            out = begin;
        }
    };
    char16_t carried = 0; // a high surrogate that ended the last piece
    marked.read([&](QStringView piece) {
        if (carried && !piece.isEmpty()) {
            const bool pair = piece.front().isLowSurrogate();
            const char16_t both[2] = {carried, pair ? piece.front().unicode() : u'\0'};
            carried = 0;
            encode(QStringView(both, pair ? 2 : 1));
            if (pair)
                piece = piece.sliced(1);
        }
        if (!piece.isEmpty() && piece.back().isHighSurrogate()) {
            carried = piece.back().unicode();
            piece.chop(1);
        }
        while (!piece.isEmpty()) {
            qsizetype n = std::min(piece.size(), kChunk);
            if (n < piece.size() && piece[n - 1].isHighSurrogate() && piece[n].isLowSurrogate())
                --n;
            encode(piece.first(n));
            piece = piece.sliced(n);
        }
    });
    if (carried)
        encode(QStringView(&carried, 1));
    if (out != begin)
        put(QByteArrayView(begin, out - begin));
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

TextEncoding encodeText(const MarkedText& text, TextEncoding encoding, bool byteOrderMark,
                        const ByteSink& put) {
    if (encoding == TextEncoding::Windows1252) {
        const std::optional<QByteArray> bytes = windows1252(text);
        // Bytes that happen to form valid UTF-8 would read back as other text next time.
        if (bytes && !(hasHighByte(*bytes) && isValidUtf8(*bytes))) {
            put(*bytes);
            return TextEncoding::Windows1252;
        }
        byteOrderMark = false;
    }
    if (byteOrderMark)
        put(kByteOrderMark);
    putUtf8(text, put);
    return TextEncoding::Utf8;
}

EncodedText encodeText(const MarkedText& text, TextEncoding encoding, bool byteOrderMark) {
    EncodedText encoded;
    encoded.encoding = encodeText(text, encoding, byteOrderMark,
                                  [&](QByteArrayView piece) { encoded.bytes.append(piece); });
    return encoded;
}

} // namespace store
