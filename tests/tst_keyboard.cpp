// The window worked from the keyboard: the menu by F10 and Alt, Find, Find Next and Print by
// their keys, the date stamp by Tab and Enter or Space, and drop-downs that keep what was typed
// and step on from the item they show.
#include "WindowFixture.h"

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
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("<05/Mar/2015 14:03:22>"));
        QVERIFY(face->state().focusable);
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(form->MemD->text(), QStringLiteral("<05/Mar/2015 14:03:22>"));
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
