// The memo's find searches the document as it stands, a paragraph at a time: every change is seen.
#include "platform/widgets/TMemo.h"

#include <QtTest>

#include <array>

using platform::TMemo;

class TstMemoFind : public QObject {
    Q_OBJECT
private slots:
    void positionsCountLineBreaksAsTwo_data();
    void positionsCountLineBreaksAsTwo();
    void seesEveryChangeBetweenFinds();
    void longMemoSearchedInPieces_data();
    void longMemoSearchedInPieces();
    void followsRandomEditsExactly_data();
    void followsRandomEditsExactly();
    void foundSelectionBeforeItIsShown_data();
    void foundSelectionBeforeItIsShown();
    void firstPaintAfterAFindShowsTheHit();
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

namespace {
// Enough lines of 1000 document positions for two whole pieces after the first paragraphs.
constexpr qsizetype kLongMemoLines = 2 * (TMemo::kNearChars + TMemo::kSearchPiece) / 1000 + 10;
} // namespace

// A long memo is searched in pieces past the first paragraphs: a hit in any piece, across the
// seam of two, in the last one or nowhere is found exactly where the whole text has it.
void TstMemoFind::longMemoSearchedInPieces_data() {
    QTest::addColumn<qsizetype>("at"); // where the needle is put, in document positions
    QTest::addColumn<qsizetype>("from");
    // Lines of 999 characters: a paragraph is 1000 document positions. The paragraphs up to the
    // first at or after kNearChars are searched one by one; the pieces start there.
    const qsizetype first = (TMemo::kNearChars + 999) / 1000 * 1000;
    const qsizetype seam = first + TMemo::kSearchPiece;
    QTest::newRow("near the start") << qsizetype(5000) << qsizetype(0);
    QTest::newRow("first paragraph of the pieces") << first + 3 << qsizetype(0);
    QTest::newRow("across the first seam") << seam - 4 << qsizetype(0);
    QTest::newRow("across the seam, one character before it") << seam - 1 << qsizetype(0);
    QTest::newRow("just after the seam") << seam << qsizetype(0);
    QTest::newRow("just before the seam") << seam - 11 << qsizetype(0);
    QTest::newRow("in the last piece") << 2 * seam - 100 << qsizetype(0);
    QTest::newRow("in the last piece, from the middle") << 2 * seam - 100 << seam;
    QTest::newRow("behind the start") << first + 3 << first + 10;
    QTest::newRow("nowhere") << qsizetype(-1) << qsizetype(0);
    // The pieces would start at the empty last line: there are none.
    QTest::newRow("nowhere, no piece after the first paragraphs")
        << qsizetype(-1) << kLongMemoLines * 1000 - TMemo::kNearChars;
}

void TstMemoFind::longMemoSearchedInPieces() {
    QFETCH(qsizetype, at);
    QFETCH(qsizetype, from);
    const QString needle = QStringLiteral("needle");
    QString document = (QString(999, QLatin1Char('a')) + QChar(0x2029)).repeated(kLongMemoLines);
    if (at >= 0)
        document.replace(at, needle.size(), needle);
    // The memo's positions count each line break as CR LF: one more for each line before.
    const qsizetype line = at / 1000;
    QVERIFY(at < 0 || (at % 1000) + needle.size() <= 999); // the needle lies inside one line
    TMemo memo;
    memo.setText(TMemo::withCrLf(document));
    const qsizetype fromCrLf = from + from / 1000;
    const qsizetype expected = at >= 0 && at >= from ? at + line : -1;
    QCOMPARE(memo.find(needle, fromCrLf), expected);
    QCOMPARE(memo.text().indexOf(needle, fromCrLf), expected);
}

namespace {

// Checks every character against the memo's text as it now is: each one must be found where it
// stands, and a word that is gone must not be found.
void expectFindsMatchText(TMemo& memo, const QStringList& words) {
    const QString text = memo.text();
    for (qsizetype p = 0; p < text.size(); ++p) {
        const QString needle = text.mid(p, 1);
        if (needle == QLatin1String("\r") || needle == QLatin1String("\n"))
            continue;
        QCOMPARE(memo.find(needle, p), p);
    }
    for (const QString& word : words) {
        QCOMPARE(memo.find(word, 0), text.indexOf(word));
        QCOMPARE(memo.find(word, text.size() / 2), text.indexOf(word, text.size() / 2));
    }
}

} // namespace

// Edits of every kind, several at a time between finds (paragraphs merged, split, emptied, the
// whole text at once); the finds must always see exactly the memo's text.
void TstMemoFind::followsRandomEditsExactly_data() {
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : {1u, 2u, 3u, 4u})
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
}

void TstMemoFind::followsRandomEditsExactly() {
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const QStringList words = {QStringLiteral("cat"),        QStringLiteral("dog"),
                               QStringLiteral("ox"),         QStringLiteral("\u00e9t\u00e9"),
                               QStringLiteral("\U0001F600"), QStringLiteral("a b")};
    const auto randomText = [&] {
        QString out;
        for (int n = random.bounded(1, 4); n > 0; --n) {
            out += words.at(random.bounded(int(words.size())));
            out += random.bounded(3) == 0 ? QStringLiteral("\n") : QStringLiteral(" ");
        }
        return out;
    };
    TMemo memo;
    memo.resize(300, 200);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.setText(QStringLiteral("cat dog\r\nox\r\n\r\na b cat"));
    expectFindsMatchText(memo, words);

    for (int round = 0; round < 150; ++round) {
        for (int edits = random.bounded(1, 12); edits > 0; --edits) {
            QTextDocument* doc = memo.document();
            const int end = doc->characterCount() - 1;
            const int at = random.bounded(end + 1);
            const int to = std::min(end, at + random.bounded(8));
            QTextCursor cursor = memo.textCursor();
            switch (random.bounded(10)) {
            case 0: // typed at a place, as keys (which take Latin-1 only)
                cursor.setPosition(at);
                memo.setTextCursor(cursor);
                QTest::keyClicks(&memo, std::array{"cat", "ox", "a b"}[random.bounded(3)]);
                break;
            case 1: // keys that take text away or break a line
                cursor.setPosition(at);
                memo.setTextCursor(cursor);
                QTest::keyClick(&memo, std::array{Qt::Key_Backspace, Qt::Key_Delete,
                                                  Qt::Key_Return}[random.bounded(3)]);
                break;
            case 2: // a range taken away
                cursor.setPosition(at);
                cursor.setPosition(to, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
                break;
            case 3: // a range replaced, breaks and all
                cursor.setPosition(at);
                cursor.setPosition(to, QTextCursor::KeepAnchor);
                cursor.insertText(randomText());
                break;
            case 4: // a new paragraph
                cursor.setPosition(at);
                cursor.insertBlock();
                break;
            case 5: // several changes as one
                cursor.beginEditBlock();
                cursor.setPosition(at);
                cursor.insertText(randomText());
                cursor.setPosition(0);
                cursor.insertText(QStringLiteral("ox "));
                cursor.movePosition(QTextCursor::End);
                cursor.deletePreviousChar();
                cursor.endEditBlock();
                break;
            case 6:
                memo.undo();
                break;
            case 7:
                memo.redo();
                break;
            case 8: // at the very end, the last character typed and taken back
                cursor.movePosition(QTextCursor::End);
                cursor.insertText(random.bounded(2) ? QStringLiteral("x") : QStringLiteral("\n"));
                cursor.deletePreviousChar();
                cursor.insertText(randomText());
                break;
            default:
                if (random.bounded(10) == 0) { // everything at once
                    memo.selectAll();
                    memo.textCursor().removeSelectedText();
                } else {
                    memo.setSelection(memo.text().size(), 0);
                    memo.replaceSelection(randomText() + QStringLiteral("\r\n"));
                }
                break;
            }
        }
        expectFindsMatchText(memo, words);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after round %1").arg(round)));
    }
}

// Found text is shown when the event loop next runs; until then the memo reports it as its
// selection, and whatever happens in between is judged against it.
void TstMemoFind::foundSelectionBeforeItIsShown_data() {
    QTest::addColumn<QString>("between");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("length");
    const QString text = QStringLiteral("alpha\r\nbeta\r\ngamma");
    QTest::newRow("nothing") << QString() << text << qsizetype(7) << qsizetype(4);
    QTest::newRow("a line added above moves it")
        << "insert" << QStringLiteral("new\r\nalpha\r\nbeta\r\ngamma") << qsizetype(12)
        << qsizetype(4);
    QTest::newRow("replacing the selection replaces it")
        << "replace" << QStringLiteral("alpha\r\nBETA!\r\ngamma") << qsizetype(12) << qsizetype(0);
    QTest::newRow("a selection set later wins") << "select" << text << qsizetype(0) << qsizetype(2);
    QTest::newRow("a new text forgets it")
        << "setText" << QStringLiteral("delta") << qsizetype(0) << qsizetype(0);
}

void TstMemoFind::foundSelectionBeforeItIsShown() {
    QFETCH(QString, between);
    QFETCH(QString, text);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, length);
    TMemo memo;
    memo.resize(300, 100);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.setText(QStringLiteral("alpha\r\nbeta\r\ngamma"));
    memo.setSelection(0, 0);
    memo.selectFound(7, 4);
    if (between == "insert")
        QTextCursor(memo.document()).insertText(QStringLiteral("new\n"));
    else if (between == "replace")
        memo.replaceSelection(QStringLiteral("BETA!"));
    else if (between == "select")
        memo.setSelection(0, 2);
    else if (between == "setText")
        memo.setText(QStringLiteral("delta"));
    QCOMPARE(memo.selStart(), start);
    QCOMPARE(memo.selLength(), length);
    QCoreApplication::processEvents();
    QCOMPARE(memo.text(), text);
    QCOMPARE(memo.selStart(), start);
    QCOMPARE(memo.selLength(), length);
    QCOMPARE(memo.toCrLfPosition(memo.textCursor().selectionStart()), start);
}

namespace {

// Notes, at each paint of a memo, where its cursor then was.
struct PaintWatch : QObject {
    TMemo* memo;
    QList<int> cursorAtPaint;
    explicit PaintWatch(TMemo* watched)
        : memo(watched) {
        memo->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            cursorAtPaint << memo->textCursor().selectionStart();
        return false;
    }
};

} // namespace

// A paint already asked for when Find Next runs still shows the hit, scrolled into view: the
// user never sees a frame of the old view after a find.
void TstMemoFind::firstPaintAfterAFindShowsTheHit() {
    TMemo memo;
    memo.resize(300, 100);
    memo.setText(QStringLiteral("line\r\n").repeated(2000) + QStringLiteral("cat"));
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.setSelection(0, 0);
    QCoreApplication::processEvents();
    PaintWatch watch(&memo);
    memo.viewport()->update();
    memo.selectFound(6 * 2000, 3);
    QTRY_VERIFY(!watch.cursorAtPaint.isEmpty());
    QCOMPARE(watch.cursorAtPaint.first(), 5 * 2000);
    QVERIFY(memo.viewport()->rect().contains(memo.cursorRect()));
}

QTEST_MAIN(TstMemoFind)
#include "tst_memo_find.moc"
