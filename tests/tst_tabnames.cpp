/*
 * Checks how text typed into one box becomes a tab's caption and a line of the settings text. A
 * test starts a Program, which is a shown window over a given settings file, clicks a letter
 * button and types into NAMETABS. The change of text renames the tab of the checked letter and
 * rewrites its line in secret, so the letter has to be clicked before the typing. Tab k belongs to
 * settings line k, which sits at index k - 1 in the lists compared here. The restart test carries
 * the file found after shutDown into a second window.
 */
#include "WindowFixture.h"

#include <memory>
#include <QClipboard>
#include <QSignalSpy>
#include <QtTest>

using namespace testing;

namespace {

const QStringList kLetters{"A", "B", "C", "D", "E", "F", "G", "H"};

// No break follows the last value, so splitting at CR LF gives exactly eleven parts: indexes 0 to
// 7 are the names, 8 to 10 the values a rename must leave alone.
const QByteArray kElevenLines = "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n6541806\r\n0\r\n14";

struct Program : Window {
    explicit Program(const QByteArray& settings = kElevenLines)
        : Window(firstRunFiles(settings), {.shown = true}) {}

    QRadioButton* letter(int k) const {
        return form->findChild<QRadioButton*>(QStringLiteral("RB%1").arg(k));
    }
    // Starts at page 1 because page 0 is not a letter tab; the caption of page k therefore lands
    // at index k - 1.
    QStringList captions() const {
        QStringList names;
        for (int k = 1; k <= 8; ++k)
            names << form->Tabber->pageCaption(k);
        return names;
    }
    // The split keeps empty parts, so an emptied name still counts as a line and the indexes after
    // it hold.
    QStringList settingsLines() const { return form->secret->text().split(QStringLiteral("\r\n")); }
    void clickLetter(int k) const { QTest::mouseClick(letter(k), Qt::LeftButton); }
    void typeIntoBox(const QString& text) const { QTest::keyClicks(form->NAMETABS, text); }
};

} // namespace

class TabNamesTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first test builds a window, so every window here is created with the
    // substitutes in place.
    void initTestCase() { platform::installFontSubstitutes(); }

    void startsWithStoredNames() {
        Program p;
        QCOMPARE(p.captions(), kLetters);
        QCOMPARE(p.settingsLines().size(), 11);
    }

    void renamesLetterByLetterAndStoresEachStep() {
        Program p;
        p.clickLetter(3);
        QVERIFY(p.letter(3)->isChecked());
        QString typed;
        // One key at a time, because the rename must follow each change and not wait for the end
        // of the name: after the second key both tab 3 and line index 2 read "Re".
        for (const QChar c : QStringLiteral("Recipes")) {
            QTest::keyClick(p.form->NAMETABS, c.toLatin1());
            typed += c;
            QCOMPARE(p.form->Tabber->pageCaption(3), typed);
            QCOMPARE(p.settingsLines().at(2), typed);
        }
        QStringList expected = kLetters;
        expected[2] = QStringLiteral("Recipes");
        QCOMPARE(p.captions(), expected);
        QCOMPARE(p.settingsLines().mid(0, 8), expected);
        QCOMPARE(p.settingsLines().mid(8), (QStringList{"6541806", "0", "14"}));
        // The buttons keep their letters whatever the tabs are called.
        QCOMPARE(p.letter(3)->text(), QStringLiteral("C"));
    }

    void deletingTheWholeNameStoresAnEmptyName() {
        Program p;
        p.clickLetter(3);
        p.typeIntoBox(QStringLiteral("Rx"));
        QTest::keyClick(p.form->NAMETABS, Qt::Key_Backspace);
        QCOMPARE(p.form->Tabber->pageCaption(3), QStringLiteral("R"));
        QTest::keyClick(p.form->NAMETABS, Qt::Key_Backspace);
        QCOMPARE(p.form->Tabber->pageCaption(3), QString());
        QCOMPARE(p.settingsLines().at(2), QString());
        // The empty name holds its line: nothing after it moved up.
        QCOMPARE(p.settingsLines().size(), 11);
        QCOMPARE(p.settingsLines().at(3), QStringLiteral("D"));
    }

    void checkingAnotherLetterRenamesNothingUntilTheTextChanges() {
        Program p;
        p.clickLetter(3);
        p.typeIntoBox(QStringLiteral("Recipes"));
        // The click leaves "Recipes" in the box and tab 4 as it was. The next key makes the text
        // "Recipess", and the whole box, not just the new letter, becomes the name of tab 4.
        p.clickLetter(4);
        QVERIFY(!p.letter(3)->isChecked());
        QCOMPARE(p.form->Tabber->pageCaption(4), QStringLiteral("D"));
        QCOMPARE(p.settingsLines().at(3), QStringLiteral("D"));

        QTest::keyClick(p.form->NAMETABS, 's');
        QCOMPARE(p.form->Tabber->pageCaption(4), QStringLiteral("Recipess"));
        QCOMPARE(p.form->Tabber->pageCaption(3), QStringLiteral("Recipes"));
        QCOMPARE(p.settingsLines().mid(2, 2), (QStringList{"Recipes", "Recipess"}));
    }

    void eraseEmptiesTheBoxAndKeepsEveryName() {
        Program p;
        p.clickLetter(5);
        p.typeIntoBox(QStringLiteral("Work"));
        const QString linesBefore = p.form->secret->text();
        QTest::mouseClick(p.form->unlode, Qt::LeftButton);
        QCOMPARE(p.form->NAMETABS->text(), QString());
        QCOMPARE(p.form->Tabber->pageCaption(5), QStringLiteral("Work"));
        QCOMPARE(p.form->secret->text(), linesBefore);
        // No letter is left checked, so typing again renames nothing.
        for (int k = 1; k <= 8; ++k)
            QVERIFY(!p.letter(k)->isChecked());
        // The check has moved to hoax, which stands for no tab, so the "zz" typed next has nowhere
        // to go.
        QVERIFY(p.form->hoax->isChecked());
        p.typeIntoBox(QStringLiteral("zz"));
        QCOMPARE(p.captions(), (QStringList{"A", "B", "C", "D", "Work", "F", "G", "H"}));
    }

    void namesPastAShortSettingsFileAreShownButNotStored() {
        // Three lines only, so letter 6 has no line at index 5. Its tab still takes the name, but
        // the settings text is not padded out to make room.
        Program p("A\r\nB\r\nC");
        QCOMPARE(p.settingsLines(), (QStringList{"A", "B", "C"}));
        p.clickLetter(6);
        p.typeIntoBox(QStringLiteral("Later"));
        QCOMPARE(p.form->Tabber->pageCaption(6), QStringLiteral("Later"));
        QCOMPARE(p.form->secret->text(), QStringLiteral("A\r\nB\r\nC"));

        p.clickLetter(2);
        p.typeIntoBox(QStringLiteral("x"));
        QCOMPARE(p.form->secret->text(), QStringLiteral("A\r\nLaterx\r\nC"));
    }

    void namesSurviveARestart() {
        // Declared outside the block so that the first window is gone before the second one starts
        // from these bytes.
        QByteArray stored;
        {
            Program p;
            p.clickLetter(3);
            p.typeIntoBox(QStringLiteral("Recipes"));
            // Empties the box first; otherwise the x typed for letter 5 would be added to
            // "Recipes".
            QTest::mouseClick(p.form->unlode, Qt::LeftButton);
            p.clickLetter(5);
            p.typeIntoBox(QStringLiteral("x"));
            QTest::keyClick(p.form->NAMETABS, Qt::Key_Backspace);
            p.form->shutDown();
            stored = readBytes(p.home.file(QStringLiteral("tarvon/tarvon.mwt")));
            QCOMPARE(stored, QByteArray("A\r\nB\r\nRecipes\r\nD\r\n\r\nF\r\nG\r\nH\r\n"
                                        "6541806\r\n0\r\n14"));
        }
        Program again(stored);
        QCOMPARE(again.captions(), (QStringList{"A", "B", "Recipes", "D", "", "F", "G", "H"}));
        // An empty name in the file is ordinary input: the second start must show no message box
        // about it.
        QVERIFY2(again.recorder.boxes.empty(), qPrintable(again.recorder.boxTexts().join('|')));
    }

    // The box holds ten characters. The X is dropped, and the ten before it stay both in the box
    // and on the tab.
    void typingAnEleventhCharacterIsRefused() {
        Program p;
        p.clickLetter(1);
        p.typeIntoBox(QStringLiteral("0123456789X"));
        QCOMPARE(p.form->NAMETABS->text(), QStringLiteral("0123456789"));
        QCOMPARE(p.form->Tabber->pageCaption(1), QStringLiteral("0123456789"));
    }

    // A break in a name would shift every later settings line; the box keeps only the first line
    // of whatever arrives.
    void pastedTextKeepsOnlyItsFirstLine_data() {
        // The clipboard goes in at the cursor: "ab" at position 1 of "xy" gives "xaby". With eight
        // characters present only two more fit, so "abc" is cut to "ab". A break in front makes
        // the first line empty, so nothing is added.
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("after");
        QTest::newRow("LF into empty") << "" << 0 << "ab\ncd"
                                       << "ab";
        QTest::newRow("CR LF into empty") << "" << 0 << "ab\r\ncd"
                                          << "ab";
        QTest::newRow("lone CR") << "" << 0 << "ab\rcd"
                                 << "ab";
        QTest::newRow("inside a name") << "xy" << 1 << "ab\ncd"
                                       << "xaby";
        QTest::newRow("break first") << "xy" << 2 << "\nab"
                                     << "xy";
        QTest::newRow("trailing break") << "" << 0 << "name\r\n"
                                        << "name";
        QTest::newRow("several lines") << "" << 0 << "one\ntwo\nthree"
                                       << "one";
        QTest::newRow("longer than room") << "12345678" << 8 << "abc\ndef"
                                          << "12345678ab";
        QTest::newRow("no break") << "" << 0 << "plain"
                                  << "plain";
    }
    void pastedTextKeepsOnlyItsFirstLine() {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, clipboard);
        QFETCH(QString, after);
        Program p;
        // Set before letter 7 is clicked; with that letter checked, setText would itself rename
        // tab 7 and hide what the paste does.
        p.form->NAMETABS->setText(before);
        p.clickLetter(7);
        p.form->NAMETABS->setFocus();
        // Comes after the focus and leaves nothing selected, so the paste inserts at this place
        // and replaces no text.
        p.form->NAMETABS->setCursorPosition(cursor);
        // Created after the set-up, so it records only the changes the paste causes.
        QSignalSpy changes(p.form->NAMETABS, &QLineEdit::textChanged);
        QGuiApplication::clipboard()->setText(clipboard);
        QTest::keyClick(p.form->NAMETABS, Qt::Key_V, Qt::ControlModifier);

        QCOMPARE(p.form->NAMETABS->text(), after);
        // Looking at the final text is not enough: a break that appeared in one signal and was
        // removed in the next would already have reached whoever listens to textChanged.
        for (const QList<QVariant>& change : changes)
            QVERIFY2(
                !change.at(0).toString().contains(QRegularExpression(QStringLiteral("[\r\n]"))),
                qPrintable(change.at(0).toString()));
        QCOMPARE(p.form->Tabber->pageCaption(7), after);
        QCOMPARE(p.settingsLines().size(), 11);
        QCOMPARE(p.settingsLines().at(6), after);
    }

    void textSetByTheProgramKeepsOnlyItsFirstLine() {
        Program p;
        p.clickLetter(8);
        // No key or clipboard is involved here, so the cut to the first line must also hold for
        // setText, and the result still renames the checked letter's tab.
        p.form->NAMETABS->setText(QStringLiteral("top\r\nbottom"));
        QCOMPARE(p.form->NAMETABS->text(), QStringLiteral("top"));
        QCOMPARE(p.form->Tabber->pageCaption(8), QStringLiteral("top"));
        QCOMPARE(p.settingsLines().size(), 11);
    }
};

// The test class is declared in a .cpp file, so the moc output is included after it; without that
// its Q_OBJECT members would have no definitions.
QTEST_MAIN(TabNamesTest)
#include "tst_tabnames.moc"
