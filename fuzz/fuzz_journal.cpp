// A memo's journal part read from any bytes, and from any bytes after a whole part.
#include "store/Journal.h"

#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

// The whole records of a part read again on their own give the same text, with nothing after.
void checkRead(QByteArrayView bytes) {
    const auto read = store::readMemoLog(store::kJournalMemo1, bytes);
    if (!read)
        return;
    check(read->wholeBytes <= bytes.size() && read->records >= 1);
    check(read->damagedTail == (read->wholeBytes < bytes.size()));
    const auto whole = store::readMemoLog(store::kJournalMemo1, bytes.first(read->wholeBytes));
    check(whole && whole->text == read->text && !whole->damagedTail &&
          whole->records == read->records);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input(data, qsizetype(size));
    checkRead(input);
    // The same bytes after a snapshot and a change, as a damaged tail would follow them.
    QByteArray part =
        store::memoSnapshotRecord(store::kJournalMemo1, QString::fromUtf16(u"one\u2029two"));
    part += store::memoChangeRecord(store::kJournalMemo1, 1, {3, 1, QStringLiteral(" and ")}, 11);
    const auto clean = store::readMemoLog(store::kJournalMemo1, part);
    check(clean && clean->text == QStringLiteral("one and two") && !clean->damagedTail);
    part += input;
    checkRead(part);
    const auto after = store::readMemoLog(store::kJournalMemo1, part);
    check(after && after->records >= 2);
    return 0;
}
