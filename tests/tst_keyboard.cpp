// The window worked from the keyboard: the menu by F10 and Alt, Find, Find Next and Print by
// their keys, the date stamp by Tab and Enter or Space, and drop-downs that keep what was typed
// and step on from the item they show.
#include "WindowFixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QLineEdit>
#include <QMenu>

using namespace testing;

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    // Typed text is never completed from the list: "&Add" stores exactly what was typed.
    void addStoresWhatWasTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("prefix of a stored term") << "br";
        QTest::newRow("prefix in other case") << "BR";
        QTest::newRow("whole term") << "bread";
    }
    void addStoresWhatWasTyped() {
        QFETCH(QString, typed);
        Window run(firstRunFiles(), {.shown = true});
        QComboBox* combo = run.form->combo;
        combo->addItem(QStringLiteral("bread"));
        combo->setEditText(QString());
        combo->lineEdit()->setFocus();
        QTest::keyClicks(combo->lineEdit(), typed);
        QCOMPARE(combo->currentText(), typed);
        QTest::mouseClick(run.form->Addit, Qt::LeftButton);
        QCOMPARE(combo->itemText(combo->count() - 1), typed);
    }

    // The first arrow key steps from the size shown, not from the top of the list ("8").
    void arrowStepsFromTheShownSize_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("chosen");
        const QByteArray names = "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n16777215\r\n0\r\n";
        QTest::newRow("down from 14") << names + "14\r\n" << int(Qt::Key_Down) << 15;
        QTest::newRow("up from 20") << names + "20\r\n" << int(Qt::Key_Up) << 19;
        QTest::newRow("down from 24 stays") << names + "24\r\n" << int(Qt::Key_Down) << 24;
    }
    void arrowStepsFromTheShownSize() {
        QFETCH(QByteArray, settings);
        QFETCH(int, key);
        QFETCH(int, chosen);
        Window run(firstRunFiles(), {.shown = true});
        // Start again over settings of this row's size.
        run.form.reset();
        writeBytes(run.home.file(QStringLiteral("tarvon/tarvon.mwt")), settings);
        run.form = std::make_unique<TForm1>(*run.app, false);
        run.form->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(run.form.get()));
        TForm1* form = run.form.get();
        form->Tabber->setCurrentIndex(TForm1::kConfigPage);
        form->Fonsize->setFocus();
        QTest::keyClick(form->Fonsize, Qt::Key(key));
        QCOMPARE(form->Fonsize->currentText(), QString::number(chosen));
        for (int page = 1; page <= 8; ++page)
            QCOMPARE(form->memoOfPage(page)->fontSize(), chosen);
    }

    void findAndPrintKeys() {
        Window run(firstRunFiles(), {.shown = true});
        TForm1* form = run.form.get();
        run.clickTab(3);
        form->MemC->setText(QStringLiteral("cat dog cat"));
        form->MemC->setFocus();
        QTest::keyClick(form->MemC, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(form->finddialog1->isVisible());
        form->finddialog1->field()->setText(QStringLiteral("cat"));
        emit form->finddialog1->field()->textEdited(QStringLiteral("cat"));
        form->finddialog1->close();

        // F3 finds the next hit with the dialog closed, from wherever the focus is in the window.
        form->MemC->setFocus();
        form->MemC->setSelection(0, 0);
        QTest::keyClick(form->MemC, Qt::Key_F3);
        QCOMPARE(form->MemC->selStart(), 0);
        QCOMPARE(form->MemC->selLength(), 3);
        QTest::keyClick(form->MemC, Qt::Key_F3);
        QCOMPARE(form->MemC->selStart(), 8);
        QCOMPARE(form->FindCount, 2);

        QTest::keyClick(form->MemC, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(run.recorder.started.size(), std::size_t(1));
        QCOMPARE(run.recorder.started.front().front(), QStringLiteral("xdg-open"));
    }

    // F10 and Alt with the underlined letter open the menu; its items have letters of their own.
    void menuByKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("F10") << int(Qt::Key_F10) << int(Qt::NoModifier);
        QTest::newRow("Alt+S") << int(Qt::Key_S) << int(Qt::AltModifier);
    }
    void menuByKeys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Window run(firstRunFiles(), {.shown = true});
        TForm1* form = run.form.get();
        run.clickTab(1);
        form->MemA->setFocus();
        QTest::keyClick(form->MemA, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(form->Search1->isVisible());
        QTest::keyClick(form->Search1, Qt::Key_F);
        QTRY_VERIFY(form->finddialog1->isVisible());
        QVERIFY(!form->Search1->isVisible());
        QCOMPARE(form->Find1->text(), QStringLiteral("&Find"));
        QCOMPARE(form->Print1->text(), QStringLiteral("&Print"));
        QCOMPARE(form->Search1->title(), QStringLiteral("&Search"));
    }

    // Tab reaches the date stamp; Enter or Space puts it at the memo's caret, as a click does.
    void dateStampByKeys_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void dateStampByKeys() {
        QFETCH(int, key);
        Window run(firstRunFiles(), {.shown = true});
        TForm1* form = run.form.get();
        form->TD->setCaption(QStringLiteral("<05/Mar/2015 14:03:22>"));
        run.clickTab(2);
        form->MemB->setText(QStringLiteral("abc ghi"));
        form->MemB->setSelection(4, 0);
        QVERIFY(form->TD->focusPolicy() & Qt::TabFocus);
        form->combo->lineEdit()->setFocus();
        // The stamp lies in the tab order just before the search-term box.
        QTest::keyClick(form->combo->lineEdit(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), form->TD);
        QTest::keyClick(form->TD, Qt::Key(key));
        QCOMPARE(form->MemB->text(), QStringLiteral("abc <05/Mar/2015 14:03:22>ghi"));
        QCOMPARE(QApplication::focusWidget(), form->TD);
    }

    // Every control of the Config page is reached by Tab and by Shift+Tab, in the order they
    // stand (the column of letters, then the panel from top to bottom and left to right), however
    // the buttons were last clicked or checked: a letter, a panel button, or a colour chosen,
    // which leaves the hidden button holding the check.
    void configPageTabOrder_data() {
        QTest::addColumn<QString>("before");
        QTest::newRow("nothing checked") << "";
        QTest::newRow("letter clicked") << "RB3";
        QTest::newRow("last letter clicked") << "RB8";
        QTest::newRow("background clicked") << "back";
        QTest::newRow("colour chosen") << "colour";
        QTest::newRow("font size clicked") << "fonting";
    }
    void configPageTabOrder() {
        QFETCH(QString, before);
        Window run(firstRunFiles(), {.shown = true});
        TForm1* form = run.form.get();
        run.clickTab(TForm1::kConfigPage);
        const QList<QWidget*> standing{
            form->RB1,  form->RB2,   form->RB3,     form->RB4,      form->RB5,   form->RB6,
            form->RB7,  form->RB8,   form->unlode,  form->NAMETABS, form->dcol,  form->colours,
            form->back, form->front, form->fonting, form->Fonsize,  form->Linkme};
        if (before == QLatin1String("colour")) {
            QTest::mouseClick(form->front, Qt::LeftButton, {}, QPoint(5, 8));
            form->colours->setFocus();
            form->colours->showPopup();
            QAbstractItemView* view = form->colours->view();
            QTRY_VERIFY(view->isVisible());
            view->setCurrentIndex(view->model()->index(9, 0));
            QTest::keyClick(view, Qt::Key_Return);
            QTRY_VERIFY(!view->isVisible());
            QVERIFY(form->hoax->isChecked());
        } else if (!before.isEmpty()) {
            auto* button = form->findChild<QAbstractButton*>(before);
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 8));
            QVERIFY(button->isChecked());
        }
        // The control that has the focus: an editable drop-down's field stands for its box.
        const auto focused = [] {
            QWidget* w = QApplication::focusWidget();
            if (w && qobject_cast<QComboBox*>(w->parentWidget()))
                w = w->parentWidget();
            return w;
        };
        const auto name = [](QWidget* w) { return w ? w->objectName() : QStringLiteral("none"); };

        form->Tabber->tabStrip()->setFocus();
        QStringList expected, reached;
        for (QWidget* control : standing) {
            expected << control->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << name(focused());
        }
        QCOMPARE(reached, expected);
        // On past the page to the date stamp, and back through the page in reverse.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focused(), form->TD);
        expected.clear();
        reached.clear();
        for (auto it = standing.rbegin(); it != standing.rend(); ++it) {
            expected << (*it)->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            reached << name(focused());
        }
        QCOMPARE(reached, expected);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(), form->Tabber->tabStrip());
        // On a radio button the arrow keys step as Tab and Shift+Tab do, checking nothing.
        const QAbstractButton* wasChecked = nullptr;
        for (QRadioButton* b : form->findChildren<QRadioButton*>())
            if (b->isChecked())
                wasChecked = b;
        form->RB8->setFocus();
        QTest::keyClick(form->RB8, Qt::Key_Down);
        QCOMPARE(focused(), form->unlode);
        form->back->setFocus();
        QTest::keyClick(form->back, Qt::Key_Up);
        QCOMPARE(focused(), form->colours);
        for (QRadioButton* b : form->findChildren<QRadioButton*>())
            QCOMPARE(b->isChecked(), b == wasChecked);
    }

    // The web link is worked from the keyboard as by a click: Enter or Space opens the address.
    void webLinkByKeys_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void webLinkByKeys() {
        QFETCH(int, key);
        Window run(firstRunFiles(), {.shown = true});
        TForm1* form = run.form.get();
        run.clickTab(TForm1::kConfigPage);
        form->Fonsize->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->Linkme);
        QTest::keyClick(form->Linkme, Qt::Key(key));
        QCOMPARE(run.recorder.urls.size(), std::size_t(1));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(form->Linkme);
        QCOMPARE(face->role(), QAccessible::Link);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("tarvoner.example.org"));
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(run.recorder.urls.size(), std::size_t(2));
    }

    // In a memo Tab types a tab character; Shift+Tab leaves it for the tab strip, so the keyboard
    // alone gets out of a memo; Escape leaves memo and window as they are, and closes the Find
    // dialog.
    void memoTabShiftTabEscape() {
        Window run(firstRunFiles(), {.shown = true});
        TForm1* form = run.form.get();
        run.clickTab(2);
        form->MemB->setText(QStringLiteral("abc"));
        form->MemB->setFocus();
        form->MemB->setSelection(1, 0);
        QTest::keyClick(form->MemB, Qt::Key_Tab);
        QCOMPARE(form->MemB->text(), QStringLiteral("a\tbc"));
        QCOMPARE(QApplication::focusWidget(), form->MemB);
        QTest::keyClick(form->MemB, Qt::Key_Escape);
        QCOMPARE(form->MemB->text(), QStringLiteral("a\tbc"));
        QCOMPARE(QApplication::focusWidget(), form->MemB);
        QVERIFY(form->isVisible() && !form->isMinimized());
        QTest::keyClick(form->MemB, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(form->MemB->text(), QStringLiteral("a\tbc"));
        QCOMPARE(QApplication::focusWidget(), form->Tabber->tabStrip());
        QCOMPARE(form->Tabber->currentIndex(), 2);

        form->Find1->trigger();
        QTRY_VERIFY(form->finddialog1->isVisible());
        QTest::keyClick(form->finddialog1->field(), Qt::Key_Escape);
        QTRY_VERIFY(!form->finddialog1->isVisible());
    }

    // A screen reader presses the stamp through its "Press" action.
    void dateStampPressAction() {
        Window run(firstRunFiles(), {.shown = true});
        TForm1* form = run.form.get();
        form->TD->setCaption(QStringLiteral("<05/Mar/2015 14:03:22>"));
        run.clickTab(4);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(form->TD);
        QVERIFY(face && face->actionInterface());
        QVERIFY(face->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Date and Time"));
        QCOMPARE(face->textInterface()->text(0, 22), QStringLiteral("<05/Mar/2015 14:03:22>"));
        QVERIFY(face->state().focusable);
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(form->MemD->text(), QStringLiteral("<05/Mar/2015 14:03:22>"));
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
