// The memo's find keeps one copy of the text for a run of finds; every change must be seen.
#include "platform/TMemo.h"

#include <QtTest>

using platform::TMemo;

class TstMemoFind : public QObject {
    Q_OBJECT
private slots:
    void positionsCountLineBreaksAsTwo_data();
    void positionsCountLineBreaksAsTwo();
    void seesEveryChangeBetweenFinds();
};

void TstMemoFind::positionsCountLineBreaksAsTwo_data() {
    QTest::addColumn<QString>("needle");
    QTest::addColumn<qsizetype>("from");
    QTest::addColumn<qsizetype>("expected");
    // "one\r\ntwo cat\r\n\r\ncat" : the first cat at 9, the second at 16.
    QTest::newRow("first hit") << QStringLiteral("cat") << qsizetype(0) << qsizetype(9);
    QTest::newRow("after the first") << QStringLiteral("cat") << qsizetype(10) << qsizetype(16);
    QTest::newRow("from the LF of a break")
        << QStringLiteral("cat") << qsizetype(13) << qsizetype(16);
    QTest::newRow("past the last") << QStringLiteral("cat") << qsizetype(17) << qsizetype(-1);
    QTest::newRow("case matters") << QStringLiteral("Cat") << qsizetype(0) << qsizetype(-1);
    QTest::newRow("across a break")
        << QStringLiteral("cat\r\n\r\ncat") << qsizetype(0) << qsizetype(9);
    QTest::newRow("a separator is no line break")
        << QStringLiteral("cat\u2029") << qsizetype(0) << qsizetype(-1);
    QTest::newRow("empty") << QString() << qsizetype(0) << qsizetype(-1);
}

void TstMemoFind::positionsCountLineBreaksAsTwo() {
    QFETCH(QString, needle);
    QFETCH(qsizetype, from);
    QFETCH(qsizetype, expected);
    TMemo memo;
    memo.setText(QStringLiteral("one\r\ntwo cat\r\n\r\ncat"));
    QCOMPARE(memo.find(needle, from), expected);
}

void TstMemoFind::seesEveryChangeBetweenFinds() {
    TMemo memo;
    memo.setText(QStringLiteral("alpha\r\nbeta\r\ngamma"));
    QCOMPARE(memo.find(QStringLiteral("beta"), 0), 7);

    // Typing before the hit moves it; the next find sees it where it now is.
    memo.setSelection(0, 0);
    memo.replaceSelection(QStringLiteral("new line\r\n"));
    QCOMPARE(memo.find(QStringLiteral("beta"), 0), 17);
    QCOMPARE(memo.find(QStringLiteral("new"), 0), 0);

    // Undo takes the typed text away again.
    memo.undo();
    QCOMPARE(memo.find(QStringLiteral("new"), 0), -1);
    QCOMPARE(memo.find(QStringLiteral("beta"), 0), 7);

    // A whole new text replaces the old one.
    memo.setText(QStringLiteral("delta"));
    QCOMPARE(memo.find(QStringLiteral("beta"), 0), -1);
    QCOMPARE(memo.find(QStringLiteral("delta"), 0), 0);
}

QTEST_MAIN(TstMemoFind)
#include "tst_memo_find.moc"
