// What other programs save in the data files while the window runs: taken in within 2 s, merged
// with this run's own changes, and no file written at close whose text did not change.
#include "app/DataFileControls.h"
#include "app/DataFileWatch.h"
#include "app/Recovery.h"
#include "config/SettingsMemo.h"
#include "platform/MemoUpdate.h"
#include "store/FileStamp.h"
#include "WindowFixture.h"

#include <memory>
#include <QRandomGenerator>
#include <QScrollBar>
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

// A window with its file watch, as main has it.
struct Watched {
    explicit Watched(const FileSet& files = completeFiles(), WindowOptions options = {})
        : window(files, options)
        , watch(std::make_unique<app::DataFileWatch>(*window.form)) {}
    ~Watched() { watch.reset(); }
    TForm1& form() const { return *window.form; }
    // Waits until a change has had time to settle and be taken in, and nothing waits any more.
    void settle() const {
        QTest::qWait(int(app::DataFileWatch::kSettleTime.count()) + 100);
        QTRY_VERIFY(watch->idle());
    }
    Window window;
    std::unique_ptr<app::DataFileWatch> watch;
};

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
    void caretAndViewStay();
    void bothChangedApartMerge();
    void bothChangedSameLinesKeepBoth();
    void caretStaysInOwnText_data();
    void caretStaysInOwnText();
    void goneOrUnreadableChangesNothing_data();
    void goneOrUnreadableChangesNothing();
    void settingsLineByLine();
    void settingsNothingShared();
    void termsMergedAsSets();
    void itemsFollowTheShownMemo();
    void journalFollows();
    void closeWritesOnlyWhatChanged();
    void emptiedIsWritten();
    void printOfUnchangedMemoWritesNothing();
    void loopingLinkIsNeverReplaced();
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
        platform::replaceAsOneStep(memo, before, after);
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

QTEST_MAIN(TestWatch)
#include "tst_watch.moc"
