#include "platform/widgets/LineBreakPositions.h"

#include <algorithm>
#include <QTextBlock>
#include <QTextDocument>

namespace platform {

QTextBlock LineBreakPositions::blockAt(const QTextDocument& document, int qtPosition) {
    const QTextBlock block = document.findBlock(qtPosition);
    if (block.isValid())
        converted_ = {block.position(), block.length(), block.blockNumber()};
    return block;
}

qsizetype LineBreakPositions::toCrLf(const QTextDocument& document, qsizetype qtPosition) {
    if (converted_.position >= 0 && qtPosition >= converted_.position &&
        qtPosition < converted_.position + converted_.length)
        return qtPosition + converted_.number;
    const QTextBlock block = blockAt(document, int(qtPosition));
    return qtPosition + (block.isValid() ? block.blockNumber() : document.blockCount() - 1);
}

qsizetype LineBreakPositions::toQt(const QTextDocument& document, qsizetype crlfPosition) {
    if (crlfPosition <= 0)
        return 0;
    // A paragraph's CR LF positions run from its start to its CR LF (or the end of the text).
    const auto inConverted = [&] {
        const qsizetype crlfStart = converted_.position + converted_.number;
        return converted_.position >= 0 && crlfPosition >= crlfStart &&
               crlfPosition <= crlfStart + converted_.length;
    };
    if (!inConverted()) {
        const QTextDocument* doc = &document;
        // The last block whose CR LF start is at or before the position.
        int low = 0;
        int high = doc->blockCount() - 1;
        while (low < high) {
            const int mid = (low + high + 1) / 2;
            const QTextBlock block = doc->findBlockByNumber(mid);
            if (block.position() + mid <= crlfPosition)
                low = mid;
            else
                high = mid - 1;
        }
        const QTextBlock block = doc->findBlockByNumber(low);
        converted_ = {block.position(), block.length(), low};
    }
    const qsizetype offset = crlfPosition - (converted_.position + converted_.number);
    // A position between CR and LF, or past the end, falls on the end of that line.
    return converted_.position + std::min<qsizetype>(offset, converted_.length - 1);
}

} // namespace platform
