// A sync tool's conflict copies on the real window: merged into the memo, the term list or the
// settings from the text both machines last had, told once in a box that does not wait, and moved
// into the folder beside the journal; never lost, never deleted.
#include "app/DataFileControls.h"
#include "app/SyncCopies.h"
#include "WindowFixture.h"

#include <QCryptographicHash>
#include <QtTest>

using testing::FileSet;
using testing::memoFileName;
using testing::readBytes;
using testing::Window;
using testing::writeBytes;

namespace {

const QByteArray kLines = "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n";
const QString kMark = ".sync-conflict-20261221-101500-ABCDEF2";

FileSet files() {
    FileSet set = testing::completeFiles();
    set[memoFileName(2)] = kLines;
    return set;
}

// Types at the end of line `line` (0 = the first) of the memo.
void typeAtLineEnd(platform::TMemo& memo, int line, const QString& text) {
    const QString all = memo.text();
    qsizetype at = 0;
    for (int k = 0; k < line; ++k)
        at = all.indexOf("\r\n", at) + 2;
    memo.setSelection(all.indexOf("\r\n", at), 0);
    QTest::keyClicks(&memo, text);
}

QString copyPath(const Window& run, const QString& stem, const QString& extension) {
    return run.home.dataFolder() + "/" + stem + kMark + extension;
}

struct Copies {
    explicit Copies(Window& run)
        : aside(state.filePath("tarvoner.aside-sync"))
        , copies(*run.form, aside) {}
    QTemporaryDir state;
    QString aside;
    app::SyncCopies copies;
};

} // namespace

class SyncCopiesTest : public QObject {
    Q_OBJECT
private slots:
    void bothEditsMerged_data();
    void bothEditsMerged();
    void fileReplacedUnderTheMemo();
    void termsAndSettings();
    void copyAtStartKeepsBoth();
    void unreadFileLeavesItsCopy();
    void copyOfAStoppedRunMergedFromItsBase();
};

void SyncCopiesTest::bothEditsMerged_data() {
    QTest::addColumn<int>("otherLine");
    QTest::addColumn<bool>("conflict");
    QTest::newRow("different lines") << 3 << false;
    QTest::newRow("the same line") << 0 << true;
}

// This machine saved its edit; the other machine's, made from the same text, comes as a copy.
void SyncCopiesTest::bothEditsMerged() {
    QFETCH(int, otherLine);
    QFETCH(bool, conflict);
    Window run(files(), {.shown = true});
    TForm1& f = *run.form;
    Copies copies(run);
    copies.copies.start();
    typeAtLineEnd(*f.MemB, 0, " here");
    QTest::keyClick(f.MemB, Qt::Key_S, Qt::ControlModifier);
    const QString ours = f.MemB->text();

    QStringList lines = QString(kLines).split("\r\n");
    lines[otherLine] += " there";
    const QString copy = copyPath(run, "Tarvon", ".rb2");
    writeBytes(copy, lines.join("\r\n").toUtf8());
    QTRY_VERIFY(!QFileInfo::exists(copy));
    QVERIFY(copies.copies.idle());
    const QString merged = f.MemB->text();
    if (conflict) {
        QVERIFY2(merged.contains("one here") && merged.contains("one there") &&
                     merged.contains("<<<<<<< Tarvon.rb2") &&
                     merged.contains(">>>>>>> Tarvon" + kMark + ".rb2") &&
                     merged.endsWith("two\r\nthree\r\nfour\r\nfive\r\n"),
                 qPrintable(merged));
    } else {
        QCOMPARE(merged, QString("one here\r\ntwo\r\nthree\r\nfour there\r\nfive\r\n"));
    }
    QCOMPARE(readBytes(copies.aside + "/Tarvon" + kMark + ".rb2"), lines.join("\r\n").toUtf8());
    QCOMPARE(run.recorder.boxes.size(), std::size_t(1));
    const auto& box = run.recorder.boxes.front();
    QVERIFY(box.modeless);
    QVERIFY2(box.text.contains("memo of tab Two") && box.text.contains(copies.aside) &&
                 box.text.contains("marked") == conflict,
             qPrintable(box.text));
    // One step of undo takes the merge back.
    f.MemB->undo();
    QCOMPARE(f.MemB->text(), ours);
}

// The other machine's version took the file's place, and this machine's own save became the
// copy: once the file is taken in, the copy brings this machine's edit back.
void SyncCopiesTest::fileReplacedUnderTheMemo() {
    Window run(files(), {.shown = true});
    TForm1& f = *run.form;
    Copies copies(run);
    copies.copies.start();
    typeAtLineEnd(*f.MemB, 4, " here");
    QTest::keyClick(f.MemB, Qt::Key_S, Qt::ControlModifier);
    const QString file = run.path(memoFileName(2));
    const QString copy = copyPath(run, "Tarvon", ".rb2");
    QVERIFY(QFile::rename(file, copy));
    writeBytes(file, "one there\r\ntwo\r\nthree\r\nfour\r\nfive\r\n");
    // Until the file is taken in, the copy waits.
    QTest::qWait(int(app::SyncCopies::kSettleTime.count()) * 2);
    QVERIFY(QFileInfo::exists(copy));
    QVERIFY(!copies.copies.idle());
    // Taken in as a memo this run did not change since it saved it is.
    const auto change = f.dataFiles().readChange(memoFileName(2));
    QVERIFY(change);
    f.MemB->setText(change->text);
    QTRY_VERIFY(!QFileInfo::exists(copy));
    QCOMPARE(f.MemB->text(), QString("one there\r\ntwo\r\nthree\r\nfour\r\nfive here\r\n"));
}

void SyncCopiesTest::termsAndSettings() {
    FileSet set = files();
    Window run(set, {.shown = true});
    TForm1& f = *run.form;
    // Here "gamma" was added and the first tab renamed, and saved.
    f.combo->addItem("gamma");
    f.secret->setText(f.secret->text().replace("One", "First"));
    QTest::keyClick(f.MemB, Qt::Key_S, Qt::ControlModifier);
    Copies copies(run);
    // The other machine removed "alpha", added "delta" and renamed the third tab.
    writeBytes(run.path("com" + kMark + ".tvn"), "beta\r\ndelta\r\n"); // beside com.tvn
    QByteArray settings = set[testing::kSettingsFile];
    settings.replace("Three", "Third");
    writeBytes(copyPath(run, "tarvon", ".mwt"), settings);
    copies.copies.start();
    QTRY_VERIFY(copies.copies.idle());
    QCOMPARE(app::comboItems(*f.combo), (QStringList{"beta", "gamma", "delta"}));
    QCOMPARE(f.Tabber->pageCaption(3), QString("Third"));
    QVERIFY(f.secret->text().startsWith("First\r\nTwo\r\nThird\r\n"));
    QCOMPARE(QDir(copies.aside).entryList(QDir::Files).size(), 2);
    // Both in one box.
    QCOMPARE(run.recorder.boxes.size(), std::size_t(1));
    QVERIFY(run.recorder.boxes.front().text.contains("search terms"));
    QVERIFY(run.recorder.boxes.front().text.contains("settings"));
}

// A file start-up could not read has nothing to merge into: its copy stays where it is.
// A copy found at start, with nothing known that both machines had: both texts are kept whole,
// marked, and nothing is lost.
void SyncCopiesTest::copyAtStartKeepsBoth() {
    FileSet set = files();
    set["tarvon/Tarvon" + kMark + ".rb2"] = "one\r\ntwo there\r\n";
    Window run(set, {.shown = true});
    TForm1& f = *run.form;
    Copies copies(run);
    copies.copies.start();
    QTRY_VERIFY(copies.copies.idle());
    const QString merged = f.MemB->text();
    QVERIFY2(merged.contains("<<<<<<< Tarvon.rb2"), qPrintable(merged));
    for (const QString& line : QString(kLines + "two there").split("\r\n"))
        QVERIFY2(merged.contains(line), qPrintable(line));
    QVERIFY(run.recorder.boxes.front().text.contains("marked"));
}

void SyncCopiesTest::unreadFileLeavesItsCopy() {
    FileSet set = files();
    set.erase(memoFileName(3));
    Window run(set, {.shown = true, .startLater = true});
    QVERIFY(QDir().mkpath(run.path(memoFileName(3)))); // a folder: cannot be read
    run.start();
    run.recorder.boxes.clear();
    Copies copies(run);
    const QString copy = copyPath(run, "Tarvon", ".rb3");
    writeBytes(copy, "theirs");
    copies.copies.start();
    QTest::qWait(int(app::SyncCopies::kSettleTime.count()) * 2);
    QVERIFY(copies.copies.idle());
    QCOMPARE(readBytes(copy), QByteArray("theirs"));
    QCOMPARE(run.recorder.boxes.size(), std::size_t(0));
}

// This machine saved and was closed; another machine's version, made from the same text, took the
// file's place, and this machine's save became the copy. The next start merges the copy from the
// text both were made from, which only this machine's state folder still has: both edits, no
// marks. Merged and saved, the copy is never merged again.
void SyncCopiesTest::copyOfAStoppedRunMergedFromItsBase() {
    Window run(files(), {.shown = true});
    // The other machine shares the folder from the start: its record is there.
    const QString other = run.home.dataFolder() + "/.tarvoner-00000000000000aa.versions";
    writeBytes(other, "");
    run.restart();
    TForm1& f = *run.form;
    typeAtLineEnd(*f.MemB, 0, " here");
    QTest::keyClick(f.MemB, Qt::Key_S, Qt::ControlModifier);
    run.close();
    const QString file = run.path(memoFileName(2));
    const QByteArray ours = readBytes(file);
    const QByteArray theirs = "one\r\ntwo\r\nthree\r\nfour there\r\nfive\r\n";
    const auto sum = [](const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
    };
    writeBytes(other, "Tarvon.rb2 " + sum(theirs) + " " + sum(kLines) + "\n");
    const QString copy = copyPath(run, "Tarvon", ".rb2");
    QVERIFY(QFile::rename(file, copy));
    writeBytes(file, theirs);
    run.start();
    Copies copies(run);
    copies.copies.start();
    QTRY_VERIFY(!QFileInfo::exists(copy));
    const QString both = "one here\r\ntwo\r\nthree\r\nfour there\r\nfive\r\n";
    QCOMPARE(run.form->MemB->text(), both);
    QTest::keyClick(run.form->MemB, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(readBytes(file), both.toUtf8());
    // The same copy once more, as the sync tool may bring it from another machine.
    run.restart();
    Copies again(run);
    writeBytes(copy, ours);
    again.copies.start();
    QTRY_VERIFY(!QFileInfo::exists(copy));
    QCOMPARE(run.form->MemB->text(), both);
}

QTEST_MAIN(SyncCopiesTest)
#include "tst_synccopies.moc"
