/*
 * Checks the text side of the store against tables of input and expected output: line breaks,
 * search terms, settings lines, integers, encodings and the mapping of Windows paths to files.
 * Where a slot has a partner ending in _data, Qt Test runs the partner first and then calls the
 * slot once for each row, which fetches its columns by name, so column names and types must agree
 * in both. Most cases are plain function calls on values in memory. The two path tests work on
 * real files in a temporary home, and the order of their steps matters, since each check relies on
 * what the earlier lines left on disk.
 */
#include "base/LineEnds.h"
#include "base/TError.h"
#include "store/IntegerText.h"
#include "store/PathMapping.h"
#include "store/SearchTerms.h"
#include "store/SettingsLines.h"
#include "store/TextEncoding.h"
#include "TestSupport.h"

#include <QtTest>

using namespace store;
using base::crLfLength;
using base::crLfText;
using base::toCrLf;

// Qt Test runs the private slots in the order declared here. workingFolderMadeAgain moves the
// process into a folder it then deletes and does not itself move back, so a slot added after it
// should not count on the working folder.
class StoreFormats : public QObject {
    Q_OBJECT
private slots:
    void lineEnds_data();
    void lineEnds();
    void terms_data();
    void terms();
    void termsJoin();
    void settingsLines_data();
    void settingsLines();
    void numbers_data();
    void numbers();
    void numberErrorMessage();
    void settingsRead_data();
    void settingsRead();
    void encodingRoundTrip_data();
    void encodingRoundTrip();
    void encodingOfEditedText_data();
    void encodingOfEditedText();
    void encodingOfMemoText_data();
    void encodingOfMemoText();
    void pathMapping();
    void workingFolderMadeAgain();
};

void StoreFormats::lineEnds_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("crlf kept") << "a\r\nb\r\n"
                               << "a\r\nb\r\n";
    QTest::newRow("lone lf") << "a\nb\n"
                             << "a\r\nb\r\n";
    QTest::newRow("lone cr") << "a\rb\r"
                             << "a\r\nb\r\n";
    // Only CR followed by LF is one break. Here the LF comes first and stands alone, then the CR
    // is followed by "b" and stands alone too, so two breaks come out.
    QTest::newRow("lf cr is two breaks") << "a\n\rb"
                                         << "a\r\n\r\nb";
    // The first CR is followed by another CR, so it is a break by itself; the second pairs with
    // the LF. Three characters become two breaks, four characters.
    QTest::newRow("cr cr lf") << "\r\r\n"
                              << "\r\n\r\n";
    QTest::newRow("mixed") << "x\r\ny\nz\rw"
                           << "x\r\ny\r\nz\r\nw";
}

void StoreFormats::lineEnds() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(toCrLf(in), out);
    // The length is computed apart from the conversion and must agree with it exactly: "a\nb\n"
    // has 4 characters and must be announced as 6.
    QCOMPARE(crLfLength(in), out.size());
}

void StoreFormats::terms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("terms");
    QTest::newRow("empty file") << "" << QStringList{};
    QTest::newRow("alpha empty beta") << "alpha\r\n\r\nbeta" << QStringList{"alpha", "", "beta"};
    // A break ends a term rather than starting the next, so nothing follows the last one. Settings
    // lines count differently: there the same text has an empty second line.
    QTest::newRow("final break adds no term") << "alpha\r\n" << QStringList{"alpha"};
    QTest::newRow("one empty line") << "\r\n" << QStringList{""};
    QTest::newRow("lone lf and cr") << "a\nb\rc\r\n" << QStringList{"a", "b", "c"};
    // The length is passed because a plain C string would end at the NUL. The term in progress is
    // kept up to the NUL, giving "b", and nothing after it becomes a term.
    QTest::newRow("nul ends the text")
        << QString::fromUtf8("a\r\nb\0c\r\nd", 10) << QStringList{"a", "b"};
    QTest::newRow("nul first") << QString(QChar(0)) + "a" << QStringList{};
    QTest::newRow("duplicates kept") << "x\r\nx\r\n" << QStringList{"x", "x"};
}

void StoreFormats::terms() {
    QFETCH(QString, text);
    QFETCH(QStringList, terms);
    QCOMPARE(splitTerms(text), terms);
}

// Every term is followed by a break, the last one included, which makes joining the inverse of
// splitting. Without the final break a list holding one empty term would give the same empty text
// as a list with no terms, and the empty term would be lost on the next read.
void StoreFormats::termsJoin() {
    QCOMPARE(joinTerms({}), QString());
    QCOMPARE(joinTerms({"alpha", "", "beta"}), QString("alpha\r\n\r\nbeta\r\n"));
    QCOMPARE(joinTerms({""}), QString("\r\n"));
}

// Lines count from 0. Writing replaces what stands between two breaks and leaves the breaks alone;
// a line that does not exist reads as empty, and writing to it leaves the text unchanged, with no
// lines added to reach it.
void StoreFormats::settingsLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("line");    // what reading line `index` gives
    QTest::addColumn<QString>("written"); // the text after writing "N" to line `index`
    QTest::newRow("only secret, line 9") << "secret" << 9 << ""
                                         << "secret";
    QTest::newRow("only secret, line 0") << "secret" << 0 << "secret"
                                         << "N";
    QTest::newRow("empty text has no line 0") << "" << 0 << ""
                                              << "";
    QTest::newRow("middle line keeps its break") << "a\r\nb\r\nc" << 1 << "b"
                                                 << "a\r\nN\r\nc";
    QTest::newRow("last line without break") << "a\r\nb" << 1 << "b"
                                             << "a\r\nN";
    QTest::newRow("final break gives an empty last line") << "a\r\n"
                                                          << 1 << ""
                                                          << "a\r\nN";
    QTest::newRow("past the final empty line") << "a\r\n"
                                               << 2 << ""
                                               << "a\r\n";
    QTest::newRow("empty line in the middle") << "a\r\n\r\nc" << 1 << ""
                                              << "a\r\nN\r\nc";
    QTest::newRow("negative index") << "a" << -1 << ""
                                    << "a";
}

// Reading gives "" both for an empty line and for one that is not there, so the read alone cannot
// tell them apart; the written text does.
void StoreFormats::settingsLines() {
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(QString, line);
    QFETCH(QString, written);
    QCOMPARE(settingsLine(text, index), line);
    QCOMPARE(withSettingsLine(text, index, "N"), written);
}

void StoreFormats::numbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    // A valid number's text is also its row name. The refused texts get a name of their own, since
    // some are empty or differ only in blanks. Their value of 0 is a filler that is never
    // compared.
    const auto ok = [](const char* text, qint32 value) {
        QTest::newRow(text) << QString::fromLatin1(text) << true << int(value);
    };
    const auto bad = [](const char* name, const char* text) {
        QTest::newRow(name) << QString::fromLatin1(text) << false << 0;
    };
    ok("0", 0);
    ok("14", 14);
    ok("16777215", 16777215);
    ok("6541806", 6541806);
    ok("  42", 42);
    ok("+7", 7);
    ok("-7", -7);
    ok("  -0012", -12);
    ok("2147483647", 2147483647);
    // Written as a subtraction because 2147483648 does not fit in an int, and the minus sign is
    // applied only after the literal has got its type.
    ok("-2147483648", -2147483647 - 1);
    ok("$FF", 255);
    ok("$ff", 255);
    ok("x1A", 26);
    ok("X1a", 26);
    ok("0x10", 16);
    ok("0X10", 16);
    ok("-$10", -16);
    ok("+0x7FFFFFFF", 2147483647);
    // The sign comes before the prefix and counts for the range: hexadecimal 80000000 is
    // 2147483648, which fits only when negated. The same digits without the sign are refused
    // below.
    ok("-$80000000", -2147483647 - 1);
    ok("$7FFFFFFF", 2147483647);
    ok("-16777216", -16777216);
    // Leading zeros are no overflow: the range is judged by the value, not by the number of
    // digits.
    ok("00000000000000000000000001", 1);
    bad("empty", "");
    bad("blanks only", "   ");
    // Blanks are skipped in front only; one after the digits makes the whole text invalid.
    bad("trailing blank", "14 ");
    bad("letters", "abc");
    bad("digits then letter", "12a");
    bad("sign only", "-");
    bad("two signs", "+-1");
    bad("blank after sign", "- 1");
    bad("dollar only", "$");
    bad("0x only", "0x");
    bad("hex digit in decimal", "1F");
    bad("not hex after prefix", "$G");
    bad("just above max", "2147483648");
    bad("just below min", "-2147483649");
    bad("hex above max", "$80000000");
    // Hexadecimal is not taken as a bit pattern: this is 4294967295, out of range, and not -1.
    bad("hex all ones", "$FFFFFFFF");
    // Too large even for 64 bits, so a parser that sums up the digits first and checks the range
    // afterwards could wrap round and accept it.
    bad("huge", "99999999999999999999");
    // Only the blank counts as leading space; a tab does not.
    bad("tab before", "\t1");
    bad("decimal point", "1.0");
    bad("double prefix", "0x$1");
    bad("prefix then sign", "$-1");
}

void StoreFormats::numbers() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const std::optional<qint32> parsed = parseInteger(text);
    QCOMPARE(parsed.has_value(), valid);
    // A refused text gives an empty optional, which must not be dereferenced.
    if (valid)
        QCOMPARE(*parsed, qint32(value));
}

void StoreFormats::numberErrorMessage() {
    // The throwing form takes the same notation as parseInteger: the blank is skipped and $10 is
    // 16.
    QCOMPARE(readInteger(" $10"), 16);
    try {
        readInteger("1 4");
        QFAIL("no error");
    } catch (const base::TError& error) {
        // The message quotes the text as it was given, inner blank included.
        QCOMPARE(error.message(), QString("'1 4' is not a valid integer value"));
    }
}

void StoreFormats::settingsRead_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tabs");  // the eight names, joined with '|'
    QTest::addColumn<QString>("read");  // the numbers read, joined with ' '
    QTest::addColumn<QString>("error"); // empty for settings read whole
    const QString names = "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n";
    const QString tabs = "A|B|C|D|E|F|G|H";
    QTest::newRow("eleven lines") << names + "16777215\r\n0\r\n14" << tabs << "16777215 0 14"
                                  << "";
    // Each number may use any notation parseInteger knows: $ff is 255, -0x10 is -16 and +16 is 16.
    // Lines after the eleventh are ignored.
    QTest::newRow("more lines, as start-up reads them")
        << names + " $ff\r\n-0x10\r\n+16\r\nmore\r\n"
        << tabs << "255 -16 16" << "";
    QTest::newRow("bad background") << names + "red\r\n0\r\n14" << tabs << ""
                                    << "'red' is not a valid integer value";
    // Reading stops at the first bad number. The background 255 is kept, 2147483648 is one above
    // the largest value, and the valid 14 after it is not counted as read.
    QTest::newRow("bad text colour, too large")
        << names + "255\r\n2147483648\r\n14" << tabs << "255"
        << "'2147483648' is not a valid integer value";
    QTest::newRow("bad size") << names + "255\r\n0\r\n14 " << tabs << "255 0"
                              << "'14 ' is not a valid integer value";
    // A missing line reads as empty text, and empty text is no integer, hence the message with
    // nothing between its quotes.
    QTest::newRow("size line missing") << names + "255\r\n0" << tabs << "255 0"
                                       << "'' is not a valid integer value";
    // Names that are missing come out empty and are no error by themselves; the error is that of
    // the missing background line. Eight names joined always show seven bars.
    QTest::newRow("two lines") << "Only\r\nTwo" << "Only|Two||||||" << ""
                               << "'' is not a valid integer value";
    QTest::newRow("empty") << "" << "|||||||" << "" << "'' is not a valid integer value";
}

// The one check of the settings lines: every line read, the numbers up to the first bad one, and
// start-up's message for that one.
void StoreFormats::settingsRead() {
    QFETCH(QString, text);
    QFETCH(QString, tabs);
    QFETCH(QString, read);
    QFETCH(QString, error);
    const SettingsRead result = readSettings(text);
    QCOMPARE(
        QStringList(result.settings.tabNames.begin(), result.settings.tabNames.end()).join('|'),
        tabs);
    // The order must be that in which the numbers are read, because numbersRead counts how many
    // from the front are valid. Those beyond the count are left out of the comparison.
    const std::array<qint32, 3> all{result.settings.background, result.settings.textColour,
                                    result.settings.fontSize};
    QStringList numbers;
    for (int k = 0; k < result.numbersRead; ++k)
        numbers << QString::number(all[std::size_t(k)]);
    QCOMPARE(numbers.join(' '), read);
    QCOMPARE(result.error, error);
    QCOMPARE(result.good(), error.isEmpty());
}

// Every file read and written back without edits keeps every byte.
void StoreFormats::encodingRoundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, QByteArray bytes, TextEncoding encoding, bool bom,
                        QString text) {
        QTest::newRow(name) << bytes << int(encoding) << bom << text;
    };
    row("empty", "", TextEncoding::Utf8, false, "");
    row("ascii", "abc\r\n", TextEncoding::Utf8, false, "abc\r\n");
    row("utf-8", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", TextEncoding::Utf8, false,
        QString::fromUtf8("grüß € 😀"));
    row("utf-8 with bom", "\xEF\xBB\xBFhi", TextEncoding::Utf8, true, "hi");
    // Only the first mark is taken off. The second stays in the text as U+FEFF, so writing puts
    // both back.
    row("two boms", "\xEF\xBB\xBF\xEF\xBB\xBFhi", TextEncoding::Utf8, true,
        QString(QChar(0xFEFF)) + "hi");
    row("nul byte", QByteArray("a\0b", 3), TextEncoding::Utf8, false, QString::fromUtf8("a\0b", 3));
    // E9 followed by a blank is no UTF-8 sequence, so the whole file is taken as Windows-1252,
    // where 80 is the euro sign and 93 and 94 are the curly quotes.
    row("windows-1252", "caf\xE9 \x80 \x93quoted\x94", TextEncoding::Windows1252, false,
        QString::fromUtf8("café € “quoted”"));
    // Windows-1252 gives these five bytes no character. They become the code points of the same
    // number, so that they can be written back.
    row("1252 undefined bytes", "\x81\x8D\x8F\x90\x9D", TextEncoding::Windows1252, false,
        QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D"));
    // A lax decoder would read C0 AF as "/" and write it back as the single byte 2F, changing the
    // file. The next two rows likewise hold sequences that strict UTF-8 forbids: they would stand
    // for U+D800 and U+110000.
    row("overlong is not utf-8", "\xC0\xAF", TextEncoding::Windows1252, false,
        QString::fromUtf8("À¯"));
    row("surrogate is not utf-8", "\xED\xA0\x80", TextEncoding::Windows1252, false,
        QString::fromUtf16(u"\u00ED\u00A0\u20AC"));
    row("above U+10FFFF", "\xF4\x90\x80\x80", TextEncoding::Windows1252, false,
        QString::fromUtf16(u"\u00F4\u0090\u20AC\u20AC"));
    row("truncated sequence", "ab\xE2\x82", TextEncoding::Windows1252, false,
        QString::fromUtf16(u"ab\u00E2\u201A"));
    // One invalid byte makes the whole file Windows-1252, mark included: its three bytes become
    // ordinary characters and the flag stays false, so they are written once, as text.
    row("bom then invalid", "\xEF\xBB\xBF\xFF", TextEncoding::Windows1252, false,
        QString::fromUtf16(u"\u00EF\u00BB\u00BF\u00FF"));
}

void StoreFormats::encodingRoundTrip() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    QFETCH(bool, bom);
    QFETCH(QString, text);
    const DecodedText decoded = decodeText(bytes);
    QCOMPARE(decoded.text, text);
    QCOMPARE(int(decoded.encoding), encoding);
    QCOMPARE(decoded.byteOrderMark, bom);
    // Text, encoding and mark are all needed to rebuild the file, so a caller must keep all three
    // from the read until the write.
    const EncodedText encoded = encodeText(decoded.text, decoded.encoding, decoded.byteOrderMark);
    QCOMPARE(encoded.bytes, bytes);
    QCOMPARE(int(encoded.encoding), encoding);
}

// Edited text goes back in the file's encoding while it fits and reads back the same.
void StoreFormats::encodingOfEditedText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("readAs");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("writtenAs");
    QTest::newRow("1252 still fits")
        << QString::fromUtf8("caf\u00E9!") << int(TextEncoding::Windows1252) << false
        << QByteArray("caf\xE9!") << int(TextEncoding::Windows1252);
    // One character outside Windows-1252 moves the whole text to UTF-8, so the accented letter
    // changes too, from E9 to C3 A9. A file never holds both encodings.
    QTest::newRow("1252 no longer fits")
        << QString::fromUtf8("\u00E9 \u4E2D") << int(TextEncoding::Windows1252) << false
        << QByteArray("\xC3\xA9 \xE4\xB8\xAD") << int(TextEncoding::Utf8);
    // "Ã©" in Windows-1252 is C3 A9, which would read back as "é".
    QTest::newRow("1252 bytes that read as utf-8")
        << QString::fromUtf8("\u00C3\u00A9") << int(TextEncoding::Windows1252) << false
        << QByteArray("\xC3\x83\xC2\xA9") << int(TextEncoding::Utf8);
    QTest::newRow("new file gets no bom") << QString("x") << int(TextEncoding::Utf8) << false
                                          << QByteArray("x") << int(TextEncoding::Utf8);
    QTest::newRow("bom kept") << QString::fromUtf8("\u4E2D") << int(TextEncoding::Utf8) << true
                              << QByteArray("\xEF\xBB\xBF\xE4\xB8\xAD") << int(TextEncoding::Utf8);
}

void StoreFormats::encodingOfEditedText() {
    QFETCH(QString, text);
    QFETCH(int, readAs);
    QFETCH(bool, bom);
    QFETCH(QByteArray, bytes);
    QFETCH(int, writtenAs);
    const EncodedText encoded = encodeText(text, TextEncoding(readAs), bom);
    QCOMPARE(encoded.bytes, bytes);
    QCOMPARE(int(encoded.encoding), writtenAs);
    // Whatever encoding was chosen, decodeText has to recover the text from the bytes alone, since
    // nothing in the file names its encoding.
    QCOMPARE(decodeText(encoded.bytes).text, text);
}

// A memo is saved from its document's own text, its line breaks marked: the bytes are those of the
// CR LF text, in Windows-1252 where it fits and reads back the same, else Qt's UTF-8.
void StoreFormats::encodingOfMemoText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("readAs");
    QTest::addColumn<bool>("bom");
    // U+2029, the paragraph separator, stands for a line break in the marked text and becomes CR
    // LF.
    constexpr char16_t kMark = 0x2029;
    const QString pair = QString::fromUtf16(u"\U0001F600");
    const auto ascii = [](qsizetype n) { return QString(n, u'a'); };
    // Puts the given text at index n, with letters on both sides. Positions count UTF-16 units
    // before the marks are widened: at(65535, pair) has the high half at 65535 and the low half at
    // 65536.
    const auto at = [&](qsizetype n, const QString& what) { return ascii(n) + what + ascii(40); };
    struct Row {
        const char* name;
        QString text;
    };
    const std::vector<Row> rows = {
        {"empty", QString()},
        {"marks only", QString(3, QChar(kMark))},
        {"mark first and last", QChar(kMark) + ascii(20) + QChar(kMark)},
        {"nul and control characters", QString::fromUtf16(u"a\0b\u0001\u007F\u2029c")},
        {"accents at the step edges", at(15, "\u00E9") + at(16, "\u20AC") + at(17, "\u00FF")},
        {"pair inside a step", at(14, pair)},
        {"lone high surrogate", at(3, QString(QChar(0xD800))) + QChar(kMark)},
        {"lone low surrogate", at(16, QString(QChar(0xDC00)))},
        {"lone high at the end", ascii(5) + QChar(0xD83D)},
        {"high surrogate before a mark", ascii(5) + QChar(0xD83D) + QChar(kMark)},
        {"mark at the end of a piece", at(65535, QString(QChar(kMark)))},
        {"mark at the start of a piece", at(65536, QString(QChar(kMark)))},
        {"pair across two pieces", at(65535, pair)},
        {"lone high at the end of a piece", at(65535, QString(QChar(0xD800)))},
        {"long lines", (ascii(70000) + QChar(kMark)).repeated(3) + QString::fromUtf16(u"\u00E9")},
        {"does not fit Windows-1252", at(100, QString::fromUtf16(u"\u4E2D")) + QChar(kMark)},
        {"Windows-1252 that reads as UTF-8", QString::fromUtf16(u"\u00C3\u00A9\u2029")},
    };
    // Each text is written three ways. A row asking for Windows-1252 may still end in UTF-8, when
    // the text does not fit or would read back as something else.
    for (const Row& row : rows) {
        QTest::addRow("%s, utf-8", row.name) << row.text << int(TextEncoding::Utf8) << false;
        QTest::addRow("%s, utf-8 with bom", row.name)
            << row.text << int(TextEncoding::Utf8) << true;
        QTest::addRow("%s, 1252", row.name) << row.text << int(TextEncoding::Windows1252) << false;
    }
}

void StoreFormats::encodingOfMemoText() {
    QFETCH(QString, text);
    QFETCH(int, readAs);
    QFETCH(bool, bom);
    const QString crLf = crLfText(text, 0x2029);
    // Checked against a plain replacement first, so that a fault in placing the breaks shows here
    // and not as a difference in the encoded bytes.
    QCOMPARE(crLf, QString(text).replace(QChar(0x2029), QStringLiteral("\r\n")));
    const EncodedText whole = encodeText(crLf, TextEncoding(readAs), bom);
    // The reference: Qt's own encoder, wherever the text leaves Windows-1252.
    if (whole.encoding == TextEncoding::Utf8)
        QCOMPARE(whole.bytes, (bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + crLf.toUtf8());
    // Read back, it is the same text (a surrogate without its other half has no UTF-8).
    if (crLf.isValidUtf16())
        QCOMPARE(decodeText(whole.bytes).text, crLf);
}

void StoreFormats::pathMapping() {
    testing::TempHome home;
    const QString h = home.path();
    // Nothing on disk: the names as given.
    QCOMPARE(mapWindowsPath("c:\\tarvon\\Tarvon.rb1", h), h + "/tarvon/Tarvon.rb1");
    QCOMPARE(mapWindowsPath("C:\\tarvon\\tarvon.mwt", h), h + "/tarvon/tarvon.mwt");
    // A path on drive c: becomes absolute under the home folder, while a bare name stays relative
    // to the working folder.
    QCOMPARE(mapWindowsPath("com.tvn", h), QString("com.tvn"));
    // On disk under other spellings: the folder and the file are found regardless of case.
    QVERIFY(QDir(h).mkdir("TARVON"));
    testing::writeBytes(h + "/TARVON/tarvon.RB1", "x");
    testing::writeBytes(h + "/COM.tvn", "x");
    QCOMPARE(mapWindowsPath("c:\\tarvon\\Tarvon.Rb1", h), h + "/TARVON/tarvon.RB1");
    QCOMPARE(mapWindowsPath("com.tvn", h), QString("COM.tvn"));
    // The exact spelling wins over another match; without one the first match in order.
    testing::writeBytes(h + "/TARVON/Tarvon.rb1", "y");
    // The folder now holds three spellings. "Tarvon.rb1" has an exact match; "tarvon.rb1" has
    // none, and TARVON.rb1 comes first because capitals sort before small letters.
    testing::writeBytes(h + "/TARVON/TARVON.rb1", "z");
    QCOMPARE(mapWindowsPath("c:\\tarvon\\Tarvon.rb1", h), h + "/TARVON/Tarvon.rb1");
    QCOMPARE(mapWindowsPath("c:\\tarvon\\tarvon.rb1", h), h + "/TARVON/TARVON.rb1");
    // A dangling symbolic link still counts as the file.
    QVERIFY(QFile::link(h + "/nowhere", h + "/TARVON/tarvon.mwt"));
    // The link's target does not exist, so a test that follows links would miss it and return the
    // name as asked for, in capitals.
    QCOMPARE(mapWindowsPath("c:\\tarvon\\TARVON.MWT", h), h + "/TARVON/tarvon.mwt");
}

// The program runs in its data folder, which is removed and made again meanwhile: the process is
// left in the removed one, and a bare name then lies in the new folder, matched there.
void StoreFormats::workingFolderMadeAgain() {
    testing::TempHome home;
    const QString folder = home.dataFolder();
    home.makeDataFolder();
    // The process must be inside the folder before it is removed; that is what leaves it in a
    // folder no path leads to any more.
    QVERIFY(QDir::setCurrent(folder));
    QCOMPARE(mapWindowsPath("com.tvn", home.path(), folder), QString("com.tvn"));
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QDir(home.path()).mkdir("tarvon"));
    // The new folder has the old path but is another folder, and a relative name would still be
    // looked up in the removed one. The name therefore comes back as a full path.
    QCOMPARE(mapWindowsPath("com.tvn", home.path(), folder), folder + "/com.tvn");
    testing::writeBytes(folder + "/COM.TVN", "x");
    QCOMPARE(mapWindowsPath("com.tvn", home.path(), folder), folder + "/COM.TVN");
    // A drive path is built from the home folder and does not depend on the working folder, so it
    // maps as usual.
    QCOMPARE(mapWindowsPath("c:\\tarvon\\Tarvon.rb1", home.path(), folder), folder + "/Tarvon.rb1");
}

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(StoreFormats)
#include "tst_store_formats.moc"
