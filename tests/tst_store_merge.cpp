#include "base/ChangedSpan.h"
#include "store/MarkerLines.h"
#include "store/TextMerge.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace store;

namespace {

// "a|b|" stands for "a\r\nb\r\n": the tables stay readable.
QString lines(const char* text) {
    // Since each | becomes a break, a table text cannot hold a literal one.
    return QString::fromUtf8(text).replace(u'|', QStringLiteral("\r\n"));
}

// These names end up in the conflict markers, ours after <<<<<<< and theirs after >>>>>>>, so the
// expected texts below repeat them word for word.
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

// Expands all four texts the same way, so the expected result also has to have CR LF breaks,
// including those around the markers.
void row(const char* name, const char* base, const char* ours, const char* theirs,
         const char* merged, bool conflicts) {
    QTest::newRow(name) << lines(base) << lines(ours) << lines(theirs) << lines(merged)
                        << conflicts;
}

// As lines(), with "~" for a NUL.
QString withNul(const char* text) {
    return lines(text).replace(u'~', QChar(u'\0'));
}

// The text as a program saving UTF-16 would have it read as single bytes: a NUL after each
// character.
QString utf16Looking(const QString& text) {
    QString out;
    for (const QChar c : text) {
        out += c;
        out += QChar(u'\0');
    }
    return out;
}

// Both sides whole, one after the other, between the marker lines.
QString keptWhole(const QString& ours, const QString& theirs) {
    const auto ended = [](const QString& text) {
        return text.isEmpty() || text.endsWith(u'\n') ? text : text + QStringLiteral("\r\n");
    };
    return QStringLiteral("<<<<<<< ") + kOurs + QStringLiteral("\r\n") + ended(ours) +
           QStringLiteral("=======\r\n") + ended(theirs) + QStringLiteral(">>>>>>> ") + kTheirs +
           QStringLiteral("\r\n");
}

// A text as "a|b|c|" shows it, NULs as "~".
QString shown(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("|")).replace(u'\0', u'~');
}

} // namespace

namespace {

// Each line of a text with its line end; the last may have none.
QStringList linesOf(const QString& text) {
    QStringList out;
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype brk = text.indexOf(u'\n', from);
        const qsizetype end = brk < 0 ? text.size() : brk + 1;
        out << text.mid(from, end - from);
        from = end;
    }
    return out;
}

// The merge of two sides that each changed one stretch of whole lines, with at least one line
// of the base between the stretches: the base with both stretches replaced. Empty when they are
// not apart so.
QString apartMerge(const QString& base, const QString& ours, const QString& theirs) {
    const QStringList b = linesOf(base);
    struct Stretch {
        qsizetype lo, hi; // in the base
        QStringList with;
    };
    const auto stretch = [&](const QString& side) {
        const QStringList s = linesOf(side);
        qsizetype pre = 0;
        while (pre < b.size() && pre < s.size() && b[pre] == s[pre])
            ++pre;
        qsizetype post = 0;
        while (post < b.size() - pre && post < s.size() - pre &&
               b[b.size() - 1 - post] == s[s.size() - 1 - post])
            ++post;
        return Stretch{pre, b.size() - post, s.mid(pre, s.size() - post - pre)};
    };
    Stretch first = stretch(ours), second = stretch(theirs);
    if (second.lo < first.lo)
        std::swap(first, second);
    if (first.hi >= second.lo)
        return QString();
    const QStringList merged = b.mid(0, first.lo) + first.with +
                               b.mid(first.hi, second.lo - first.hi) + second.with +
                               b.mid(second.hi);
    return merged.join(QString());
}

} // namespace

class StoreMerge : public QObject {
    Q_OBJECT
private slots:
    void merge_data();
    void merge();
    void failSafe_data();
    void failSafe();
    void keepsSides_data();
    void keepsSides();
    void agreesWithWholeMerge_data();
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
    // One unchanged line between the edits is enough to keep them apart. Without it they conflict,
    // as the neighbouring lines further down show.
    row("one line between", "a|b|c|", "A|b|c|", "a|b|C|", "A|b|C|", false);
    row("ours at the start, theirs at the end", "a|b|c|", "new|a|b|c|", "a|b|c|added|",
        "new|a|b|c|added|", false);
    // The last line has no break in any of the texts, and a clean merge must not add one.
    row("last line without a break", "x|m|y", "x|m|yz", "X|m|y", "X|m|yz", false);
    // Inside a conflict the unfinished last line does get a break, since the marker after it has
    // to start on a line of its own.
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
    // Ours changed b and theirs changed c. As the two edits touch, both lines go into the
    // conflict, and each side shows its own line next to the one it left alone.
    row("neighbouring lines conflict", "a|b|c|d|", "a|B|c|d|", "a|b|C|d|",
        "a|<<<<<<< memo B in Tarvoner|B|c|=======|b|C|"
        ">>>>>>> Tarvon.rb2 as saved by another program|d|",
        true);
    // The clef lies outside the basic plane and takes two UTF-16 units. It must come through the
    // merge whole, and the shared first line stays outside the markers.
    row("non-ASCII on both sides", "été|hiver|", "été|Winter ☃|", "été|invierno 𝄞|",
        "été|<<<<<<< memo B in Tarvoner|Winter ☃|=======|invierno 𝄞|"
        ">>>>>>> Tarvon.rb2 as saved by another program|",
        true);
    // With an empty base there is nothing to line the two texts up by, so both count as added at
    // the same place.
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

// Texts the library cannot merge, and merges that must not lose either side: where the library
// fails, both sides stay whole and marked.
void StoreMerge::failSafe_data() {
    addMergeColumns();
    const QString base = lines("one|two|three|");
    const QString ours = lines("one|two, typed here|three|");
    QTest::newRow("a UTF-16 save, an edit here")
        << base << ours << utf16Looking(base) << keptWhole(ours, utf16Looking(base)) << true;
    QTest::newRow("a stray NUL in one changed line")
        << lines("a|b|c|d|") << lines("a|B|c|d|") << withNul("a|b|C~|d|")
        << keptWhole(lines("a|B|c|d|"), withNul("a|b|C~|d|")) << true;
    static const char raw[] = "\x89\x07\xe1q\r\n\x1a\n\0\0\x93\rk\x80\0\x01\xff\n\xfe";
    const QString bytes = QString::fromLatin1(raw, sizeof raw - 1);
    QTest::newRow("random bytes saved elsewhere")
        << lines("a|b|") << lines("a|b|c|") << bytes << keptWhole(lines("a|b|c|"), bytes) << true;
    QTest::newRow("a NUL only in the base: the library gives nothing")
        << withNul("a|b~|c|") << lines("a|mine|c|") << lines("a|yours|c|")
        << keptWhole(lines("a|mine|c|"), lines("a|yours|c|")) << true;
    QTest::newRow("identical edits on both sides")
        << lines("1|2|3|4|5|") << lines("1|X|3|four|5|") << lines("1|X|3|4|5|six|")
        << lines("1|X|3|four|5|six|") << false;
    QTest::newRow("edits at both ends, a NUL in theirs")
        << lines("top|1|2|3|end|") << lines("TOP|1|2|3|end|") << withNul("top|1|2|3|end~|")
        << withNul("TOP|1|2|3|end~|") << false;
    QTest::newRow("edits at both ends on both sides")
        << lines("top|1|2|3|4|5|6|7|8|end") << lines("TOP|1|2|3|4|5|6|7|8|END")
        << lines("top|1|2|3|4|5|6|7|8|end|more|")
        << lines("TOP|1|2|3|4|5|6|7|8|") + keptWhole(QStringLiteral("END"), lines("end|more|"))
        << true;
    // Apart, each side's stretch is counted on its own: the merge is exact, and no copy of the
    // line is lost.
    QTest::newRow("each side removed a different copy of a line, apart")
        << lines("x||y||z|") << lines("x|y||z|") << lines("x||y|z|") << lines("x|y|z|") << false;
    // The same removal on both sides is one removal, however the line repeats.
    QTest::newRow("both sides removed one copy of a repeated line")
        << lines("x|||y|") << lines("x||y|") << lines("x||y|") << lines("x||y|") << false;
}

void StoreMerge::failSafe() {
    QFETCH(QString, base);
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    QFETCH(QString, merged);
    QFETCH(bool, conflicts);
    const MergedText result = mergeText(base, ours, theirs, kOurs, kTheirs);
    // Counting misjudges only a repeated line each side removed a different copy of; apart, the
    // merge is then the base with both stretches replaced.
    QVERIFY2(keepsBothSides(base, ours, theirs, result.text) ||
                 (!result.conflicts && result.text == apartMerge(base, ours, theirs)),
             qPrintable(shown(result.text)));
    QCOMPARE(shown(result.text), shown(merged));
    QCOMPARE(result.conflicts, conflicts);
    QVERIFY(keepsBothSides(base, ours, theirs, wholeMerge(base, ours, theirs).text));
}

// The check itself: what it takes for a loss, and what not.
void StoreMerge::keepsSides_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("kept");
    const auto add = [](const char* name, const QString& base, const QString& ours,
                        const QString& theirs, const QString& result, bool kept) {
        QTest::newRow(name) << base << ours << theirs << result << kept;
    };
    add("both changes in", lines("a|b|c|"), lines("A|b|c|"), lines("a|b|C|"), lines("A|b|C|"),
        true);
    add("ours dropped", lines("a|b|c|"), lines("A|b|c|"), lines("a|b|C|"), lines("a|b|C|"), false);
    add("a line neither removed dropped", lines("a|b|c|"), lines("A|b|c|"), lines("a|b|C|"),
        lines("A|C|"), false);
    add("an empty result", lines("a|b|"), lines("a|b|c|"), lines("x|a|b|"), QString(), false);
    add("a line both added, once", lines("a|"), lines("a|n|"), lines("n|a|"), lines("n|a|"), true);
    add("a line ours added twice, once", lines("a|"), lines("a|n|n|"), lines("a|"), lines("a|n|"),
        false);
    add("a line both removed", lines("a|b|c|"), lines("a|c|"), lines("a|c|x|"), lines("a|c|x|"),
        true);
    add("a last line given a line end", lines("a|b"), lines("a|bc"), lines("x|a|b"),
        lines("x|a|bc|"), true);
    add("LF for CR LF", lines("a|"), lines("a|b|"), lines("a|"), QStringLiteral("a\nb\n"), true);
    add("a CR within a line kept", lines("a|"), QStringLiteral("a\r\np\rq\r\n"), lines("a|"),
        QStringLiteral("a\r\np\rq\r\n"), true);
    add("a CR within a line made a break", lines("a|"), QStringLiteral("a\r\np\rq\r\n"),
        lines("a|"), lines("a|p|q|"), false);
    add("a lone CR ending the last line", lines("a|"), QStringLiteral("a\r\nb\r"), lines("a|"),
        lines("a|b|"), false);
    add("an empty line dropped", lines("a|b|"), lines("a||b|"), lines("a|b|c|"), lines("a|b|c|"),
        false);
    add("a NUL line kept", lines("a|"), withNul("a|~|"), lines("a|"), withNul("a|~|"), true);
    add("markers around both sides", lines("a|"), lines("b|"), lines("c|"),
        keptWhole(lines("b|"), lines("c|")), true);
}

void StoreMerge::keepsSides() {
    QFETCH(QString, base);
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    QFETCH(QString, result);
    QFETCH(bool, kept);
    QCOMPARE(keepsBothSides(base, ours, theirs, result), kept);
}

void StoreMerge::agreesWithWholeMerge_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("unendedLast");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("short lines") << QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                                QStringLiteral("c"), QStringLiteral("d"),
                                                QStringLiteral("")}
                                 << false << quint32(17);
    // Lines as another program's save may hold them: a NUL, a CR within a line or alone,
    // characters a Windows-1252 file read as Latin-1 gives, and texts whose last line has no
    // line end.
    QTest::newRow("awkward lines")
        << QStringList{QStringLiteral("a"),
                       QStringLiteral("b"),
                       QStringLiteral(""),
                       QString(QStringLiteral("n_l")).replace(u'_', QChar(u'\0')),
                       QStringLiteral("p\rq"),
                       QStringLiteral("\r"),
                       QString::fromUtf8("caf\u00e9 \u0080\u0093\u00ff")}
        << true << quint32(29);
}

// Only the stretch both sides touch goes to the library: over random edits of a text with
// repeated lines, the outcome must be what merging the whole texts gives, and no merge may lose
// anything of either side.
void StoreMerge::agreesWithWholeMerge() {
    QFETCH(QStringList, words);
    QFETCH(bool, unendedLast);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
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
    const auto join = [&](const QStringList& text) {
        QString joined;
        for (const QString& line : text)
            joined += line + QStringLiteral("\r\n");
        if (unendedLast && random.bounded(3) == 0)
            joined.chop(2);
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
        // Reports the first failing round only.
        const auto fail = [&](const char* what) {
            QTest::qFail(
                qPrintable(QStringLiteral("%1: base %2 ours %3 theirs %4 gave %5, whole %6")
                               .arg(QLatin1String(what), shown(b), shown(o), shown(t),
                                    shown(trimmed.text), shown(whole.text))),
                __FILE__, __LINE__);
        };
        // Counting lines misjudges one case: each side removed a different copy of a repeated
        // line. Where the two sides changed stretches apart, the merge must then be exactly the
        // base with both stretches replaced.
        if (!keepsBothSides(b, o, t, trimmed.text) &&
            (trimmed.conflicts || apartMerge(b, o, t) != trimmed.text))
            return fail("the merge lost lines");
        if (!keepsBothSides(b, o, t, whole.text))
            return fail("the whole merge lost lines");
        // Where a deleted line repeats its neighbour, which copy went is a guess: the whole
        // merge may call a conflict what the trimmed one merges. Otherwise both agree.
        if (!whole.conflicts && (trimmed.conflicts || trimmed.text != whole.text))
            return fail("a clean merge of the whole texts differs");
    }
}

// A conflict in a long text loses nothing of either side, and its lines keep CR LF breaks.
void StoreMerge::conflictKeepsBothSides() {
    QString base;
    for (int i = 0; i < 2000; ++i)
        base += QStringLiteral("line %1\r\n").arg(i);
    QString ours = base, theirs = base;
    // The break is part of the search text, so exactly one line matches.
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
    // If each LF is counted as part of a CR LF, no lone LF has slipped in, not even on the marker
    // lines.
    QCOMPARE(result.text.count(u'\n'), result.text.count(QStringLiteral("\r\n")));
}

// Settings are merged by line number, since the position of a line says which setting it is.
void StoreMerge::settings_data() {
    addMergeColumns();
    row("their tab name taken", "A|B|255|14|", "A|B|255|14|", "A|Bee|255|14|", "A|Bee|255|14|",
        false);
    // The third line changed on one side and the fourth on the other. Memo text would conflict
    // here, but each setting stands by itself.
    row("ours and theirs on different lines, even neighbours", "A|B|255|14|", "A|B|255|20|",
        "A|B|99|14|", "A|B|99|20|", false);
    // Both changed the 14, to 20 and to 9. Ours is kept and the flag is raised, but no markers are
    // written: they would shift the lines after them to other numbers.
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
    // Our list equals the base, so theirs is taken as it is, new order included.
    QTest::newRow("theirs alone, their order")
        << L{"a", "b"} << L{"a", "b"} << L{"b", "a", "c"} << L{"b", "a", "c"};
    QTest::newRow("ours alone") << L{"a", "b"} << L{"a", "b", "x"} << L{"a", "b"}
                                << L{"a", "b", "x"};
    // Additions from both sides are kept, ours before theirs.
    QTest::newRow("both added") << L{"a"} << L{"a", "x"} << L{"a", "y"} << L{"a", "x", "y"};
    // A term removed on either side is gone: theirs dropped c and ours dropped b, which leaves a.
    QTest::newRow("each removed one") << L{"a", "b", "c"} << L{"a", "c"} << L{"a", "b"} << L{"a"};
    QTest::newRow("added here, removed there")
        << L{"a", "b"} << L{"a", "b", "x"} << L{"b"} << L{"b", "x"};
    // A term added on both sides appears once.
    QTest::newRow("both added the same") << L{} << L{"x"} << L{"x", "y"} << L{"x", "y"};
}

void StoreMerge::terms() {
    QFETCH(QStringList, base);
    QFETCH(QStringList, ours);
    QFETCH(QStringList, theirs);
    QFETCH(QStringList, merged);
    // There is no conflict flag to check, because adding and removing terms can be combined in
    // each of these cases.
    QCOMPARE(mergeTerms(base, ours, theirs), merged);
}

void StoreMerge::span_data() {
    QTest::addColumn<QString>("was");
    QTest::addColumn<QString>("now");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("replacementLength");
    // For equal texts the common start takes up everything, so the empty span lies at the end, not
    // at 0.
    QTest::newRow("same") << "abc"
                          << "abc" << 3 << 0 << 0;
    QTest::newRow("middle") << "abcdef"
                            << "abXYef" << 2 << 2 << 2;
    // The new letter could be any of the five. The common start is measured first and covers four,
    // which places the insertion at 4.
    QTest::newRow("insert in a run") << "aaaa"
                                     << "aaaaa" << 4 << 0 << 1;
    QTest::newRow("all new") << "abc"
                             << "xyz" << 0 << 3 << 3;
    QTest::newRow("to empty") << "abc"
                              << "" << 0 << 3 << 0;
    // 𝄞 and 𝄠 share their high surrogate: the span starts before it.
    QTest::newRow("surrogate pair kept whole") << "x𝄞y"
                                               << "x𝄠y" << 1 << 2 << 2;
    // The edit lies deep in a long text, with 12345 equal letters before it and 7654 after, so the
    // search from both ends has a long way to go.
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
    // The texts agree up to span.from, so the same position serves for both. Putting the new
    // stretch in place of the old must give the new text, whatever span was found.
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

// The tests handle text alone, so an application object without a GUI will do.
QTEST_GUILESS_MAIN(StoreMerge)
#include "tst_store_merge.moc"
