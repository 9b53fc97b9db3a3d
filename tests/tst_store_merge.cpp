#include "base/ChangedSpan.h"
#include "store/MarkerLines.h"
#include "store/TextMerge.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace store;

namespace {

// "a|b|" stands for "a\r\nb\r\n": the tables stay readable.
QString lines(const char* text) {
    return QString::fromUtf8(text).replace(u'|', QStringLiteral("\r\n"));
}

const QString kOurs = QStringLiteral("memo B in Tarvoner");
const QString kTheirs = QStringLiteral("Tarvon.rb2 as saved by another program");

// The library's merge of the whole texts, untrimmed: what mergeText must agree with.
MergedText wholeMerge(const QString& base, const QString& ours, const QString& theirs) {
    return store::mergeWhole(base, ours, theirs, kOurs, kTheirs);
}

// A table of three-way merges: the base, our side, theirs, what they merge to, and whether
// some lines conflict.
void addMergeColumns() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("merged");
    QTest::addColumn<bool>("conflicts");
}

void row(const char* name, const char* base, const char* ours, const char* theirs,
         const char* merged, bool conflicts) {
    QTest::newRow(name) << lines(base) << lines(ours) << lines(theirs) << lines(merged)
                        << conflicts;
}

} // namespace

class StoreMerge : public QObject {
    Q_OBJECT
private slots:
    void merge_data();
    void merge();
    void agreesWithWholeMerge();
    void conflictKeepsBothSides();
    void settings_data();
    void settings();
    void terms_data();
    void terms();
    void span_data();
    void span();
    void sameButMarkerLabels_data();
    void sameButMarkerLabels();
};

void StoreMerge::merge_data() {
    addMergeColumns();
    row("theirs alone changed", "a|b|c|", "a|b|c|", "a|B|c|", "a|B|c|", false);
    row("ours alone changed", "a|b|c|", "a|B|c|", "a|b|c|", "a|B|c|", false);
    row("the same change on both sides", "a|b|c|", "a|X|c|", "a|X|c|", "a|X|c|", false);
    row("lines apart", "a|b|c|d|e|", "a|B|c|d|e|", "a|b|c|D|e|", "a|B|c|D|e|", false);
    row("theirs before ours", "a|b|c|d|e|", "a|b|c|D|e|", "A|b|c|d|e|", "A|b|c|D|e|", false);
    row("one line between", "a|b|c|", "A|b|c|", "a|b|C|", "A|b|C|", false);
    row("ours at the start, theirs at the end", "a|b|c|", "new|a|b|c|", "a|b|c|added|",
        "new|a|b|c|added|", false);
    row("last line without a break", "x|m|y", "x|m|yz", "X|m|y", "X|m|yz", false);
    row("neighbours, the last without a break", "x|y", "x|yz", "X|y",
        "<<<<<<< memo B in Tarvoner|x|yz|=======|X|y|"
        ">>>>>>> Tarvon.rb2 as saved by another program|",
        true);
    // Ours reaches round theirs: the library merges the stretch they share.
    row("interleaved, merged by the library", "1|2|3|4|5|6|7|", "1|two|3|4|5|six|7|",
        "1|2|3|four|5|6|7|", "1|two|3|four|5|six|7|", false);
    row("deleted here, edited elsewhere far off", "a|b|c|d|e|", "a|c|d|e|", "a|b|c|d|E|",
        "a|c|d|E|", false);
    row("the same line changed differently", "a|b|c|", "a|mine|c|", "a|yours|c|",
        "a|<<<<<<< memo B in Tarvoner|mine|=======|yours|"
        ">>>>>>> Tarvon.rb2 as saved by another program|c|",
        true);
    row("neighbouring lines conflict", "a|b|c|d|", "a|B|c|d|", "a|b|C|d|",
        "a|<<<<<<< memo B in Tarvoner|B|c|=======|b|C|"
        ">>>>>>> Tarvon.rb2 as saved by another program|d|",
        true);
    row("non-ASCII on both sides", "été|hiver|", "été|Winter ☃|", "été|invierno 𝄞|",
        "été|<<<<<<< memo B in Tarvoner|Winter ☃|=======|invierno 𝄞|"
        ">>>>>>> Tarvon.rb2 as saved by another program|",
        true);
    row("empty base, both wrote", "", "mine|", "yours|",
        "<<<<<<< memo B in Tarvoner|mine|=======|yours|"
        ">>>>>>> Tarvon.rb2 as saved by another program|",
        true);
}

void StoreMerge::merge() {
    QFETCH(QString, base);
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    QFETCH(QString, merged);
    QFETCH(bool, conflicts);
    const MergedText result = mergeText(base, ours, theirs, kOurs, kTheirs);
    QCOMPARE(result.text, merged);
    QCOMPARE(result.conflicts, conflicts);
}

// Only the stretch both sides touch goes to the library: over random edits of a text with
// repeated lines, the outcome must be what merging the whole texts gives.
void StoreMerge::agreesWithWholeMerge() {
    QRandomGenerator random(17);
    const QStringList words{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                            QStringLiteral("d"), QStringLiteral("")};
    const auto edited = [&](QStringList text) {
        const int edits = int(random.bounded(4));
        for (int e = 0; e < edits; ++e) {
            const int at = int(random.bounded(text.size() + 1));
            switch (random.bounded(3)) {
            case 0:
                text.insert(at, words[random.bounded(words.size())] + QStringLiteral("+"));
                break;
            case 1:
                if (at < text.size())
                    text.removeAt(at);
                break;
            default:
                if (at < text.size())
                    text[at] = words[random.bounded(words.size())] + QStringLiteral("*");
            }
        }
        return text;
    };
    const auto join = [](const QStringList& text) {
        QString joined;
        for (const QString& line : text)
            joined += line + QStringLiteral("\r\n");
        return joined;
    };
    for (int round = 0; round < 2000; ++round) {
        QStringList base;
        const int count = int(random.bounded(12));
        for (int i = 0; i < count; ++i)
            base << words[random.bounded(words.size())];
        const QString b = join(base), o = join(edited(base)), t = join(edited(base));
        const MergedText trimmed = mergeText(b, o, t, kOurs, kTheirs);
        const MergedText whole = wholeMerge(b, o, t);
        const auto fail = [&](const char* what) {
            QFAIL(qPrintable(QStringLiteral("%1: base %2 ours %3 theirs %4 gave %5, whole %6")
                                 .arg(QLatin1String(what), b, o, t, trimmed.text, whole.text)
                                 .replace(QStringLiteral("\r\n"), QStringLiteral("|"))));
        };
        // Where a deleted line repeats its neighbour, which copy went is a guess: the whole
        // merge may call a conflict what the trimmed one merges. Otherwise both agree.
        if (!whole.conflicts && (trimmed.conflicts || trimmed.text != whole.text))
            fail("a clean merge of the whole texts differs");
    }
}

// A conflict in a long text loses nothing of either side, and its lines keep CR LF breaks.
void StoreMerge::conflictKeepsBothSides() {
    QString base;
    for (int i = 0; i < 2000; ++i)
        base += QStringLiteral("line %1\r\n").arg(i);
    QString ours = base, theirs = base;
    ours.replace(QStringLiteral("line 1000\r\n"), QStringLiteral("ours 1000\r\n"));
    theirs.replace(QStringLiteral("line 1000\r\n"), QStringLiteral("theirs 1000\r\n"));
    ours.prepend(QStringLiteral("top\r\n"));
    theirs.append(QStringLiteral("bottom"));
    const MergedText result = mergeText(base, ours, theirs, kOurs, kTheirs);
    QVERIFY(result.conflicts);
    QVERIFY(result.text.startsWith(QStringLiteral("top\r\nline 0\r\n")));
    QVERIFY(result.text.endsWith(QStringLiteral("line 1999\r\nbottom")));
    QVERIFY(result.text.contains(QStringLiteral("<<<<<<< memo B in Tarvoner\r\nours 1000\r\n"
                                                "=======\r\ntheirs 1000\r\n>>>>>>> Tarvon.rb2")));
    QCOMPARE(result.text.count(u'\n'), result.text.count(QStringLiteral("\r\n")));
}

void StoreMerge::settings_data() {
    addMergeColumns();
    row("their tab name taken", "A|B|255|14|", "A|B|255|14|", "A|Bee|255|14|", "A|Bee|255|14|",
        false);
    row("ours and theirs on different lines, even neighbours", "A|B|255|14|", "A|B|255|20|",
        "A|B|99|14|", "A|B|99|20|", false);
    row("the same line: ours stays", "A|B|255|14|", "A|B|255|20|", "A|B|255|9|", "A|B|255|20|",
        true);
    row("the same value on both sides", "A|B|", "A|C|", "A|C|", "A|C|", false);
    row("a line they added", "A|B", "A|B", "A|B|extra", "A|B|extra", false);
    row("empty base", "", "", "A|B|", "A|B|", false);
}

void StoreMerge::settings() {
    QFETCH(QString, base);
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    QFETCH(QString, merged);
    QFETCH(bool, conflicts);
    const MergedText result = mergeSettings(base, ours, theirs);
    QCOMPARE(result.text, merged);
    QCOMPARE(result.conflicts, conflicts);
}

void StoreMerge::terms_data() {
    QTest::addColumn<QStringList>("base");
    QTest::addColumn<QStringList>("ours");
    QTest::addColumn<QStringList>("theirs");
    QTest::addColumn<QStringList>("merged");
    using L = QStringList;
    QTest::newRow("theirs alone, their order")
        << L{"a", "b"} << L{"a", "b"} << L{"b", "a", "c"} << L{"b", "a", "c"};
    QTest::newRow("ours alone") << L{"a", "b"} << L{"a", "b", "x"} << L{"a", "b"}
                                << L{"a", "b", "x"};
    QTest::newRow("both added") << L{"a"} << L{"a", "x"} << L{"a", "y"} << L{"a", "x", "y"};
    QTest::newRow("each removed one") << L{"a", "b", "c"} << L{"a", "c"} << L{"a", "b"} << L{"a"};
    QTest::newRow("added here, removed there")
        << L{"a", "b"} << L{"a", "b", "x"} << L{"b"} << L{"b", "x"};
    QTest::newRow("both added the same") << L{} << L{"x"} << L{"x", "y"} << L{"x", "y"};
}

void StoreMerge::terms() {
    QFETCH(QStringList, base);
    QFETCH(QStringList, ours);
    QFETCH(QStringList, theirs);
    QFETCH(QStringList, merged);
    QCOMPARE(mergeTerms(base, ours, theirs), merged);
}

void StoreMerge::span_data() {
    QTest::addColumn<QString>("was");
    QTest::addColumn<QString>("now");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("replacementLength");
    QTest::newRow("same") << "abc"
                          << "abc" << 3 << 0 << 0;
    QTest::newRow("middle") << "abcdef"
                            << "abXYef" << 2 << 2 << 2;
    QTest::newRow("insert in a run") << "aaaa"
                                     << "aaaaa" << 4 << 0 << 1;
    QTest::newRow("all new") << "abc"
                             << "xyz" << 0 << 3 << 3;
    QTest::newRow("to empty") << "abc"
                              << "" << 0 << 3 << 0;
    // 𝄞 and 𝄠 share their high surrogate: the span starts before it.
    QTest::newRow("surrogate pair kept whole") << "x𝄞y"
                                               << "x𝄠y" << 1 << 2 << 2;
    QString longText(20000, u'a');
    QString longChanged = longText;
    longChanged[12345] = u'b';
    QTest::newRow("past the blocks") << longText << longChanged << 12345 << 1 << 1;
}

void StoreMerge::span() {
    QFETCH(QString, was);
    QFETCH(QString, now);
    QFETCH(int, from);
    QFETCH(int, length);
    QFETCH(int, replacementLength);
    const base::ChangedSpan span = base::changedSpan(was, now);
    QCOMPARE(span.from, from);
    QCOMPARE(span.length, length);
    QCOMPARE(span.replacementLength, replacementLength);
    QString rebuilt = was;
    rebuilt.replace(span.from, span.length, now.sliced(span.from, span.replacementLength));
    QCOMPARE(rebuilt, now);
}

void StoreMerge::sameButMarkerLabels_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    const QString block = lines("x|<<<<<<< tab C|mine|=======|theirs|>>>>>>> tab C, as typed on "
                                "laptop|y");
    QTest::newRow("the same text") << block << block << true;
    QTest::newRow("the machine named otherwise")
        << block << QString(block).replace("on laptop", "on another machine") << true;
    QTest::newRow("a line of text otherwise")
        << block << QString(block).replace("mine", "MINE") << false;
    QTest::newRow("a marker becomes text")
        << block << QString(block).replace(">>>>>>> tab C", "tab C") << false;
    QTest::newRow("a line more") << block << block + lines("z|") << false;
    QTest::newRow("opening against closing") << lines("<<<<<<< a|") << lines(">>>>>>> a|") << false;
}

// Two machines that merged the same copy, each naming the machines as it knows them, hold the same
// text: taken for two, they would conflict again without end.
void StoreMerge::sameButMarkerLabels() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(store::sameButMarkerLabels(a, b), same);
    QCOMPARE(store::sameButMarkerLabels(b, a), same);
}

QTEST_GUILESS_MAIN(StoreMerge)
#include "tst_store_merge.moc"
