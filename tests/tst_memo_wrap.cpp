// Wrapping a memo: ordinary text wraps at word boundaries; a paragraph holding a run without a
// break point too long for word wrap wraps anywhere at the memo's width, as an edit control
// does, and is laid out in time that grows with its length only. The text, its selection
// positions and the line count stay exact.
#include "platform/TMemo.h"
#include "platform/WrapLayout.h"

#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QtTest>

using platform::hasLongUnbrokenRun;
using platform::kLongestWrappedRun;
using platform::TMemo;
using platform::WrapLayout;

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

WrapLayout& layoutOf(TMemo& memo) {
    return *qobject_cast<WrapLayout*>(memo.document()->documentLayout());
}

// A memo in an active window, beside a field that can take the focus from it.
struct FocusHost {
    QWidget window;
    TMemo* memo;
    QLineEdit* field;
    FocusHost()
        : memo(new TMemo(&window))
        , field(new QLineEdit(&window)) {
        window.resize(818, 400);
        memo->setGeometry(0, 0, 818, 351);
        field->setGeometry(0, 360, 200, 30);
        window.show();
        window.activateWindow();
    }
};

// The paragraph numbers whose layout Qt is told to keep.
QList<int> keptLayouts(TMemo& memo) {
    QList<int> kept;
    for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next())
        if (block.layout()->cacheEnabled())
            kept << block.blockNumber();
    return kept;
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
    void caretParagraphKeepsItsLayout_data();
    void caretParagraphKeepsItsLayout();
    void longParagraphBoundsFollowEveryChange_data();
    void longParagraphBoundsFollowEveryChange();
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

// Qt throws a paragraph's layout away after each use and builds it again from the whole
// paragraph for each paint and each blink of the caret; the long paragraph holding the caret of
// the memo with the focus keeps it, and no other paragraph does.
void TstMemoWrap::caretParagraphKeepsItsLayout_data() {
    QTest::addColumn<int>("caret"); // in CR LF positions
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<int>>("kept");
    // "short\r\n" + 150 000 characters + "\r\nshort"
    const int longStart = 7;
    QTest::newRow("caret in a short paragraph") << 2 << "" << QList<int>{};
    QTest::newRow("caret in the long one") << longStart + 10 << "" << QList<int>{1};
    QTest::newRow("focus taken away") << longStart + 10 << "focus out" << QList<int>{};
    QTest::newRow("focus back") << longStart + 10 << "focus out and in" << QList<int>{1};
    QTest::newRow("caret moved out") << longStart + 10 << "to the last paragraph" << QList<int>{};
    QTest::newRow("Return splits it, both halves long")
        << longStart + 75'000 << "Return" << QList<int>{2};
    QTest::newRow("Return leaves a short second half")
        << longStart + 149'990 << "Return" << QList<int>{};
    QTest::newRow("Backspace joins it to the one before")
        << longStart << "Backspace" << QList<int>{0};
    QTest::newRow("the whole text replaced") << longStart + 10 << "replace all" << QList<int>{0};
}

void TstMemoWrap::caretParagraphKeepsItsLayout() {
    QFETCH(int, caret);
    QFETCH(QString, action);
    QFETCH(QList<int>, kept);
    FocusHost host;
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    TMemo& memo = *host.memo;
    memo.setText("short\r\n" + prose(40'000).left(150'000) + "\r\nshort");
    memo.setFocus();
    QTRY_VERIFY(memo.hasFocus());
    memo.setSelection(caret, 0);
    if (action == "focus out" || action == "focus out and in") {
        host.field->setFocus();
        QTRY_VERIFY(host.field->hasFocus());
        QCOMPARE(keptLayouts(memo), QList<int>{});
        if (action == "focus out and in")
            memo.setFocus();
    } else if (action == "to the last paragraph") {
        QCOMPARE(keptLayouts(memo), QList<int>{1});
        memo.setSelection(memo.text().size(), 0);
    } else if (action == "Return") {
        QTest::keyClick(&memo, Qt::Key_Return);
    } else if (action == "Backspace") {
        QTest::keyClick(&memo, Qt::Key_Backspace);
    } else if (action == "replace all") {
        memo.setText(run(70'000) + "\r\nend");
        memo.setSelection(5, 0);
    }
    memo.viewport()->repaint();
    QCOMPARE(keptLayouts(memo), kept);
    const QTextBlock expected =
        kept.isEmpty() ? QTextBlock() : memo.document()->findBlockByNumber(kept.first());
    QCOMPARE(layoutOf(memo).keptParagraph(), expected);
}

// The layout answers for a long paragraph's bounding rectangle from what it found last, as long
// as the paragraph keeps its lines; whatever changes them, the answer is Qt's own.
void TstMemoWrap::longParagraphBoundsFollowEveryChange_data() {
    QTest::addColumn<QString>("after"); // the text after the long paragraph
    QTest::addColumn<QString>("change");
    for (const char* change :
         {"a character typed", "a word typed, one line more", "wider", "narrower",
          "a paragraph after it", "a larger font", "a wider margin", "all but a line removed"})
        QTest::newRow(change) << QString() << QString::fromLatin1(change);
    QTest::newRow("the paragraph after it removed") << "\r\nlast"
                                                    << "removed after";
}

void TstMemoWrap::longParagraphBoundsFollowEveryChange() {
    QFETCH(QString, after);
    QFETCH(QString, change);
    FocusHost host; // shown, so that a resize is a resize
    TMemo& memo = *host.memo;
    const QString text = prose(15'000) + after;
    memo.setText(text);
    const WrapLayout& layout = layoutOf(memo);
    const auto asked = [&] { return layout.blockBoundingRect(memo.document()->firstBlock()); };
    const auto qts = [&] {
        return layout.QPlainTextDocumentLayout::blockBoundingRect(memo.document()->firstBlock());
    };
    QCOMPARE(asked(), qts());
    const QRectF before = asked();
    if (change == "a character typed") {
        memo.setSelection(50'000, 0);
        memo.replaceSelection("x");
    } else if (change == "a word typed, one line more") {
        memo.setSelection(50'000, 0);
        memo.replaceSelection(" " + prose(40) + " ");
    } else if (change == "wider" || change == "narrower") {
        memo.resize(change == "wider" ? 900 : 600, memo.height());
    } else if (change == "a paragraph after it") {
        memo.setSelection(text.size(), 0);
        memo.replaceSelection("\r\nmore");
    } else if (change == "removed after") {
        memo.setSelection(text.size() - after.size(), after.size());
        memo.replaceSelection("");
    } else if (change == "a larger font") {
        memo.setFontSize(memo.fontSize() + 4);
    } else if (change == "a wider margin") {
        memo.document()->setDocumentMargin(memo.document()->documentMargin() + 7);
    } else if (change == "all but a line removed") {
        memo.setSelection(10, text.size() - 20);
        memo.replaceSelection("");
    }
    QCOMPARE(asked(), qts());
    QCOMPARE(asked(), qts());
    if (change != "a character typed")
        QVERIFY(asked() != before);
}

QTEST_MAIN(TstMemoWrap)
#include "tst_memo_wrap.moc"
