#include "store/TextMerge.h"

#include "base/ChangedSpan.h"
#include "base/LineEnds.h"

#include <algorithm>
#include <git2.h>
#include <optional>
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
    git_merge_file_result result{};
    MergedText merged;
    if (git_merge_file(&result, &inBase, &inOurs, &inTheirs, &options) == 0) {
        merged.text = base::toCrLf(QString::fromUtf8(result.ptr, qsizetype(result.len)));
        merged.conflicts = result.automergeable == 0;
    } else {
        merged.text = bothKept(ours, theirs, oursLabel, theirsLabel);
        merged.conflicts = true;
    }
    git_merge_file_result_free(&result);
    return merged;
}

MergedText mergeText(const QString& base, const QString& ours, const QString& theirs,
                     const QString& oursLabel, const QString& theirsLabel) {
    if (ours == theirs || theirs == base)
        return {ours, false};
    if (ours == base)
        return {theirs, false};
    const Window o = changedWindow(base, ours);
    const Window t = changedWindow(base, theirs);
    const QStringView b(base);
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
        return {text, false};
    }
    const auto [lo, hi] = withContext(b, std::min(o.lo, t.lo), std::max(o.hi, t.hi));
    const qsizetype tail = base.size() - hi;
    MergedText middle = mergeWhole(
        b.sliced(lo, hi - lo), QStringView(ours).sliced(lo, ours.size() - tail - lo),
        QStringView(theirs).sliced(lo, theirs.size() - tail - lo), oursLabel, theirsLabel);
    QString text;
    text.reserve(lo + middle.text.size() + tail);
    text += b.first(lo);
    text += middle.text;
    text += b.sliced(hi);
    return {text, middle.conflicts};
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
