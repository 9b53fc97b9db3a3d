// Shut-down on the real window: the four saves in order, each an error stop, and files that this
// run never read left as they were, with what was typed in their place set aside beside them.
#include "store/MachineRecord.h"
#include "WindowFixture.h"

#include <QtTest>
#include <sys/stat.h>

using namespace platform;
using testing::completeFiles;
using testing::differences;
using testing::FileSet;
using testing::kSettingsFile;
using testing::kTermFile;
using testing::memoFileName;
using testing::Window;

class ShutDown : public QObject {
    Q_OBJECT
private slots:
    void editsAreWritten();
    void missingDataFolder_data();
    void missingDataFolder();
    void readOnlyMemoFile();
    void filesChangedByAnotherProgram();
    void untouchedFilesInAnotherFormKeepTheirEdit_data();
    void untouchedFilesInAnotherFormKeepTheirEdit();
    void failedStepStopsTheSaves_data();
    void failedStepStopsTheSaves();
    void startStoppedBeforeTheMemos();
    void memoThatFailedToLoad();
    void missingMemoFileIsCreated();
    void settingsNeverThePlaceholder_data();
    void settingsNeverThePlaceholder();
};

void ShutDown::editsAreWritten() {
    FileSet files = completeFiles();
    Window run(files, {.startLater = true});
    run.start();
    TForm1& f = *run.form;
    f.MemC->setSelection(0, 0);
    QTest::keyClicks(f.MemC, "new ");
    f.combo->addItem("gamma");
    f.MemA->setColor(rgbColor(1, 2, 3));
    f.MemA->setFontColor(systemColor(8));
    f.MemA->setFontSize(9);
    run.close();
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    files[memoFileName(3)] = "new memo 3\r\nsecond line";
    files[kTermFile] = "alpha\r\nbeta\r\ngamma\r\n";
    files[kSettingsFile].replace("255\r\n16711680\r\n14\r\n", "197121\r\n-16777208\r\n9\r\n");
    QCOMPARE(differences(run.home, files), QString());
}

void ShutDown::missingDataFolder_data() {
    QTest::addColumn<bool>("removedWhileRunning");
    QTest::newRow("missing from the start") << false;
    QTest::newRow("removed while running") << true;
}

// The term file is written, then the first memo file fails and nothing after it is tried.
void ShutDown::missingDataFolder() {
    QFETCH(bool, removedWhileRunning);
    FileSet files = completeFiles();
    if (!removedWhileRunning)
        files = FileSet{{kTermFile, files[kTermFile]}};
    Window run(files, {.startLater = true});
    run.start();
    const QString rb1 = run.home.dataFolder() + "/Tarvon.rb1";
    if (removedWhileRunning)
        QVERIFY(QDir(run.home.dataFolder()).removeRecursively());
    else
        QCOMPARE(run.recorder.boxTexts(), QStringList{"Cannot open file " + rb1 + "."});
    run.recorder.boxes.clear();
    run.form->combo->addItem("gamma");
    run.close();
    QCOMPARE(run.recorder.boxTexts(), QStringList{"Cannot create file " + rb1 + "."});
    QCOMPARE(run.recorder.boxes.front().caption,
             removedWhileRunning ? QString("Tarvoner") : QString("Tarvoner 1.0"));
    QCOMPARE(testing::readBytes(run.path(kTermFile)), QByteArray("alpha\r\nbeta\r\ngamma\r\n"));
    QVERIFY(!QFileInfo::exists(run.home.dataFolder())); // never created by the program
}

void ShutDown::readOnlyMemoFile() {
    const FileSet files = completeFiles();
    Window run(files, {.startLater = true});
    const QByteArray rb3 = QFile::encodeName(run.path(memoFileName(3)));
    QVERIFY(::chmod(rb3.constData(), 0444) == 0);
    run.start();
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    TForm1& f = *run.form;
    for (TMemo* memo : {f.MemB, f.MemC, f.MemD})
        memo->setText("edited");
    f.MemA->setColor(rgbColor(1, 2, 3));
    run.close();
    QCOMPARE(run.recorder.boxTexts(),
             QStringList{"Cannot create file " + run.path(memoFileName(3)) + "."});
    FileSet expected = files;
    expected[memoFileName(2)] = "edited"; // before the failing file
    QCOMPARE(differences(run.home, expected), QString());
    struct stat st{};
    QVERIFY(::stat(rb3.constData(), &st) == 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0444));
}

// Files another program saved while the window was open keep what it saved: a memo left as it
// was loaded changes nothing, an edited one is set aside beside its file, and the box says so.
void ShutDown::filesChangedByAnotherProgram() {
    FileSet files = completeFiles();
    Window run(files);
    files[memoFileName(2)] = "saved by an editor";
    files[memoFileName(3)] = "also saved by an editor";
    files[kSettingsFile] = "edited settings\r\n";
    for (const QString& name : {memoFileName(2), memoFileName(3), kSettingsFile})
        testing::writeBytes(run.path(name), files[name]);
    run.form->MemC->setText("typed here");
    run.form->MemD->setText("typed in D");
    run.close();
    const QString rb3 = run.path(memoFileName(3));
    QCOMPARE(run.recorder.boxTexts(),
             QStringList{rb3 +
                         " was changed by another program, so it was left as it was; the new "
                         "text was saved to " +
                         rb3 + ".unsaved."});
    files[memoFileName(3) + ".unsaved"] = "typed here";
    files[memoFileName(4)] = "typed in D";
    QCOMPARE(differences(run.home, files), QString());
}

void ShutDown::untouchedFilesInAnotherFormKeepTheirEdit_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("asRead");
    QTest::newRow("terms without a last line end") << kTermFile << QByteArray("alpha\r\n\r\nbeta");
    QTest::newRow("terms with LF ends") << kTermFile << QByteArray("alpha\nbeta\n");
    QTest::newRow("settings with LF ends")
        << kSettingsFile << QByteArray("A\nB\nC\nD\nE\nF\nG\nH\n255\n0\n14\n");
    QTest::newRow("settings without a last line end")
        << kSettingsFile << QByteArray("A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n255\r\n0\r\n14");
}

// A term list or settings file that this run did not change, but that it would write back in
// its own form (line ends made CR LF, the last line ended), keeps another program's edit with
// nothing set aside: the user changed nothing that could be lost.
void ShutDown::untouchedFilesInAnotherFormKeepTheirEdit() {
    QFETCH(QString, name);
    QFETCH(QByteArray, asRead);
    FileSet files = completeFiles();
    files[name] = asRead;
    Window run(files);
    files[name] = "saved by an editor\r\n";
    testing::writeBytes(run.path(name), files[name]);
    run.close();
    QCOMPARE(run.recorder.boxTexts(), QStringList{});
    QCOMPARE(differences(run.home, files), QString());
}

void ShutDown::failedStepStopsTheSaves_data() {
    QTest::addColumn<int>("step");
    QTest::newRow("write") << int(store::SaveStep::Write);
    QTest::newRow("flush") << int(store::SaveStep::Flush);
    QTest::newRow("rename") << int(store::SaveStep::Rename);
}

// Whichever step of a memo's save fails, the memos before it are saved and nothing after it is
// touched; the new content made for the files after it leaves no trace.
void ShutDown::failedStepStopsTheSaves() {
    QFETCH(int, step);
    const FileSet files = completeFiles();
    Window run(files, {.startLater = true});
    run.start();
    TForm1& f = *run.form;
    for (TMemo* memo : {f.MemB, f.MemC, f.MemD, f.MemH})
        memo->setText("edited");
    f.MemA->setFontSize(9);
    const QString rb3 = run.path(memoFileName(3));
    f.dataFiles().setSaveSteps([&](store::SaveStep now, QFileDevice& file, QByteArrayView bytes) {
        if (int(now) == step && file.fileName() == rb3)
            return false;
        return store::runSaveStep(now, file, bytes);
    });
    run.close();
    QCOMPARE(run.recorder.boxTexts(), QStringList{"Cannot create file " + rb3 + "."});
    FileSet expected = files;
    expected[memoFileName(2)] = "edited";
    QCOMPARE(differences(run.home, expected), QString());
    // Beside the files, only this machine's record of the versions it saved.
    QStringList left = QDir(run.home.dataFolder()).entryList(QDir::Files | QDir::Hidden);
    left.removeIf([](const QString& name) { return !store::recordMachine(name).isEmpty(); });
    QCOMPARE(left.size(), 9);
}

// A missing term file stops start-up before any memo is loaded: the stored memos and settings are
// kept, and text typed into a memo goes to a new file beside its stored one.
void ShutDown::startStoppedBeforeTheMemos() {
    FileSet files = completeFiles();
    files.erase(kTermFile);
    files[memoFileName(1) + ".unsaved"] = "rescued before";
    Window run(files, {.startLater = true});
    run.start();
    TForm1& f = *run.form;
    QTest::keyClicks(f.MemA, "typed A");
    QTest::keyClicks(f.MemH, "typed H");
    f.combo->addItem("term");
    run.recorder.boxes.clear();
    run.close();
    const QString folder = run.home.dataFolder();
    QCOMPARE(run.recorder.boxTexts(),
             QStringList{folder +
                         "/Tarvon.rb1 was not loaded, so it was left as it was; the new "
                         "text was saved to " +
                         folder + "/Tarvon.rb1.2.unsaved.\n" + folder +
                         "/Tarvon.rb8 was not loaded, so it was left as it was; the new text was "
                         "saved to " +
                         folder + "/Tarvon.rb8.unsaved."});
    files[kTermFile] = "term\r\n";
    files[memoFileName(1) + ".2.unsaved"] = "typed A";
    files[memoFileName(8) + ".unsaved"] = "typed H";
    QCOMPARE(differences(run.home, files), QString());
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 12);
}

// A memo file that cannot be loaded stops start-up there: the memos before it are saved, it and
// every later file are kept.
void ShutDown::memoThatFailedToLoad() {
    FileSet files = completeFiles();
    files.erase(memoFileName(3));
    Window run(files, {.startLater = true});
    QVERIFY(QDir(run.home.dataFolder()).mkdir("Tarvon.rb3"));
    run.start();
    TForm1& f = *run.form;
    QCOMPARE(run.recorder.boxTexts(),
             QStringList{"Cannot open file " + run.path(memoFileName(3)) + "."});
    QCOMPARE(f.MemB->text(), QString("memo 2\r\nsecond line"));
    QVERIFY(f.MemD->isEmpty());
    f.MemA->setText("changed A");
    f.MemE->setText("typed E");
    run.recorder.boxes.clear();
    run.close();
    QCOMPARE(run.recorder.boxTexts().size(), 1);
    QVERIFY(run.recorder.boxTexts().front().contains("Tarvon.rb5.unsaved"));
    files[memoFileName(1)] = "changed A";
    files[memoFileName(5) + ".unsaved"] = "typed E";
    QCOMPARE(differences(run.home, files), QString());
    QVERIFY(QFileInfo(run.path(memoFileName(3))).isDir());
}

// A memo file missing at start-up is created at shut-down, as on a first run.
void ShutDown::missingMemoFileIsCreated() {
    FileSet files = completeFiles();
    files.erase(memoFileName(6));
    Window run(files, {.startLater = true});
    run.start();
    QCOMPARE(run.recorder.boxTexts(),
             QStringList{"Cannot open file " + run.path(memoFileName(6)) + "."});
    QTest::keyClicks(run.form->MemF, "first words");
    run.recorder.boxes.clear();
    run.close();
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    files[memoFileName(6)] = "first words";
    QCOMPARE(differences(run.home, files), QString());
}

void ShutDown::settingsNeverThePlaceholder_data() {
    QTest::addColumn<bool>("emptyFolder");
    // A sync tool made ~/tarvon before any run: start-up stops at the missing term list.
    QTest::newRow("an empty data folder") << true;
    QTest::newRow("only the settings missing") << false;
}

// Start-up never got to read the settings, and there is no settings file: the close makes one
// with what the window shows, which the next start reads without an error; never the settings
// memo's placeholder, which no later start could read.
void ShutDown::settingsNeverThePlaceholder() {
    QFETCH(bool, emptyFolder);
    FileSet files = emptyFolder ? FileSet() : completeFiles();
    files.erase(kSettingsFile);
    Window run(files, {.startLater = true});
    run.home.makeDataFolder();
    run.start();
    QCOMPARE(run.recorder.boxTexts().size(), 1);
    QCOMPARE(run.form->secret->text(), QString("secret"));
    run.recorder.boxes.clear();
    run.close();
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    QCOMPARE(testing::readBytes(run.path(kSettingsFile)),
             QByteArray("A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n16777215\r\n0\r\n14\r\n"));
    run.start();
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    QCOMPARE(run.form->Tabber->pageCaption(8), QString("H"));
    QCOMPARE(run.form->MemA->fontSize(), 14);
}

QTEST_MAIN(ShutDown)
#include "tst_shutdown.moc"
