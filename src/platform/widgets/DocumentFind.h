#pragma once

#include <QString>

class QTextDocument;

namespace platform {

class LineBreakPositions;

// The paragraphs from the one a find starts in to kFindNearChars characters after it are searched
// one by one; the rest is copied and the copy searched in pieces of kFindPieceChars characters,
// several at a time on threads that touch nothing but their piece of the copy.
inline constexpr int kFindNearChars = 1 << 18;
inline constexpr int kFindPieceChars = 1 << 22;

// First position >= from (CR LF counting) where needle occurs in the document, compared exactly;
// -1 if none. The needle holds no CR or LF: a hit lies inside one paragraph. The paragraph of the
// hit is left in `positions`. Called on the document's own thread, the only one that reads it.
qsizetype findInDocument(QTextDocument& document, LineBreakPositions& positions,
                         const QString& needle, qsizetype from);

} // namespace platform
