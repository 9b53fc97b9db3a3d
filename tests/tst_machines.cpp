// Several machines sharing the notes folder, on the real window: a setting changed here and on
// another machine at once, the close of a machine that saves only then meeting another machine's
// save, and text an earlier close set aside in the shared folder. The other machine's work (its
// record, its save) is written by hand, as the sync tool would bring it.
#include "app/DataFileWatch.h"
#include "app/SetAsideAtStart.h"
#include "config/SettingsMemo.h"
#include "WindowFixture.h"

#include <QCryptographicHash>
#include <QtTest>

using testing::FileSet;
using testing::kSettingsFile;
using testing::memoFileName;
using testing::readBytes;
using testing::Window;
using testing::writeBytes;

namespace {

const QByteArray kLines = "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n";
const int kWithin = 10000;

QByteArray sum(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

FileSet files() {
    FileSet set = testing::completeFiles();
    set[memoFileName(2)] = kLines;
    return set;
}

// The other machine, as its record and saves reach this one's folder.
struct OtherMachine {
    explicit OtherMachine(const Window& run)
        : OtherMachine(run.home.dataFolder() + "/.tarvoner-00000000000000aa.versions") {}
    explicit OtherMachine(QString recordPath)
        : record(std::move(recordPath)) {
        writeBytes(record, "");
    }
    // Its save of `name`, made from `from`: the record first, as that machine writes it, unless
    // the sync tool brings it later.
    void saves(const QString& path, const QByteArray& bytes, const QByteArray& from,
               bool withRecord = true) {
        entries += QFileInfo(path).fileName().toUtf8() + " " + sum(bytes) + " " + sum(from) + "\n";
        if (withRecord)
            bringRecord();
        const QString temporary = path + ".new~";
        writeBytes(temporary, bytes);
        QVERIFY(QFile::rename(temporary, path) ||
                (QFile::remove(path), QFile::rename(temporary, path)));
    }
    void bringRecord() const { writeBytes(record, entries); }
    QString record;
    QByteArray entries;
};

// A window over a folder the other machine already shares, with its aside folder.
struct Shared {
    explicit Shared(const FileSet& set = files())
        : run(set, testing::onDesktopClock({.startLater = true})) {
        other.emplace(run);
        run.start();
        run.form->dataFiles().setAsideFolder(aside());
    }
    QString aside() const { return run.home.file("aside"); }
    QStringList unsavedInFolder() const {
        return QDir(run.home.dataFolder()).entryList({"*.unsaved"}, QDir::Files | QDir::Hidden);
    }
    Window run;
    std::optional<OtherMachine> other;
};

void typeAtLineEnd(platform::TMemo& memo, int line, const QString& text) {
    const QString all = memo.text();
    qsizetype at = 0;
    for (int k = 0; k < line; ++k)
        at = all.indexOf("\r\n", at) + 2;
    memo.setSelection(all.indexOf("\r\n", at), 0);
    QTest::keyClicks(&memo, text);
}

} // namespace

class MachinesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { platform::installFontSubstitutes(); }
    void settingChangedOnBoth_data();
    void settingChangedOnBoth();
    void closeMergesTheOtherSave_data();
    void closeMergesTheOtherSave();
    void closeMergesTermsAndSettings();
    void setAsideMergedAtNextStart();
    void setAsideUnknownMovedOut();
};

void MachinesTest::settingChangedOnBoth_data() {
    QTest::addColumn<bool>("machine"); // another machine's save; else another program's
    QTest::newRow("another machine: its value, saved first") << true;
    QTest::newRow("another program: this window's") << false;
}

// The second tab renamed here and, at the same time, elsewhere, which also changed the size.
// Another machine's name was saved first and is in the file on every machine: it stays here too,
// so that both windows and the file agree and nothing is saved back; this window's name is kept
// on this machine, out of the shared folder, and told once. Another program's name gives way
// to this window's, as before.
void MachinesTest::settingChangedOnBoth() {
    QFETCH(bool, machine);
    Shared s;
    TForm1& f = *s.run.form;
    const app::DataFileWatch watch(f);
    config::writeSettingsLine(*f.secret, 1, "Mine");
    f.Tabber->setPageCaption(2, "Mine");
    const QString file = s.run.path(kSettingsFile);
    const QByteArray start = readBytes(file);
    QByteArray theirs = start;
    theirs.replace("Two\r\n", "Theirs\r\n").replace("\r\n14\r\n", "\r\n20\r\n");
    if (machine)
        s.other->saves(file, theirs, start);
    else
        writeBytes(file, theirs);
    QTRY_COMPARE_WITH_TIMEOUT(f.MemA->fontSize(), 20, kWithin);
    QTRY_VERIFY_WITH_TIMEOUT(watch.idle(), kWithin);
    QCOMPARE(s.run.recorder.boxes.size(), std::size_t(1));
    QVERIFY(s.run.recorder.boxes.front().modeless);
    const QString told = s.run.recorder.boxes.front().text;
    // Whichever is kept, it stays on this machine, where the notice says.
    QCOMPARE(s.unsavedInFolder(), QStringList());
    const QString kept = s.aside() + "/tarvon.mwt.unsaved";
    QVERIFY2(told.contains(kept), qPrintable(told));
    if (!machine) {
        QCOMPARE(f.Tabber->pageCaption(2), QString("Mine"));
        QCOMPARE(readBytes(kept), theirs);
        return;
    }
    QCOMPARE(f.Tabber->pageCaption(2), QString("Theirs"));
    QCOMPARE(config::readSettingsLine(*f.secret, 1), QString("Theirs"));
    QVERIFY(readBytes(kept).contains("\r\nMine\r\n"));
    QVERIFY(!readBytes(kept).contains("Theirs"));
    // The window holds what the file holds: the close writes nothing back.
    const store::FileStamp before = store::stampOf(file);
    s.run.close();
    QCOMPARE(store::stampOf(file), before);
    QCOMPARE(readBytes(file), theirs);
}

void MachinesTest::closeMergesTheOtherSave_data() {
    QTest::addColumn<int>("theirLine"); // the line the other machine changed
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("told");
    QTest::newRow("another line: both")
        << 3 << QByteArray("one here\r\ntwo\r\nthree\r\nfour there\r\nfive\r\n") << false;
    QTest::newRow("the same line: one marked block")
        << 0
        << QByteArray("<<<<<<< tab Two, as typed here\r\none here\r\n=======\r\none there\r\n"
                      ">>>>>>> Tarvon.rb2, as another program saved it\r\ntwo\r\nthree\r\nfour\r\n"
                      "five\r\n")
        << true;
}

// A machine that saves only at its close: another machine's save comes in just before, too late
// for the window to take it in. The close merges the two from the version this run read: the
// file holds both, and nothing is set aside in the shared folder.
void MachinesTest::closeMergesTheOtherSave() {
    QFETCH(int, theirLine);
    QFETCH(QByteArray, file);
    QFETCH(bool, told);
    Shared s;
    TForm1& f = *s.run.form;
    typeAtLineEnd(*f.MemB, 0, " here");
    const QString path = s.run.path(memoFileName(2));
    QList<QByteArray> lines = kLines.split('\n');
    lines[theirLine].replace("\r", " there\r");
    s.other->saves(path, lines.join('\n'), kLines);
    s.run.close();
    QCOMPARE(readBytes(path), file);
    QCOMPARE(s.unsavedInFolder(), QStringList());
    QCOMPARE(s.run.recorder.boxes.size(), std::size_t(told ? 1 : 0));
    if (told)
        QVERIFY2(s.run.recorder.boxes.front().text.contains("Tab Two"),
                 qPrintable(s.run.recorder.boxes.front().text));
}

// The term list and the settings at such a close: terms added on both sides are all kept; a
// setting changed on both takes the other machine's value, saved first and already in the file
// on every machine, and this window's settings are kept on this machine and told of.
void MachinesTest::closeMergesTermsAndSettings() {
    FileSet set = files();
    set[testing::kTermFile] = "alpha\r\nbeta\r\n";
    Shared s(set);
    TForm1& f = *s.run.form;
    f.combo->addItem("mine");
    config::writeSettingsLine(*f.secret, 1, "Mine");
    config::writeSettingsLine(*f.secret, 2, "Third");
    const QString terms = s.run.path(testing::kTermFile);
    // The term file sits in the folder the program started in, here the home: shared too.
    QDir().mkpath(s.run.home.file(".stfolder"));
    writeBytes(s.run.home.file(".tarvoner-00000000000000aa.versions"), "");
    const QByteArray termsBefore = readBytes(terms);
    const QString settings = s.run.path(kSettingsFile);
    const QByteArray before = readBytes(settings);
    QByteArray theirs = before;
    theirs.replace("Two\r\n", "Theirs\r\n").replace("\r\n14\r\n", "\r\n20\r\n");
    s.other->saves(settings, theirs, before);
    OtherMachine atHome{s.run.home.file(".tarvoner-00000000000000aa.versions")};
    atHome.saves(terms, "alpha\r\nbeta\r\ntheirs\r\n", termsBefore);
    s.run.close();
    QCOMPARE(readBytes(terms), QByteArray("alpha\r\nbeta\r\nmine\r\ntheirs\r\n"));
    const QByteArray saved = readBytes(settings);
    QVERIFY2(saved.startsWith("One\r\nTheirs\r\nThird\r\n") && saved.contains("\r\n20\r\n"),
             saved.constData());
    const QString kept = s.aside() + "/tarvon.mwt.unsaved";
    QVERIFY(readBytes(kept).startsWith("One\r\nMine\r\nThird\r\n"));
    QCOMPARE(s.unsavedInFolder(), QStringList());
    QCOMPARE(s.run.recorder.boxes.size(), std::size_t(1));
    QVERIFY2(s.run.recorder.boxes.front().text.contains(kept),
             qPrintable(s.run.recorder.boxes.front().text));
}

// The other machine's record came only after the close, which so had no base and set its text
// aside beside the file. The next start merges it from the version that run read, and moves it
// out of the shared folder.
void MachinesTest::setAsideMergedAtNextStart() {
    Shared s;
    TForm1& f = *s.run.form;
    typeAtLineEnd(*f.MemB, 0, " here");
    const QString path = s.run.path(memoFileName(2));
    const QByteArray theirs = "one\r\ntwo\r\nthree\r\nfour there\r\nfive\r\n";
    s.other->saves(path, theirs, kLines, false);
    s.run.close();
    QCOMPARE(readBytes(path), theirs);
    QCOMPARE(s.unsavedInFolder(), QStringList{"Tarvon.rb2.unsaved"});
    s.run.recorder.boxes.clear();
    s.other->bringRecord();
    s.run.start();
    s.run.form->dataFiles().setAsideFolder(s.aside());
    app::takeInSetAside(*s.run.form, s.aside());
    QCOMPARE(s.run.form->MemB->text(),
             QString("one here\r\ntwo\r\nthree\r\nfour there\r\nfive\r\n"));
    QCOMPARE(s.unsavedInFolder(), QStringList());
    QVERIFY(QFileInfo::exists(s.aside() + "/Tarvon.rb2.unsaved"));
    QCOMPARE(s.run.recorder.boxes.size(), std::size_t(1));
    QVERIFY(s.run.recorder.boxes.front().modeless);
    // Saved, it is in the file's lineage: a copy of it coming back is merged nowhere again.
    s.run.close();
    QCOMPARE(readBytes(path), QByteArray("one here\r\ntwo\r\nthree\r\nfour there\r\nfive\r\n"));
}

// Text set aside that no record tells of (an older close's, a hand-made file) cannot be merged:
// it is moved out of the shared folder, so that it spreads no further, and told.
void MachinesTest::setAsideUnknownMovedOut() {
    FileSet set = files();
    set["tarvon/Tarvon.rb2.unsaved"] = "typed somewhere\r\n";
    set["tarvon/Tarvon.rb3.2.unsaved"] = "typed elsewhere\r\n";
    Shared s(set);
    app::takeInSetAside(*s.run.form, s.aside());
    QCOMPARE(s.unsavedInFolder(), QStringList());
    QCOMPARE(readBytes(s.aside() + "/Tarvon.rb2.unsaved"), QByteArray("typed somewhere\r\n"));
    QCOMPARE(readBytes(s.aside() + "/Tarvon.rb3.2.unsaved"), QByteArray("typed elsewhere\r\n"));
    QCOMPARE(s.run.form->MemB->text(), QString::fromUtf8(kLines));
    QCOMPARE(s.run.recorder.boxes.size(), std::size_t(2));
    for (const auto& box : s.run.recorder.boxes)
        QVERIFY2(box.modeless && box.text.contains(s.aside()), qPrintable(box.text));
}

QTEST_MAIN(MachinesTest)
#include "tst_machines.moc"
