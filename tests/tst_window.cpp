// The main window's layout facts that the rest of the program relies on, the exclusive radio group,
// the entry limits, the drop-downs that never add items of their own, and the roll-up.
#include "WindowFixture.h"

#include <QLineEdit>
#include <QtTest>

using namespace platform;

// Builds a new window for each test run, reads its widgets through their public members or by
// object name, and compares them with fixed numbers and texts. QtTest calls init() and cleanup()
// around each test function and around each row of a _data function, so no test sees what another
// one typed, checked or folded. Most facts are read from the window as its start-up leaves it with
// no files. Tests that click, type or measure the screen call show() first. The numbers depend on
// each other across tests, so a layout change usually has to be made in several of them.
class TestWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<testing::Window> fresh;
    // Borrowed from fresh, which owns the window. It dangles once cleanup() has run, until init()
    // sets it again, so nothing may use it outside a test.
    TForm1* form = nullptr;

private slots:
    // QtTest calls this once, before the first init(), so the substitutes are set before any
    // window here picks its fonts.
    void initTestCase() { installFontSubstitutes(); }
    // Runs before each test function and each data row. The empty FileSet means that start-up
    // finds no files given by the fixture, so the checks see default state.
    void init() {
        fresh = std::make_unique<testing::Window>(testing::FileSet{});
        form = fresh->form.get();
    }
    // Also runs after a failed test. Resetting here ends the old window before the next init()
    // builds one; the assignment in init() alone would construct the new window while the old one
    // was still alive.
    void cleanup() { fresh.reset(); }

    void frame() {
        // The outer width is the client width plus 6, which is the same 2 * 3 that rollUp() counts
        // in the height.
        QCOMPARE(form->width(), 832);
        // The client height is filled by two parts: the tab control of 384 in pages() and the
        // esteem panel of 34 in controls_data(), 384 + 34 = 418.
        QCOMPARE(form->clientArea()->size(), QSize(826, 418));
        QVERIFY(form->isTopmost());
        QVERIFY(form->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(form->minimumSize(), form->maximumSize()); // not resizable
        // The captions as read, without the underlined letter's "&".
        QCOMPARE(form->Find1->iconText(), QStringLiteral("Find"));
        QCOMPARE(form->Print1->iconText(), QStringLiteral("Print"));
        QCOMPARE(form->Search1->menuAction()->iconText(), QStringLiteral("Search"));
        QCOMPARE(form->Search1->actions(), (QList<QAction*>{form->Find1, form->Print1}));
    }

    void firstPositionIsCentred() {
        const QRect desktop = QGuiApplication::primaryScreen()->availableVirtualGeometry();
        // QRect::center() rounds to whole pixels, so an exactly centred window can differ by one.
        // At width 832 from x = 544, the edges 544 and 1375 average 959.5, which becomes 959.
        QVERIFY(qAbs(form->frameGeometry().center().x() - desktop.center().x()) <= 1);
        QVERIFY(qAbs(form->frameGeometry().center().y() - desktop.center().y()) <= 1);
    }

    void pages() {
        QCOMPARE(form->Tabber->pageCount(), 10);
        // The position in this list is the page index: 0 is Config, 1 to 8 are the letters and 9
        // is Help. The other tests use the same numbering for page() and memoOfPage().
        const QStringList captions{"Config", "A", "B", "C", "D", "E", "F", "G", "H", "Help"};
        for (int i = 0; i < 10; ++i)
            QCOMPARE(form->Tabber->pageCaption(i), captions[i]);
        QCOMPARE(form->Tabber->geometry(), QRect(0, 0, 826, 384));
        QCOMPARE(form->Tabber->pageRect().size(), QSize(818, 351));
        for (int p = 1; p <= 8; ++p) {
            TMemo* memo = form->memoOfPage(p);
            QVERIFY(memo);
            QCOMPARE(memo->parentWidget(), form->Tabber->page(p));
            // The memo starts at the page's origin and has the size of pageRect(), so it fills the
            // page with no margin.
            QCOMPARE(memo->geometry(), QRect(0, 0, 818, 351));
        }
        // Config and Help have no memo, so the lookup gives null for both ends, and a caller
        // looping over all ten pages has to check for it.
        QVERIFY(!form->memoOfPage(0));
        QVERIFY(!form->memoOfPage(9));
        QCOMPARE(form->scroller->parentWidget(), form->Tabber->page(9));
    }

    void memos_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typeface");
        QTest::addColumn<bool>("bold");
        QTest::newRow("A") << "MemA"
                           << "Comic Sans MS" << true;
        // The one row with the flag off: the typeface is heavy by itself, so memos() expects a
        // heavy font here without a bold setting.
        QTest::newRow("B") << "MemB"
                           << "Arial Black" << false;
        QTest::newRow("C") << "MemC"
                           << "Courier New" << true;
        QTest::newRow("D") << "MemD"
                           << "Times New Roman" << true;
        QTest::newRow("E") << "MemE"
                           << "Georgia" << true;
        QTest::newRow("F") << "MemF"
                           << "Tahoma" << true;
        QTest::newRow("G") << "MemG"
                           << "Lucida Console" << true;
        QTest::newRow("H") << "MemH"
                           << "Trebuchet MS" << true;
    }
    void memos() {
        QFETCH(QString, name);
        QFETCH(QString, typeface);
        QFETCH(bool, bold);
        // findChild() gives null when neither name nor type matches, and QVERIFY leaves the test
        // before the pointer is used.
        auto* memo = form->findChild<TMemo*>(name);
        QVERIFY(memo);
        QCOMPARE(memo->fontName(), typeface);
        // The right side is true for all eight rows, through the flag for seven and through the
        // typeface name for B. A memo with a light font therefore fails whatever its row says.
        QCOMPARE(memo->font().bold() || memo->font().weight() >= QFont::Bold,
                 bold || typeface == "Arial Black");
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    void memosLookDifferent() {
        // Each typeface is drawn by a different installed face, so the eight memos differ.
        QSet<QString> faces;
        // QFontInfo reports the family actually used for drawing, while fontName() in memos() is
        // compared with the name asked for. The set drops duplicates, so two memos sharing one
        // face would leave 7.
        for (int p = 1; p <= 8; ++p)
            faces.insert(QFontInfo(form->memoOfPage(p)->font()).family());
        QCOMPARE(faces.size(), 8);
    }

    // Geometry is relative to the parent named in the second column, so moving a control to
    // another parent changes its expected numbers as well.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("hint");
        QTest::newRow("Bevel1") << "Bevel1"
                                << "TabSheet1" << QRect(0, 8, 65, 321) << "Check Tab\nto Change";
        QTest::newRow("unload") << "unload"
                                << "TabSheet1" << QRect(320, 88, 23, 26) << "Clear Text";
        QTest::newRow("Dcolor") << "Dcolor"
                                << "TabSheet1" << QRect(492, 88, 23, 26)
                                << "Default\nBackground Colour";
        QTest::newRow("shaper") << "shaper"
                                << "TabSheet1" << QRect(0, 0, 818, 351) << "";
        // Only the first and last lettered buttons have rows; they are 280 apart vertically.
        QTest::newRow("RB1") << "RB1"
                             << "TabSheet1" << QRect(8, 16, 41, 17) << "";
        QTest::newRow("RB8") << "RB8"
                             << "TabSheet1" << QRect(8, 296, 41, 17) << "";
        // The rows under neverShown are the three controls that captions() expects to be hidden.
        QTest::newRow("secret") << "secret"
                                << "neverShown" << QRect(568, 192, 185, 225) << "";
        QTest::newRow("Lister") << "Lister"
                                << "neverShown" << QRect(528, 132, 257, 97) << "";
        QTest::newRow("hoax") << "hoax"
                              << "neverShown" << QRect(624, 16, 113, 17) << "";
        QTest::newRow("dcol") << "dcol"
                              << "TabSheet1" << QRect(493, 32, 41, 27) << "Default\nBackground";
        QTest::newRow("unlode") << "unlode"
                                << "TabSheet1" << QRect(300, 32, 41, 27) << "Erase Text";
        QTest::newRow("fonting") << "fonting"
                                 << "TabSheet1" << QRect(312, 213, 113, 17) << "";
        QTest::newRow("Fonsize") << "Fonsize"
                                 << "TabSheet1" << QRect(424, 208, 49, 27) << "";
        QTest::newRow("Linkme") << "Linkme"
                                << "TabSheet1" << QRect(160, 285, 526, 45) << "Author's WebSite";
        // The panel begins at y = 384, exactly where the tab control ends, and has the same width
        // of 826.
        QTest::newRow("esteem") << "esteem"
                                << "clientArea" << QRect(0, 384, 826, 34) << "";
        QTest::newRow("combo") << "combo"
                               << "esteem" << QRect(544, 6, 209, 27) << "Search Term\nList";
        // The combo ends at 544 + 209 = 753, so this button at 755 leaves a gap of 2. Widening the
        // combo by more than that would make them overlap.
        QTest::newRow("Addit") << "Addit"
                               << "esteem" << QRect(755, 7, 62, 27) << "Add Search Term\nto List";
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, parentName);
        QFETCH(QRect, geometry);
        QFETCH(QString, hint);
        // The search goes through the whole tree by object name, so these names are part of what
        // the tests rely on. The parent check below then pins where the control was found.
        auto* control = form->findChild<QWidget*>(name);
        QVERIFY2(control, qPrintable(name));
        QCOMPARE(control->parentWidget()->objectName(), parentName);
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE(control->toolTip(), hint);
    }

    void statusLabels_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::newRow("MC") << "MC" << QPoint(8, 8) << "00"
                            << "Number of Lines\nin Memo";
        QTest::newRow("Label1") << "Label1" << QPoint(136, 8) << "Finds"
                                << "Number of Finds\nin Search";
        QTest::newRow("bollow") << "bollow" << QPoint(192, 8) << "00"
                                << "";
        QTest::newRow("TD") << "TD" << QPoint(256, 5) << "Finds"
                            << "Click to insert at\nCursor in Memo";
    }
    void statusLabels() {
        QFETCH(QString, name);
        QFETCH(QPoint, position);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        auto* label = form->findChild<TLabel*>(name);
        QVERIFY(label);
        QCOMPARE(label->parentWidget(), form->esteem);
        // Only the position is compared, relative to esteem; the labels' sizes are left open.
        QCOMPARE(label->pos(), position);
        QCOMPARE(label->caption(), caption);
        QCOMPARE(label->toolTip(), hint);
    }

    void captions() {
        // The first pair fixes the element type, and the bare braces after it convert to that
        // type. text() keeps the "&" that marks the shortcut letter, unlike the iconText() used in
        // frame().
        for (auto [button, text] :
             {std::pair{form->dcol, "D"}, {form->unlode, "E"}, {form->Addit, "&Add"}})
            QCOMPARE(button->text(), QString::fromLatin1(text));
        QCOMPARE(form->back->text(), QStringLiteral("Background Colour"));
        QCOMPARE(form->front->text(), QStringLiteral("Text Colour"));
        QCOMPARE(form->fonting->text(), QStringLiteral("Font Size"));
        const QList<QRadioButton*> rbs{form->RB1, form->RB2, form->RB3, form->RB4,
                                       form->RB5, form->RB6, form->RB7, form->RB8};
        // Adding k promotes the character to int, hence the cast back. k = 0 gives "A" and k = 7
        // gives "H".
        for (int k = 0; k < 8; ++k)
            QCOMPARE(rbs[k]->text(), QString(QChar(char16_t(u'A' + k))));
        // isHidden() reads the control's own state, so it works without showing the form.
        // isVisible() would be false for any control inside a window that is not shown.
        QVERIFY(form->secret->isHidden());
        QVERIFY(form->Lister->isHidden());
        QVERIFY(form->hoax->isHidden());
        QVERIFY(form->Lister->isSortingEnabled());
    }

    void creationState() {
        // A copy ended by the guard shows the window as its layout made it, before any start-up.
        const testing::Window second(testing::FileSet{}, {.anotherCopyRunning = true});
        // This window lives beside the one from init() and goes away at the end of the test.
        // Checks here must use secondCopy, since form has been through start-up.
        const TForm1& secondCopy = *second.form;
        QCOMPARE(secondCopy.caption(), QStringLiteral("Tarvoner 1.3"));
        QCOMPARE(secondCopy.Tabber->currentIndex(), 0);
        QCOMPARE(secondCopy.NAMETABS->text(), QString());
        QCOMPARE(secondCopy.combo->count(), 0);
        QCOMPARE(secondCopy.secret->text(), QStringLiteral("secret"));
        QCOMPARE(secondCopy.MemA->color(), clWhite);
        QCOMPARE(secondCopy.MemA->fontColor(), clBlack);
        QCOMPARE(secondCopy.MemA->fontSize(), 14);
        // 14 points at 96 dots per inch are 14 * 96 / 72 = 18.67 pixels, rounded to 19.
        QCOMPARE(secondCopy.MemA->font().pixelSize(), 19);
        QCOMPARE(secondCopy.FindCount, 0);
        QVERIFY(secondCopy.scroller->isHidden());
        QVERIFY(!secondCopy.scroller->isAnimated());
        QCOMPARE(secondCopy.Timer1->interval(), 1000);
        // The timer already runs in this state, with an interval of 1000 milliseconds, so it does
        // not wait for start-up to switch it on.
        QVERIFY(secondCopy.Timer1->isActive());
    }

    void drawnElementsBelowWindowControls() {
        // Later siblings lie above earlier ones: the page-filling shape covers the four drawn
        // before it, the link lies over the shape, and every window control over them all.
        const QObjectList children = form->Tabber->page(0)->children();
        // Qt keeps sibling widgets in children() in stacking order, lowest first, so a smaller
        // index means further down. The comparison has this meaning only for direct children of
        // page 0, and raise() or lower() changes it.
        auto at = [&](QObject* o) { return children.indexOf(o); };
        for (QWidget* covered :
             std::initializer_list<QWidget*>{form->Bevel1, form->Grad, form->unload, form->Dcolor})
            QVERIFY(at(covered) < at(form->shaper));
        QVERIFY(at(form->shaper) < at(form->Linkme));
        for (QWidget* control : std::initializer_list<QWidget*>{
                 form->radio, form->RB1, form->NAMETABS, form->back, form->front, form->colours,
                 form->dcol, form->unlode, form->fonting, form->Fonsize})
            QVERIFY(at(form->Linkme) < at(control));
        QVERIFY(at(form->radio) < at(form->back));
        // The shape takes the mouse over what it covers.
        form->show();
        QWidget* page = form->Tabber->page(0);
        // childAt() returns the topmost child that is not hidden, so the point must miss the
        // controls above the shape. The centre of Bevel1 is (32, 168).
        QCOMPARE(page->childAt(form->Bevel1->geometry().center()), form->shaper);
        // The point is given in Grad's own coordinates and has to be mapped, because childAt()
        // expects those of the page.
        QCOMPARE(page->childAt(form->Grad->mapToParent(QPoint(12, 20))), form->shaper);
    }

    void radioGroupIsExclusive() {
        const QList<QRadioButton*> visible{form->RB1,  form->RB2,   form->RB3,    form->RB4,
                                           form->RB5,  form->RB6,   form->RB7,    form->RB8,
                                           form->back, form->front, form->fonting};
        // A new window starts with none of the eleven chosen, so code asking for the checked
        // button has to allow for there being none.
        for (QRadioButton* b : visible)
            QVERIFY2(!b->isChecked(), qPrintable(b->objectName()));
        form->show();
        form->RB3->setChecked(true);
        // The click goes near the left edge because a QRadioButton by default reacts only on its
        // indicator and text; the middle of a wide button may be empty. One button is set by code
        // and the next by mouse, so exclusion must hold for both.
        QTest::mouseClick(form->back, Qt::LeftButton, {}, QPoint(5, 8));
        QVERIFY(form->back->isChecked());
        QVERIFY(!form->RB3->isChecked());
        QTest::mouseClick(form->RB5, Qt::LeftButton, {}, QPoint(5, 8));
        QVERIFY(form->RB5->isChecked());
        QVERIFY(!form->back->isChecked());
        // A click on the checked button keeps it checked; Space on it too.
        QTest::mouseClick(form->RB5, Qt::LeftButton, {}, QPoint(5, 8));
        QVERIFY(form->RB5->isChecked());
        form->RB5->setFocus();
        QTest::keyClick(form->RB5, Qt::Key_Space);
        QVERIFY(form->RB5->isChecked());
        // Space on another checks it alone.
        form->fonting->setFocus();
        QTest::keyClick(form->fonting, Qt::Key_Space);
        QVERIFY(form->fonting->isChecked());
        QVERIFY(!form->RB5->isChecked());
        // Checking the hidden button clears all the visible ones. Its parent is neverShown and not
        // the Config page, so Qt's autoExclusive, which works among siblings, would not link it
        // with them.
        form->hoax->setChecked(true);
        for (QRadioButton* b : visible)
            QVERIFY2(!b->isChecked(), qPrintable(b->objectName()));
    }

    void nameBoxTakesTenCharacters() {
        form->show();
        form->NAMETABS->setFocus();
        // Eleven letters are typed; the eleventh, "k", is dropped and the first ten stay.
        QTest::keyClicks(form->NAMETABS, QStringLiteral("abcdefghijk"));
        QCOMPARE(form->NAMETABS->text(), QStringLiteral("abcdefghij"));
    }

    void dropDownsNeverAddItems() {
        form->show();
        QStringList sizes;
        // Both ends are included, which makes 17 sizes, and the list comparison below checks their
        // order too.
        for (int i = 8; i <= 24; ++i)
            sizes << QString::number(i);
        QStringList items;
        for (int i = 0; i < form->Fonsize->count(); ++i)
            items << form->Fonsize->itemText(i);
        QCOMPARE(items, sizes);
        // The size shown matches the memos' font size of 14 in creationState().
        QCOMPARE(form->Fonsize->currentText(), QStringLiteral("14"));
        for (QComboBox* box :
             {static_cast<QComboBox*>(form->combo), static_cast<QComboBox*>(form->Fonsize)}) {
            const int before = box->count();
            box->lineEdit()->clear();
            // 31 lies outside 8 to 24, so it is a new entry for the size list. An editable
            // QComboBox by default adds such text when Return is pressed, which would raise the
            // count.
            QTest::keyClicks(box->lineEdit(), QStringLiteral("31"));
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
            QCOMPARE(box->count(), before);
        }
    }

    void rollUp() {
        form->show();
        // Events and drawing are tested from here on, so the window first has to be on screen.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const int full = form->height();
        // The sum is 467, with 418 as the client height from frame().
        QCOMPARE(full, 2 * 3 + 22 + 21 + 418);
        QWidget* bar = form->captionBar();
        // The middle of the bar keeps clear of the system icon, where a double click closes the
        // window instead of folding it.
        const QPoint onCaption(bar->width() / 2, bar->height() / 2);

        QTest::mouseDClick(bar, Qt::LeftButton, {}, onCaption);
        QVERIFY(form->isFolded());
        QCOMPARE(form->height(), form->foldedHeight());
        QCOMPARE(form->maximumHeight(), form->foldedHeight()); // cannot be dragged taller
        // Folding is a plain change of height and not a minimised state, so code that looks at
        // windowState() cannot detect it; isFolded() can.
        QCOMPARE(form->windowState(), Qt::WindowNoState);
        QVERIFY(form->Tabber->isVisible()); // no control hidden
        QVERIFY(form->MainMenu1->isVisible());
        // Caption bar and borders only: the bottom border shows right under the caption bar.
        const QImage folded = form->grab().toImage();
        QCOMPARE(folded.height(), form->foldedHeight());
        // Rows count from 0, so height - 1 is the lowest one. The two greys are the border's last
        // two rows, sampled at mid-width; client content left in the folded window would show here
        // instead.
        QCOMPARE(folded.pixelColor(folded.width() / 2, folded.height() - 1), QColor(64, 64, 64));
        QCOMPARE(folded.pixelColor(folded.width() / 2, folded.height() - 2), QColor(128, 128, 128));

        QTest::mouseDClick(bar, Qt::LeftButton, {}, onCaption);
        QVERIFY(!form->isFolded());
        QCOMPARE(form->height(), full);

        // A height set before folding is the one restored, not the height at creation.
        form->setWindowHeight(300);
        QTest::mouseDClick(bar, Qt::LeftButton, {}, onCaption);
        QCOMPARE(form->height(), form->foldedHeight());
        QTest::mouseDClick(bar, Qt::LeftButton, {}, onCaption);
        QCOMPARE(form->height(), 300);
        // A double click on a caption commonly maximises a window, and this one must not do so
        // after either click.
        QVERIFY(!form->isMaximized());
    }

    void doubleClickOnSystemIconCloses() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        auto* bar = form->captionBar();
        QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->iconRect().center());
        // The macro keeps the event loop running and checks again until the window is gone or time
        // runs out, so the close may take effect later than the click. The form is still read
        // afterwards and fresh still owns it, so closing must hide it and not delete it.
        QTRY_VERIFY(!form->isVisible());
        // The icon lies on the caption bar, so the same double click must not also reach the
        // folding.
        QVERIFY(!form->isFolded());
    }
};

// Supplies main() with a QApplication and runs the slots. Because the Q_OBJECT class is defined in
// a .cpp file, the generated moc code has to be included after it.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
