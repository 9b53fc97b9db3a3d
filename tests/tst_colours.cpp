/*
 * Drives the Config page's colour picker, target buttons and font size list with simulated clicks
 * and keys, then reads the result from the eight memos. A test first clicks a target button and
 * then picks a row through chooseFromList; the pick colours the text or background of the memos
 * and leaves the target unchecked. Every test that needs a window builds its own Program, so no
 * choice leaks from one test into the next. The restart test also follows the choices into the
 * settings file and back into a new run.
 */
#include "WindowFixture.h"

#include <memory>
#include <QAbstractItemView>
#include <QMouseEvent>
#include <QtTest>

using namespace testing;
using platform::rgbColor;
using platform::TColor;

namespace {

// Eleven lines joined by CRLF, with none after the last. The final three are background, text
// colour and size, the same order choicesSurviveARestart reads back from the settings file.
const FileSet kFiles = firstRunFiles("A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n6541806\r\n0\r\n14");

// Must agree with the ninth line of kFiles: red sits in the lowest byte, so 238 + 209 * 256 + 99 *
// 65536 = 6541806.
constexpr TColor kMemoDefault = rgbColor(238, 209, 99);

struct Program : Window {
    Program()
        : Window(kFiles, {.shown = true}) {}

    std::vector<platform::TMemo*> memos() const {
        std::vector<platform::TMemo*> all;
        // The memo pages run from 1 to 8; page 0 holds the radio buttons instead.
        for (int k = 1; k <= 8; ++k)
            all.push_back(form->memoOfPage(k));
        return all;
    }
    // Leaves out hoax by comparing pointers; isVisible() is not asked. A checked hoax therefore
    // never shows in checkedButtons, and an empty list there speaks only for the other buttons.
    QList<QRadioButton*> visibleRadioButtons() const {
        QList<QRadioButton*> buttons;
        for (QRadioButton* b : form->Tabber->page(0)->findChildren<QRadioButton*>())
            if (b != form->hoax)
                buttons << b;
        return buttons;
    }
    QStringList checkedButtons() const {
        QStringList names;
        for (QRadioButton* b : visibleRadioButtons())
            if (b->isChecked())
                names << b->objectName();
        return names;
    }
};

// Chooses a row of a drop-down's list the way the user does: open the list, move to the row
// and press Enter.
void chooseFromList(QComboBox* box, int row) {
    box->showPopup();
    QAbstractItemView* view = box->view();
    // A failed wait returns from this helper only, so the calling test is marked as failed but
    // still runs on.
    QTRY_VERIFY(view->isVisible());
    // Moves the highlight in the open list without choosing anything yet. Setting the box's own
    // index instead would skip the user's path, and picking the row already selected would then go
    // untested.
    view->setCurrentIndex(view->model()->index(row, 0));
    QTest::keyClick(view, Qt::Key_Return);
    // Waits for the list to close, so that the next click lands on the form and not on an open
    // popup.
    QTRY_VERIFY(!view->isVisible());
}

// The name must match a row exactly, including case. A missing name gives -1, which chooseFromList
// would turn into an invalid index.
int rowNamed(const QComboBox* box, const QString& name) {
    const int row = box->findText(name);
    return row;
}

} // namespace

class ColoursTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this once ahead of the other slots, so the substitutes are in place before the
    // first window is built.
    void initTestCase() { platform::installFontSubstitutes(); }

    void pickerHoldsTheSixteenColoursAndNoneIsChosen_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        // The colour travels as its raw integer and becomes a TColor again in the test; Blue, for
        // example, is 255 * 65536 = 16711680.
        QTest::addColumn<int>("rgb");
        const struct {
            const char* name;
            int r, g, b;
        } rows[] = {{"Black", 0, 0, 0},      {"Maroon", 128, 0, 0},    {"Green", 0, 128, 0},
                    {"Olive", 128, 128, 0},  {"Navy", 0, 0, 128},      {"Purple", 128, 0, 128},
                    {"Teal", 0, 128, 128},   {"Gray", 128, 128, 128},  {"Silver", 192, 192, 192},
                    {"Red", 255, 0, 0},      {"Lime", 0, 255, 0},      {"Yellow", 255, 255, 0},
                    {"Blue", 0, 0, 255},     {"Fuchsia", 255, 0, 255}, {"Aqua", 0, 255, 255},
                    {"White", 255, 255, 255}};
        // Row numbers are counted from the table, so the order of the entries above is itself the
        // expected order of the picker.
        int row = 0;
        for (const auto& r : rows) {
            QTest::newRow(r.name) << row << QString::fromLatin1(r.name)
                                  << rgbColor(r.r, r.g, r.b).value;
            ++row;
        }
    }
    void pickerHoldsTheSixteenColoursAndNoneIsChosen() {
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(int, rgb);
        Program p;
        QCOMPARE(p.form->colours->count(), 16);
        // -1 is a combo box with nothing selected. This has to be read before chooseFromList,
        // which selects a row.
        QCOMPARE(p.form->colours->currentIndex(), -1);
        QCOMPARE(p.form->colours->itemText(row), name);

        // Chosen as a background, the row's colour reaches every memo.
        QTest::mouseClick(p.form->back, Qt::LeftButton);
        chooseFromList(p.form->colours, row);
        QCOMPARE(p.form->colours->selectedColor(), TColor{rgb});
        for (platform::TMemo* memo : p.memos())
            QCOMPARE(memo->color(), TColor{rgb});
    }

    void pickerOpensWithTwelveRowsOfFramedSwatches() {
        Program p;
        platform::TColourPicker* picker = p.form->colours;
        picker->showPopup();
        QAbstractItemView* view = picker->view();
        QTRY_VERIFY(view->isVisible());
        int shown = 0;
        // A row counts only when its whole rectangle lies in the viewport, so one cut off at the
        // edge or scrolled out is not included.
        for (int row = 0; row < picker->count(); ++row)
            if (view->viewport()->rect().contains(view->visualRect(view->model()->index(row, 0))))
                ++shown;
        QCOMPARE(shown, 12);

        // Each row: a swatch of its colour inside a darker frame, then its name.
        const QImage image = view->viewport()->grab().toImage();
        // Red is row 9 and Yellow row 11 counting from 0, so both are among the twelve rows in
        // view and can be found in the grabbed image.
        const QRect red = view->visualRect(view->model()->index(rowNamed(picker, "Red"), 0));
        const QRect yellow = view->visualRect(view->model()->index(rowNamed(picker, "Yellow"), 0));
        QCOMPARE(image.pixelColor(red.left() + 12, red.center().y()), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(yellow.left() + 12, yellow.center().y()), QColor(255, 255, 0));
        // Two pixels below the row's top edge the frame is expected. Plain white has lightness 255
        // and would fail the limit of 160.
        const QColor frame = image.pixelColor(yellow.left() + 12, yellow.top() + 2);
        QVERIFY2(frame.lightness() < 160, qPrintable(frame.name()));
        bool nameDrawn = false;
        // Starts 40 pixels in, to the right of the swatch, and looks for a single dark pixel; the
        // test asks that some text is drawn, not what it looks like.
        for (int x = red.left() + 40; x < red.right() && !nameDrawn; ++x)
            for (int y = red.top(); y <= red.bottom(); ++y)
                nameDrawn = nameDrawn || image.pixelColor(x, y).lightness() < 100;
        QVERIFY(nameDrawn);
        picker->hidePopup();
    }

    void textColourRedReachesEveryMemoAndUnchecksTheTarget() {
        Program p;
        // Read before the pick, because a text colour must leave the background as it was.
        const TColor background = p.form->MemA->color();
        QTest::mouseClick(p.form->front, Qt::LeftButton);
        QVERIFY(p.form->front->isChecked());
        chooseFromList(p.form->colours, rowNamed(p.form->colours, "Red"));
        for (platform::TMemo* memo : p.memos()) {
            QCOMPARE(memo->fontColor(), rgbColor(255, 0, 0));
            QCOMPARE(memo->color(), background);
        }
        QCOMPARE(p.checkedButtons(), QStringList());
    }

    void aColourWithNoTargetChangesNoMemo() {
        Program p;
        QTest::mouseClick(p.form->front, Qt::LeftButton);
        chooseFromList(p.form->colours, rowNamed(p.form->colours, "Navy"));
        // The Navy pick has already used up the front target, so at this point the click on RB2 is
        // all that precedes the Lime pick.
        QTest::mouseClick(p.form->RB2, Qt::LeftButton);
        chooseFromList(p.form->colours, rowNamed(p.form->colours, "Lime"));
        // Text still Navy and background still the default show that Lime reached neither.
        for (platform::TMemo* memo : p.memos()) {
            QCOMPARE(memo->fontColor(), rgbColor(0, 0, 128));
            QCOMPARE(memo->color(), kMemoDefault);
        }
        QCOMPARE(p.checkedButtons(), QStringList());
    }

    // The second pick of Red leaves the current index unchanged, so code that waited for an index
    // change would miss it and the background would stay as it was.
    void choosingTheRowAlreadySelectedStillApplies() {
        Program p;
        const int red = rowNamed(p.form->colours, "Red");
        QTest::mouseClick(p.form->front, Qt::LeftButton);
        chooseFromList(p.form->colours, red);
        QTest::mouseClick(p.form->back, Qt::LeftButton);
        chooseFromList(p.form->colours, red);
        for (platform::TMemo* memo : p.memos()) {
            QCOMPARE(memo->color(), rgbColor(255, 0, 0));
            QCOMPARE(memo->fontColor(), rgbColor(255, 0, 0));
        }
    }

    void defaultButtonRestoresTheBackgroundOnly() {
        Program p;
        QTest::mouseClick(p.form->back, Qt::LeftButton);
        chooseFromList(p.form->colours, rowNamed(p.form->colours, "Teal"));
        QTest::mouseClick(p.form->front, Qt::LeftButton);
        chooseFromList(p.form->colours, rowNamed(p.form->colours, "Maroon"));
        // Leaves a button checked, so the last comparison can show that dcol, unlike a colour
        // pick, does not clear the buttons.
        QTest::mouseClick(p.form->fonting, Qt::LeftButton);
        QTest::mouseClick(p.form->dcol, Qt::LeftButton);
        for (platform::TMemo* memo : p.memos()) {
            QCOMPARE(memo->color(), kMemoDefault);
            QCOMPARE(memo->fontColor(), rgbColor(128, 0, 0));
        }
        QCOMPARE(p.checkedButtons(), QStringList{QStringLiteral("fonting")});
    }

    void sizeChosenFromTheListReachesEveryMemo() {
        Program p;
        chooseFromList(p.form->Fonsize, p.form->Fonsize->findText(QStringLiteral("20")));
        for (platform::TMemo* memo : p.memos())
            QCOMPARE(memo->fontSize(), 20);
        QVERIFY(p.recorder.boxes.empty());
    }

    void typedSizeWithoutChoosingChangesNothing() {
        Program p;
        chooseFromList(p.form->Fonsize, p.form->Fonsize->findText(QStringLiteral("20")));
        p.form->Fonsize->setFocus();
        // With the old text selected the typed digits replace it; otherwise the box could end up
        // with both numbers in it.
        p.form->Fonsize->lineEdit()->selectAll();
        QTest::keyClicks(p.form->Fonsize, QStringLiteral("11"));
        // Both the main Return and the keypad Enter are tried, since they are different key codes.
        QTest::keyClick(p.form->Fonsize, Qt::Key_Return);
        QTest::keyClick(p.form->Fonsize, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(p.form->Fonsize->currentText(), QStringLiteral("11"));
        for (platform::TMemo* memo : p.memos())
            QCOMPARE(memo->fontSize(), 20);
    }

    void choicesSurviveARestart() {
        Program p;
        TForm1* form = p.form.get();
        QTest::mouseClick(form->front, Qt::LeftButton);
        chooseFromList(form->colours, rowNamed(form->colours, "Red"));
        QTest::mouseClick(form->back, Qt::LeftButton);
        chooseFromList(form->colours, rowNamed(form->colours, "Aqua"));
        chooseFromList(form->Fonsize, form->Fonsize->findText(QStringLiteral("20")));
        p.close();
        // Splitting at the line feed alone leaves a carriage return on every line but the last,
        // which has no line ending. A trailing one would make twelve parts instead of eleven.
        const QList<QByteArray> lines = readBytes(p.path(kSettingsFile)).split('\n');
        QCOMPARE(lines.size(), 11);
        // Aqua is 255 * 256 + 255 * 65536 = 16776960 and Red is 255. The background comes before
        // the text colour, although the text colour was chosen first.
        QCOMPARE(lines.mid(8), (QList<QByteArray>{"16776960\r", "255\r", "20"}));

        p.start();
        // Fetched again because the earlier pointer belongs to the run that was closed.
        form = p.form.get();
        const Recorder& recorder = p.recorder;
        QCOMPARE(form->Fonsize->currentText(), QStringLiteral("20"));
        for (int k = 1; k <= 8; ++k) {
            QCOMPARE(form->memoOfPage(k)->fontSize(), 20);
            QCOMPARE(form->memoOfPage(k)->fontColor(), rgbColor(255, 0, 0));
            QCOMPARE(form->memoOfPage(k)->color(), rgbColor(0, 255, 255));
        }
        QVERIFY2(recorder.boxes.empty(), qPrintable(recorder.boxTexts().join('|')));
    }

    // The title lies beneath the page's shape, which takes the mouse over it; a move that does
    // reach the title clears the page's buttons.
    void mouseOverTheTitle() {
        Program p;
        QTest::mouseClick(p.form->front, Qt::LeftButton);
        QTest::mouseMove(p.form->Tabber->page(0), p.form->Grad->geometry().center());
        // A second move to a slightly different point, still over the title's area but sent to the
        // page; front must stay checked.
        QTest::mouseMove(p.form->Tabber->page(0), p.form->Grad->geometry().center() + QPoint(5, 0));
        QVERIFY(p.form->front->isChecked());

        // Sent straight to Grad, which bypasses the search for the widget under the pointer, so
        // the shape on top cannot take it. No button is held, as in a plain hover.
        QMouseEvent move(QEvent::MouseMove, QPointF(20, 20),
                         p.form->Grad->mapToGlobal(QPointF(20, 20)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(p.form->Grad, &move);
        QCOMPARE(p.checkedButtons(), QStringList());
    }
};

QTEST_MAIN(ColoursTest)
#include "tst_colours.moc"
