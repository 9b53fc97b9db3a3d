#pragma once

#include <QString>

class QTextDocument;

namespace platform {

class LineBreakPositions;

// The paragraphs from the one a find starts in to kFindNearChars characters after it are searched
// one by one; the rest in pieces of kFindPieceChars characters, several at a time.
inline constexpr int kFindNearChars = 1 << 18;
inline constexpr int kFindPieceChars = 1 << 22;

// First position >= from (CR LF counting) where needle occurs in the document, compared exactly;
// -1 if none. The needle holds no CR or LF: a hit lies inside one paragraph. The paragraph of the
// hit is left in `positions`.
qsizetype findInDocument(QTextDocument& document, LineBreakPositions& positions,
                         const QString& needle, qsizetype from);

} // namespace platform
