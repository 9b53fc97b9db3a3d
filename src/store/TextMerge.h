#pragma once

#include <QString>
#include <QStringList>

namespace store {

// A line-wise three-way merge: what this run last read or wrote (the base), what the memo holds
// now (ours) and what another program saved (theirs). Changes of both sides go in; where both
// changed the same lines, or lines next to each other, both versions are kept one after the other
// between marker lines naming them:
//     <<<<<<< oursLabel
//     (our lines)
//     =======
//     (their lines)
//     >>>>>>> theirsLabel
// Lines end where a LF is (a CR before it belongs to the line); give all three texts the same
// line ends. Marker lines end in CR LF.
// A merge that would lose something of either side (keepsBothSides below), or that the library
// cannot make (it takes a text holding a NUL for binary and gives nothing back), keeps the two
// sides whole instead, marked as above around all the lines that differ, with `conflicts` set.
struct MergedText {
    QString text;
    bool conflicts = false;
};
MergedText mergeText(const QString& base, const QString& ours, const QString& theirs,
                     const QString& oursLabel, const QString& theirsLabel);

// The library's merge of the whole texts, without the trimming of the lines all three share that
// mergeText does first to stay fast on long texts; mergeText gives what this gives. Checked as
// mergeText is: a failed or losing merge keeps both texts whole, marked.
MergedText mergeWhole(QStringView base, QStringView ours, QStringView theirs,
                      const QString& oursLabel, const QString& theirsLabel);

// Whether `result` loses nothing of either side, counted line by line: a line that ours, the base
// and theirs hold o, b and t times must be in it at least min(o, b, t) + max(o - b, t - b, 0)
// times (the copies neither side removed, and those a side added). Lines are compared without
// their CR LF or LF, so a last line that gains a line end is the same line. Counts cannot tell
// which copy of a repeated line a side removed: where each side removed a different one, the
// count takes the merge for a loss.
bool keepsBothSides(QStringView base, QStringView ours, QStringView theirs, QStringView result);

// The settings lines merged line by line (CR LF texts, see SettingsLines.h): a line one side
// changed takes that side's version; where both changed a line differently ours stays, and
// `conflicts` says that theirs must be kept elsewhere.
MergedText mergeSettings(const QString& base, const QString& ours, const QString& theirs);

// The settings lines of this run (ours) merged with a version another machine saved (theirs),
// line by line as mergeSettings does, except that where both changed a line differently theirs
// stays: a version another machine saved is already in the file on every machine, so the value
// saved first is the one every machine ends with, without a save going back and forth.
// `conflicts` says that ours must be kept elsewhere.
MergedText settingsFromMachines(const QString& base, const QString& ours, const QString& theirs);

// Search terms merged as a set: a term either side added is in, one either side removed is out.
// Ours keeps its order, with the terms only theirs added after it, in their order.
QStringList mergeTerms(const QStringList& base, const QStringList& ours, const QStringList& theirs);

} // namespace store
