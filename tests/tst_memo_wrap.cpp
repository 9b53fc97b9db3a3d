// Wrapping a memo: ordinary text wraps at word boundaries; a paragraph holding a run without a
// break point too long for word wrap wraps anywhere at the memo's width, as an edit control
// does, and is laid out in time that grows with its length only. The text, its selection
// positions and the line count stay exact.
#include "platform/TMemo.h"
#include "platform/WrapLayout.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QtTest>

using platform::hasLongUnbrokenRun;
using platform::kLongestWrappedRun;
using platform::TMemo;

namespace {

struct Host {
    QWidget window;
    TMemo* memo;
    Host()
        : memo(new TMemo(&window)) {
        memo->setGeometry(0, 0, 818, 351);
    }
};

QTextBlock laidOut(TMemo& memo, int number) {
    const QTextBlock block = memo.document()->findBlockByNumber(number);
    memo.document()->documentLayout()->blockBoundingRect(block);
    return block;
}

int shownLines(TMemo& memo) {
    int lines = 0;
    QTextBlock last;
    for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
        laidOut(memo, block.blockNumber());
        lines += block.layout()->lineCount();
        last = block;
    }
    return last.length() == 1 ? lines - last.layout()->lineCount() : lines;
}

// Every line of a laid-out paragraph, as text.
QStringList linesOf(const QTextBlock& block) {
    QStringList lines;
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i)
        lines << block.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength());
    return lines;
}

QString run(qsizetype length, int seed = 0) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString text(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        text[i] = QLatin1Char(kChars[(i * 7919 + seed) % 62]);
    return text;
}

QString prose(int words) {
    static const char* const list[] = {"alpha", "be", "gamma", "delta", "epsilon", "zeta", "eta"};
    QString out;
    for (int i = 0; i < words; ++i)
        out += (i ? QStringLiteral(" ") : QString()) + QString::fromLatin1(list[i * 3 % 7]);
    return out;
}

QTextOption::WrapMode wrapOf(const QTextBlock& block) {
    return block.layout()->textOption().wrapMode();
}

} // namespace

class TstMemoWrap : public QObject {
    Q_OBJECT
private slots:
    void longRuns_data();
    void longRuns();
    void unbrokenLineWrapsAnywhereAtTheWidth();
    void otherParagraphsKeepWordWrap();
    void pastedRunWrapsAnywhereAndBreakingItWrapsWordsAgain();
    void textAndSelectionStayExact();
};

void TstMemoWrap::longRuns_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isLong");
    const QString limit(kLongestWrappedRun, QLatin1Char('x'));
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("prose") << prose(2000) << false;
    QTest::newRow("run at the limit") << limit << false;
    QTest::newRow("one past the limit") << limit + "x" << true;
    QTest::newRow("long run after words") << prose(50) + " " + limit + "x" << true;
    QTest::newRow("split by a space") << limit + " " + limit << false;
    QTest::newRow("split by a tab") << limit + "\t" + limit << false;
    QTest::newRow("split by an ideographic space") << limit + QChar(0x3000) + limit << false;
    QTest::newRow("a no-break space does not split")
        << limit.left(600) + QChar(0xA0) + limit.left(600) << true;
}

void TstMemoWrap::longRuns() {
    QFETCH(QString, text);
    QFETCH(bool, isLong);
    QCOMPARE(hasLongUnbrokenRun(text), isLong);
    QTextOption memo;
    memo.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QCOMPARE(platform::paragraphOption(memo, text).wrapMode(),
             isLong ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A memo that does not wrap at words keeps its own wrap.
    memo.setWrapMode(QTextOption::NoWrap);
    QCOMPARE(platform::paragraphOption(memo, text).wrapMode(), QTextOption::NoWrap);
}

void TstMemoWrap::unbrokenLineWrapsAnywhereAtTheWidth() {
    // 300 000 characters in one line: word wrap would measure the rest of the line again for
    // each of its some 4 000 lines.
    Host host;
    TMemo& memo = *host.memo;
    const QString text = run(300'000);
    memo.setText(text);
    const QTextBlock block = laidOut(memo, 0);
    QCOMPARE(wrapOf(block), QTextOption::WrapAnywhere);
    const QStringList lines = linesOf(block);
    QVERIFY(lines.size() > 1000);
    QCOMPARE(lines.join(QString()), text);
    // Each line is filled to the width (the memo's type is monospaced), the last takes the rest.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i)
        QCOMPARE(lines[i].size(), lines[0].size());
    QVERIFY(lines.last().size() <= lines[0].size());
    QCOMPARE(memo.lineCount(), int(lines.size()));
    QCOMPARE(memo.lineCount(), shownLines(memo));
}

void TstMemoWrap::otherParagraphsKeepWordWrap() {
    Host host;
    TMemo& memo = *host.memo;
    const QString ordinary = prose(400);
    memo.setText(ordinary + "\r\n" + prose(3) + " " + run(5000) + "\r\n" + ordinary);
    for (const int number : {0, 2}) {
        const QTextBlock block = laidOut(memo, number);
        QCOMPARE(wrapOf(block), QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Every line but the last ends after a space: no word is cut.
        const QStringList lines = linesOf(block);
        QVERIFY(lines.size() > 3);
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            QVERIFY2(lines[i].endsWith(' '), qPrintable(lines[i]));
    }
    QCOMPARE(wrapOf(laidOut(memo, 1)), QTextOption::WrapAnywhere);
    QCOMPARE(memo.lineCount(), shownLines(memo));
}

void TstMemoWrap::pastedRunWrapsAnywhereAndBreakingItWrapsWordsAgain() {
    Host host;
    TMemo& memo = *host.memo;
    memo.setText(prose(100) + "\r\nend");
    QTRY_VERIFY(memo.linesCounted());
    memo.setSelection(5, 0);
    memo.replaceSelection(run(200'000)); // pasted into the first paragraph
    QCOMPARE(wrapOf(laidOut(memo, 0)), QTextOption::WrapAnywhere);
    QCOMPARE(memo.lineCount(), shownLines(memo));

    // Spaces every 500 characters leave no long run: the paragraph wraps at words again.
    QString spaced = run(200'000);
    for (qsizetype at = 500; at < spaced.size(); at += 500)
        spaced[at] = QLatin1Char(' ');
    memo.setSelection(5, 200'000);
    memo.replaceSelection(spaced);
    QCOMPARE(wrapOf(laidOut(memo, 0)), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QCOMPARE(memo.lineCount(), shownLines(memo));
    memo.undo();
    QCOMPARE(wrapOf(laidOut(memo, 0)), QTextOption::WrapAnywhere);
    QCOMPARE(memo.lineCount(), shownLines(memo));
}

void TstMemoWrap::textAndSelectionStayExact() {
    Host host;
    TMemo& memo = *host.memo;
    const QString line = run(150'000, 3);
    const QString text = "first\r\n" + line + "\r\n\r\nlast";
    memo.setText(text);
    QCOMPARE(memo.text(), text);
    memo.setSelection(7 + 100'000, 12);
    QCOMPARE(memo.selStart(), qsizetype(7 + 100'000));
    QCOMPARE(memo.selLength(), qsizetype(12));
    QCOMPARE(memo.textCursor().selectedText(), line.mid(100'000, 12));
    memo.setSelection(7 + 150'000 + 2 + 2, 4);
    QCOMPARE(memo.textCursor().selectedText(), QString("last"));
    const QString needle = line.mid(149'990, 10);
    QCOMPARE(memo.find(needle, 100'000), text.indexOf(needle, 100'000));
    QCOMPARE(memo.find(line.right(3) + "\r\n\r\nla", 0), qsizetype(7 + 150'000 - 3));
}

QTEST_MAIN(TstMemoWrap)
#include "tst_memo_wrap.moc"
