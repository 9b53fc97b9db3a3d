#pragma once

#include <QtGlobal>

class QTextBlock;
class QTextDocument;

namespace platform {

// Converts between a document's positions, where a line break is one character, and the
// program's, where every line break counts as the two characters CR LF.
//
// The paragraph a position was last converted in is kept. Find Next converts the same few
// positions back and forth, and looking a paragraph up again costs more than the search between
// hits.
class LineBreakPositions {
public:
    qsizetype toQt(const QTextDocument& document, qsizetype crlfPosition);
    qsizetype toCrLf(const QTextDocument& document, qsizetype qtPosition);
    // A paragraph the caller has looked up already: its first position, length and number.
    void remember(int position, int length, int number) { converted_ = {position, length, number}; }
    // Forgotten at every change of the text.
    void forget() { converted_ = ConvertedBlock(); }

private:
    QTextBlock blockAt(const QTextDocument& document, int qtPosition);

    struct ConvertedBlock {
        int position = -1;
        int length = 0;
        int number = 0;
    };
    ConvertedBlock converted_;
};

} // namespace platform
