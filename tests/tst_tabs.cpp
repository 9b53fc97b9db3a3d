// Working the tab strip: the caption, the line count and the find counter follow the page the
// user chose; only the user's clicks and arrow keys do that, never the program.
#include "WindowFixture.h"

using namespace platform;
using testing::Window;

// Each test function, and each data row, gets a window of its own from init, so captions, texts
// and the current page never carry over.
class TestTabs : public QObject {
    Q_OBJECT
    std::unique_ptr<Window> run;
    // Borrowed from run, which owns the form; valid only between init and cleanup.
    TForm1* form = nullptr;

    // The state a page change must reset, set to something else first.
    void dirtyStatus() {
        // None of these values is one the handler would produce: it sets the find counter to 0 and
        // the line caption to "00" or "Items n". Finding them unchanged later proves the handler
        // did not run.
        form->FindCount = 5;
        form->bollow->setCaption(QStringLiteral("5"));
        form->MC->setCaption(QStringLiteral("stale"));
    }

private slots:
    void init() {
        run = std::make_unique<Window>(testing::firstRunFiles(), Window::Options{.shown = true});
        form = run->form.get();
    }
    void cleanup() {
        // Cleared before the window is destroyed, so the pointer never outlives the form.
        form = nullptr;
        run.reset();
    }

    void captionAndStatus_data() {
        // Pages with a memo expect their name, their font and an item count, which is 0 for an
        // empty memo. Config and Help have no memo to count and expect "00". Only Help runs the
        // credits.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<bool>("credits");
        // Config is already current: clicking it runs the handler all the same.
        QTest::newRow("Config") << 0 << "Tarvoner Config  "
                                << "00" << false;
        QTest::newRow("A") << 1 << "Tarvoner   A   Comic Sans MS  Font"
                           << "Items 0" << false;
        QTest::newRow("B") << 2 << "Tarvoner   B   Arial Black  Font"
                           << "Items 0" << false;
        QTest::newRow("C") << 3 << "Tarvoner   C   Courier New  Font"
                           << "Items 0" << false;
        QTest::newRow("H") << 8 << "Tarvoner   H   Trebuchet MS  Font"
                           << "Items 0" << false;
        QTest::newRow("Help") << 9 << "Tarvoner   Help"
                              << "00" << true;
    }
    void captionAndStatus() {
        QFETCH(int, page);
        QFETCH(QString, caption);
        QFETCH(QString, lines);
        QFETCH(bool, credits);
        // Without this the counter checks could pass on a fresh window even if the click did
        // nothing.
        dirtyStatus();
        run->clickTab(page);
        QCOMPARE(form->Tabber->currentIndex(), page);
        QCOMPARE(form->caption(), caption);
        QCOMPARE(form->MC->caption(), lines);
        QCOMPARE(form->FindCount, 0);
        QCOMPARE(form->bollow->caption(), QStringLiteral("0"));
        QCOMPARE(form->scroller->isVisible(), credits);
        QCOMPARE(form->scroller->isStepping(), credits);
    }

    void renamedTab() {
        // The window caption takes the page's present name at the click, while the font part stays
        // that of page 1.
        form->Tabber->setPageCaption(1, QStringLiteral("Recipes"));
        run->clickTab(1);
        QCOMPARE(form->caption(), QStringLiteral("Tarvoner   Recipes   Comic Sans MS  Font"));
    }

    void lineCount_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lines");
        // A final break opens no further line, so "word" with a break counts 1. Empty lines in
        // between do count: one, two empty lines and two make 4.
        QTest::newRow("empty") << ""
                               << "Items 0";
        QTest::newRow("one word, final break") << "word\r\n"
                                               << "Items 1";
        QTest::newRow("two lines") << "one\r\ntwo"
                                   << "Items 2";
        QTest::newRow("empty lines between") << "one\r\n\r\n\r\ntwo\r\n"
                                             << "Items 4";
    }
    void lineCount() {
        QFETCH(QString, text);
        QFETCH(QString, lines);
        // MemD is the memo of page 4. The text goes in first because the count is taken at the
        // click.
        form->MemD->setText(text);
        run->clickTab(4);
        QCOMPARE(form->MC->caption(), lines);
    }

    void longParagraphCountsWrappedLines() {
        form->MemA->setText(QStringLiteral("word ").repeated(600)); // 3 000 characters
        run->clickTab(1);
        // Skips the six characters of "Items " to reach the number.
        const int shown = form->MC->caption().mid(6).toInt();
        // The text has no break, so any count above 1 can only come from wrapping; the exact
        // number depends on width and font and is therefore compared with the memo's own
        // lineCount.
        QVERIFY2(shown > 1, qPrintable(form->MC->caption()));
        QCOMPARE(form->MC->caption(), QStringLiteral("Items %1").arg(form->MemA->lineCount()));
    }

    void typingDoesNotRefreshCount() {
        run->clickTab(2);
        QCOMPARE(form->MC->caption(), QStringLiteral("Items 0"));
        QTest::keyClicks(form->MemB, QStringLiteral("typed"));
        QCOMPARE(form->MemB->text(), QStringLiteral("typed"));
        QCOMPARE(form->MC->caption(), QStringLiteral("Items 0"));
        run->clickTab(2); // the same tab again refreshes it
        QCOMPARE(form->MC->caption(), QStringLiteral("Items 1"));
    }

    void arrowKeys() {
        TTabStrip* strip = form->Tabber->tabStrip();
        // Starts the walk from Config, so that each arrow key has a known page to land on. Right
        // and Down go forward, Left and Up go back, and each step runs the handler as a click
        // does.
        run->clickTab(0);
        strip->setFocus();
        QTest::keyClick(strip, Qt::Key_Right);
        QCOMPARE(form->Tabber->currentIndex(), 1);
        QCOMPARE(form->caption(), QStringLiteral("Tarvoner   A   Comic Sans MS  Font"));
        QTest::keyClick(strip, Qt::Key_Down);
        QCOMPARE(form->caption(), QStringLiteral("Tarvoner   B   Arial Black  Font"));
        dirtyStatus();
        QTest::keyClick(strip, Qt::Key_Up);
        QCOMPARE(form->caption(), QStringLiteral("Tarvoner   A   Comic Sans MS  Font"));
        QCOMPARE(form->bollow->caption(), QStringLiteral("0"));
        QTest::keyClick(strip, Qt::Key_Left);
        QCOMPARE(form->caption(), QStringLiteral("Tarvoner Config  "));
        // No page before the first: no change, no handler.
        dirtyStatus();
        QTest::keyClick(strip, Qt::Key_Left);
        QCOMPARE(form->Tabber->currentIndex(), 0);
        QCOMPARE(form->bollow->caption(), QStringLiteral("5"));
    }

    // Page 3 is set by the program and must stay current through all that follows, with the window
    // caption, the counter and the line caption untouched.
    void onlyTheUserRunsTheHandler() {
        const QString before = form->caption();
        dirtyStatus();
        // The program changing the page, and ways of changing page the window does not offer.
        form->Tabber->setCurrentIndex(3);
        TTabStrip* strip = form->Tabber->tabStrip();
        // One wheel notch over tab 3, an event on which a plain QTabBar may change the page.
        QWheelEvent wheel(strip->tabRect(3).center(),
                          strip->mapToGlobal(strip->tabRect(3).center()), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip, &wheel);
        QTest::keyClick(strip, Qt::Key_Tab, Qt::ControlModifier);
        // Aimed at tab 5, not the current one, so a right click treated as a choice would show as
        // a changed index.
        QTest::mouseClick(strip, Qt::RightButton, {}, strip->tabRect(5).center());
        QCOMPARE(form->Tabber->currentIndex(), 3);
        QCOMPARE(form->caption(), before);
        QCOMPARE(form->bollow->caption(), QStringLiteral("5"));
        QCOMPARE(form->MC->caption(), QStringLiteral("stale"));
    }

    void leavingHelpHidesCredits() {
        run->clickTab(9);
        QVERIFY(form->scroller->isVisible());
        run->clickTab(0);
        // Asked relative to its page, because page 9 is itself hidden by now and isVisible would
        // be false in any case; this shows that the scroller was hidden too.
        QVERIFY(!form->scroller->isVisibleTo(form->Tabber->page(9)));
        QVERIFY(!form->scroller->isStepping());
        QVERIFY(form->scroller->isAnimated()); // hiding keeps it animated
    }
};

QTEST_MAIN(TestTabs)
#include "tst_tabs.moc"
