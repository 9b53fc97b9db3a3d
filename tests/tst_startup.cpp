// Start-up on the real window: what a complete data folder gives, byte-exact round trips of the
// formats, and the steps at which bad or missing files stop it.
#include "app/DataFileControls.h"
#include "WindowFixture.h"

#include <QtTest>

using namespace platform;
using testing::completeFiles;
using testing::differences;
using testing::FileSet;
using testing::kSettingsFile;
using testing::kTermFile;
using testing::memoFileName;
using testing::Window;

namespace {

// Background expected where no colour from the settings applies: the scroller still has it after a
// full start, and MemA has it when its colour line is refused.
constexpr TColor kMemoDefault = rgbColor(238, 209, 99);
constexpr TColor kPanel = rgbColor(219, 226, 166);

// Tells how start-up ended: a complete start leaves the window minimised, one stopped by an error
// leaves it open.
bool minimised(const QWidget* window) {
    return window->windowState().testFlag(Qt::WindowMinimized);
}

} // namespace

// Each test builds its own Window over its own set of files, so none depends on what another
// wrote. Qt Test runs the private slots in the order declared here and calls a test once for each
// row of the function named after it with _data.
class StartUp : public QObject {
    Q_OBJECT
private slots:
    void completeDataFolder();
    void roundTrips_data();
    void roundTrips();
    void missingTermFile();
    void staleSavesRemoved();
    void invalidSettingsLines_data();
    void invalidSettingsLines();
    void fontSizeFromSettings();
    void shortSettingsFile();
};

void StartUp::completeDataFolder() {
    const FileSet files = completeFiles();
    Window run(files, {.startLater = true});
    run.start();
    TForm1& f = *run.form;
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    QVERIFY(minimised(&f));
    QCOMPARE(run.app->title(), QString("Tarvoner"));
    QCOMPARE(f.caption(), QString("Tarvoner Config"));
    QCOMPARE(f.Tabber->currentIndex(), 0);
    QVERIFY(f.hoax->isChecked());
    QCOMPARE(f.combo->count(), 2);
    QCOMPARE(f.combo->itemText(1), QString("beta"));
    QCOMPARE(f.combo->currentText(), QString());
    const QStringList names{"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight"};
    // Page 0 is not a memo page, so the memos are pages 1 to 8 while the name list counts from 0.
    for (int k = 1; k <= 8; ++k) {
        TMemo* memo = f.memoOfPage(k);
        QCOMPARE(f.Tabber->pageCaption(k), names[k - 1]);
        QCOMPARE(memo->text(), QString("memo %1\r\nsecond line").arg(k));
        // The colours are stored as decimal numbers with red in the lowest byte: 255 is pure red,
        // and 16711680, which is 255 * 65536, is pure blue.
        QCOMPARE(memo->color(), rgbColor(255, 0, 0));
        QCOMPARE(memo->fontColor(), rgbColor(0, 0, 255));
        QCOMPARE(memo->fontSize(), 14);
    }
    QCOMPARE(f.Fonsize->currentText(), QString("14"));
    QCOMPARE(controlColor(f.scroller), kMemoDefault);
    QCOMPARE(f.scroller->geometry(), f.Tabber->geometry());
    QCOMPARE(controlColor(f.radio), kPanel);
    QCOMPARE(f.shaper->brushColor(), kPanel);
    for (QWidget* control : std::initializer_list<QWidget*>{
             f.back, f.front, f.colours, f.NAMETABS, f.esteem, f.fonting, f.combo, f.Fonsize})
        QCOMPARE(controlColor(control), kPanel);
    for (TColorButton* button : {f.dcol, f.unlode, f.Addit})
        QCOMPARE(button->faceColor(), kPanel);
    // Centred on the outer width 832, borders and all.
    QCOMPARE(f.Grad->x(), 416 - 365 / 2);
    // The halves are whole-number divisions: 150 / 2 is 75, giving 341, but 233 / 2 is 116, giving
    // 300 for colours and radio. An expected value worked out with fractions would be off by a
    // pixel.
    QCOMPARE(f.NAMETABS->x(), 416 - 150 / 2);
    QCOMPARE(f.colours->x(), 416 - 233 / 2);
    QCOMPARE(f.radio->x(), 416 - 233 / 2);
    QCOMPARE(f.back->x(), f.radio->x() + 10);
    QCOMPARE(f.front->x(), f.back->x());
    // Closed without changes, every file is written back as it was.
    run.close();
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    // The comparison covers the whole set, so a save that changed a line end or a byte in one of
    // the files would show up here.
    QCOMPARE(differences(run.home, files), QString());
}

// One file of a complete set replaced; after start-up and shut-down it holds `after`, every other
// file is as it was.
void StartUp::roundTrips_data() {
    // The column `after` is apart from `before` because a file may be rewritten in another form
    // even though the user changed nothing; the $0E row below is such a case.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("shown"); // memo text, the term list joined by "|", or settings
    QTest::addColumn<QByteArray>("after");
    const QString memo = memoFileName(2);
    QTest::newRow("settings 16777215 0 14")
        << kSettingsFile
        << QByteArray("A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n16777215\r\n0\r\n14\r\n")
        << "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n16777215\r\n0\r\n14\r\n"
        << QByteArray("A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n16777215\r\n0\r\n14\r\n");
    // The size $0E is shown as it stands but written as 14. That makes the content differ from
    // what was read, so the file is rewritten and gains the missing last line end as well.
    QTest::newRow("settings without final break")
        << kSettingsFile << QByteArray("A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n0\r\n0\r\n$0E")
        << "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n0\r\n0\r\n$0E"
        << QByteArray("A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n0\r\n0\r\n14");
    // An empty line between two terms is an item of its own, hence the two bars in a row. The
    // missing last line end is not added, since the list did not change.
    QTest::newRow("terms alpha empty beta") << kTermFile << QByteArray("alpha\r\n\r\nbeta")
                                            << "alpha||beta" << QByteArray("alpha\r\n\r\nbeta");
    // The length 7 has to be given, as a plain literal would end at the NUL. The list stops there
    // and shows only a and b, yet the bytes behind the NUL must survive in the file.
    QTest::newRow("terms end at nul")
        << kTermFile << QByteArray("a\nb\0c\r\n", 7) << "a|b" << QByteArray("a\nb\0c\r\n", 7);
    // The memo shows CR LF for a lone LF, so its text differs from the file's bytes. The file must
    // still keep its own line ends while the text is unchanged.
    QTest::newRow("memo lone lf") << memo << QByteArray("one\ntwo\n") << "one\r\ntwo\r\n"
                                  << QByteArray("one\ntwo\n");
    QTest::newRow("memo lone cr") << memo << QByteArray("one\rtwo") << "one\r\ntwo"
                                  << QByteArray("one\rtwo");
    // 0xE9 before a CR cannot be UTF-8, so the bytes are taken as Windows-1252, where 0x80 is the
    // euro sign and 0x85 the ellipsis.
    QTest::newRow("memo windows-1252")
        << memo << QByteArray("caf\xE9\r\n\x80 5\x85") << QString::fromUtf8("café\r\n€ 5…")
        << QByteArray("caf\xE9\r\n\x80 5\x85");
    // The length counts 6 + 1 + 5 + 2 + 4 = 18 bytes. Unlike the term list, a memo shows the text
    // behind the NUL too.
    QTest::newRow("memo nul byte") << memo << QByteArray("before\0after\r\nmore", 18)
                                   << QString::fromUtf8("before\0after\r\nmore", 18)
                                   << QByteArray("before\0after\r\nmore", 18);
    // The three bytes of the mark are left out of the shown text but must be in the file again
    // after the close.
    QTest::newRow("memo utf-8 with bom")
        << memo << QByteArray("\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F\r\n") << QString::fromUtf8("grüß\r\n")
        << QByteArray("\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F\r\n");
    // Without a mark, valid UTF-8 is still read as UTF-8: C2 A0 is one character here, not two. A
    // hex escape in a literal takes in every hex digit that follows, so the letter after it must
    // not be one of a to f.
    QTest::newRow("memo no-break space")
        << memo << QByteArray("a\xC2\xA0z") << QString::fromUtf8("a\u00A0z")
        << QByteArray("a\xC2\xA0z");
    QTest::newRow("memo empty") << memo << QByteArray() << "" << QByteArray();
    // Characters the editor's document takes for line breaks of its own.
    QTest::newRow("memo paragraph separator")
        << memo << QByteArray("a\xE2\x80\xA9z\r\n") << QString::fromUtf8("a\u2029z\r\n")
        << QByteArray("a\xE2\x80\xA9z\r\n");
    QTest::newRow("memo frame characters")
        << memo << QByteArray("a\xEF\xB7\x90m\xEF\xB7\x91z") << QString::fromUtf8("a\uFDD0m\uFDD1z")
        << QByteArray("a\xEF\xB7\x90m\xEF\xB7\x91z");
    // The settings are shown in a memo as well, so a separator inside a name must not split its
    // line and push the numbers behind it down by one.
    QTest::newRow("settings with a separator in a name")
        << kSettingsFile
        << QByteArray(
               "A\xE2\x80\xA9x\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n16777215\r\n0\r\n14\r\n")
        << QString::fromUtf8(
               "A\u2029x\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n16777215\r\n0\r\n14\r\n")
        << QByteArray(
               "A\xE2\x80\xA9x\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n16777215\r\n0\r\n14\r\n");
}

void StartUp::roundTrips() {
    QFETCH(QString, file);
    QFETCH(QByteArray, before);
    QFETCH(QString, shown);
    QFETCH(QByteArray, after);
    FileSet files = completeFiles();
    // Only this entry differs from the complete set, so a difference reported in another file
    // means that one file's content affected the saving of another.
    files[file] = before;
    Window run(files, {.startLater = true});
    run.start();
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    // Each kind of file is read back from the control that shows it. Memo rows are checked in
    // MemB, which belongs to memo file 2, so a row for another memo file would need another
    // control here.
    if (file == kTermFile)
        QCOMPARE(app::comboItems(*run.form->combo).join('|'), shown);
    else if (file == kSettingsFile)
        QCOMPARE(run.form->secret->text(), shown);
    else
        QCOMPARE(run.form->MemB->text(), shown);
    run.close();
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    files[file] = after;
    QCOMPARE(differences(run.home, files), QString());
}

// What saves cut off by a kill left beside the data files goes at start; the user's own files,
// however they are named, stay.
void StartUp::staleSavesRemoved() {
    FileSet files = completeFiles();
    // The names that go are built from a dot, a data file's name, a dot, a part of lower-case
    // letters and digits, and .tmp. The term file's leftover lies in the home folder, not in the
    // data folder.
    const FileSet stale{{"tarvon/.Tarvon.rb1.1x2y3z.tmp", "cut off"},
                        {"tarvon/.Tarvon.rb8.0.tmp", "cut off"},
                        {"tarvon/.tarvon.mwt.abc.tmp", "cut off"},
                        {".com.tvn.zz9.tmp", "cut off"}};
    // Each added file misses one part of that pattern: the .tmp ending, the leading dot, the name
    // of a real data file (memo files end at rb8), or a middle part without capitals and
    // underscores.
    FileSet kept = files;
    kept["tarvon/.Tarvon.rb1.notes.txt"] = "mine";
    kept["tarvon/Tarvon.rb1.backup"] = "mine";
    kept["tarvon/.Tarvon.rb9.abc.tmp"] = "not a data file";
    kept["tarvon/.Tarvon.rb2.Has_Upper.tmp"] = "mine";
    FileSet all = kept;
    all.insert(stale.cbegin(), stale.cend());
    Window run(all);
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    // Checked by name so that a failure tells which leftover stayed.
    for (const auto& [name, bytes] : stale)
        QVERIFY2(!QFileInfo::exists(run.path(name)), qPrintable(name));
    QCOMPARE(differences(run.home, kept), QString());
}

void StartUp::missingTermFile() {
    FileSet files = completeFiles();
    files.erase(kTermFile);
    Window run(files, {.startLater = true});
    run.start();
    TForm1& f = *run.form;
    // The box gives the term file's bare name, while the boxes for memo files give the full path.
    QCOMPARE(run.recorder.boxTexts(), QStringList{"Cannot open file com.tvn."});
    QCOMPARE(run.recorder.boxes.front().caption, QString("Tarvoner 1.0"));
    QCOMPARE(run.recorder.boxes.front().icon, BoxIcon::Error);
    QCOMPARE(run.app->title(), QString("Tarvoner 1.0"));
    QCOMPARE(f.caption(), QString("Tarvoner 1.3"));
    QVERIFY(!minimised(&f));
    for (int k = 1; k <= 8; ++k)
        QVERIFY(f.memoOfPage(k)->isEmpty());
    // The form's built-in text and page names are still there, which shows that the settings were
    // not loaded either.
    QCOMPARE(f.secret->text(), QString("secret"));
    QCOMPARE(f.Tabber->pageCaption(1), QString("A"));
    // Closed untouched: the term file is created as on a first run, nothing else is written.
    run.close();
    // The one box is still that of the start, so the close added none. The cast matters because
    // QCOMPARE wants both sides to have the same type.
    QCOMPARE(run.recorder.boxes.size(), std::size_t(1));
    // A list without terms is written as a file of no bytes.
    files[kTermFile] = "";
    QCOMPARE(differences(run.home, files), QString());
}

void StartUp::invalidSettingsLines_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("line 8 empty") << 8 << QByteArray("");
    QTest::newRow("line 8 letters") << 8 << QByteArray("red");
    QTest::newRow("line 9 trailing blank") << 9 << QByteArray("255 ");
    // One more than 2147483647, the largest signed 32-bit number.
    QTest::newRow("line 9 too large") << 9 << QByteArray("2147483648");
    QTest::newRow("line 10 empty") << 10 << QByteArray("");
    QTest::newRow("line 10 hex without digits") << 10 << QByteArray("0x");
}

void StartUp::invalidSettingsLines() {
    QFETCH(int, line);
    QFETCH(QByteArray, text);
    FileSet files = completeFiles();
    // Splitting at LF leaves the CR on each line, so the new text needs one of its own: "255\r"
    // becomes "red\r". The empty piece after the last LF makes the join end the file as before.
    QList<QByteArray> lines = files[kSettingsFile].split('\n');
    lines[line] = text + '\r';
    files[kSettingsFile] = lines.join('\n');
    Window run(files, {.startLater = true});
    run.start();
    TForm1& f = *run.form;
    QCOMPARE(
        run.recorder.boxTexts(),
        QStringList{QString("'%1' is not a valid integer value.").arg(QString::fromLatin1(text))});
    QVERIFY(!minimised(&f));
    QCOMPARE(run.app->title(), QString("Tarvoner 1.0"));
    QCOMPARE(f.Tabber->pageCaption(8), QString("Eight")); // step 14 was done
    // Line 8 stops step 15 with the default background; each later line stops one step later.
    QCOMPARE(f.MemA->color(), line == 8 ? kMemoDefault : rgbColor(255, 0, 0));
    QCOMPARE(f.MemA->fontColor(), line <= 9 ? clBlack : rgbColor(0, 0, 255));
    // 14 is also the size in place before the settings apply, so this holds whichever line is bad;
    // fontSizeFromSettings uses 20 to show that the value is really read.
    QCOMPARE(f.MemA->fontSize(), 14);
    QCOMPARE(f.MemB->color(), clWhite); // step 20 never ran
    QCOMPARE(f.Fonsize->currentText(), QString("14"));
}

void StartUp::fontSizeFromSettings() {
    FileSet files = completeFiles();
    // The line ends around the number keep the replacement to a whole line, so digits inside a
    // colour cannot match.
    files[kSettingsFile].replace("\r\n14\r\n", "\r\n20\r\n");
    Window run(files, {.startLater = true});
    run.start();
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    QCOMPARE(run.form->Fonsize->currentText(), QString("20"));
    for (int k = 1; k <= 8; ++k) {
        QCOMPARE(run.form->memoOfPage(k)->fontSize(), 20);
        QCOMPARE(run.form->memoOfPage(k)->font().pixelSize(), pixelsFromPoints(20));
    }
    run.close();
    QCOMPARE(differences(run.home, files), QString());
}

// Fewer than eleven lines read without error; the missing lines read as empty and stop step 15.
void StartUp::shortSettingsFile() {
    FileSet files = completeFiles();
    files[kSettingsFile] = "Only\r\nTwo";
    Window run(files, {.startLater = true});
    run.start();
    QCOMPARE(run.recorder.boxTexts(), QStringList{"'' is not a valid integer value."});
    QCOMPARE(run.form->Tabber->pageCaption(1), QString("Only"));
    // An empty name is accepted and replaces the built-in one; only the numbers refuse an empty
    // line.
    QCOMPARE(run.form->Tabber->pageCaption(3), QString());
    // Shut-down writes no line the file did not have.
    run.close();
    QCOMPARE(differences(run.home, files), QString());
}

// The tests create real widgets, so this main function makes a QApplication first. The moc include
// after it is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(StartUp)
#include "tst_startup.moc"
