// The memo stand-in: text in and out with CR LF breaks, positions counted with CR LF as two
// characters, and the displayed (wrapped) line count.
#include "base/LineEnds.h"
#include "store/TextEncoding.h"
#include "WindowFixture.h"

#include <QtTest>

using namespace platform;

// The tests share one window and, through memo(), one memo, and Qt Test runs them in the order
// they stand. Text, colours and type size therefore carry over from row to row, so a test sets the
// text it needs first, and one that changes the size ends by setting 14 again. redoKeys alone
// builds a memo of its own.
class TestMemo : public QObject {
    Q_OBJECT
    // Layout only: no stored files are read.
    std::unique_ptr<testing::Window> window;
    // Not owning: it points into the window and is valid only from initTestCase to
    // cleanupTestCase.
    TForm1* form = nullptr;

    // A memo of the real window, on a page that is not shown.
    TMemo* memo() { return form->MemC; }

private slots:
    void initTestCase() {
        // Called before the window is built, so that its widgets are created with the substitutes
        // already in place.
        installFontSubstitutes();
        window = std::make_unique<testing::Window>(
            testing::FileSet{}, testing::Window::Options{.anotherCopyRunning = true});
        form = window->form.get();
    }
    void cleanupTestCase() {
        // Cleared before the window goes, as the form it points to is destroyed with it.
        form = nullptr;
        window.reset();
    }

    // Both redo keys redo, on every platform; a read-only memo takes neither.
    void redoKeys_data() {
        QTest::addColumn<QKeyCombination>("redo");
        QTest::newRow("Ctrl+Y") << QKeyCombination(Qt::ControlModifier, Qt::Key_Y);
        QTest::newRow("Ctrl+Shift+Z")
            << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
    }
    void redoKeys() {
        QFETCH(QKeyCombination, redo);
        // This local hides the memo() method: read-only state and undo history stay out of the
        // shared memo.
        TMemo memo;
        QTest::keyClicks(&memo, "abc");
        QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(memo.text(), QString());
        QTest::keyClick(&memo, redo.key(), redo.keyboardModifiers());
        QCOMPARE(memo.text(), QString("abc"));
        // Undone once more so that a redo is waiting. Without this step the text would still be
        // "abc" and the read-only check below could not tell a refused redo from one with nothing
        // to do. The memo turns read-only only after the undo, since a read-only editor need not
        // take that key either.
        QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
        memo.setReadOnly(true);
        QTest::keyClick(&memo, redo.key(), redo.keyboardModifiers());
        QCOMPARE(memo.text(), QString());
    }

    void textRoundTrip_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("crlf") << "ab\r\ncd"
                              << "ab\r\ncd";
        QTest::newRow("final break") << "ab\r\n"
                                     << "ab\r\n";
        QTest::newRow("lone lf") << "ab\ncd\n"
                                 << "ab\r\ncd\r\n";
        QTest::newRow("lone cr") << "ab\rcd"
                                 << "ab\r\ncd";
        QTest::newRow("empty lines") << "\r\n\r\nx"
                                     << "\r\n\r\nx";
        // QTextDocument::toPlainText() would give a plain space here, so text() cannot be built on
        // it without losing the character.
        QTest::newRow("no-break space")
            << QString::fromUtf8("a\u00a0b") << QString::fromUtf8("a\u00a0b");
        // The length 3 is passed because a plain C string would end at the NUL and leave only "a".
        QTest::newRow("nul") << QString::fromUtf8("a\0b", 3) << QString::fromUtf8("a\0b", 3);
        QTest::newRow("tab and umlaut") << QString::fromUtf8("\tä€") << QString::fromUtf8("\tä€");
    }
    void textRoundTrip() {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        memo()->setText(given);
        // Lone CR and lone LF come out as CR LF, so "ab\rcd", five characters, is read back as
        // six.
        QCOMPARE(memo()->text(), stored);
        // The memo's own form is that text with a LF for each break, as the document counts it.
        QCOMPARE(memo()->lfText(), base::withLfBreaks(stored));
        // Setting text leaves the caret at the start with nothing selected, whatever the row
        // before left behind.
        QCOMPARE(memo()->selStart(), 0);
        QCOMPARE(memo()->selLength(), 0);
    }

    // QTextDocument uses these three characters as its own block and frame boundaries, so its raw
    // text cannot tell a given U+2029 from a line break. The memo has to hand back the text as it
    // was given for as long as nobody edits it.
    void charactersTheDocumentTakesForBreaks_data() {
        QTest::addColumn<QString>("given");
        QTest::newRow("paragraph separator") << QString::fromUtf8("a\u2029b\r\nc");
        QTest::newRow("frame start") << QString::fromUtf8("a\uFDD0b");
        QTest::newRow("frame end") << QString::fromUtf8("a\uFDD1b");
    }
    void charactersTheDocumentTakesForBreaks() {
        QFETCH(QString, given);
        memo()->setText(given);
        QCOMPARE(memo()->text(), given);
        QCOMPARE(memo()->lfText(), base::withLfBreaks(given));
        // Neither a new size nor counting the lines is an edit.
        memo()->setFontSize(20);
        memo()->lineCount();
        memo()->setFontSize(14);
        QCOMPARE(memo()->text(), given);
        // An edit makes the text what the memo shows.
        memo()->setSelection(0, 0);
        // From here the text follows the document, so a boundary character that was given may now
        // read as CR LF. The check compares with the document's raw text and not with a fixed
        // string.
        memo()->replaceSelection(QStringLiteral("x"));
        QCOMPARE(memo()->text(), memo()->withCrLf(memo()->document()->toRawText()));
        QCOMPARE(memo()->lfText(), base::withLfBreaks(memo()->text()));
        QVERIFY(memo()->text().startsWith(QLatin1String("xa")));
        // New text replaces all that was kept of the earlier one, edited or not.
        memo()->setText(QStringLiteral("plain"));
        QCOMPARE(memo()->text(), QStringLiteral("plain"));
    }

    // Shut-down saves a memo's text as its document holds it, each break as CR LF; after edits
    // anywhere, with undo and a pair of surrogates typed in two halves, that is still so.
    void textAfterEdits() {
        memo()->setText(QStringLiteral("first line\r\nsecond line\r\nthird"));
        const auto check = [&] {
            // The expected text is worked out here from the raw document, where U+2029 parts the
            // blocks, and not through withCrLf(), so that a mistake there cannot hide itself.
            QCOMPARE(memo()->text(), QString(memo()->document()->toRawText())
                                         .replace(QChar(0x2029), QStringLiteral("\r\n")));
            QCOMPARE(memo()->lfText(), base::withLfBreaks(memo()->text()));
        };
        memo()->setSelection(6, 0);
        memo()->replaceSelection(QStringLiteral("inserted\r\nbreak "));
        check();
        // Takes "rst i" out of "first inserted", leaving "finserted": the cut joins old text with
        // text inserted just before.
        memo()->setSelection(2, 5);
        memo()->replaceSelection(QString());
        check();
        // The size of text() counts CR LF as two, the unit setSelection() takes, so this puts the
        // caret at the very end.
        memo()->setSelection(memo()->text().size(), 0);
        // The two halves of U+1F600 arrive as separate edits. The check waits for the second, and
        // the encoded text must then end in the one four-byte sequence F0 9F 98 80, which shows
        // that the halves were joined.
        memo()->replaceSelection(QString(QChar(0xD83D)));
        memo()->replaceSelection(QString(QChar(0xDE00)));
        check();
        QVERIFY(store::encodeText(memo()->text(), store::TextEncoding::Utf8, false)
                    .bytes.endsWith("\xF0\x9F\x98\x80"));
        // How much one undo takes back is left open; only the agreement between text() and the
        // document is checked.
        memo()->undo();
        check();
        memo()->setText(QString());
        check();
        QCOMPARE(memo()->text(), QString());
    }

    void positions_data() {
        QTest::addColumn<qsizetype>("crlf");
        QTest::addColumn<qsizetype>("qt");
        // "ab" CR LF "cd" CR LF CR LF "ef": Qt counts each break as one character.
        QTest::newRow("start") << qsizetype(0) << qsizetype(0);
        QTest::newRow("end of first line") << qsizetype(2) << qsizetype(2);
        QTest::newRow("between CR and LF") << qsizetype(3) << qsizetype(2);
        QTest::newRow("second line") << qsizetype(4) << qsizetype(3);
        QTest::newRow("in second line") << qsizetype(5) << qsizetype(4);
        QTest::newRow("empty line") << qsizetype(8) << qsizetype(6);
        QTest::newRow("last line") << qsizetype(10) << qsizetype(7);
        QTest::newRow("end") << qsizetype(12) << qsizetype(9);
        QTest::newRow("past end") << qsizetype(99) << qsizetype(9);
    }
    void positions() {
        QFETCH(qsizetype, crlf);
        QFETCH(qsizetype, qt);
        memo()->setText(QStringLiteral("ab\r\ncd\r\n\r\nef"));
        QCOMPARE(memo()->toQtPosition(crlf), qt);
        // These two rows do not map back to themselves: 3, inside a break, becomes 2 and would
        // return as 2, and 99 is held to the end, 9, which would return as 12.
        if (crlf != 3 && crlf != 99)
            QCOMPARE(memo()->toCrLfPosition(qt), crlf);
    }

    void selection() {
        memo()->setText(QStringLiteral("ab\r\ncd\r\n\r\nef"));
        memo()->setSelection(1, 5); // "b" CR LF "cd"
        QCOMPARE(memo()->selStart(), 1);
        QCOMPARE(memo()->selLength(), 5);
        // Qt gives the break as a single U+2029, so a selection of length 5 is four characters
        // here.
        QCOMPARE(memo()->textCursor().selectedText(), QString::fromUtf16(u"b\u2029cd"));
        memo()->replaceSelection(QStringLiteral("X\r\nY"));
        QCOMPARE(memo()->text(), QStringLiteral("aX\r\nY\r\n\r\nef"));
        QCOMPARE(memo()->selStart(), 5); // the caret after the inserted text
        QCOMPARE(memo()->selLength(), 0);
        // Lone CR and lone LF in inserted text are line breaks too.
        memo()->setText(QString());
        // The memo is empty, so the caret can only be at 0 and the inserted text is the whole
        // result.
        memo()->replaceSelection(QStringLiteral("a\rb\nc"));
        QCOMPARE(memo()->text(), QStringLiteral("a\r\nb\r\nc"));
    }

    void find_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<qsizetype>("from");
        QTest::addColumn<qsizetype>("found");
        QTest::newRow("first") << "cat concat"
                               << "cat" << qsizetype(0) << qsizetype(0);
        QTest::newRow("inside a word") << "cat concat"
                                       << "cat" << qsizetype(3) << qsizetype(7);
        // The search starts at 10, the end of the text, and must not go round to the hit at 0.
        QTest::newRow("no wrap") << "cat concat"
                                 << "cat" << qsizetype(10) << qsizetype(-1);
        QTest::newRow("case matters") << "cat concat"
                                      << "Cat" << qsizetype(0) << qsizetype(-1);
        QTest::newRow("empty never found") << "cat"
                                           << "" << qsizetype(0) << qsizetype(-1);
        QTest::newRow("later line, CR LF counted") << "ab\r\ncd\r\nxcat"
                                                   << "cat" << qsizetype(0) << qsizetype(9);
        QTest::newRow("from inside a line") << "cat\r\ncat"
                                            << "cat" << qsizetype(1) << qsizetype(5);
        QTest::newRow("across a break") << "ab\r\ncd"
                                        << "b\r\nc" << qsizetype(0) << qsizetype(1);
        // The first "a b" look-alike holds U+00A0 and is passed over; the hit is the one with a
        // plain space, at 4.
        QTest::newRow("no-break space exact")
            << QString::fromUtf8("a\u00a0b a b") << "a b" << qsizetype(0) << qsizetype(4);
    }
    void find() {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        QFETCH(qsizetype, from);
        QFETCH(qsizetype, found);
        memo()->setText(text);
        // Both the start and the result count CR LF as two: in "ab\r\ncd\r\nxcat" the hit is at 9,
        // where Qt's own count would give 7.
        QCOMPARE(memo()->find(needle, from), found);
    }

    void lineCount_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("one word") << "word" << 1;
        // A final break opens no further line in this count, and empty text has 0 lines, not 1. So
        // "a\r\n\r\n" counts 2 although the document holds three blocks.
        QTest::newRow("one word and a break") << "word\r\n" << 1;
        QTest::newRow("two lines") << "a\r\nb" << 2;
        QTest::newRow("empty line between") << "a\r\n\r\nb" << 3;
        QTest::newRow("two breaks at the end") << "a\r\n\r\n" << 2;
    }
    void lineCount() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        memo()->setText(text);
        QCOMPARE(memo()->lineCount(), lines);
    }

    void longParagraphWraps() {
        QString paragraph;
        // Each round adds 12 characters, so 250 rounds reach exactly 3000 and left(3000) cuts
        // nothing.
        while (paragraph.size() < 3000)
            paragraph += QStringLiteral("lorem ipsum ");
        memo()->setText(paragraph.left(3000));
        // The exact count depends on font and width, so it is only compared with 1 and with the
        // counts at other sizes.
        const int wrapped = memo()->lineCount();
        QVERIFY2(wrapped > 1, qPrintable(QString::number(wrapped)));
        // A larger type wraps into more lines.
        memo()->setFontSize(24);
        QVERIFY(memo()->lineCount() > wrapped);
        // Going back to 14 must give the first count again, which a count left over from size 24
        // would not.
        memo()->setFontSize(14);
        QCOMPARE(memo()->lineCount(), wrapped);
    }

    void coloursAndSizeKeptAsGiven() {
        memo()->setColor(TColor{-16777211}); // a system colour number
        QCOMPARE(memo()->color().value, -16777211);
        memo()->setFontColor(rgbColor(255, 0, 0));
        QCOMPARE(memo()->fontColor(), rgbColor(255, 0, 0));
        QCOMPARE(memo()->palette().color(QPalette::Text), QColor(255, 0, 0));
        memo()->setFontSize(0); // not showable: shown at the nearest size, kept as given
        QCOMPARE(memo()->fontSize(), 0);
        QCOMPARE(memo()->font().pixelSize(), 1);
        memo()->setFontSize(100000);
        QCOMPARE(memo()->fontSize(), 100000);
        // Only an upper bound is checked for the size shown, while fontSize() still returns the
        // 100000 that was set.
        QVERIFY(memo()->font().pixelSize() <= 2000);
        memo()->setFontSize(14);
        // The size is not a pixel count: 14 is shown at 19 pixels.
        QCOMPARE(memo()->font().pixelSize(), 19);
    }

    void colourNumbers_data() {
        QTest::addColumn<qint32>("value");
        QTest::addColumn<QColor>("shown");
        QTest::newRow("black") << qint32(0) << QColor(0, 0, 0);
        QTest::newRow("white") << qint32(16777215) << QColor(255, 255, 255);
        // Red is in the lowest byte: 6541806 is 0x63D1EE, so red is 0xEE (238), green 0xD1 (209)
        // and blue 0x63 (99).
        QTest::newRow("memo default") << qint32(6541806) << QColor(238, 209, 99);
        QTest::newRow("high byte ignored") << qint32(0x02FF0000) << QColor(0, 0, 255);
        // Negative numbers here have FF as the high byte and an index below it: -16777208 is
        // 0xFF000008. The expected colour is read from the running palette, as it differs between
        // desktops.
        QTest::newRow("window text")
            << qint32(-16777208) << QGuiApplication::palette().color(QPalette::Text);
        QTest::newRow("tooltip background")
            << qint32(-16777192) << QGuiApplication::palette().color(QPalette::ToolTipBase);
        // Index 100 has no palette colour behind it and falls back to black.
        QTest::newRow("unknown system colour") << qint32(-16777116) << QColor(0, 0, 0);
    }
    void colourNumbers() {
        QFETCH(qint32, value);
        QFETCH(QColor, shown);
        QCOMPARE(toQColor(TColor{value}), shown);
    }
};

// The tests create widgets, so they need the application object that this macro sets up before it
// runs them.
QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
