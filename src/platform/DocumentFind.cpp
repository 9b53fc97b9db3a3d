#include "platform/DocumentFind.h"

#include "platform/LineBreakPositions.h"

#include <algorithm>
#include <atomic>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <thread>
#include <vector>

namespace platform {

namespace {

constexpr QChar kParagraphSeparator(0x2029);

// The document position of the first hit of `needle` at or after `from`, or -1; the needle holds
// no line break. Qt's public interface reads a long text slowly (bench/, find_miss_50mb): reading
// each paragraph's text costs six times the search itself, as every paragraph is looked up
// again, and a copy of the whole text five times, as fresh memory as large as the memo is
// touched. So the text is read in pieces of a few MB, each overlapping the next by the needle's
// length, searched on threads of their own (each a run of consecutive pieces, in order) while
// this one waits: nothing changes the document meanwhile, and reading a selection's text changes
// nothing in it. The cursors are made here, as the document keeps a list of them. A thread stops
// once one before it has found a hit.
qsizetype findInPieces(QTextDocument& document, int from, const QString& needle) {
    constexpr int kPiece = kFindPieceChars;
    const int end = document.characterCount() - 1; // the closing separator is not text
    std::vector<QTextCursor> pieces;
    for (qint64 start = from; start < end; start += kPiece) {
        QTextCursor piece(&document);
        piece.setPosition(int(start));
        piece.setPosition(int(std::min<qint64>(end, start + kPiece + needle.size())),
                          QTextCursor::KeepAnchor);
        pieces.push_back(piece);
    }
    const int count = int(pieces.size());
    if (count == 0)
        return -1;
    const int runs = std::clamp(QThread::idealThreadCount(), 1, std::min(count, 8));
    std::vector<qsizetype> hits(size_t(runs), -1);
    std::atomic<int> firstFound{runs};
    const auto search = [&](int run) {
        for (int i = count * run / runs; i < count * (run + 1) / runs; ++i) {
            if (firstFound.load(std::memory_order_relaxed) < run)
                return;
            const QTextCursor& piece = pieces[size_t(i)];
            const qsizetype hit = piece.selectedText().indexOf(needle);
            if (hit >= 0) {
                hits[size_t(run)] = piece.selectionStart() + hit;
                int found = firstFound.load();
                while (run < found && !firstFound.compare_exchange_weak(found, run)) {
                }
                return;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int run = 1; run < runs; ++run)
        threads.emplace_back(search, run);
    search(0);
    for (std::thread& thread : threads)
        thread.join();
    for (const qsizetype hit : hits)
        if (hit >= 0)
            return hit;
    return -1;
}

} // namespace

qsizetype findInDocument(QTextDocument& document, LineBreakPositions& positions,
                         const QString& needle, qsizetype from) {
    if (needle.isEmpty())
        return -1;
    // The memo's text never holds a paragraph separator of its own: there it is a line break.
    if (needle.contains(kParagraphSeparator))
        return -1;
    // Otherwise a hit lies inside one paragraph, and no find copies the whole text: near the
    // start, where the next hit of a run of finds mostly is, each paragraph is searched where
    // it stands; beyond that, the rest of a long memo in pieces side by side (findInPieces).
    const int qtFrom = int(positions.toQt(document, std::max<qsizetype>(from, 0)));
    QTextBlock block = document.findBlock(qtFrom);
    const int nearEnd = qtFrom + kFindNearChars;
    int start = block.position();
    for (int number = block.blockNumber(); block.isValid() && start < nearEnd;
         block = block.next(), ++number) {
        // A paragraph shorter than the needle cannot hold it, and its text is not read.
        const qsizetype hit = block.length() > needle.size()
                                  ? block.text().indexOf(needle, std::max(qtFrom - start, 0))
                                  : -1;
        if (hit >= 0) {
            positions.remember(start, block.length(), number);
            return start + hit + number;
        }
        start += block.length();
    }
    if (!block.isValid())
        return -1;
    const qsizetype hit = findInPieces(document, start, needle);
    return hit < 0 ? -1 : positions.toCrLf(document, hit);
}

} // namespace platform
