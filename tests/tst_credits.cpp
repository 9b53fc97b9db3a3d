// The Help page's credits: their lines, the set-animated and set-visible operations, the step and
// its wrap-around, and the restart from the bottom when Help is chosen again.
#include "WindowFixture.h"

#include "ui/Credits.h"

using namespace platform;
using testing::Window;

class TestCredits : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { installFontSubstitutes(); }

    // What the lines are, not each word of them: a heading in large type naming the program,
    // the version, then one sentence or part of one a line, short enough for the page.
    void lineStructure() {
        const QStringList lines = creditLines();
        QCOMPARE(lines.first(), QStringLiteral("&s20;Tarvoner"));
        QCOMPARE(lines.at(2).trimmed(), QStringLiteral("Version"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$")).match(lines.at(4)).hasMatch());
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QVERIFY2(!lines.at(i).contains(u'&'), qPrintable(lines.at(i))); // markup: heading only
            QVERIFY2(lines.at(i).size() <= 72, qPrintable(lines.at(i)));
        }
        QVERIFY(lines.filter(QStringLiteral("Find")).size() >= 1);
        QVERIFY(lines.filter(QStringLiteral("Tab")).size() >= 1);
    }

    void otherLines() {
        const QStringList lines = creditLines();
        QCOMPARE(lines.size(), 47);
        const QList<int> written{1,  3,  5,  7,  9,  11, 13, 16, 18, 20, 22,
                                 24, 26, 28, 30, 32, 34, 36, 38, 40, 45, 47};
        for (int line = 1; line <= 47; ++line)
            QCOMPARE(lines.at(line - 1).isEmpty(), !written.contains(line));
        // The window's panel carries them.
        Window run(testing::firstRunFiles(), {.shown = true});
        QCOMPARE(run.form->scroller->lines(), lines);
    }

    void formatCodes_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("drawn");
        QTest::addColumn<int>("points");
        QTest::newRow("size code") << "&s20;Tarvoner"
                                   << "Tarvoner" << 20;
        QTest::newRow("plain") << " Version "
                               << " Version " << 0;
        QTest::newRow("empty") << ""
                               << "" << 0;
        QTest::newRow("two codes, the last counts") << "&s8;&s12;x"
                                                    << "x" << 12;
        QTest::newRow("no number is text") << "&sx;y"
                                           << "&sx;y" << 0;
        QTest::newRow("unterminated is text") << "&s20 big"
                                              << "&s20 big" << 0;
        QTest::newRow("only at the start") << "a &s20;b"
                                           << "a &s20;b" << 0;
    }
    void formatCodes() {
        QFETCH(QString, line);
        QFETCH(QString, drawn);
        QFETCH(int, points);
        int size = -1;
        QCOMPARE(TScroller::drawnText(line, &size), drawn);
        QCOMPARE(size, points);
    }

    void operations() {
        TScroller panel;
        panel.resize(300, 100);
        panel.setLines(creditLines());
        const int lh = panel.lineHeight();
        QVERIFY(lh > 0);
        QVERIFY(!panel.isAnimated());

        panel.setAnimated(true); // still hidden: placed, but not stepping
        QCOMPARE(panel.scrollOffset(), lh + 100);
        QVERIFY(!panel.isStepping());

        panel.setVisible(true);
        QCOMPARE(panel.scrollOffset(), 100);
        QVERIFY(panel.isStepping());
        QTRY_VERIFY(panel.scrollOffset() < 98); // the timer steps it

        const int now = panel.scrollOffset();
        panel.setVisible(true); // no change: no restart
        QCOMPARE(panel.scrollOffset(), now);

        panel.setVisible(false);
        QVERIFY(!panel.isStepping());
        QVERIFY(panel.isAnimated());
        QCOMPARE(panel.scrollOffset(), 100);

        panel.setVisible(true);
        panel.setAnimated(false);
        QVERIFY(!panel.isStepping());
        QCOMPARE(panel.scrollOffset(), lh + 100);
    }

    void wrapsAroundWithoutEnd() {
        TScroller panel;
        panel.resize(300, 100);
        panel.setLines(creditLines());
        panel.setVisible(true);
        const int lh = panel.lineHeight();
        const int top = -(47 * lh);
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(panel.scrollOffset(), 100);
            // One pixel a step, until the text is past the bound...
            for (int expected = 99; expected >= top - 1; --expected) {
                panel.step();
                QCOMPARE(panel.scrollOffset(), expected);
            }
            panel.step(); // ...then again from the bottom edge
        }
    }

    void helpPageRestartsFromTheBottom() {
        Window run(testing::firstRunFiles(), {.shown = true});
        TScroller* panel = run.form->scroller;
        QVERIFY(!panel->isVisible());
        QVERIFY(!panel->isStepping());
        run.clickTab(9);
        QVERIFY(panel->isVisible());
        QVERIFY(panel->isAnimated());
        QTRY_VERIFY(panel->scrollOffset() < panel->height() - 5);

        run.clickTab(4);
        QVERIFY(!panel->isStepping());
        run.clickTab(9);
        QCOMPARE(panel->scrollOffset(), panel->height());
        QVERIFY(panel->isStepping());
    }

    void minimisedWindowPausesTheSteps() {
        Window run(testing::firstRunFiles(), {.shown = true});
        TScroller* panel = run.form->scroller;
        run.clickTab(9);
        QVERIFY(panel->isStepping());
        run.form->showMinimized();
        QTRY_VERIFY(!panel->isStepping());
        QVERIFY(panel->isAnimated());
        run.form->showNormal();
        QTRY_VERIFY(panel->isStepping());
    }

    // The text is drawn once and each step shows the part in view: a frame moved up by one line
    // shows what the earlier frame showed one line lower.
    void stepsMoveTheDrawnText() {
        TScroller panel;
        panel.resize(400, 120);
        panel.setLines({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                        QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six"),
                        QStringLiteral("seven"), QStringLiteral("eight"), QStringLiteral("nine")});
        setControlColor(&panel, rgbColor(238, 209, 99));
        panel.setVisible(true);
        while (panel.scrollOffset() > -2)
            panel.step();
        const QImage before = panel.grab().toImage();
        const int lh = panel.lineHeight();
        for (int i = 0; i < lh; ++i)
            panel.step();
        const QImage after = panel.grab().toImage();
        const QRect inner(1, 1, 398, 118 - lh);
        QCOMPARE(after.copy(inner), before.copy(inner.translated(0, lh)));
        QVERIFY(after.copy(inner) != before.copy(inner));     // and it did move
        QCOMPARE(before.pixelColor(0, 0), QColor(Qt::black)); // the border
        QCOMPARE(before.pixelColor(5, 60), QColor(238, 209, 99));
    }

    // The panel draws every pixel itself, nothing beneath it first: after many steps, across the
    // start again from the bottom, the window shows exactly what a fresh drawing shows.
    void steppedPanelShowsWhatADrawingShows() {
        QWidget window;
        window.resize(420, 140);
        auto* panel = new TScroller(&window);
        panel->setGeometry(10, 10, 400, 120);
        panel->setLines({QStringLiteral("&s20;Title"), QString(), QStringLiteral("two"),
                         QStringLiteral("three")});
        setControlColor(panel, rgbColor(238, 209, 99));
        panel->setVisible(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int wrap = panel->height() + 4 * panel->lineHeight() + 3;
        for (const int steps : {5, 60, wrap}) {
            for (int i = 0; i < steps; ++i) {
                panel->step();
                QCoreApplication::processEvents();
            }
            const QImage shown =
                window.screen()->grabWindow(window.winId()).toImage().copy(panel->geometry());
            QCOMPARE(shown.convertToFormat(QImage::Format_RGB32),
                     panel->grab().toImage().convertToFormat(QImage::Format_RGB32));
        }
    }
};

QTEST_MAIN(TestCredits)
#include "tst_credits.moc"
