// Find Next in the current memo, the find counter, the find dialog's text, and the search-term
// list kept in the status bar.
#include "WindowFixture.h"

#include <QLineEdit>
#include <QPushButton>

using namespace platform;
using testing::Window;

// Each test drives the form as a user would, through the helpers below, and reads the outcome from
// the memo's selection, the counter's caption and the recorder's beeps. In these tests tabs 1, 2
// and 3 go with MemA, MemB and MemC.
class TestFind : public QObject {
    Q_OBJECT
    std::unique_ptr<Window> run;
    // Points into the window owned by run, so it is valid only between init() and cleanup().
    TForm1* form = nullptr;

    // Looked up by object name on each call. The result is null if the dialog has no such child,
    // which dialogControls() checks for; the other tests use it directly.
    QLineEdit* field() {
        return form->finddialog1->findChild<QLineEdit*>(QStringLiteral("findText"));
    }
    QPushButton* button(const char* name) {
        return form->finddialog1->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    void openFind() { form->Find1->trigger(); }
    // The old text is deleted explicitly because keyClicks() sends nothing for an empty string,
    // and the "empty text" row would otherwise search for what was there before.
    void typeFindText(const QString& text) {
        field()->selectAll();
        QTest::keyClick(field(), Qt::Key_Delete);
        QTest::keyClicks(field(), text);
    }
    void findNext() { QTest::mouseClick(button("findNext"), Qt::LeftButton); }
    // Start and length as the memo reports them, with a line break counted as the two characters
    // CR LF.
    QPair<qsizetype, qsizetype> selection(const TMemo* memo) {
        return {memo->selStart(), memo->selLength()};
    }

private slots:
    // QtTest calls this before each test function and again for each data row, so every case
    // starts with fresh files, a zero counter and no recorded beeps.
    void init() {
        run = std::make_unique<Window>(testing::firstRunFiles(), Window::Options{.shown = true});
        form = run->form.get();
    }
    void cleanup() {
        // Cleared first so that it never points to a destroyed form.
        form = nullptr;
        run.reset();
    }

    void dialogControls() {
        openFind();
        QVERIFY(form->finddialog1->isVisible());
        QVERIFY(!form->finddialog1->isModal());
        // The form as parent ties the dialog to its window, while being non-modal leaves the memo
        // usable.
        QCOMPARE(form->finddialog1->parentWidget(), form);
        QVERIFY(field());
        QCOMPARE(field()->maxLength(), 255);
        QVERIFY(button("findNext"));
        QVERIFY(button("close"));
        QVERIFY(!field()->accessibleName().isEmpty());
        // Nothing to choose but the text: no check boxes or direction buttons.
        QCOMPARE(form->finddialog1->findChildren<QAbstractButton*>().size(), 2);
        QTest::mouseClick(button("close"), Qt::LeftButton);
        QVERIFY(!form->finddialog1->isVisible());
    }

    // In "cat concat" the matches start at 0 and 7. The second search goes on from the end of the
    // first selection, at 3, and the third starts at 10, the end of the text, so it fails.
    void catConcat() {
        run->clickTab(1);
        form->MemA->setText(QStringLiteral("cat concat"));
        form->MemA->setSelection(0, 0);
        openFind();
        typeFindText(QStringLiteral("cat"));
        findNext();
        QCOMPARE(selection(form->MemA), qMakePair(qsizetype(0), qsizetype(3)));
        QCOMPARE(form->bollow->caption(), QStringLiteral("1"));
        QCOMPARE(run->recorder.beeps, 0);
        // The memo has the focus; the dialog stays open behind it.
        QCOMPARE(QApplication::focusWidget(), form->MemA);
        QVERIFY(form->finddialog1->isVisible());

        findNext();
        QCOMPARE(selection(form->MemA), qMakePair(qsizetype(7), qsizetype(3)));
        QCOMPARE(form->bollow->caption(), QStringLiteral("2"));

        findNext(); // no wrap to the start
        // A miss beeps once and leaves both the last hit's selection and the count as they were.
        QCOMPARE(run->recorder.beeps, 1);
        QCOMPARE(selection(form->MemA), qMakePair(qsizetype(7), qsizetype(3)));
        QCOMPARE(form->bollow->caption(), QStringLiteral("2"));
        QCOMPARE(form->FindCount, 2);
    }

    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("found"); // -1: a beep
        QTest::newRow("case matters") << "cat" << 0 << 0 << "Cat" << -1;
        QTest::newRow("empty text never found") << "cat" << 0 << 0 << "" << -1;
        QTest::newRow("inside a longer word") << "concatenate" << 0 << 0 << "cat" << 3;
        // Each of the first two lines takes 5 characters with its CR LF, so "three" starts at 10.
        // Counting a break as one character would give 8.
        QTest::newRow("positions count CR LF") << "one\r\ntwo\r\nthree" << 0 << 0 << "three" << 10;
        // The caret at 4 is inside the second "ab", which starts at 3 and is therefore passed over
        // for the one at 6.
        QTest::newRow("from the caret") << "ab ab ab" << 4 << 0 << "ab" << 6;
        // The search starts at the end of the selection, 0 + 5, and not at its beginning, which
        // would find the match at 0 again.
        QTest::newRow("after the selection") << "ab ab ab" << 0 << 5 << "ab" << 6;
        // The starting position itself is included: a match that begins right at the caret counts.
        QTest::newRow("at the caret") << "xxab" << 2 << 0 << "ab" << 2;
        QTest::newRow("only before the caret") << "ab cd" << 3 << 0 << "ab" << -1;
        // The two blanks after the first "a" do not match the single one in the needle, so the hit
        // is the later "a b" at 5.
        QTest::newRow("blanks compared too") << "a  b a b" << 0 << 0 << "a b" << 5;
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, needle);
        QFETCH(int, found);
        run->clickTab(3);
        form->MemC->setText(text);
        form->MemC->setSelection(selStart, selLength);
        openFind();
        typeFindText(needle);
        QTest::keyClick(field(), Qt::Key_Return); // Enter is Find Next
        // A negative value stands for a miss: one beep, the selection left as it was set and the
        // count still zero. A hit selects as many characters as the needle has.
        if (found < 0) {
            QCOMPARE(run->recorder.beeps, 1);
            QCOMPARE(selection(form->MemC), qMakePair(qsizetype(selStart), qsizetype(selLength)));
            QCOMPARE(form->bollow->caption(), QStringLiteral("0"));
        } else {
            QCOMPARE(run->recorder.beeps, 0);
            QCOMPARE(selection(form->MemC), qMakePair(qsizetype(found), needle.size()));
            QCOMPARE(form->bollow->caption(), QStringLiteral("1"));
        }
        // The focus goes to the memo after a miss as well as after a hit.
        QCOMPARE(QApplication::focusWidget(), form->MemC);
    }

    void longMemoFoundNearItsEnd() {
        run->clickTab(2);
        const QString line = QStringLiteral("nothing to see on this line at all\r\n");
        form->MemB->setText(line.repeated(50'000) + QStringLiteral("needle"));
        form->MemB->setSelection(0, 0);
        openFind();
        typeFindText(QStringLiteral("needle"));
        findNext();
        // Each line is 36 characters with its CR LF, so the hit starts at 1,800,000.
        QCOMPARE(form->MemB->selStart(), line.size() * 50'000);
        QCOMPARE(form->MemB->selLength(), 6);
    }

    // Each hit, however far down, is selected and scrolled into view once events are processed.
    void foundTextIsScrolledIntoView() {
        run->clickTab(2);
        TMemo* memo = form->MemB;
        const QString filler =
            QStringLiteral("nothing to see on this line at all\r\n").repeated(3000);
        memo->setText(filler + QStringLiteral("first needle\r\n") + filler +
                      QStringLiteral("a second needle"));
        memo->setSelection(0, 0);
        openFind();
        typeFindText(QStringLiteral("needle"));
        // The 14 is the length of "first needle" with its CR LF, and the 9 that of "a second "
        // before the word. With a filler of 108,000 characters the hits are at 108,006 and
        // 216,023.
        const qsizetype second = 2 * filler.size() + 14 + 9;
        for (const qsizetype hit : {filler.size() + 6, second}) {
            findNext();
            QCOMPARE(selection(memo), qMakePair(hit, qsizetype(6)));
            // The memo reports the hit at once, but its text cursor may follow only when events
            // are processed, hence the polling. The cursor counts a line break as one character,
            // so its position is converted before comparing.
            QTRY_COMPARE(memo->toCrLfPosition(memo->textCursor().selectionStart()), hit);
            QCOMPARE(memo->textCursor().selectedText(), QStringLiteral("needle"));
            QTextCursor start = memo->textCursor();
            // Moving without keeping the anchor collapses this copy to the start of the hit. With
            // the memo's own cursor at the other end, both ends are checked to be in view.
            start.setPosition(start.selectionStart());
            const QRect view = memo->viewport()->rect();
            QVERIFY2(view.contains(memo->cursorRect(start)) && view.contains(memo->cursorRect()),
                     "the found text is not in view");
        }
    }

    // Input that reaches the memo before it has shown a hit acts on the hit the user is shown.
    void inputRightAfterAFindActsOnTheHit_data() {
        QTest::addColumn<bool>("typing");
        QTest::newRow("typing replaces the found text") << true;
        QTest::newRow("a click puts the caret in the scrolled view") << false;
    }
    void inputRightAfterAFindActsOnTheHit() {
        QFETCH(bool, typing);
        run->clickTab(1);
        TMemo* memo = form->MemA;
        const QString filler = QStringLiteral("filler line\r\n").repeated(5000);
        memo->setText(filler + QStringLiteral("cat"));
        memo->setSelection(0, 0);
        openFind();
        typeFindText(QStringLiteral("cat"));
        // No events are processed between this and the input below, so the memo may not have shown
        // the hit yet.
        findNext();
        if (typing) {
            // Were the keys to act on the caret from before the find, "dog" would land at the top
            // of the text and "cat" would remain.
            QTest::keyClicks(memo, QStringLiteral("dog"));
            QCOMPARE(memo->text(), filler + QStringLiteral("dog"));
        } else {
            // The top line of the view that shows the hit, not of the view before the find.
            QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(2, 4));
            QCoreApplication::processEvents();
            QCOMPARE(memo->selLength(), 0);
            // The filler is 65,000 characters long. A click in the view from before the find would
            // put the caret near 0, while the scrolled view puts it past 32,500.
            QVERIFY(memo->selStart() > filler.size() / 2);
        }
        QCOMPARE(memo->textCursor().selectionStart(), memo->textCursor().selectionEnd());
    }

    // Changing the find text does not restart the count, so "red" and then "blue" make 2. Clicking
    // a tab resets it, even the one already selected.
    void countsAcrossFindTextsUntilTheTabsAreUsed() {
        run->clickTab(1);
        form->MemA->setText(QStringLiteral("red green blue"));
        openFind();
        typeFindText(QStringLiteral("red"));
        findNext();
        typeFindText(QStringLiteral("blue"));
        findNext();
        QCOMPARE(form->bollow->caption(), QStringLiteral("2"));
        run->clickTab(1);
        QCOMPARE(form->bollow->caption(), QStringLiteral("0"));
    }

    void configAndHelpDoNothing_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("Config") << 0;
        QTest::newRow("Help") << 9;
    }
    void configAndHelpDoNothing() {
        QFETCH(int, page);
        // The text is there to be found if a search on these pages should reach MemA by mistake.
        form->MemA->setText(QStringLiteral("cat cat"));
        form->MemA->setSelection(0, 0);
        run->clickTab(page);
        form->FindCount = 0;
        openFind();
        typeFindText(QStringLiteral("cat"));
        findNext();
        // The second needle is not in the text. On a page with a memo it would beep, so the
        // silence shows that no search takes place.
        typeFindText(QStringLiteral("dog"));
        findNext();
        QCOMPARE(run->recorder.beeps, 0);
        QCOMPARE(form->bollow->caption(), QStringLiteral("0"));
        QCOMPARE(selection(form->MemA), qMakePair(qsizetype(0), qsizetype(0)));
        QVERIFY(QApplication::focusWidget() != form->MemA);
    }

    void dialogStaysOpenWhileTyping() {
        run->clickTab(1);
        openFind();
        typeFindText(QStringLiteral("x"));
        // Moves the focus to the memo, so the dialog has to stay visible without it while the
        // typing goes on.
        findNext();
        QTest::keyClicks(form->MemA, QStringLiteral("typed in the memo"));
        QCOMPARE(form->MemA->text(), QStringLiteral("typed in the memo"));
        QVERIFY(form->finddialog1->isVisible());
        QCOMPARE(field()->text(), QStringLiteral("x"));
    }

    void findTextSurvivesClosing() {
        openFind();
        typeFindText(QStringLiteral("kept"));
        QTest::keyClick(field(), Qt::Key_Escape);
        QVERIFY(!form->finddialog1->isVisible());
        openFind();
        QCOMPARE(field()->text(), QStringLiteral("kept"));
    }

    void findTextIsAtMost255() {
        // Text set by code is cut to the first 255 characters and not refused.
        form->finddialog1->setFindText(QString(300, QLatin1Char('z')));
        openFind();
        QCOMPARE(field()->text(), QString(255, QLatin1Char('z')));
    }

    // The tab click hands the term over before the dialog opens, so it shows at once.
    void termHandedOverByTabClick() {
        form->combo->addItem(QStringLiteral("walnut"));
        form->combo->setCurrentIndex(0);
        run->clickTab(1);
        openFind();
        QCOMPARE(field()->text(), QStringLiteral("walnut"));
    }

    // Choosing Find sets the term only after opening: an open dialog keeps its field, and the
    // term shows the next time it opens.
    void termSetByFindShowsOnNextOpening() {
        openFind();
        typeFindText(QStringLiteral("old"));
        form->combo->setEditText(QStringLiteral("new"));
        // The dialog is already open, so "new" is only kept for later and the field still shows
        // "old".
        openFind();
        QCOMPARE(field()->text(), QStringLiteral("old"));
        QTest::mouseClick(button("close"), Qt::LeftButton);
        // With the box emptied, the next opening has no term of its own to hand over. The "new"
        // that shows can come only from the earlier call.
        form->combo->setEditText(QString());
        openFind(); // an empty term hands nothing over
        QCOMPARE(field()->text(), QStringLiteral("new"));
    }

    void emptyTermHandsNothingOver() {
        openFind();
        typeFindText(QStringLiteral("mine"));
        QTest::mouseClick(button("close"), Qt::LeftButton);
        form->combo->setEditText(QString());
        // Both the tab click and the opening that follows see an empty term, and neither may clear
        // the text typed before.
        run->clickTab(1);
        openFind();
        QCOMPARE(field()->text(), QStringLiteral("mine"));
    }

    // Duplicates are kept, blanks around a term are not trimmed and an empty term is not added.
    // The four typed terms thus make three items, and the shortcut adds " cat " once more because
    // the box still holds it.
    void addTerms() {
        const QByteArray termsBefore =
            testing::readBytes(run->home.file(QStringLiteral("com.tvn")));
        TComboBox* combo = form->combo;
        for (const QString& typed :
             {QStringLiteral("cat"), QStringLiteral("cat"), QString(), QStringLiteral(" cat ")}) {
            combo->setEditText(typed);
            QTest::mouseClick(form->Addit, Qt::LeftButton);
            QCOMPARE(combo->currentText(), typed);
        }
        QTest::keyClick(form, Qt::Key_A, Qt::AltModifier); // the button's shortcut
        // The shortcut may take effect only once events are processed, so the count is polled
        // before the items are read.
        QTRY_COMPARE(combo->count(), 4);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, (QStringList{"cat", "cat", " cat ", " cat "}));
        // Nothing is written until the program ends.
        QCOMPARE(testing::readBytes(run->home.file(QStringLiteral("com.tvn"))), termsBefore);
    }
};

QTEST_MAIN(TestFind)
#include "tst_find.moc"
