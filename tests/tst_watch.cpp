// What other programs save in the data files while the window runs: taken in within 2 s, merged
// with this run's own changes, and no file written at close whose text did not change.
#include "app/DataFileControls.h"
#include "app/DataFileWatch.h"
#include "app/MemoMerge.h"
#include "app/Recovery.h"
#include "base/LineEnds.h"
#include "config/SettingsMemo.h"
#include "platform/services/CaretRest.h"
#include "platform/widgets/MemoUpdate.h"
#include "store/FileStamp.h"
#include "WindowFixture.h"

#include <functional>
#include <memory>
#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing;

namespace {

constexpr int kWithin = 2000; // ms: how soon a change must show

// Another program saves a file: by writing a new file and renaming it over the old one, as
// editors and sync tools do, or by rewriting it in place.
void otherProgramSaves(const QString& path, const QByteArray& bytes, bool byRename = true) {
    if (byRename) {
        const QString temporary = path + QStringLiteral(".new~");
        writeBytes(temporary, bytes);
        QVERIFY(::rename(QFile::encodeName(temporary).constData(),
                         QFile::encodeName(path).constData()) == 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
}

// How the watch's waits pass: on the desktop's clock, as the program runs, or on the test's,
// which moves only when the test moves it.
enum class Clock { Desktop, Test };

WindowOptions onClock(WindowOptions options, Clock clock) {
    options.startLater = true;
    return clock == Clock::Desktop ? onDesktopClock(std::move(options)) : options;
}

// A window with its file watch, as main has it; `beforeStart` may change the home first.
struct Watched {
    explicit Watched(const FileSet& files = completeFiles(), WindowOptions options = {},
                     Clock clock = Clock::Desktop,
                     const std::function<void(const TempHome&)>& beforeStart = {})
        : window(files, onClock(std::move(options), clock)) {
        if (beforeStart)
            beforeStart(window.home);
        window.start();
        watch = std::make_unique<app::DataFileWatch>(*window.form);
    }
    ~Watched() { watch.reset(); }
    TForm1& form() const { return *window.form; }
    // Waits until a change has had time to settle and be taken in, and nothing waits any more.
    void settle() const {
        QTest::qWait(int(app::DataFileWatch::kSettleTime.count()) + 100);
        QTRY_VERIFY(watch->idle());
    }
    // On the test's clock: what `look` sees once the settle time has passed for whatever the
    // watch has seen change. QTRY_* asks again until the change has been seen and taken in.
    template <typename Look> auto settled(Look look) {
        if (watch->settling())
            window.recorder.advance(app::DataFileWatch::kSettleTime);
        return look();
    }
    Window window;
    std::unique_ptr<app::DataFileWatch> watch;
};

// Another program, sh running `script` with `arguments` as $0, $1 and so on; it is started, and
// ends when the test lets it (or with the test).
std::unique_ptr<QProcess> otherProgram(const QString& script, const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setWorkingDirectory(QDir::tempPath()); // the test's own may be gone
    process->start(QStringLiteral("sh"), QStringList{QStringLiteral("-c"), script} + arguments);
    return process;
}

// Another program that does what `script` says and ends.
void otherProgramRuns(const QString& script, const QStringList& arguments) {
    const auto process = otherProgram(script, arguments);
    QVERIFY(process->waitForFinished(kWithin));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);
}

// Waits for a program to say `line`.
void said(QProcess& process, const QByteArray& line) {
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), kWithin);
    QCOMPARE(process.readLine(), line + '\n');
}

// Lets a program that waits for a line of input go on, and waits for its end.
void letGo(QProcess& process) {
    process.write("\n");
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(kWithin));
    QCOMPARE(process.exitCode(), 0);
}

// What git's own merge makes of three texts, and whether it found no conflict.
struct GitMerge {
    QString text;
    bool clean = false;
};
GitMerge gitMerge(const QString& base, const QString& ours, const QString& theirs) {
    QTemporaryDir dir;
    const QStringList names{"ours", "base", "theirs"};
    const QStringList texts{ours, base, theirs};
    QStringList paths;
    for (qsizetype i = 0; i < names.size(); ++i) {
        paths << dir.filePath(names[i]);
        writeBytes(paths.last(), texts[i].toUtf8());
    }
    QProcess git;
    git.start(QStringLiteral("git"), QStringList{"merge-file", "-p"} + paths);
    if (!git.waitForFinished(kWithin))
        return {};
    return {QString::fromUtf8(git.readAllStandardOutput()),
            git.exitStatus() == QProcess::NormalExit && git.exitCode() == 0};
}

// Types at the end of a line of the memo (counted from 0), as the user does.
void typeAtEndOf(platform::TMemo& memo, int line, const QString& text) {
    QTextCursor caret(memo.document()->findBlockByNumber(line));
    caret.movePosition(QTextCursor::EndOfBlock);
    memo.setTextCursor(caret);
    QTest::keyClicks(&memo, text);
}

store::FileStamp stampOf(const Window& w, const QString& name) {
    return store::stampOf(w.path(name));
}

} // namespace

class TestWatch : public QObject {
    Q_OBJECT
private slots:
    void replacedInPlaces();
    void unchangedMemoTakesTheFile_data();
    void unchangedMemoTakesTheFile();
    void savedWhileStartUpReadIsTaken();
    void versionMadeFromTheFileTakenAtOnce_data();
    void versionMadeFromTheFileTakenAtOnce();
    void caretAndViewStay();
    void bothChangedApartMerge();
    void bothChangedSameLinesKeepBoth();
    void caretStaysInOwnText_data();
    void caretStaysInOwnText();
    void goneOrUnreadableChangesNothing_data();
    void goneOrUnreadableChangesNothing();
    void writerThatStopsHalfwayIsOneSave_data();
    void writerThatStopsHalfwayIsOneSave();
    void mergeFollowsTheFirstPart_data();
    void mergeFollowsTheFirstPart();
    void renamedOverFileKeptOpen_data();
    void renamedOverFileKeptOpen();
    void dataFolderMadeAgain_data();
    void dataFolderMadeAgain();
    void settingsLineByLine();
    void settingsNothingShared();
    void settingsWholeOrNot_data();
    void settingsWholeOrNot();
    void settingsConflictsKeepOneAside();
    void termsMergedAsSets();
    void itemsFollowTheShownMemo();
    void journalFollows();
    void closeWritesOnlyWhatChanged();
    void emptiedIsWritten();
    void printOfUnchangedMemoWritesNothing();
    void loopingLinkIsNeverReplaced();
    void sameSizeInPlaceTimePutBack_data();
    void sameSizeInPlaceTimePutBack();
    void loopPutInPlaceWhileRunning();
};

// The memo is given its new text in the places that differ: whatever the edits (repeated lines
// among them, which the walk may take for one another), the memo ends with the new text exactly,
// and one undo gives back the old.
void TestWatch::replacedInPlaces() {
    QRandomGenerator random(18);
    const QStringList lines{"a line that repeats itself", "another line of some length", "short",
                            "", "the third kind of line here"};
    platform::TMemo memo;
    for (int round = 0; round < 300; ++round) {
        QStringList was;
        const int count = int(random.bounded(40));
        for (int i = 0; i < count; ++i)
            was << lines[random.bounded(lines.size())];
        QStringList now = was;
        for (int e = int(random.bounded(6)); e > 0; --e) {
            const int at = int(random.bounded(now.size() + 1));
            if (random.bounded(2) && at < now.size())
                now.removeAt(at);
            else
                now.insert(at, lines[random.bounded(lines.size())] + QString::number(e));
        }
        const QString before = was.join("\r\n"), after = now.join("\r\n");
        memo.setText(before);
        memo.setSelection(random.bounded(before.size() + 1), 0);
        platform::replaceAsOneStep(memo, after);
        QCOMPARE(memo.text(), after);
        if (before != after) {
            memo.undo();
            QCOMPARE(memo.text(), before);
        }
    }
}

void TestWatch::unchangedMemoTakesTheFile_data() {
    QTest::addColumn<bool>("byRename");
    QTest::newRow("replaced by rename") << true;
    QTest::newRow("rewritten in place") << false;
}

void TestWatch::versionMadeFromTheFileTakenAtOnce_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("typedHere");
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("made from the file, memo untouched") << "from file" << false << true;
    QTest::newRow("made from the file, typed in meanwhile") << "from file" << true << false;
    QTest::newRow("made beside the file") << "beside" << false << false;
    QTest::newRow("no record tells of it") << "none" << false << false;
}

// In a folder another machine shares, a version that machine's record says it made from the file
// this run holds needs no merge while the memo holds that file: it is taken in at once. Every
// other version waits for the file to settle, so that what it merges is saved no sooner.
void TestWatch::versionMadeFromTheFileTakenAtOnce() {
    QFETCH(QString, record);
    QFETCH(bool, typedHere);
    QFETCH(bool, atOnce);
    const QString recordFile = QStringLiteral("tarvon/.tarvoner-0123456789abcdef.versions");
    Watched w(completeFiles(), {}, Clock::Test, [&](const TempHome& home) {
        QVERIFY(QDir().mkpath(home.dataFolder() + QStringLiteral("/.stfolder")));
        writeBytes(home.file(recordFile), "");
    });
    const QString file = w.window.path(memoFileName(2));
    if (typedHere) {
        w.form().MemB->setSelection(0, 0);
        w.form().MemB->replaceSelection(QStringLiteral("typed "));
    }
    const QString before = w.form().MemB->text();
    const QByteArray theirs = "memo 2\r\nsaved on another machine\r\n";
    const auto hex = [](const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
    };
    const QByteArray madeFrom =
        record == "beside" ? hex("another version\r\n") : hex(readBytes(file));
    if (record != "none")
        writeBytes(w.window.path(recordFile), "Tarvon.rb2 " + hex(theirs) + " " + madeFrom + "\n");
    otherProgramSaves(file, theirs);
    QTRY_VERIFY_WITH_TIMEOUT(w.watch->settling(), kWithin);
    w.window.recorder.advance(app::DataFileWatch::kAheadTime);
    if (atOnce) {
        QTRY_COMPARE_WITH_TIMEOUT(w.form().MemB->text(), QString::fromUtf8(theirs), kWithin);
        // And so is the machine's next version, made from that one.
        const QByteArray next = theirs + "and more\r\n";
        writeBytes(w.window.path(recordFile), readBytes(w.window.path(recordFile)) + "Tarvon.rb2 " +
                                                  hex(next) + " " + hex(theirs) + "\n");
        otherProgramSaves(file, next);
        QTRY_VERIFY_WITH_TIMEOUT(w.watch->settling(), kWithin);
        w.window.recorder.advance(app::DataFileWatch::kAheadTime);
        QTRY_COMPARE_WITH_TIMEOUT(w.form().MemB->text(), QString::fromUtf8(next), kWithin);
        return;
    }
    QCOMPARE(w.form().MemB->text(), before);
    QVERIFY(w.watch->settling());
    // Taken once it has settled (and, for one made from a version no record tells of, once the
    // wait for that record is over).
    for (int step = 0; step < 20 && w.form().MemB->text() == before; ++step) {
        w.window.recorder.advance(std::chrono::milliseconds(500));
        QTest::qWait(5);
    }
    QVERIFY(w.form().MemB->text() != before);
}

// The new text arrives as one undo step, and the file it came from is not written at close.
void TestWatch::unchangedMemoTakesTheFile() {
    QFETCH(bool, byRename);
    Watched w;
    const QString file = w.window.path(memoFileName(2));
    otherProgramSaves(file, "memo 2\nsaved elsewhere\n", byRename);
    QTRY_COMPARE_WITH_TIMEOUT(w.form().MemB->text(), QString("memo 2\r\nsaved elsewhere\r\n"),
                              kWithin);
    QVERIFY(w.form().MemB->document()->isUndoAvailable());
    w.form().MemB->undo();
    QCOMPARE(w.form().MemB->text(), QString("memo 2\r\nsecond line"));
    w.form().MemB->redo();
    // A second save is taken in as well: the watch goes on after a rename.
    otherProgramSaves(file, "third\n", byRename);
    QTRY_COMPARE_WITH_TIMEOUT(w.form().MemB->text(), QString("third\r\n"), kWithin);
    w.settle();
    QCOMPARE(w.window.recorder.boxTexts(), QStringList());
    const store::FileStamp before = stampOf(w.window, memoFileName(2));
    w.window.close();
    QCOMPARE(readBytes(file), QByteArray("third\n"));
    QCOMPARE(stampOf(w.window, memoFileName(2)), before);
}

// The memos' files are read as the program starts, before the watch begins: a save that lands in
// between is another program's like any later one.
void TestWatch::savedWhileStartUpReadIsTaken() {
    WindowOptions options;
    options.afterReadAhead = [] {
        otherProgramSaves(QDir::homePath() + QStringLiteral("/tarvon/Tarvon.rb2"),
                          "saved while start-up read\n");
    };
    Watched w(completeFiles(), options);
    QTRY_COMPARE_WITH_TIMEOUT(w.form().MemB->text(), QString("saved while start-up read\r\n"),
                              kWithin);
    w.settle();
    QCOMPARE(w.window.recorder.boxTexts(), QStringList());
}

void TestWatch::caretAndViewStay() {
    FileSet files = completeFiles();
    QByteArray text;
    for (int i = 0; i < 400; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    files[memoFileName(1)] = text;
    Watched w(files, {.shown = true});
    w.window.clickTab(1);
    platform::TMemo& memo = *w.form().MemA;
    QTextCursor caret(memo.document()->findBlockByNumber(300));
    caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    memo.setTextCursor(caret);
    memo.centerCursor();
    const int scroll = memo.verticalScrollBar()->value();
    QVERIFY(scroll > 0);
    // Two lines come in at the top, one changes below the caret.
    QByteArray changed = "new 1\r\nnew 2\r\n" + text;
    changed.replace("line 350\r\n", "line three-fifty\r\n");
    otherProgramSaves(w.window.path(memoFileName(1)), changed);
    QTRY_VERIFY_WITH_TIMEOUT(memo.text().startsWith("new 1"), kWithin);
    QCOMPARE(memo.text(), QString::fromLatin1(changed));
    QCOMPARE(memo.textCursor().blockNumber(), 302);
    QCOMPARE(memo.textCursor().positionInBlock(), 3);
    QCOMPARE(memo.verticalScrollBar()->value(), scroll + 2);
}

// Typed here at the end, saved elsewhere at the start: both are kept, as one undo step.
void TestWatch::bothChangedApartMerge() {
    FileSet files = completeFiles();
    files[memoFileName(3)] = "first\r\nmiddle\r\nlast";
    Watched w(files);
    platform::TMemo& memo = *w.form().MemC;
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, " typed");
    otherProgramSaves(w.window.path(memoFileName(3)), "FIRST\nmiddle\nlast");
    QTRY_COMPARE_WITH_TIMEOUT(memo.text(), QString("FIRST\r\nmiddle\r\nlast typed"), kWithin);
    QCOMPARE(w.window.recorder.boxTexts(), QStringList());
    memo.undo();
    QCOMPARE(memo.text(), QString("first\r\nmiddle\r\nlast typed"));
    memo.redo();
    w.settle();
    w.window.close();
    QCOMPARE(readBytes(w.window.path(memoFileName(3))),
             QByteArray("FIRST\r\nmiddle\r\nlast typed"));
}

void TestWatch::bothChangedSameLinesKeepBoth() {
    Watched w;
    w.form().Tabber->setPageCaption(4, QStringLiteral("Notes"));
    platform::TMemo& memo = *w.form().MemD;
    memo.moveCursor(QTextCursor::Start);
    QTest::keyClicks(&memo, "mine ");
    otherProgramSaves(w.window.path(memoFileName(4)), "theirs memo 4\r\nsecond line");
    const QString expected = "<<<<<<< tab Notes, as typed here\r\nmine memo 4\r\n=======\r\n"
                             "theirs memo 4\r\n>>>>>>> Tarvon.rb4, as another program saved it\r\n"
                             "second line";
    QTRY_COMPARE_WITH_TIMEOUT(memo.text(), expected, kWithin);
    w.settle();
    QCOMPARE(w.window.recorder.boxes.size(), std::size_t(1));
    const platform::MessageBoxRequest& box = w.window.recorder.boxes.front();
    QVERIFY(box.modeless);
    QCOMPARE(box.subject, store::memoFileName(4));
    QVERIFY2(box.text.startsWith("Tab Notes: ") && box.text.count("Notes") == 1 &&
                 box.text.contains("Tarvon.rb4") &&
                 box.text.contains("delete the three marker lines") && !box.text.contains("/"),
             qPrintable(box.text));
    // Nothing of either side is lost: the close writes both.
    w.window.close();
    QCOMPARE(QString::fromUtf8(readBytes(w.window.path(memoFileName(4)))), expected);
}

void TestWatch::caretStaysInOwnText_data() {
    QTest::addColumn<int>("line");     // where the caret is put, 0 = the first
    QTest::addColumn<int>("column");   // -1: at the end of the line
    QTest::addColumn<QString>("mine"); // the line as typed here, caret at its "|"
    QTest::addColumn<QString>("theirs");
    QTest::newRow("at the end of the line typed in")
        << 0 << -1 << "memo 4 mine|" << "memo 4 theirs\r\nsecond line";
    QTest::newRow("inside the line typed in")
        << 0 << 4 << "memo| 4 mine" << "memo 4 theirs\r\nsecond line";
    QTest::newRow("at the end of the memo")
        << 1 << -1 << "second line mine|" << "memo 4\r\nsecond line theirs";
}

// A merge that keeps both sides of a line leaves the caret where the user was typing, in their
// own half of the block: the next key goes on into their text, not into a marker line.
void TestWatch::caretStaysInOwnText() {
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, mine);
    QFETCH(QString, theirs);
    Watched w(completeFiles(), {.shown = true});
    w.window.clickTab(4);
    platform::TMemo& memo = *w.form().MemD;
    memo.setFocus();
    const QString typed = QString(mine).remove('|');
    const QStringList was = memo.text().split("\r\n");
    QTextCursor caret(memo.document()->findBlockByNumber(line));
    caret.movePosition(QTextCursor::EndOfBlock);
    memo.setTextCursor(caret);
    QTest::keyClicks(&memo, typed.sliced(was[line].size()));
    caret = memo.textCursor();
    caret.setPosition(caret.block().position() + (column < 0 ? int(typed.size()) : column));
    memo.setTextCursor(caret);
    otherProgramSaves(w.window.path(memoFileName(4)), theirs.toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(memo.text().contains("======="), kWithin);
    QTest::keyClicks(&memo, "!");
    const QString theirLine = theirs.split("\r\n")[line];
    QString expected = QStringList(was.mid(0, line)).join("\r\n");
    if (line > 0)
        expected += "\r\n";
    expected += "<<<<<<< tab Four, as typed here\r\n" + QString(mine).replace('|', '!') +
                "\r\n=======\r\n" + theirLine +
                "\r\n>>>>>>> Tarvon.rb4, as another program saved it\r\n";
    if (line == 0)
        expected += was.mid(1).join("\r\n");
    QCOMPARE(memo.text(), expected);
}

void TestWatch::goneOrUnreadableChangesNothing_data() {
    QTest::addColumn<QString>("becomes");
    QTest::newRow("removed") << "removed";
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a looping link") << "loop";
    QTest::newRow("a folder") << "folder";
}

void TestWatch::goneOrUnreadableChangesNothing() {
    QFETCH(QString, becomes);
    Watched w;
    const QByteArray file = QFile::encodeName(w.window.path(memoFileName(5)));
    QVERIFY(::unlink(file.constData()) == 0);
    if (becomes == "fifo")
        QVERIFY(::mkfifo(file.constData(), 0644) == 0);
    else if (becomes == "loop")
        QVERIFY(::symlink(file.constData(), file.constData()) == 0);
    else if (becomes == "folder")
        QVERIFY(::mkdir(file.constData(), 0755) == 0);
    w.settle();
    QCOMPARE(w.form().MemE->text(), QString("memo 5\r\nsecond line"));
    QVERIFY(!w.form().MemE->document()->isUndoAvailable());
    QCOMPARE(w.window.recorder.boxTexts(), QStringList());
    // The file comes back: it is taken in again.
    if (becomes != "removed")
        QVERIFY(::remove(file.constData()) == 0);
    writeBytes(w.window.path(memoFileName(5)), "back again");
    QTRY_COMPARE_WITH_TIMEOUT(w.form().MemE->text(), QString("back again"), kWithin);
}

// Another program rewrites memo B in place, stopping halfway (in the middle of a line) for a
// while, as a slow disk or a program that writes as it goes may; meanwhile the user typed into
// the part it has not written yet, and maybe more while it stops. Whatever the wait, the memo ends
// as git merges the file before, the memo as typed and the whole new file: both sides' changes,
// no markers, nothing of the half version. A stop of up to a second is not seen at all; a longer
// one merges the half version (with its conflicts, and a notice), and the rest coming soon after
// merges again from the file before.
void TestWatch::writerThatStopsHalfwayIsOneSave_data() {
    QTest::addColumn<int>("stop");          // ms
    QTest::addColumn<QString>("meanwhile"); // typed at the end of line 5 while the writer stops
    QTest::addColumn<int>("notices");
    QTest::newRow("a second") << 1000 << "" << 0;
    QTest::newRow("a second, typed meanwhile") << 1000 << " meanwhile" << 0;
    QTest::newRow("three seconds") << 3000 << "" << 1;
    QTest::newRow("three seconds, typed meanwhile") << 3000 << " meanwhile" << 1;
}

void TestWatch::writerThatStopsHalfwayIsOneSave() {
    QFETCH(int, stop);
    QFETCH(QString, meanwhile);
    QFETCH(int, notices);
    QStringList lines;
    for (int i = 1; i <= 20; ++i)
        lines << QStringLiteral("line %1").arg(i);
    const QString before = lines.join("\r\n") + "\r\n";
    FileSet files = completeFiles();
    files[memoFileName(2)] = before.toUtf8();
    Watched w(files, {}, Clock::Test);
    platform::TMemo& memo = *w.form().MemB;
    typeAtEndOf(memo, 14, " typed here");
    // Their version: lines changed before and after the one typed into, and one added.
    lines[1] += ", changed elsewhere";
    lines[17] += ", changed elsewhere";
    lines << "line 21, added elsewhere";
    const QByteArray theirs = lines.join("\n").toUtf8() + "\n";
    const qsizetype half = theirs.indexOf("line 10") + 3;
    QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath("new version");
    writeBytes(source, theirs);

    const QString file = w.window.path(memoFileName(2));
    const auto writer = otherProgram(
        R"sh(head -c "$1" "$2" > "$0" && echo half && read go && tail -c +"$(($1 + 1))" "$2" >> "$0")sh",
        {file, QString::number(half), source});
    said(*writer, "half");
    QTRY_VERIFY_WITH_TIMEOUT(w.watch->settling(), kWithin);
    w.window.recorder.advance(std::chrono::milliseconds(stop));
    if (!meanwhile.isEmpty())
        typeAtEndOf(memo, 4, meanwhile);
    letGo(*writer);
    QCOMPARE(readBytes(file), theirs);

    QStringList typed = before.split("\r\n");
    typed[14] += " typed here";
    typed[4] += meanwhile;
    const GitMerge expected = gitMerge(before, typed.join("\r\n"), base::toCrLf(theirs));
    QVERIFY2(expected.clean, qPrintable(expected.text));
    QTRY_COMPARE_WITH_TIMEOUT(w.settled([&] { return memo.text(); }), expected.text, kWithin);
    QCOMPARE(int(w.window.recorder.boxes.size()), notices);
    // Once no version can follow, nothing waits any more (and the caret has come to rest).
    w.window.recorder.advance(std::max<std::chrono::milliseconds>(app::DataFileWatch::kSoonAfter,
                                                                  platform::CaretRest::kRestAfter));
    QVERIFY(!w.window.recorder.timerWaits());
    QTRY_VERIFY(w.watch->idle());
    w.window.close();
    QCOMPARE(QString::fromUtf8(readBytes(file)), expected.text);
}

// Without a window: a save that came in two parts is merged as one when its second part follows
// the first soon, from a file nobody wrote meanwhile; otherwise the second part is merged on its
// own, from the first, and the conflict the first part made stays.
void TestWatch::mergeFollowsTheFirstPart_data() {
    QTest::addColumn<bool>("typedSince");
    QTest::addColumn<int>("afterMs"); // from the first merge to the second part's change
    QTest::addColumn<bool>("writtenBetween");
    QTest::addColumn<bool>("follows");

    QTest::newRow("soon after") << false << 1000 << false << true;
    QTest::newRow("soon after, typed since") << true << 1000 << false << true;
    QTest::newRow("just in time") << false << int(app::MemoMerge::kSoonAfter.count()) << false
                                  << true;
    QTest::newRow("too late") << false << int(app::MemoMerge::kSoonAfter.count()) + 1 << false
                              << false;
    QTest::newRow("written between") << false << 1000 << true << false;
}

void TestWatch::mergeFollowsTheFirstPart() {
    QFETCH(bool, typedSince);
    QFETCH(int, afterMs);
    QFETCH(bool, writtenBetween);
    QFETCH(bool, follows);
    const QString base = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n";
    const QString ours = "1\r\n2\r\n3\r\n4\r\n5 mine\r\n6\r\n";
    const QString whole = "1 theirs\r\n2\r\n3\r\n4\r\n5\r\n6\r\n";
    const QString part = "1 theirs\r\n2\r\n"; // the writer stopped there a while
    const app::MemoMerge::Labels labels{"ours", "theirs"};
    const QDateTime start(QDate(2015, 3, 5), QTime(14, 3, 22));
    app::MemoMerge merges;
    // The part took away the lines the memo changed: both are kept.
    const store::MergedText first = merges.merge(base, ours, part, labels, start, start);
    QVERIFY(first.conflicts);
    QVERIFY(merges.kept());

    const QString typed = "0 typed\r\n";
    const QString holds = typedSince ? typed + first.text : first.text;
    const QString before = writtenBetween ? holds : part;
    const QDateTime seen = start.addMSecs(afterMs);
    QCOMPARE(merges.follows(before, seen), follows);
    const store::MergedText second = merges.merge(before, holds, whole, labels, seen, seen);
    const QString asOneSave = "1 theirs\r\n2\r\n3\r\n4\r\n5 mine\r\n6\r\n";
    if (follows) {
        QCOMPARE(second.text, typedSince ? typed + asOneSave : asOneSave);
        QVERIFY(!second.conflicts);
    } else {
        QVERIFY(second.text != asOneSave);
        QVERIFY(store::keepsBothSides(before, holds, whole, second.text));
    }
}

void TestWatch::renamedOverFileKeptOpen_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("windowsPath");
    QTest::newRow("a memo") << memoFileName(2) << store::memoFileName(2);
    QTest::newRow("the term list") << kTermFile << store::kTermFileName;
}

// A save by rename while another program keeps the file it replaces open: that file lives on
// under no name. Later saves in place, to the file that now has the name, are seen as well.
void TestWatch::renamedOverFileKeptOpen() {
    QFETCH(QString, name);
    QFETCH(QString, windowsPath);
    Watched w(completeFiles(), {}, Clock::Test);
    const QString file = w.window.path(name);
    const auto holder = otherProgram(R"(exec 3< "$0" && echo open && read done)", {file});
    said(*holder, "open");
    const auto taken = [&] { return w.form().dataFiles().bytesOf(windowsPath); };
    otherProgramRuns(R"(printf %s "$1" > "$0.new~" && mv "$0.new~" "$0")", {file, "renamed\n"});
    QTRY_COMPARE_WITH_TIMEOUT(w.settled(taken), QByteArray("renamed\n"), kWithin);
    for (const QByteArray text : {"in place\n", "and again\n"}) {
        otherProgramRuns(R"(printf %s "$1" > "$0")", {file, QString::fromLatin1(text)});
        QTRY_COMPARE_WITH_TIMEOUT(w.settled(taken), text, kWithin);
    }
    letGo(*holder);
    QCOMPARE(w.window.recorder.boxTexts(), QStringList());
}

void TestWatch::dataFolderMadeAgain_data() {
    QTest::addColumn<QString>("name"); // of the file saved into the new folder
    QTest::addColumn<QString>("windowsPath");
    QTest::newRow("a memo") << memoFileName(3) << store::memoFileName(3);
    QTest::newRow("the term list") << QStringLiteral("tarvon/com.tvn") << store::kTermFileName;
}

// The program runs in the data folder, as its launcher starts it, with the term list there too.
// Another program removes the folder and makes it again: the process stays in the removed one.
// A file saved into the new folder is taken in, and the close writes every other file there.
void TestWatch::dataFolderMadeAgain() {
    QFETCH(QString, name);
    QFETCH(QString, windowsPath);
    FileSet files = completeFiles();
    files[QStringLiteral("tarvon/com.tvn")] = files.at(kTermFile);
    files.erase(kTermFile);
    Watched w(files, {}, Clock::Test,
              [](const TempHome& home) { QVERIFY(QDir::setCurrent(home.dataFolder())); });
    otherProgramRuns(R"(rm -r "$0" && mkdir "$0")", {w.window.home.dataFolder()});
    // Seen, and settled: the files are gone, the memos keep their text.
    QTRY_VERIFY_WITH_TIMEOUT(w.watch->settling(), kWithin);
    QTRY_VERIFY_WITH_TIMEOUT(w.settled([&] { return !w.watch->settling(); }), kWithin);
    QCOMPARE(w.form().MemC->text(), QString("memo 3\r\nsecond line"));
    otherProgramRuns(R"(printf %s "$1" > "$0")", {w.window.path(name), "saved anew\r\n"});
    QTRY_COMPARE_WITH_TIMEOUT(w.settled([&] { return w.form().dataFiles().bytesOf(windowsPath); }),
                              QByteArray("saved anew\r\n"), kWithin);
    if (windowsPath == store::kTermFileName)
        QCOMPARE(app::comboItems(*w.form().combo), QStringList{"saved anew"});
    else
        QCOMPARE(w.form().MemC->text(), QString("saved anew\r\n"));
    w.window.close();
    QCOMPARE(w.window.recorder.boxTexts(), QStringList());
    files[name] = "saved anew\r\n";
    QCOMPARE(differences(w.window.home, files), QString());
}

// A tab name and the size saved elsewhere take effect; the colour this run changed stays.
void TestWatch::settingsLineByLine() {
    Watched w;
    w.form().MemA->setColor(platform::TColor{0x123456});
    QByteArray settings = readBytes(w.window.path(kSettingsFile));
    settings.replace("Two\r\n", "Second\r\n").replace("\r\n14\r\n", "\r\n20\r\n");
    settings.replace("\r\n255\r\n", "\r\n99\r\n"); // a colour this run changed too
    otherProgramSaves(w.window.path(kSettingsFile), settings);
    QTRY_COMPARE_WITH_TIMEOUT(w.form().Tabber->pageCaption(2), QString("Second"), kWithin);
    w.settle();
    QCOMPARE(w.form().MemA->fontSize(), 20);
    QCOMPARE(w.form().MemH->fontSize(), 20);
    QCOMPARE(w.form().Fonsize->currentText(), QString("20"));
    QCOMPARE(w.form().MemA->color().value, 0x123456);
    QCOMPARE(config::readSettingsLine(*w.form().secret, 1), QString("Second"));
    // Their colour could not be taken: their file is kept beside.
    QCOMPARE(readBytes(w.window.path(kSettingsFile) + ".unsaved"), settings);
    QCOMPARE(w.window.recorder.boxes.size(), std::size_t(1));
    QVERIFY(w.window.recorder.boxes.front().modeless);
    QVERIFY(w.window.recorder.boxes.front().text.contains("tarvon.mwt.unsaved"));
}

void TestWatch::settingsNothingShared() {
    // Only lines neither side shares change: nothing is set aside.
    Watched w;
    QByteArray settings = readBytes(w.window.path(kSettingsFile));
    settings.replace("Eight\r\n", "Last\r\n");
    otherProgramSaves(w.window.path(kSettingsFile), settings);
    QTRY_COMPARE_WITH_TIMEOUT(w.form().Tabber->pageCaption(8), QString("Last"), kWithin);
    w.settle();
    QVERIFY(!QFileInfo::exists(w.window.path(kSettingsFile) + ".unsaved"));
    QCOMPARE(w.window.recorder.boxTexts(), QStringList());
    // The close leaves the file as the other program saved it.
    const store::FileStamp before = stampOf(w.window, kSettingsFile);
    w.window.close();
    QCOMPARE(stampOf(w.window, kSettingsFile), before);
}

void TestWatch::settingsWholeOrNot_data() {
    settingsRows();
}

// Another program's settings are taken whole, as start-up takes them, or not at all: a bad line
// leaves the window and the settings memo as they were and is told once, with start-up's message.
void TestWatch::settingsWholeOrNot() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, error);
    const QString good = settingsShownAtStart(error.isEmpty() ? settings : kChangedSettings);
    Watched w;
    const QString file = w.window.path(kSettingsFile);
    const QString before = settingsShown(w.form());
    const QString held = w.form().secret->text();
    otherProgramSaves(file, settings);
    if (error.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(settingsShown(w.form()), good, kWithin);
        w.settle();
        QCOMPARE(w.form().secret->text(), QString::fromLatin1(settings));
        QCOMPARE(w.window.recorder.boxTexts(), QStringList());
        QVERIFY(!QFileInfo::exists(file + ".unsaved"));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.window.recorder.boxes.size(), std::size_t(1), kWithin);
    w.settle();
    QCOMPARE(w.window.recorder.boxes.size(), std::size_t(1));
    const QString told = w.window.recorder.boxes.front().text;
    QVERIFY2(told.startsWith(error) && told.count(error) == 1, qPrintable(told));
    QCOMPARE(settingsShown(w.form()), before);
    QCOMPARE(w.form().secret->text(), held);
    // Shut-down would write this run's settings over theirs: theirs are kept beside.
    QCOMPARE(readBytes(file + ".unsaved"), settings);
    QVERIFY2(told.contains("tarvon.mwt.unsaved"), qPrintable(told));
    // Put right, theirs are taken whole, what came with the bad line too (the renamed tab).
    otherProgramSaves(file, kChangedSettings);
    QTRY_COMPARE_WITH_TIMEOUT(settingsShown(w.form()), good, kWithin);
    w.settle();
    QCOMPARE(w.window.recorder.boxes.size(), std::size_t(1));
}

// Settings changed here and, again and again, by another program: their non-conflicting lines
// go in each time, their newest version is kept in the one file beside, and the user is told once.
void TestWatch::settingsConflictsKeepOneAside() {
    Watched w;
    w.form().MemA->setColor(platform::TColor{0x123456});
    const QString file = w.window.path(kSettingsFile);
    const QByteArray settings = readBytes(file);
    // Each time one more tab renamed there, and the colour changed again.
    QByteArray theirs = settings;
    const char* const renames[][2] = {{"Six", "Sixth"}, {"Seven", "Seventh"}, {"Eight", "Eighth"}};
    QByteArray colour = "255";
    for (int round = 0; round < 3; ++round) {
        const auto [name, renamed] = renames[round];
        theirs.replace(QByteArray(name) + "\r\n", QByteArray(renamed) + "\r\n");
        const QByteArray next = QByteArray::number(90 + round);
        theirs.replace("\r\n" + colour + "\r\n", "\r\n" + next + "\r\n");
        colour = next;
        otherProgramSaves(file, theirs);
        QTRY_COMPARE_WITH_TIMEOUT(w.form().Tabber->pageCaption(6 + round), QString(renamed),
                                  kWithin);
        w.settle();
        QCOMPARE(readBytes(file + ".unsaved"), theirs);
    }
    QCOMPARE(w.form().MemA->color().value, 0x123456);
    QCOMPARE(QDir(w.window.home.dataFolder()).entryList({"*.unsaved"}, QDir::Files),
             QStringList{"tarvon.mwt.unsaved"});
    QCOMPARE(w.window.recorder.boxes.size(), std::size_t(1));
    QVERIFY(w.window.recorder.boxes.front().text.contains("tarvon.mwt.unsaved"));
}

void TestWatch::termsMergedAsSets() {
    FileSet files = completeFiles();
    files[kTermFile] = "alpha\r\nbeta\r\ngamma\r\n";
    Watched w(files);
    QComboBox& combo = *w.form().combo;
    combo.setEditText("typed");
    combo.addItem("mine");
    combo.removeItem(0);                                                  // alpha
    otherProgramSaves(w.window.path(kTermFile), "alpha\nbeta\ntheirs\n"); // gamma gone
    QTRY_COMPARE_WITH_TIMEOUT(app::comboItems(combo), QStringList({"beta", "mine", "theirs"}),
                              kWithin);
    QCOMPARE(combo.currentText(), QString("typed"));
}

void TestWatch::itemsFollowTheShownMemo() {
    Watched w(completeFiles(), {.shown = true});
    w.window.clickTab(6);
    QCOMPARE(w.form().MC->caption(), QString("Items 2"));
    otherProgramSaves(w.window.path(memoFileName(6)), "1\n2\n3\n4\n5\n");
    QTRY_COMPARE_WITH_TIMEOUT(w.form().MC->caption(), QString("Items 5"), kWithin);
    w.settle();
}

// The journal holds the new text, and the file as it was read with it: a crash after the reload
// offers nothing back.
void TestWatch::journalFollows() {
    Watched w;
    const QString folder = w.window.home.file("state");
    app::Recovery recovery(w.form(), QStringLiteral("tarvoner"), folder);
    recovery.offerEarlierRun();
    otherProgramSaves(w.window.path(memoFileName(7)), "journalled\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(w.form().MemG->text(), QString("journalled\r\n"), kWithin);
    recovery.journalNow();
    QString reason;
    const auto content = store::Journal(folder, QStringLiteral("tarvoner")).read(&reason);
    QVERIFY2(content, qPrintable(reason));
    QCOMPARE(content->memos[6].value_or(QString()), QString("journalled\r\n"));
    QCOMPARE(content->stamps.at(store::memoFileName(7)), stampOf(w.window, memoFileName(7)));
    recovery.finish(false);
}

// A run that edited memo A alone leaves every other file as it was, stamp and all, line ends of
// any kind included; a file gone meanwhile is made anew.
void TestWatch::closeWritesOnlyWhatChanged() {
    FileSet files = completeFiles();
    files[memoFileName(2)] = "lone\nline\nfeeds";
    files[memoFileName(7)] = "lone\rcarriage";
    files[kTermFile] = "no\r\nlast break";
    Watched w(files);
    std::map<QString, store::FileStamp> stamps;
    for (const auto& [name, bytes] : files)
        stamps[name] = stampOf(w.window, name);
    QTest::keyClicks(w.form().MemA, "typed ");
    QVERIFY(QFile::remove(w.window.path(memoFileName(8))));
    w.settle();
    w.window.close();
    QCOMPARE(w.window.recorder.boxTexts(), QStringList());
    files[memoFileName(1)] = "typed " + files[memoFileName(1)];
    QCOMPARE(differences(w.window.home, files), QString());
    for (const auto& [name, stamp] : stamps)
        if (name != memoFileName(1) && name != memoFileName(8))
            QVERIFY2(stampOf(w.window, name) == stamp, qPrintable(name));
}

// A memo or a term list the user emptied did change: its file is emptied too.
void TestWatch::emptiedIsWritten() {
    Window w(completeFiles());
    w.form->MemB->selectAll();
    QTest::keyClick(w.form->MemB, Qt::Key_Delete);
    w.form->combo->clear();
    w.close();
    QCOMPARE(readBytes(w.path(memoFileName(2))), QByteArray());
    QCOMPARE(readBytes(w.path(kTermFile)), QByteArray());
    QCOMPARE(readBytes(w.path(memoFileName(3))), completeFiles()[memoFileName(3)]);
}

void TestWatch::printOfUnchangedMemoWritesNothing() {
    FileSet files = completeFiles();
    files[memoFileName(2)] = "lf\nended\n";
    Watched w(files);
    w.form().Tabber->setCurrentIndex(2);
    const store::FileStamp before = stampOf(w.window, memoFileName(2));
    w.form().Print1->trigger();
    QCOMPARE(w.window.recorder.started.size(), std::size_t(1));
    QCOMPARE(w.window.recorder.started[0].value(1), w.window.path(memoFileName(2)));
    QCOMPARE(stampOf(w.window, memoFileName(2)), before);
    QCOMPARE(readBytes(w.window.path(memoFileName(2))), QByteArray("lf\nended\n"));
}

// A link that loops where memo C's file belongs is not read; the close keeps it, and text typed
// into the memo goes beside it.
void TestWatch::loopingLinkIsNeverReplaced() {
    FileSet files = completeFiles();
    files.erase(memoFileName(3));
    Window w(files, {.startLater = true});
    const QByteArray link = QFile::encodeName(w.path(memoFileName(3)));
    QVERIFY(::symlink(link.constData(), link.constData()) == 0);
    w.start();
    QVERIFY(w.recorder.boxTexts().value(0).startsWith("Cannot open file"));
    QTest::keyClicks(w.form->MemC, "typed");
    w.close();
    QVERIFY(QFileInfo(w.path(memoFileName(3))).isSymLink());
    QCOMPARE(readBytes(w.path(memoFileName(3)) + ".unsaved"), QByteArray("typed"));
    QVERIFY(w.recorder.boxTexts().last().contains("Tarvon.rb3.unsaved"));
}

void TestWatch::sameSizeInPlaceTimePutBack_data() {
    QTest::addColumn<QString>("typed"); // typed at the start of memo B first, if anything
    QTest::addColumn<QString>("memo");  // memo B after the save was taken in
    QTest::newRow("memo untouched") << QString() << "memo 2\r\nSECOND LINE";
    QTest::newRow("memo typed in") << "new first\r\n" << "new first\r\nmemo 2\r\nSECOND LINE";
}

// Another program rewrites memo B's file in place with as many bytes and puts its old time
// back: only the change time tells, and the bytes decide. The save is taken in, and the close
// does not write over it.
void TestWatch::sameSizeInPlaceTimePutBack() {
    QFETCH(QString, typed);
    QFETCH(QString, memo);
    Watched w;
    const QString file = w.window.path(memoFileName(2));
    if (!typed.isEmpty()) {
        w.form().MemB->setSelection(0, 0);
        w.form().MemB->replaceSelection(typed);
    }
    QProcess writer;
    writer.start("python3", {"-c", R"(
import os, sys
path = sys.argv[1]
st = os.stat(path)
with open(path, "r+b") as f:
    new = f.read().replace(b"second line", b"SECOND LINE")
    f.seek(0)
    f.write(new)
os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))
)",
                             file});
    QVERIFY(writer.waitForFinished());
    QCOMPARE(writer.exitCode(), 0);
    QCOMPARE(readBytes(file), QByteArray("memo 2\r\nSECOND LINE"));
    QTRY_COMPARE_WITH_TIMEOUT(w.form().MemB->text(), memo, kWithin);
    w.settle();
    w.window.close();
    QCOMPARE(readBytes(file), memo.toUtf8());
    QVERIFY(!QFileInfo::exists(file + ".unsaved"));
}

// A link that loops, put where memo C's file is while the program runs, is never replaced: the
// close keeps it and puts the memo's text beside it, saying so.
void TestWatch::loopPutInPlaceWhileRunning() {
    Watched w;
    const QString file = w.window.path(memoFileName(3));
    QTest::keyClicks(w.form().MemC, "typed ");
    QVERIFY(QFile::remove(file));
    QVERIFY(QFile::link(file, file));
    w.settle();
    const QString typed = w.form().MemC->text();
    w.window.close();
    QVERIFY(QFileInfo(file).isSymLink());
    QCOMPARE(QFileInfo(file).symLinkTarget(), file);
    QCOMPARE(readBytes(file + ".unsaved"), typed.toUtf8());
    QVERIFY(w.window.recorder.boxTexts().join('\n').contains("Tarvon.rb3.unsaved"));
}

QTEST_MAIN(TestWatch)
#include "tst_watch.moc"
