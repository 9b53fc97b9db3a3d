// Wrapping a memo: ordinary text wraps at word boundaries; a paragraph holding a run without a
// break point too long for word wrap wraps anywhere at the memo's width, as an edit control
// does, and is laid out in time that grows with its length only. The text, its selection
// positions and the line count stay exact.
#include "platform/widgets/TMemo.h"
#include "platform/widgets/WrapLayout.h"

#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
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

// Qt's plain-text layout, recording what the document asks of it.
class RecordingLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;
    QList<QList<int>> changes;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override {
        changes << QList<int>{from, charsRemoved, charsAdded};
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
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
    void settingTheDocumentOptionOnlyTellsItsLayout();
    void everyLaidOutParagraphHasItsOwnOption_data();
    void everyLaidOutParagraphHasItsOwnOption();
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
    const QTextBlock longOne = memo.document()->findBlockByNumber(1);
    const auto linesOfLongOne = [&] {
        return std::pair(longOne.layout()->lineCount(),
                         layoutOf(memo).QPlainTextDocumentLayout::blockBoundingRect(longOne));
    };
    const auto linesBefore = linesOfLongOne();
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
    // Keeping a layout or giving it up changes none of its lines.
    if (action.startsWith("focus") || action == "to the last paragraph" || action.isEmpty())
        QCOMPARE(linesOfLongOne(), linesBefore);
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

// Qt offers no way to give one paragraph of a plain-text document an option of its own: its
// layout lays every paragraph out with the document's option. The memo's layout sets that
// option for the time it lays out a paragraph, and relies on what Qt does then: setting it
// tells the layout alone (a request to lay out everything again, which the memo's layout
// skips), and the document, its text, its undo history and the lines laid out stay as they are.
// Should a Qt release do more, this fails.
void TstMemoWrap::settingTheDocumentOptionOnlyTellsItsLayout() {
    QTextDocument document;
    auto* layout = new RecordingLayout(&document);
    document.setDocumentLayout(layout);
    document.setPlainText(prose(200) + "\n" + run(3000) + "\n" + prose(20));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        QVERIFY(layout->blockBoundingRect(block).height() > 0);
    const int revision = document.revision();
    const bool undo = document.isUndoAvailable();
    QSignalSpy contentsChange(&document, &QTextDocument::contentsChange);
    QSignalSpy contentsChanged(&document, &QTextDocument::contentsChanged);
    QSignalSpy undoAdded(&document, &QTextDocument::undoCommandAdded);
    QSignalSpy modified(&document, &QTextDocument::modificationChanged);
    layout->changes.clear();

    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAnywhere);
    document.setDefaultTextOption(option);

    QCOMPARE(layout->changes, (QList<QList<int>>{{0, 0, document.characterCount()}}));
    QCOMPARE(document.defaultTextOption().wrapMode(), QTextOption::WrapAnywhere);
    QCOMPARE(contentsChange.count(), 0);
    QCOMPARE(contentsChanged.count(), 0);
    QCOMPARE(undoAdded.count(), 0);
    QCOMPARE(modified.count(), 0);
    QCOMPARE(document.revision(), revision);
    QCOMPARE(document.isUndoAvailable(), undo);
    // Qt's own layout lays everything out again: the lines go (each paragraph is laid out anew
    // when next asked for). The memo's layout skips that request; the lines it relies on are
    // Qt's, made by the next lay-out, with the option set at that time.
    const QTextBlock first = document.firstBlock();
    QCOMPARE(first.layout()->lineCount(), 0);
    layout->blockBoundingRect(first);
    QCOMPARE(first.layout()->textOption().wrapMode(), QTextOption::WrapAnywhere);
}

// Whatever the memo is asked to do, Qt lays paragraphs out only where the memo's layout gives
// each its own option (when a paragraph without lines is measured, and when the text changes),
// so that every paragraph with lines has its own option, and the document keeps the memo's.
void TstMemoWrap::everyLaidOutParagraphHasItsOwnOption_data() {
    QTest::addColumn<QString>("action");
    for (const char* action :
         {"shown", "narrower", "wider", "scrolled to the end", "Ctrl+End", "Ctrl+End, then Page Up",
          "typed into each paragraph", "a line break typed into the run", "select all",
          "a larger font", "clicked into the run"})
        QTest::newRow(action) << QString::fromLatin1(action);
}

void TstMemoWrap::everyLaidOutParagraphHasItsOwnOption() {
    QFETCH(QString, action);
    FocusHost host;
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    TMemo& memo = *host.memo;
    QString text;
    for (int i = 0; i < 40; ++i)
        text += prose(30 + i) + "\r\n";
    text += run(100'000) + "\r\n";
    for (int i = 0; i < 40; ++i)
        text += prose(30 + i) + "\r\n";
    memo.setText(text);
    memo.setFocus();
    QTRY_VERIFY(memo.hasFocus());
    QTextDocument& document = *memo.document();
    if (action == "narrower" || action == "wider") {
        memo.resize(action == "wider" ? 900 : 500, memo.height());
    } else if (action == "scrolled to the end") {
        memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum());
    } else if (action.startsWith("Ctrl+End")) {
        QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
        if (action.endsWith("Page Up"))
            for (int i = 0; i < 30; ++i)
                QTest::keyClick(&memo, Qt::Key_PageUp);
    } else if (action == "typed into each paragraph") {
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            QTextCursor at(block);
            at.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 3);
            memo.setTextCursor(at);
            QTest::keyClicks(&memo, "ab");
        }
    } else if (action == "a line break typed into the run") {
        memo.setTextCursor(QTextCursor(document.findBlockByNumber(40)));
        memo.moveCursor(QTextCursor::Down);
        QTest::keyClick(&memo, Qt::Key_Return);
    } else if (action == "select all") {
        QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    } else if (action == "a larger font") {
        memo.setFontSize(memo.fontSize() + 6);
    } else if (action == "clicked into the run") {
        memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum() / 2);
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, memo.viewport()->rect().center());
    }
    memo.viewport()->repaint();
    QCoreApplication::processEvents();

    const QTextOption option = layoutOf(memo).memoOption();
    QCOMPARE(option.wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QCOMPARE(document.defaultTextOption().wrapMode(), option.wrapMode());
    int laidOut = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() == 0)
            continue;
        ++laidOut;
        QVERIFY2(wrapOf(block) == platform::paragraphOption(option, block.text()).wrapMode(),
                 qPrintable(QStringLiteral("paragraph %1").arg(block.blockNumber())));
    }
    QVERIFY(laidOut > 0);
}

QTEST_MAIN(TstMemoWrap)
#include "tst_memo_wrap.moc"
