// What a screen reader gets from the window: a name for every control a person can use (its
// caption, or its hint where it has none), names that follow changed captions, and the memos' text.
#include "WindowFixture.h"

#include <functional>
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
        QTest::newRow("find dialog's cancel") << "close"
                                              << "Cancel";
    }
    void namedByCaptionOrHint() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        auto* widget = form->findChild<QWidget*>(control);
        QVERIFY2(widget, qPrintable(control));
        QCOMPARE(accessibleName(widget), name);
    }

    // The buttons of the Config page's group are read as radio buttons, checked or not, and
    // a screen reader's toggle checks one as a click does.
    void radioButtonsReadAsRadioButtons() {
        form->show();
        const std::array<QWidget*, 4> buttons{form->RB1, form->RB8, form->back, form->fonting};
        for (QWidget* button : buttons) {
            QCOMPARE(accessible(button)->role(), QAccessible::RadioButton);
            QVERIFY(accessible(button)->state().checkable);
            QVERIFY(!accessible(button)->state().checked);
        }
        QAccessibleActionInterface* action = accessible(form->back)->actionInterface();
        QVERIFY(action);
        action->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(form->back->isChecked());
        QVERIFY(accessible(form->back)->state().checked);
        action->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(form->back->isChecked());
        accessible(form->RB1)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QVERIFY(form->RB1->isChecked());
        QVERIFY(!accessible(form->back)->state().checked);
    }

    // A hint stays available as the description, also where the caption is the name; buttons
    // named by a single letter say what they do, as one phrase.
    void hintIsTheDescription_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("description");
        QTest::newRow("D") << "dcol"
                           << "Default Background";
        QTest::newRow("E") << "unlode"
                           << "Erase Text";
        QTest::newRow("Add") << "Addit"
                             << "Add Search Term\nto List";
    }
    void hintIsTheDescription() {
        QFETCH(QString, control);
        QFETCH(QString, description);
        auto* widget = form->findChild<QWidget*>(control);
        QVERIFY2(widget, qPrintable(control));
        QCOMPARE(accessible(widget)->text(QAccessible::Description), description);
    }

    // The colour chart is named as such whatever colour was chosen last; that is its value.
    void colourChartKeepsItsName() {
        QAccessibleInterface* chart = accessible(form->colours);
        QCOMPARE(chart->role(), QAccessible::ComboBox);
        QCOMPARE(chart->text(QAccessible::Name), QStringLiteral("Colour Chart"));
        form->colours->setCurrentIndex(form->colours->findText(QStringLiteral("Red")));
        QCOMPARE(chart->text(QAccessible::Name), QStringLiteral("Colour Chart"));
        QCOMPARE(chart->text(QAccessible::Value), QStringLiteral("Red"));
        QCOMPARE(chart->childCount(), 1);
        QCOMPARE(chart->child(0)->object(), form->colours->view());
    }

    // An editable drop-down is named by its name (its hint, or the label beside it where it has
    // none) whatever text it shows, also after a choice from its list; the text is its value.
    // The edit field inside it carries the same name, and the hint is its description.
    void editableDropDownsKeepTheirName_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("search terms") << "combo"
                                      << "Search Term List";
        QTest::newRow("font size box") << "Fonsize"
                                       << "Font Size";
    }
    void editableDropDownsKeepTheirName() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        auto* box = form->findChild<QComboBox*>(control);
        QVERIFY(box && box->lineEdit());
        box->addItem(QStringLiteral("17"));
        for (const QString& shown : {QStringLiteral("14"), QString()}) {
            box->setEditText(shown);
            QCOMPARE(accessibleName(box), name);
            QCOMPARE(accessible(box)->text(QAccessible::Value), shown);
        }
        box->setCurrentIndex(box->count() - 1);
        QCOMPARE(accessibleName(box), name);
        QCOMPARE(accessible(box)->text(QAccessible::Value), QStringLiteral("17"));
        QCOMPARE(accessibleName(box->lineEdit()), name);
        QCOMPARE(accessible(box)->text(QAccessible::Description), box->toolTip());
        // The list and the field are its children, each knowing it as its parent.
        QAccessibleInterface* face = accessible(box);
        QCOMPARE(face->role(), QAccessible::ComboBox);
        QCOMPARE(face->childCount(), 2);
        QCOMPARE(face->child(1)->object(), box->lineEdit());
        QCOMPARE(face->indexOfChild(face->child(1)), 1);
        QCOMPARE(face->child(0)->object(), box->view());
        QCOMPARE(face->child(1)->parent()->object(), box);
    }

    // The date stamp is named for what it is from the start, before the clock first ticks, and
    // the date and time it shows are its text, following every tick.
    void stampIsNamedDateAndTime() {
        QAccessibleInterface* stamp = accessible(form->TD);
        QVERIFY(stamp && stamp->textInterface());
        QCOMPARE(stamp->text(QAccessible::Name), QStringLiteral("Date and Time"));
        QAccessibleTextInterface* text = stamp->textInterface();
        QCOMPARE(text->text(0, text->characterCount()), form->TD->caption());
        form->TD->setCaption(QStringLiteral("<05/Mar/2015 14:03:22>"));
        QCOMPARE(stamp->text(QAccessible::Name), QStringLiteral("Date and Time"));
        QCOMPARE(text->characterCount(), 22);
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("<05/Mar/2015 14:03:22>"));
        QCOMPARE(text->text(1, 3), QStringLiteral("05"));
    }

    // Controls the program keeps but never shows are nowhere in what a screen reader is told of
    // the window; the controls around them are.
    void hiddenControlsAreNotInTheTree() {
        form->show();
        QSet<QObject*> reached;
        std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node,
                                                                   int depth) {
            if (!node || depth > 20)
                return;
            reached.insert(node->object());
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i), depth + 1);
        };
        walk(accessible(form), 0);
        for (QObject* shown : std::initializer_list<QObject*>{form->RB1, form->back, form->fonting,
                                                              form->Fonsize, form->TD, form->combo})
            QVERIFY2(reached.contains(shown), qPrintable(shown->objectName()));
        for (QObject* hidden :
             std::initializer_list<QObject*>{form->secret, form->hoax, form->Lister})
            QVERIFY2(!reached.contains(hidden), qPrintable(hidden->objectName()));
        for (QObject* object : std::as_const(reached))
            if (auto* widget = qobject_cast<QWidget*>(object))
                QVERIFY2(!isHiddenControl(widget, *form), qPrintable(widget->objectName()));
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

    // Names follow what the program shows: the caption bar, renamed tabs; the clock's text.
    void namesFollowChangedCaptions() {
        form->setCaption(QStringLiteral("Tarvoner Config"));
        QCOMPARE(accessibleName(form->captionBar()), QStringLiteral("Tarvoner Config"));

        form->Tabber->setPageCaption(3, QStringLiteral("Shopping"));
        QAccessibleInterface* strip = accessible(form->Tabber->tabStrip());
        QVERIFY(strip);
        QCOMPARE(strip->child(3)->text(QAccessible::Name), QStringLiteral("Shopping"));

        form->TD->setCaption(QStringLiteral("05/Mar/2015 14:03:22"));
        QAccessibleTextInterface* stamp = accessible(form->TD)->textInterface();
        QCOMPARE(stamp->text(0, stamp->characterCount()), QStringLiteral("05/Mar/2015 14:03:22"));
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
