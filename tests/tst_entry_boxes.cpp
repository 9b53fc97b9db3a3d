// The one-line entry boxes: a search term, a find text or a tab name never holds a line break or
// a NUL (either would split or cut the file it is stored in), and typing into a drop-down chooses
// nothing.
#include "WindowFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

using namespace testing;

class TestEntryBoxes : public QObject {
    Q_OBJECT

private slots:
    void pastedTermKeepsItsFirstLine_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("term");
        QTest::newRow("CR LF") << "ab\r\ncd"
                               << "ab";
        QTest::newRow("LF") << "ab\ncd"
                            << "ab";
        QTest::newRow("NUL") << QString::fromUtf8("a\0b", 3) << "ab";
        QTest::newRow("plain") << "ab cd"
                               << "ab cd";
    }
    void pastedTermKeepsItsFirstLine() {
        QFETCH(QString, pasted);
        QFETCH(QString, term);
        {
            Window run(testing::firstRunFiles(), {.shown = true});
            QComboBox* combo = run.form->combo;
            QGuiApplication::clipboard()->setText(pasted);
            combo->lineEdit()->setFocus();
            combo->lineEdit()->paste();
            QCOMPARE(combo->currentText(), term);
            QTest::mouseClick(run.form->Addit, Qt::LeftButton);
            combo->setEditText(QStringLiteral("later"));
            QTest::mouseClick(run.form->Addit, Qt::LeftButton);
            QCOMPARE(combo->count(), 2);
            run.form->shutDown();
            QCOMPARE(readBytes(run.home.file(QStringLiteral("com.tvn"))),
                     term.toUtf8() + "\r\nlater\r\n");
        }
    }

    void findTextIsOneLine() {
        Window run(testing::firstRunFiles(), {.shown = true});
        run.form->Find1->trigger();
        auto* field = run.form->finddialog1->findChild<QLineEdit*>(QStringLiteral("findText"));
        QVERIFY(field);
        QGuiApplication::clipboard()->setText(QStringLiteral("cat\r\ndog"));
        field->setFocus();
        field->paste();
        QCOMPARE(field->text(), QStringLiteral("cat"));
    }

    void typedSizeChoosesNothingWhenTheBoxLosesFocus() {
        Window run(testing::firstRunFiles(), {.shown = true});
        TForm1* form = run.form.get();
        form->Fonsize->lineEdit()->setFocus();
        form->Fonsize->lineEdit()->selectAll();
        QTest::keyClicks(form->Fonsize->lineEdit(), QStringLiteral("11"));
        form->NAMETABS->setFocus();
        QCoreApplication::processEvents();
        for (int page = 1; page <= 8; ++page)
            QCOMPARE(form->memoOfPage(page)->fontSize(), 14);
        // Choosing the same item from the list does change them.
        form->Fonsize->setCurrentIndex(form->Fonsize->findText(QStringLiteral("11")));
        emit form->Fonsize->activated(form->Fonsize->currentIndex());
        for (int page = 1; page <= 8; ++page)
            QCOMPARE(form->memoOfPage(page)->fontSize(), 11);
    }
};

QTEST_MAIN(TestEntryBoxes)
#include "tst_entry_boxes.moc"
