// The one-line entry boxes: a search term, a find text or a tab name never holds a line break or
// a NUL (either would split or cut the file it is stored in), and typing into a drop-down chooses
// nothing.
#include "WindowFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>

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

    // Whatever is typed into the term box and however editing ends, nothing is chosen from the
    // list and the text stays as typed, even where an item names it, nearly names it or was
    // just added with it. Qt has its own step for the end of editing: these fail should it
    // start to choose an item here.
    void typedTermChoosesNothing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("thenAdded");
        QTest::addColumn<bool>("byReturn");
        const struct {
            const char* name;
            const char* typed;
            bool thenAdded;
        } cases[] = {
            {"names an item", "rye", false},    {"names an item but for case", "bread", false},
            {"begins an item", "Br", false},    {"names no item", "oats", false},
            {"added as an item", "oats", true},
        };
        for (const auto& c : cases) {
            for (const bool byReturn : {false, true}) {
                QTest::addRow("%s, %s", c.name, byReturn ? "Return" : "focus leaves")
                    << QString::fromLatin1(c.typed) << c.thenAdded << byReturn;
            }
        }
    }
    void typedTermChoosesNothing() {
        QFETCH(QString, typed);
        QFETCH(bool, thenAdded);
        QFETCH(bool, byReturn);
        Window run(testing::firstRunFiles(), {.shown = true});
        TForm1* form = run.form.get();
        QComboBox* combo = form->combo;
        QLineEdit* edit = combo->lineEdit();
        const auto type = [&](const QString& text) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, text);
        };
        for (const char* term : {"Bread", "rye", "toast"}) {
            type(QString::fromLatin1(term));
            QTest::mouseClick(form->Addit, Qt::LeftButton);
        }
        type(typed);
        if (thenAdded)
            QTest::mouseClick(form->Addit, Qt::LeftButton);
        const QSignalSpy chosen(combo, &QComboBox::activated);
        edit->setFocus();
        if (byReturn)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            form->NAMETABS->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(combo->currentText(), typed);
        QCOMPARE(combo->count(), thenAdded ? 4 : 3);
        // The list position follows the text: an arrow key steps on from the item it names.
        const int named = combo->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (named >= 0)
            QCOMPARE(combo->itemText(combo->currentIndex()), typed);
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
