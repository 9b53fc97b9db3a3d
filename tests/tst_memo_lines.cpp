// The memo's line count: counted in the background, always exactly the lines the memo shows.
#include "platform/widgets/TMemo.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QtTest>

using platform::TMemo;

namespace {

// The lines as the memo's own layout draws them, laid out block by block at the memo's width.
int shownLines(TMemo& memo) {
    // A QPlainTextEdit's document uses this layout class, which lays out blocks on demand.
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(memo.document()->documentLayout());
    int lines = 0;
    QTextBlock last;
    for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
        // Called for its side effect: it lays the block out if that has not happened yet. Without
        // it, lineCount() of the block's layout could still be 0.
        layout->blockBoundingRect(block);
        lines += block.layout()->lineCount();
        last = block;
    }
    // A block's length includes its separator, so 1 means an empty last paragraph, which the memo
    // does not count. For "word\r\n" that is 1 + 1 - 1 = 1.
    if (last.length() == 1)
        lines -= last.layout()->lineCount();
    return lines;
}

// Builds the same text for the same arguments, so failures repeat. The seed only shifts where the
// list is entered: seed 1 starts "be x alpha".
QString words(int count, int seed) {
    static const char* const list[] = {"alpha",  "be",    "gamma", "delta-epsilon", "zeta",  "ét",
                                       "über",   "naïve", "x",     "lorem",         "ipsum", "\t",
                                       "dolor,", "sit",   "amet."};
    QString out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += QLatin1Char(' ');
        // 7 and 15 share no factor, so 15 words in a row use each list entry once; the 15 must
        // stay equal to the list's length.
        out += QString::fromUtf8(list[(i * 7 + seed) % 15]);
    }
    return out;
}

// The window is the memo's parent and deletes it. It must be declared before the memo, whose
// initializer takes its address, and it stays hidden unless a test shows it.
struct Host {
    QWidget window;
    TMemo* memo;
    Host()
        : memo(new TMemo(&window)) {
        // A fixed width makes wrapping comparable between counts; a test that narrows the memo
        // returns to 818 before comparing again.
        memo->setGeometry(0, 0, 818, 351);
    }
};

} // namespace

class TstMemoLines : public QObject {
    Q_OBJECT
private slots:
    void countIsWhatTheMemoShows_data();
    void countIsWhatTheMemoShows();
    void countedInTheBackground();
    void changeWhileCountingInTheBackground_data();
    void changeWhileCountingInTheBackground();
    void editsKeepTheCountExact();
    void fontSizeAndWidthChangeTheCount();
    void loadKeepsLineBreakRules();
};

void TstMemoLines::countIsWhatTheMemoShows_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("points");
    QTest::newRow("empty") << QString() << 14;
    QTest::newRow("one word and a break") << QStringLiteral("word\r\n") << 14;
    QTest::newRow("only breaks") << QStringLiteral("\r\n\r\n\r\n") << 14;
    QTest::newRow("3000-char paragraph") << words(400, 1).left(3000) << 14;
    QTest::newRow("3000-char paragraph, small type") << words(400, 1).left(3000) << 6;
    // With no blank to break at, the line has to be broken inside the run.
    QTest::newRow("unbroken run of letters") << QString(2500, QLatin1Char('m')) << 14;
    // Mixes CR LF, LF and CR as breaks; the two LFs in a row leave an empty paragraph, five in
    // all.
    QTest::newRow("mixed lines, tabs and accents")
        << (words(3, 2) + QStringLiteral("\r\n") + words(90, 3) + QStringLiteral("\n\n") +
            words(250, 4) + QStringLiteral("\r") + words(12, 5))
        << 20;
    QTest::newRow("trailing blanks")
        << (QString(160, QLatin1Char('a')) + QString(300, QLatin1Char(' '))) << 14;
    QTest::newRow("wide characters") << QString(700, QChar(0x6F22)) << 14;
}

void TstMemoLines::countIsWhatTheMemoShows() {
    QFETCH(QString, text);
    QFETCH(int, points);
    Host host;
    host.memo->setFontSize(points);
    host.memo->setText(text);
    const int counted = host.memo->lineCount();
    QCOMPARE(counted, shownLines(*host.memo));
    // Equal counts alone would also pass if neither side wrapped, so a long text must take more
    // than one line.
    if (text.size() >= 2500)
        QVERIFY(counted > 1);
}

void TstMemoLines::countedInTheBackground() {
    Host host;
    QString text;
    // Line lengths run from 0 to 59 words, so every sixtieth paragraph is empty and many others
    // wrap.
    for (int i = 0; i < 3000; ++i)
        text += words(i % 60, i) + QStringLiteral("\r\n");
    host.memo->setText(text);
    // The event loop has not run since setText, so the background count cannot be complete yet.
    QVERIFY(!host.memo->linesCounted());
    // Waiting here runs the event loop, which lets the background count go on.
    QTRY_VERIFY(host.memo->linesCounted());
    QCOMPARE(host.memo->lineCount(), shownLines(*host.memo));
}

void TstMemoLines::changeWhileCountingInTheBackground_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("a paragraph typed") << "edit";
    QTest::newRow("type size") << "size";
    QTest::newRow("width") << "width";
}

// A long text is counted on helper threads from copies of its paragraphs: a change that comes
// while they count makes their counts worthless, and the count is the new text's all the same.
void TstMemoLines::changeWhileCountingInTheBackground() {
    QFETCH(QString, change);
    Host host;
    TMemo& memo = *host.memo;
    QString text;
    // Long enough that eight helpers are still at it when the test looks, on a busy machine too.
    for (int i = 0; i < 80000; ++i)
        text += words(i % 60, i) + QStringLiteral("\r\n");
    memo.setText(text);
    // The count starts a moment after the text came in; the change comes while helpers count.
    QTRY_VERIFY(memo.linesCountedAside());
    QVERIFY(!memo.linesCounted());
    if (change == "edit") {
        memo.setSelection(30, 0);
        memo.replaceSelection(words(400, 3) + QStringLiteral("\r\n"));
    } else if (change == "size") {
        memo.setFontSize(20);
    } else {
        memo.setGeometry(0, 0, 500, 351);
    }
    QTRY_VERIFY_WITH_TIMEOUT(memo.linesCounted(), 20000);
    QCOMPARE(memo.lineCount(), shownLines(memo));
}

void TstMemoLines::editsKeepTheCountExact() {
    Host host;
    TMemo& memo = *host.memo;
    memo.setText(QStringLiteral("short\r\n") + words(200, 7) + QStringLiteral("\r\nend"));
    QTRY_VERIFY(memo.linesCounted());
    const int before = memo.lineCount();

    // A long paragraph typed in the middle, then cut into three paragraphs, then removed again;
    // each count is asked for at once, before the background has caught up.
    memo.setSelection(7, 0);
    // Position 7 is the start of the second paragraph, after "short" and its CR LF.
    memo.replaceSelection(words(300, 9) + QStringLiteral("\r\n"));
    QVERIFY(!memo.linesCounted());
    QCOMPARE(memo.lineCount(), shownLines(memo));
    QVERIFY(memo.lineCount() > before);

    memo.setSelection(40, 0);
    // Position 40 lies in the paragraph just inserted, so two breaks split it in three with an
    // empty one in the middle.
    memo.replaceSelection(QStringLiteral("\r\n\r\n"));
    QCOMPARE(memo.lineCount(), shownLines(memo));

    // One undo for each of the two replacements; the old count shows that both are gone.
    memo.undo();
    memo.undo();
    QCOMPARE(memo.lineCount(), before);

    memo.setSelection(0, memo.text().size());
    memo.replaceSelection(QString());
    QCOMPARE(memo.lineCount(), 0);

    memo.setText(words(100, 1));
    QTRY_VERIFY(memo.linesCounted());
    QCOMPARE(memo.lineCount(), shownLines(memo));
}

void TstMemoLines::fontSizeAndWidthChangeTheCount() {
    Host host;
    TMemo& memo = *host.memo;
    memo.setText(words(600, 3) + QStringLiteral("\r\n") + words(80, 2));
    // Taken at the size a new memo starts with; the later comparison after setFontSize(14) relies
    // on that being 14.
    const int at14 = memo.lineCount();

    memo.setFontSize(28);
    const int at28 = memo.lineCount();
    QCOMPARE(at28, shownLines(memo));
    QVERIFY(at28 > at14);

    memo.setFontSize(14);
    QTRY_VERIFY(memo.linesCounted());
    QCOMPARE(memo.lineCount(), at14);

    // A hidden memo that is made narrower counts at its new width.
    memo.resize(300, 351);
    // Qt holds back the resize event of a hidden widget until it is shown, so the count cannot
    // wait for that event to learn the new width.
    const int narrow = memo.lineCount();
    QCOMPARE(narrow, shownLines(memo));
    QVERIFY(narrow > at14);

    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    memo.resize(818, 351);
    QTRY_VERIFY(memo.linesCounted());
    QCOMPARE(memo.lineCount(), at14);
}

void TstMemoLines::loadKeepsLineBreakRules() {
    Host host;
    host.memo->setText(QStringLiteral("a\rb\r\nc\nd\n\re"));
    // LF followed by CR is two breaks, unlike CR LF, so five breaks make six paragraphs, the fifth
    // one empty.
    QCOMPARE(host.memo->document()->blockCount(), 6);
    QCOMPARE(host.memo->text(), QStringLiteral("a\r\nb\r\nc\r\nd\r\n\r\ne"));
    QCOMPARE(host.memo->lineCount(), 6);
}

QTEST_MAIN(TstMemoLines)
#include "tst_memo_lines.moc"
