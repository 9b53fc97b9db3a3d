#pragma once

#include <QString>

class TForm1;

// What the notices about the data files call things, so that a notice names what the user sees
// (a tab, the machine a sync tool's copy came from) rather than files and codes.
namespace app {

// "Tab C", "The search terms" or "The settings" for a data file, by its Windows path.
QString shownAs(const TForm1& form, const QString& windowsPath);

// The machine a sync tool's conflict copy came from: named as the tool's configuration names it
// where it can be read ("laptop"), else "another machine"; `here` when it is this machine (the
// tool set this machine's own earlier save apart).
struct CopyMachine {
    QString name;
    bool here = false;
};
CopyMachine machineOf(const QString& copyFileName);

// Where the copy's changes were made, for a notice: "on laptop", "in an earlier save of this
// machine".
QString madeOn(const CopyMachine& machine);

// The marker labels of a conflict block made with a copy's text. Every machine that takes in the
// same copy makes the same block: the labels say nothing of which machine made it (a block that
// read "as typed here" on one and "as typed on laptop" on the other would be two texts, and the
// two would be a conflict again, without end).
QString oursLabel(const QString& tab);
QString theirsLabel(const QString& tab, const CopyMachine& machine);

} // namespace app
