// Any bytes read and written back without edits come out the same: no byte is ever lost.
#include "base/LineEnds.h"
#include "store/TextEncoding.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    // The text with its line breaks marked, as a memo's document holds it, comes back whole.
    const QString marked = QString(decoded.text).replace(QStringLiteral("\r\n"), QChar(0x2029));
    if (!decoded.text.contains(QChar(0x2029)) && base::crLfText(marked, 0x2029) != decoded.text)
        std::abort();
    for (const auto encoding : {store::TextEncoding::Utf8, store::TextEncoding::Windows1252}) {
        const store::EncodedText again = store::encodeText(decoded.text, encoding, false);
        if (store::decodeText(again.bytes).text != decoded.text)
            std::abort();
    }
    return 0;
}
