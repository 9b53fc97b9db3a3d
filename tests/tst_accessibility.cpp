// What a screen reader gets from the window: a name for every control a person can use (its
// caption, or its hint where it has none), names that follow changed captions, and the memos' text.
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QTabBar>
#include <QtTest>

using namespace platform;

namespace {

QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

QString accessibleName(QObject* object) {
    QAccessibleInterface* face = accessible(object);
    return face ? face->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// Hidden on purpose and never used by a person.
bool isHiddenControl(const QWidget* widget, const TForm1& form) {
    for (const QWidget* w = widget; w && w != &form; w = w->parentWidget())
        if (w == form.secret || w == form.Lister || w == form.hoax)
            return true;
    return false;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
    std::unique_ptr<testing::Window> fresh;
    TForm1* form = nullptr;

private slots:
    void initTestCase() { installFontSubstitutes(); }
    void init() {
        fresh = std::make_unique<testing::Window>(testing::FileSet{});
        form = fresh->form.get();
    }
    void cleanup() { fresh.reset(); }

    void namedByCaptionOrHint_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        // Captions, the accelerator's "&" left out.
        QTest::newRow("radio button") << "RB1"
                                      << "A";
        QTest::newRow("last radio button") << "RB8"
                                           << "H";
        QTest::newRow("background") << "back"
                                    << "Background Colour";
        QTest::newRow("text colour") << "front"
                                     << "Text Colour";
        QTest::newRow("font size button") << "fonting"
                                          << "Font Size";
        QTest::newRow("colour button") << "dcol"
                                       << "D";
        QTest::newRow("erase button") << "unlode"
                                      << "E";
        QTest::newRow("accelerator") << "Addit"
                                     << "Add";
        // No caption: the hint, its line break read as a blank.
        QTest::newRow("tab name box") << "NAMETABS"
                                      << "Change Tab Name";
        QTest::newRow("colour chart") << "colours"
                                      << "Colour Chart";
        QTest::newRow("memo A") << "MemA"
                                << "Memo A";
        QTest::newRow("memo H") << "MemH"
                                << "Memo H";
        QTest::newRow("minimise") << "minimiseButton"
                                  << "Minimise";
        QTest::newRow("close") << "closeButton"
                               << "Close";
    }
    void namedByCaptionOrHint() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        auto* widget = form->findChild<QWidget*>(control);
        QVERIFY2(widget, qPrintable(control));
        QCOMPARE(accessibleName(widget), name);
    }

    // A hint stays available as the description, also where the caption is the name.
    void hintIsTheDescription() {
        QCOMPARE(accessible(form->dcol)->text(QAccessible::Description),
                 QStringLiteral("Default\nBackground"));
        QCOMPARE(accessible(form->Addit)->text(QAccessible::Description),
                 QStringLiteral("Add Search Term\nto List"));
    }

    // On this platform an editable drop-down is read out by its text, and by its name only while
    // the text is empty; the name (its hint, or the label beside it where it has none) is kept on
    // the box and on the edit field inside it, and the hint is its description.
    void editableDropDownsNameTheirField_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("search terms") << "combo"
                                      << "Search Term List";
        QTest::newRow("font size box") << "Fonsize"
                                       << "Font Size";
    }
    void editableDropDownsNameTheirField() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        auto* box = form->findChild<QComboBox*>(control);
        QVERIFY(box && box->lineEdit());
        QCOMPARE(box->accessibleName(), name);
        QCOMPARE(accessibleName(box->lineEdit()), name);
        QCOMPARE(accessible(box)->text(QAccessible::Description), box->toolTip());
        box->setEditText(QString());
        QCOMPARE(accessibleName(box), name);
    }

    // Every control that can take the focus or be pressed has a name, whatever it is.
    void noUsableControlWithoutName() {
        QStringList unnamed;
        for (QWidget* widget : form->findChildren<QWidget*>()) {
            const bool usable = widget->focusPolicy() != Qt::NoFocus ||
                                qobject_cast<QAbstractButton*>(widget) != nullptr;
            // Drop-down lists are windows of their own, named by their rows while open.
            if (!usable || widget->isHidden() || widget->window() != form ||
                isHiddenControl(widget, *form))
                continue;
            if (accessibleName(widget).trimmed().isEmpty())
                unnamed << QStringLiteral("%1 (%2)").arg(widget->objectName(),
                                                         widget->metaObject()->className());
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    // Names follow what the program shows: the caption bar, renamed tabs, the clock label.
    void namesFollowChangedCaptions() {
        form->setCaption(QStringLiteral("Tarvoner Config"));
        QCOMPARE(accessibleName(form->captionBar()), QStringLiteral("Tarvoner Config"));

        form->Tabber->setPageCaption(3, QStringLiteral("Shopping"));
        QAccessibleInterface* strip = accessible(form->Tabber->tabStrip());
        QVERIFY(strip);
        QCOMPARE(strip->child(3)->text(QAccessible::Name), QStringLiteral("Shopping"));

        form->TD->setCaption(QStringLiteral("05/Mar/2015 14:03:22"));
        QCOMPARE(accessibleName(form->TD), QStringLiteral("05/Mar/2015 14:03:22"));
    }

    // The window is a frame named by its title, as an application's main window is.
    void windowIsANamedFrame() {
        form->application().setTitle(QStringLiteral("Tarvoner"));
        QAccessibleInterface* window = accessible(form);
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Tarvoner"));
    }

    // A memo is read by its tab's name as the tab is called now, renamed by the user or by the
    // stored settings.
    void memoNameFollowsItsTab_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("name");
        QTest::newRow("renamed") << 1 << "Work"
                                 << "Memo Work";
        QTest::newRow("last page") << 8 << "Recipes"
                                   << "Memo Recipes";
        QTest::newRow("emptied") << 3 << ""
                                 << "Memo";
    }
    void memoNameFollowsItsTab() {
        QFETCH(int, page);
        QFETCH(QString, caption);
        QFETCH(QString, name);
        form->RB1->setChecked(page == 1);
        form->Tabber->setPageCaption(page, caption);
        QCOMPARE(accessibleName(form->memoOfPage(page)), name);
        // Typed into the name box with the page's letter checked.
        const std::array<QRadioButton*, 8> letters{form->RB1, form->RB2, form->RB3, form->RB4,
                                                   form->RB5, form->RB6, form->RB7, form->RB8};
        form->show();
        QTest::mouseClick(letters[std::size_t(page - 1)], Qt::LeftButton);
        form->NAMETABS->setFocus();
        QTest::keyClicks(form->NAMETABS, QStringLiteral("Zed"));
        QCOMPARE(accessibleName(form->memoOfPage(page)), QStringLiteral("Memo Zed"));
        QCOMPARE(accessibleName(form->memoOfPage(page == 1 ? 2 : 1)),
                 page == 1 ? QStringLiteral("Memo B") : QStringLiteral("Memo A"));
    }

    // A screen reader reads a memo through its text interface, every line and no-break space kept.
    void memosExposeTheirText() {
        const QString text = QStringLiteral("first line\r\nsecond\u00a0line\r\n");
        form->MemC->setText(text);
        QAccessibleInterface* memo = accessible(form->MemC);
        QVERIFY(memo);
        QCOMPARE(memo->role(), QAccessible::EditableText);
        QAccessibleTextInterface* textFace = memo->textInterface();
        QVERIFY(textFace);
        QCOMPARE(textFace->text(0, textFace->characterCount()),
                 QStringLiteral("first line\nsecond\u00a0line\n"));
        QVERIFY(memo->editableTextInterface());
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
