// The recovery journal: the event loop while it writes, what it writes per key, and Restore.
#include "Figure.h"
#include "Measure.h"
#include "Window.h"

#include "app/Recovery.h"
#include "store/DataFiles.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTextCursor>
#include <stdexcept>
#include <string>
#include <utility>

namespace bench {

namespace {

// The longest the event loop is held while memo A (10 MB) is edited 20 times, each edit journalled
// before the next: the figure with the journal, the baseline the same edits without one (what the
// memo itself costs, its line count included).
double longestStallOfEdits(TForm1& form, const std::function<bool()>& settled) {
    StallWatch watch(1);
    for (int edit = 0; edit < 20; ++edit) {
        QTextCursor cursor(form.MemA->document());
        cursor.setPosition(edit * 1000);
        watch.start();
        cursor.insertText(QStringLiteral("x"));
        // Long enough for the journal to take the change (it waits for typing to pause).
        QTest::qWait(200);
        waitUntil([&] { return settled() && form.MemA->linesCounted(); }, 30'000);
        watch.stop();
        if (!settled())
            throw std::runtime_error("an edit was not journalled within 30 s");
    }
    return watch.worstMs();
}

void journalStall(Rounds& r) {
    for (int round = 0; round < r.count(); ++round) {
        double baseline = 0;
        {
            Window window(r.fresh(Data::One));
            window.showNormal();
            window.clickTab(1);
            waitUntil([&] { return window.form->MemA->linesCounted(); }, 60'000);
            baseline = longestStallOfEdits(*window.form, [] { return true; });
        }
        const Home home = r.fresh(Data::One);
        Window window(home);
        app::Recovery recovery(*window.form, QStringLiteral("bench"),
                               home.path + QStringLiteral("/state"));
        recovery.offerEarlierRun();
        window.showNormal();
        window.clickTab(1);
        waitUntil([&] { return window.form->MemA->linesCounted(); }, 60'000);
        const QString part = home.path + QStringLiteral("/state/bench.journal/memo1");
        const double figure = longestStallOfEdits(
            *window.form, [&] { return recovery.idle() && QFileInfo::exists(part); });
        // Each edit a change of its own after the memo's file as loaded.
        QFile file(part);
        const std::optional<store::MemoLogText> log =
            file.open(QIODevice::ReadOnly)
                ? store::readMemoLog(store::kJournalMemo1, file.readAll())
                : std::nullopt;
        if (!log || log->unplaced.size() != 20)
            throw std::runtime_error("memo A was not journalled change by change");
        r.add(figure, baseline);
    }
}

// What this process has had written to the disk so far ("write_bytes": pages handed to the
// disk, metadata of the file system aside) and handed to write() ("wchar").
std::pair<qint64, qint64> bytesWrittenSoFar() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read /proc/self/io");
    qint64 disk = -1, handed = -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("write_bytes: "))
            disk = line.mid(13).toLongLong();
        else if (line.startsWith("wchar: "))
            handed = line.mid(7).toLongLong();
    }
    if (disk < 0 || handed < 0)
        throw std::runtime_error("/proc/self/io gives no write_bytes");
    return {disk, handed};
}

struct TypingCost {
    double diskPerKey = 0;   // bytes
    double handedPerKey = 0; // bytes given to write()
    double firstWrite = 0;   // bytes the memo's first journal write took
};

// A minute of typing into the middle of memo A, a key every 0.3 s, with the journal keeping up:
// what reached the disk per key, from the run's first key (and the memo's first journal write,
// which is counted in) until the journal has written the last.
TypingCost typingMinute(const Home& home) {
    Window window(home);
    app::Recovery recovery(*window.form, QStringLiteral("bench"),
                           home.path + QStringLiteral("/state"));
    recovery.offerEarlierRun();
    window.showNormal();
    window.clickTab(1);
    platform::TMemo* memo = window.form->MemA;
    waitUntil([&] { return memo->linesCounted(); }, 60'000);
    memo->setFocus();
    QTextCursor middle(memo->document());
    middle.setPosition(memo->document()->characterCount() / 2);
    memo->setTextCursor(middle);
    const QString part = home.path + QStringLiteral("/state/bench.journal/memo1");
    const auto journalled = [&] {
        waitUntil([&] { return recovery.idle() && QFileInfo::exists(part); }, 60'000);
        if (!recovery.idle() || !QFileInfo::exists(part))
            throw std::runtime_error("memo A was not journalled");
    };
    TypingCost cost;
    const qint64 beforeFirst = bytesWrittenSoFar().first;
    QTest::keyClick(memo, Qt::Key_K);
    QTest::qWait(200);
    journalled();
    const auto [disk, handed] = bytesWrittenSoFar();
    cost.firstWrite = double(disk - beforeFirst);
    constexpr int kKeys = 200; // one minute
    QElapsedTimer clock;
    clock.start();
    for (int key = 0; key < kKeys; ++key) {
        QTest::keyClick(memo, key % 10 == 9 ? Qt::Key_Space : Qt::Key_K);
        // The next key 0.3 s after this one, however long this one took.
        QTest::qWait(int(std::max<qint64>(1, (key + 1) * 300 - clock.elapsed())));
    }
    QTest::qWait(200);
    journalled();
    const auto [diskAfter, handedAfter] = bytesWrittenSoFar();
    cost.diskPerKey = double(diskAfter - beforeFirst) / (kKeys + 1);
    cost.handedPerKey = double(handedAfter - handed) / kKeys;
    return cost;
}

void journalBytesPerKey(Rounds& r) {
    double firstWrite = 0;
    std::vector<double> handed;
    for (int round = 0; round < r.count(); ++round) {
        // The baseline: the same typing in a memo of 10 KB.
        Home small = r.fresh(Data::Empty);
        writeFile(small.memoPath(1), memoText(10 * 1024, 70 + unsigned(round)).toUtf8());
        const double baseline = typingMinute(small).diskPerKey;
        const TypingCost big = typingMinute(r.fresh(Data::One));
        firstWrite = std::max(firstWrite, big.firstWrite);
        handed.push_back(big.handedPerKey);
        r.add(big.diskPerKey / 1024, baseline / 1024);
    }
    r.setNote("given to write() " + std::to_string(int(median(handed) + 0.5)) +
              " bytes a key; the run's first journal write of the memo, counted in: " +
              std::to_string(int(firstWrite / 1024 + 0.5)) + " KB");
}

// A run with eight 10 MB memos that ended without its shut-down, each memo typed in and
// journalled (its whole text, then a change), in a home of its own.
Home crashedWithEightMemos(Rounds& r) {
    const Home home = r.fresh(Data::Big);
    Window window(home);
    // As after a crash, nothing of the run reaches the data files: every save fails.
    window.form->dataFiles().setSaveSteps(
        [](store::SaveStep, QFileDevice&, QByteArrayView) { return false; });
    app::Recovery recovery(*window.form, QStringLiteral("bench"),
                           home.path + QStringLiteral("/state"));
    recovery.offerEarlierRun();
    for (platform::TMemo* memo : window.memos()) {
        QTextCursor cursor(memo->document());
        cursor.setPosition(memo->document()->characterCount() / 3);
        cursor.insertText(QStringLiteral("typed before the end"));
        recovery.journalNow();
        cursor.insertText(QStringLiteral(", and a little more"));
    }
    recovery.journalNow();
    return home;
}

struct RestoreTimes {
    double questionMs = 0; // from the earlier run's journal being looked for to the question
    double answerMs = 0;   // from Restore until the window answers input again
};

RestoreTimes restoreEight(const Home& home) {
    Window window(home);
    window.showNormal();
    RestoreTimes times;
    QElapsedTimer clock;
    window.quiet.answer = [&](const platform::MessageBoxRequest& box) {
        if (box.buttons.isEmpty())
            return;
        times.questionMs = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        box.answer(0);
    };
    app::Recovery recovery(*window.form, QStringLiteral("bench"),
                           home.path + QStringLiteral("/state"));
    clock.start();
    recovery.offerEarlierRun();
    if (times.questionMs <= 0)
        throw std::runtime_error("no question after the run with 8 x 10 MB memos");
    // Answering input: a click or a key is handled at the next turn of the event loop, so what
    // counts is until Restore returns and then the longest the loop is held over the next 5 s
    // (the memos laid out in the background).
    const double restoredMs = double(clock.nsecsElapsed()) / 1e6;
    StallWatch watch(1);
    watch.start();
    QTest::qWait(5000);
    watch.stop();
    times.answerMs = restoredMs + watch.worstMs();
    if (window.form->MemH->text().indexOf(
            QStringLiteral("typed before the end, and a little more")) < 0)
        throw std::runtime_error("Restore did not put memo H back");
    return times;
}

void journalRestoreQuestion(Rounds& r) {
    for (int round = 0; round < r.count(); ++round)
        r.add(restoreEight(crashedWithEightMemos(r)).questionMs, 0);
}

void journalRestoreAnswer(Rounds& r) {
    for (int round = 0; round < r.count(); ++round)
        r.add(restoreEight(crashedWithEightMemos(r)).answerMs, 0);
}

} // namespace

std::vector<Figure> journalFigures() {
    return {
        {"journal_stall", "longest event-loop stall, 10 MB memo journalled after each of 20 edits",
         "the same edits without the journal", Kind::Milliseconds, 16.0, 600, false, journalStall},
        {"journal_bytes_per_key",
         "journal: written to disk per key, a minute of typing in a 10 MB memo (a key per 0.3 s)",
         "the same typing in a 10 KB memo", Kind::Kilobytes, 4.0, 1500, false, journalBytesPerKey},
        {"journal_restore_question",
         "journal: the Restore question after a run with 8 x 10 MB memos", "(none)",
         Kind::Milliseconds, 1000.0, 900, false, journalRestoreQuestion},
        {"journal_restore_answer", "journal: the window answering input after Restore of 8 x 10 MB",
         "(none)", Kind::Milliseconds, 1000.0, 900, false, journalRestoreAnswer},
    };
}

} // namespace bench
