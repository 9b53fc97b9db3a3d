#include "store/TextMerge.h"

#include "base/ChangedSpan.h"

#include <algorithm>
#include <git2.h>
#include <initializer_list>
#include <optional>
#include <QHash>
#include <QSet>

namespace store {

namespace {

// libgit2's merge hashes and compares every line of all three texts, some 30 ms per MB of text.
// A memo changed here and in a file by another program is mostly the same in all three, so only
// the stretch where either side differs from the base goes to it; the lines before and after it
// are common to all three and found with one comparison of the texts (base::commonPrefix).
using base::commonPrefix;
using base::commonSuffix;

// The whole lines of the base one side changed, [lo, hi), and where they end in that side (they
// start at lo in both). The side differs from the base in nothing else.
struct Window {
    qsizetype lo = 0;
    qsizetype hi = 0;
    qsizetype sideHi = 0;
};

Window changedWindow(QStringView base, QStringView side) {
    const qsizetype p = base.first(commonPrefix(base, side)).lastIndexOf(u'\n') + 1;
    const qsizetype r = commonSuffix(base, side, std::min(base.size(), side.size()) - p);
    const auto lineStart = [p](QStringView text, qsizetype at) {
        return at == p || text[at - 1] == u'\n';
    };
    qsizetype s = r;
    if (!lineStart(base, base.size() - r) || !lineStart(side, side.size() - r)) {
        // Within the common end the two agree: its first line break ends the changed lines.
        const qsizetype q = base.indexOf(u'\n', base.size() - r);
        s = q < 0 ? 0 : base.size() - q - 1;
    }
    return {p, base.size() - s, side.size() - s};
}

// The stretch of the base given to the library, widened by lines common to all three. Where a
// changed line repeats its neighbours, which copy changed is a guess; the library, seeing the
// lines around, guesses as it would for the whole texts.
constexpr int kContextLines = 3;

std::pair<qsizetype, qsizetype> withContext(QStringView base, qsizetype lo, qsizetype hi) {
    const auto lineBefore = [&](qsizetype at) { // the line ending at `at`, which is > 0
        const qsizetype start = base.first(at - 1).lastIndexOf(u'\n') + 1;
        return base.sliced(start, at - start);
    };
    const auto lineAfter = [&](qsizetype at) { // the line starting at `at` < size
        const qsizetype brk = base.indexOf(u'\n', at);
        return base.sliced(at, (brk < 0 ? base.size() : brk + 1) - at);
    };
    const QStringView first = lo < base.size() ? lineAfter(lo) : QStringView();
    for (int n = 0; lo > 0; ++n) {
        const QStringView line = lineBefore(lo);
        if (n >= kContextLines && line != first)
            break;
        lo -= line.size();
    }
    const QStringView last = hi > 0 ? lineBefore(hi) : QStringView();
    for (int n = 0; hi < base.size(); ++n) {
        const QStringView line = lineAfter(hi);
        if (n >= kContextLines && line != last)
            break;
        hi += line.size();
    }
    return {lo, hi};
}

// Both texts whole, marked, when the library cannot merge them at all.
QString bothKept(QStringView ours, QStringView theirs, const QString& oursLabel,
                 const QString& theirsLabel) {
    const auto ended = [](QStringView text) {
        return text.isEmpty() || text.endsWith(u'\n') ? text.toString()
                                                      : text.toString() + QStringLiteral("\r\n");
    };
    return QStringLiteral("<<<<<<< %1\r\n").arg(oursLabel) + ended(ours) +
           QStringLiteral("=======\r\n") + ended(theirs) +
           QStringLiteral(">>>>>>> %1\r\n").arg(theirsLabel);
}

// Each line of `text` without its LF or CR LF; a CR elsewhere is part of its line.
template <typename Take> void forEachLine(QStringView text, Take take) {
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype brk = text.indexOf(u'\n', start);
        if (brk < 0) {
            take(text.sliced(start));
            return;
        }
        const qsizetype end = brk > start && text[brk - 1] == u'\r' ? brk - 1 : brk;
        take(text.sliced(start, end - start));
        start = brk + 1;
    }
}

// keepsBothSides over texts given in pieces of whole lines: only the counts matter, so the
// pieces need not lie next to each other in any text.
using Pieces = std::initializer_list<QStringView>;

bool piecesKeepBothSides(Pieces base, Pieces ours, Pieces theirs, Pieces result) {
    struct Counts {
        qsizetype base = 0, ours = 0, theirs = 0, result = 0;
    };
    // Only a line of ours or theirs can be required: the base and the result are counted for
    // those lines alone.
    QHash<QStringView, Counts> counts;
    const auto add = [&](Pieces pieces, qsizetype Counts::* count) {
        for (const QStringView piece : pieces)
            forEachLine(piece, [&](QStringView line) { ++(counts[line].*count); });
    };
    const auto tally = [&](Pieces pieces, qsizetype Counts::* count) {
        for (const QStringView piece : pieces)
            forEachLine(piece, [&](QStringView line) {
                if (const auto at = counts.find(line); at != counts.end())
                    ++(at.value().*count);
            });
    };
    add(ours, &Counts::ours);
    add(theirs, &Counts::theirs);
    tally(base, &Counts::base);
    tally(result, &Counts::result);
    return std::all_of(counts.cbegin(), counts.cend(), [](const Counts& c) {
        return c.result >= std::min({c.ours, c.base, c.theirs}) +
                               std::max({c.ours - c.base, c.theirs - c.base, qsizetype(0)});
    });
}

// The library's text with its lines ending in CR LF, as the texts it merged did: its marker
// lines may end in a LF alone. A CR within a line stays as it is.
QString withCrLfBreaks(QStringView text) {
    QString out;
    out.reserve(text.size() + text.count(u'\n'));
    qsizetype from = 0;
    for (qsizetype brk = text.indexOf(u'\n'); brk >= 0; brk = text.indexOf(u'\n', from)) {
        out += text.sliced(from, brk - from);
        if (brk == 0 || text[brk - 1] != u'\r')
            out += u'\r';
        out += u'\n';
        from = brk + 1;
    }
    out += text.sliced(from);
    return out;
}

QStringList settingsLines(const QString& text) {
    return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
}

} // namespace

MergedText mergeWhole(QStringView base, QStringView ours, QStringView theirs,
                      const QString& oursLabel, const QString& theirsLabel) {
    const QByteArray b = base.toUtf8(), o = ours.toUtf8(), t = theirs.toUtf8();
    const QByteArray ol = oursLabel.toUtf8(), tl = theirsLabel.toUtf8();
    const auto input = [](const QByteArray& bytes) {
        // The library's init functions rather than its initialiser macros, which leave fields to
        // the compiler's zeroing and so fail a build that warns of missing initialisers.
        git_merge_file_input in;
        git_merge_file_input_init(&in, GIT_MERGE_FILE_INPUT_VERSION);
        in.ptr = bytes.constData();
        in.size = std::size_t(bytes.size());
        return in;
    };
    const git_merge_file_input inBase = input(b), inOurs = input(o), inTheirs = input(t);
    git_merge_file_options options;
    git_merge_file_options_init(&options, GIT_MERGE_FILE_OPTIONS_VERSION);
    options.our_label = ol.constData();
    options.their_label = tl.constData();
    // The library's set-up is costly and kept for the rest of the run, once made.
    static const int libraryReady = git_libgit2_init();
    Q_UNUSED(libraryReady);
    // A NUL in any of the three makes the library take them for binary: it reports success and
    // gives no text at all. No such text is handed to it.
    const QChar nul(u'\0');
    const bool binary = base.contains(nul) || ours.contains(nul) || theirs.contains(nul);
    git_merge_file_result result{};
    std::optional<MergedText> merged;
    if (!binary && git_merge_file(&result, &inBase, &inOurs, &inTheirs, &options) == 0 &&
        (result.ptr || (ours.isEmpty() && theirs.isEmpty()))) {
        merged = MergedText{withCrLfBreaks(QString::fromUtf8(result.ptr, qsizetype(result.len))),
                            result.automergeable == 0};
    }
    git_merge_file_result_free(&result);
    if (merged && keepsBothSides(base, ours, theirs, merged->text))
        return *merged;
    return {bothKept(ours, theirs, oursLabel, theirsLabel), true};
}

bool keepsBothSides(QStringView base, QStringView ours, QStringView theirs, QStringView result) {
    return piecesKeepBothSides({base}, {ours}, {theirs}, {result});
}

// Every way through is checked against keepsBothSides, on the lines that differ only: lines all
// four texts hold alike add as much to what is required as to what is there, so they cannot
// make the check fail, and the text before and after the merged stretch is the base's, copied.
MergedText mergeText(const QString& base, const QString& ours, const QString& theirs,
                     const QString& oursLabel, const QString& theirsLabel) {
    // One side is the merge; it is what the check requires of it.
    if (ours == theirs || theirs == base)
        return {ours, false};
    if (ours == base)
        return {theirs, false};
    const Window o = changedWindow(base, ours);
    const Window t = changedWindow(base, theirs);
    const QStringView b(base);
    // The base's stretch [lo, hi) replaced with `middle`, made from the two sides' stretches.
    const auto around = [&](qsizetype lo, qsizetype hi, const auto& middle) {
        const qsizetype tail = base.size() - hi;
        const QStringView mine = QStringView(ours).sliced(lo, ours.size() - tail - lo);
        const QStringView other = QStringView(theirs).sliced(lo, theirs.size() - tail - lo);
        const MergedText merged = middle(b.sliced(lo, hi - lo), mine, other);
        QString text;
        text.reserve(lo + merged.text.size() + tail);
        text += b.first(lo);
        text += merged.text;
        text += b.sliced(hi);
        return MergedText{text, merged.conflicts};
    };
    const auto keepBoth = [&](QStringView, QStringView mine, QStringView other) {
        return MergedText{bothKept(mine, other, oursLabel, theirsLabel), true};
    };
    // Apart, with at least one line neither side changed between them: both go in as they are.
    if (o.hi < t.lo || t.hi < o.lo) {
        const bool oursFirst = o.hi < t.lo;
        const Window& first = oursFirst ? o : t;
        const Window& second = oursFirst ? t : o;
        const QStringView firstSide(oursFirst ? ours : theirs);
        const QStringView secondSide(oursFirst ? theirs : ours);
        QString text;
        text.reserve(base.size() + (first.sideHi - first.hi) + (second.sideHi - second.hi));
        text += b.first(first.lo);
        text += firstSide.sliced(first.lo, first.sideHi - first.lo);
        text += b.sliced(first.hi, second.lo - first.hi);
        text += secondSide.sliced(second.lo, second.sideHi - second.lo);
        text += b.sliced(second.hi);
        // Each side changed one stretch, where the other holds the base's lines: each stretch is
        // checked on its own. Counted together, a line repeated in both (a blank line each side
        // removed a different copy of) would look lost where the merge is exact.
        const QStringView text1 = QStringView(text).sliced(first.lo, first.sideHi - first.lo);
        const QStringView text2 = QStringView(text).sliced(first.sideHi + second.lo - first.hi,
                                                           second.sideHi - second.lo);
        const QStringView firstIn1 = firstSide.sliced(first.lo, first.sideHi - first.lo);
        const QStringView firstIn2 =
            firstSide.sliced(first.sideHi + second.lo - first.hi, second.hi - second.lo);
        const QStringView secondIn1 = secondSide.sliced(first.lo, first.hi - first.lo);
        const QStringView secondIn2 = secondSide.sliced(second.lo, second.sideHi - second.lo);
        const QStringView base1 = b.sliced(first.lo, first.hi - first.lo);
        const QStringView base2 = b.sliced(second.lo, second.hi - second.lo);
        if (piecesKeepBothSides({base1}, {firstIn1}, {secondIn1}, {text1}) &&
            piecesKeepBothSides({base2}, {firstIn2}, {secondIn2}, {text2}))
            return MergedText{text, false};
        return around(first.lo, second.hi, keepBoth);
    }
    const auto [lo, hi] = withContext(b, std::min(o.lo, t.lo), std::max(o.hi, t.hi));
    // mergeWhole checks what the library gives for the stretch.
    return around(lo, hi, [&](QStringView was, QStringView mine, QStringView other) {
        return mergeWhole(was, mine, other, oursLabel, theirsLabel);
    });
}

MergedText mergeSettings(const QString& base, const QString& ours, const QString& theirs) {
    const QStringList b = settingsLines(base), o = settingsLines(ours), t = settingsLines(theirs);
    const auto line = [](const QStringList& lines, qsizetype i) -> std::optional<QString> {
        return i < lines.size() ? std::optional(lines[i]) : std::nullopt;
    };
    QStringList merged;
    bool conflicts = false;
    const qsizetype count = std::max({b.size(), o.size(), t.size()});
    for (qsizetype i = 0; i < count; ++i) {
        const auto was = line(b, i), mine = line(o, i), other = line(t, i);
        std::optional<QString> kept = mine;
        if (mine == was)
            kept = other;
        else if (other != was && other != mine)
            conflicts = true;
        if (kept)
            merged << *kept;
    }
    return {merged.join(QStringLiteral("\r\n")), conflicts};
}

MergedText settingsFromMachines(const QString& base, const QString& ours, const QString& theirs) {
    return mergeSettings(base, theirs, ours);
}

QStringList mergeTerms(const QStringList& base, const QStringList& ours,
                       const QStringList& theirs) {
    if (ours == base)
        return theirs;
    if (theirs == base)
        return ours;
    const QSet<QString> was(base.begin(), base.end());
    const QSet<QString> mine(ours.begin(), ours.end());
    const QSet<QString> other(theirs.begin(), theirs.end());
    QStringList merged;
    for (const QString& term : ours)
        if (!was.contains(term) || other.contains(term))
            merged << term;
    for (const QString& term : theirs)
        if (!was.contains(term) && !mine.contains(term) && !merged.contains(term))
            merged << term;
    return merged;
}

} // namespace store
