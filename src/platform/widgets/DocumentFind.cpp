#include "platform/widgets/DocumentFind.h"

#include "platform/widgets/LineBreakPositions.h"

#include <algorithm>
#include <atomic>
#include <QStringView>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <thread>
#include <vector>

namespace platform {

namespace {

constexpr QChar kParagraphSeparator(0x2029);

// The first hit of `needle` in `text` at or after `from`, or -1; the needle holds no line break.
// The pieces of the text, each overlapping the next by the needle's length less one, are
// searched side by side, each thread a run of consecutive pieces in order; a thread stops once
// one before it has found a hit. The threads read the characters only, through views: no Qt
// object is shared, and nothing changes the text meanwhile.
qsizetype searchInPieces(const QString& text, qsizetype from, const QString& needle) {
    const QStringView all(text);
    const QStringView wanted(needle);
    const qsizetype pieceCount = (all.size() - from + kFindPieceChars - 1) / kFindPieceChars;
    if (pieceCount <= 0)
        return -1;
    const int runs = int(
        std::clamp<qsizetype>(QThread::idealThreadCount(), 1, std::min<qsizetype>(pieceCount, 8)));
    std::vector<qsizetype> hits(std::size_t(runs), -1);
    std::atomic<int> firstFound{runs};
    const auto search = [&](int run) {
        for (qsizetype i = pieceCount * run / runs; i < pieceCount * (run + 1) / runs; ++i) {
            if (firstFound.load(std::memory_order_relaxed) < run)
                return;
            const qsizetype start = from + i * kFindPieceChars;
            const qsizetype length =
                std::min(all.size() - start, kFindPieceChars + wanted.size() - 1);
            const qsizetype hit = all.sliced(start, length).indexOf(wanted);
            if (hit >= 0) {
                hits[std::size_t(run)] = start + hit;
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

// The document position of the first hit of `needle` at or after `from`, or -1; the needle holds
// no line break. Qt gives a document to one thread at a time, so its text is read here, at once,
// into a copy this thread owns: toRawText copies the stored fragments as they lie, where reading
// a selection's text looks each fragment up again and takes nearly twice as long, and a
// paragraph's text longer still (bench/, find_miss_50mb). Reading costs about ten times the
// search on threads.
qsizetype findInPieces(QTextDocument& document, int from, const QString& needle) {
    QString text = document.toRawText();
    const qsizetype hit = searchInPieces(text, from, needle);
    // Giving the memory of a long copy back takes a tenth of the find: a thread of Qt's pool
    // does it while the user already sees the outcome. The copy goes over whole, and only that
    // thread holds it then.
    QThreadPool::globalInstance()->start([copy = std::move(text)] {});
    return hit;
}

} // namespace

qsizetype findInDocument(QTextDocument& document, LineBreakPositions& positions,
                         const QString& needle, qsizetype from) {
    if (needle.isEmpty())
        return -1;
    // The memo's text never holds a paragraph separator of its own: there it is a line break.
    if (needle.contains(kParagraphSeparator))
        return -1;
    // Otherwise a hit lies inside one paragraph. Near the start, where the next hit of a run of
    // finds mostly is, each paragraph is searched where it stands, and nothing is copied; beyond
    // that, a copy of the text is searched in pieces side by side (findInPieces).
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
