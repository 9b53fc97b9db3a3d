// A sync tool's conflict copies on the real window: merged into the memo, the term list or the
// settings from the text both machines last had, told once in a box that does not wait, and moved
// into the folder beside the journal; never lost, never deleted.
#include "app/DataFileControls.h"
#include "app/SyncCopies.h"
#include "WindowFixture.h"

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

// An environment variable set for a test's lifetime.
struct Variable {
    Variable(const char* name, const QString& value)
        : name_(name)
        , old_(qgetenv(name))
        , wasSet_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, QFile::encodeName(value));
    }
    ~Variable() {
        if (wasSet_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    const char* name_;
    QByteArray old_;
    bool wasSet_;
};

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
    void machineNamed_data();
    void machineNamed();
    void fileReplacedUnderTheMemo();
    void sameBlockFromTheOtherMachine();
    void termsAndSettings();
    void copyAtStartKeepsBoth();
    void unreadFileLeavesItsCopy();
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
        // No configuration of the sync tool names the device: "another machine".
        QCOMPARE(merged, QString("<<<<<<< tab Two\r\none here\r\n=======\r\n"
                                 "one there\r\n>>>>>>> tab Two, as typed on another machine\r\n"
                                 "two\r\nthree\r\nfour\r\nfive\r\n"));
    } else {
        QCOMPARE(merged, QString("one here\r\ntwo\r\nthree\r\nfour there\r\nfive\r\n"));
    }
    QCOMPARE(readBytes(copies.aside + "/Tarvon" + kMark + ".rb2"), lines.join("\r\n").toUtf8());
    QCOMPARE(run.recorder.boxes.size(), std::size_t(1));
    const auto& box = run.recorder.boxes.front();
    QVERIFY(box.modeless);
    QCOMPARE(box.subject, store::memoFileName(2));
    // It names the tab and the machine, says what to do where both changed the same lines, and
    // names no folder.
    QVERIFY2(box.text.startsWith("Tab Two: ") && box.text.contains("other machine") &&
                 box.text.contains("delete the three marker lines") == conflict &&
                 !box.text.contains("/") && !box.text.contains("ABCDEF2"),
             qPrintable(box.text));
    // One step of undo takes the merge back.
    f.MemB->undo();
    QCOMPARE(f.MemB->text(), ours);
}

void SyncCopiesTest::machineNamed_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("told");
    QTest::newRow("the other machine, by the name it was given")
        << "ABCDEF2" << "tab Two" << "tab Two, as typed on laptop"
        << "Tab Two: laptop changed the same lines";
    // The sync tool set this machine's own earlier save apart: the memo holds what came since.
    // The markers are the ones the other machine makes of the same copy.
    QTest::newRow("this machine") << "TGUZKH2" << "tab Two" << "tab Two, as typed on desktop"
                                  << "Tab Two: an earlier save of yours came back";
}

// The markers and the notice name the machine as the sync tool's configuration does, never by
// the device code the copy's name carries.
void SyncCopiesTest::machineNamed() {
    QFETCH(QString, device);
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    QFETCH(QString, told);
    Window run(files(), {.shown = true});
    TForm1& f = *run.form;
    const QString folder = run.home.file(".local/state/syncthing");
    QVERIFY(QDir().mkpath(folder));
    const Variable state("XDG_STATE_HOME", run.home.file(".local/state"));
    const Variable config("XDG_CONFIG_HOME", run.home.file(".config"));
    writeBytes(folder + "/config.xml",
               "<configuration version=\"37\">\n"
               "<device id=\"ABCDEF2-AAAAAAA-BBBBBBB-CCCCCCC-DDDDDDD-EEEEEEE-FFFFFFF-GGGGGGG\" "
               "name=\"laptop\"></device>\n"
               "<device id=\"TGUZKH2-AAAAAAA-BBBBBBB-CCCCCCC-DDDDDDD-EEEEEEE-FFFFFFF-GGGGGGG\" "
               "name=\"desktop\"></device>\n</configuration>\n");
    // This machine's certificate: its SHA-256 in base 32 begins TGUZKH2.
    writeBytes(folder + "/cert.pem", "-----BEGIN CERTIFICATE-----\n"
                                     "bm90IGEgcmVhbCBjZXJ0aWZpY2F0ZSwgb25seSBieXRlcyB0byBoYXNo\n"
                                     "-----END CERTIFICATE-----\n");
    Copies copies(run);
    copies.copies.start();
    typeAtLineEnd(*f.MemB, 0, " here");
    QTest::keyClick(f.MemB, Qt::Key_S, Qt::ControlModifier);
    const QString copy =
        run.home.dataFolder() + "/Tarvon.sync-conflict-20261221-101500-" + device + ".rb2";
    writeBytes(copy, QByteArray(kLines).replace("one", "one there"));
    QTRY_VERIFY(!QFileInfo::exists(copy));
    QCOMPARE(f.MemB->text(), "<<<<<<< " + ours +
                                 "\r\none here\r\n=======\r\none there\r\n>>>>>>> " + theirs +
                                 "\r\ntwo\r\nthree\r\nfour\r\nfive\r\n");
    QCOMPARE(run.recorder.boxes.size(), std::size_t(1));
    const QString text = run.recorder.boxes.front().text;
    QVERIFY2(text.startsWith(told + "\n") && !text.contains(device), qPrintable(text));
    QVERIFY(!f.MemB->text().contains(device));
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

// The other machine made the same block of the same copy, naming the machine otherwise (its
// configuration names it so): its save, come back as a copy, holds nothing new. Nothing changes,
// nobody is told, and the copy is set aside as any other.
void SyncCopiesTest::sameBlockFromTheOtherMachine() {
    const QString block = "<<<<<<< tab Two\r\none here\r\n=======\r\none there\r\n>>>>>>> tab Two, "
                          "as typed on %1\r\ntwo\r\nthree\r\nfour\r\nfive\r\n";
    FileSet set = files();
    set[memoFileName(2)] = block.arg("another machine").toUtf8();
    Window run(set, {.shown = true});
    Copies copies(run);
    copies.copies.start();
    const QString copy = copyPath(run, "Tarvon", ".rb2");
    writeBytes(copy, block.arg("laptop").toUtf8());
    QTRY_VERIFY(!QFileInfo::exists(copy));
    QCOMPARE(run.form->MemB->text(), block.arg("another machine"));
    QVERIFY(!run.form->MemB->document()->isUndoAvailable());
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    QCOMPARE(readBytes(copies.aside + "/Tarvon" + kMark + ".rb2"), block.arg("laptop").toUtf8());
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
    // A notice on each: one on the term list, one on the settings.
    QCOMPARE(run.recorder.boxes.size(), std::size_t(2));
    QCOMPARE(run.recorder.boxes[0].subject, QString("com.tvn"));
    QVERIFY(run.recorder.boxes[0].text.startsWith("The search terms: "));
    QCOMPARE(run.recorder.boxes[1].subject, QString("c:\\tarvon\\tarvon.mwt"));
    QVERIFY(run.recorder.boxes[1].text.startsWith("The settings: "));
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
    QVERIFY2(merged.contains("<<<<<<< tab Two\r\n"), qPrintable(merged));
    for (const QString& line : QString(kLines + "two there").split("\r\n"))
        QVERIFY2(merged.contains(line), qPrintable(line));
    QVERIFY(run.recorder.boxes.front().text.contains("delete the three marker lines"));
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

QTEST_MAIN(SyncCopiesTest)
#include "tst_synccopies.moc"
