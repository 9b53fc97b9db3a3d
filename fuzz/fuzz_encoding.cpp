// Any bytes read and written back without edits come out the same: no byte is ever lost.
#include "store/TextEncoding.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The same bytes taken as UTF-16, stray surrogates and all: encoded from marks, they give
    // what Qt's own encoder gives for the CR LF text.
    QString units(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(units.data(), data, std::size_t(units.size()) * sizeof(QChar));
    const store::MarkedText unitsMarked(units, 0x2029);
    if (store::encodeText(unitsMarked, store::TextEncoding::Utf8, false).bytes !=
        store::crLfText(unitsMarked).toUtf8())
        std::abort();

    const QByteArrayView bytes(data, qsizetype(size));
    const store::DecodedText decoded = store::decodeText(bytes);
    const store::EncodedText encoded =
        store::encodeText(decoded.text, decoded.encoding, decoded.byteOrderMark);
    if (encoded.bytes != bytes || encoded.encoding != decoded.encoding)
        std::abort();
    // Whatever text is written in whatever encoding reads back as that text; only a text that
    // opens with U+FEFF cannot, since a file opening with those bytes has a byte-order mark.
    if (decoded.text.startsWith(QChar(0xFEFF)))
        return 0;
    // The same text with its line breaks marked, as a memo's document holds it, gives the same
    // bytes, down to how a surrogate without its other half comes out.
    const store::MarkedText marked(
        QString(decoded.text).replace(QStringLiteral("\r\n"), QChar(0x2029)), 0x2029);
    const QString crLf = store::crLfText(marked);
    for (const auto encoding : {store::TextEncoding::Utf8, store::TextEncoding::Windows1252}) {
        const store::EncodedText again = store::encodeText(decoded.text, encoding, false);
        if (store::decodeText(again.bytes).text != decoded.text)
            std::abort();
        if (store::encodeText(marked, encoding, false).bytes !=
            store::encodeText(crLf, encoding, false).bytes)
            std::abort();
    }
    return 0;
}
