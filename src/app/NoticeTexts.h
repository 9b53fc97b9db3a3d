#pragma once

#include <QString>

class TForm1;

// What the notices about the data files call things, so that a notice names what the user sees
// (a tab, the machine a sync tool's copy came from) rather than files and codes.
namespace app {

// "Tab C", "The search terms" or "The settings" for a data file, by its Windows path.
QString shownAs(const TForm1& form, const QString& windowsPath);

// The machine a sync tool's conflict copy came from, named as its configuration names it where it
// can be read ("laptop"), else "another machine"; a copy this machine made itself (the sync tool
// set its own earlier save apart) is "this machine".
struct CopyMachine {
    QString name;    // "laptop", "another machine", "this machine"
    QString version; // what the copy holds: "laptop's", "the other machine's", "the earlier"
    bool here = false;
};
CopyMachine machineOf(const QString& copyFileName);

// The two marker labels of a conflict block made with a copy's text.
QString oursLabel(const QString& tab, const CopyMachine& machine);
QString theirsLabel(const QString& tab, const CopyMachine& machine);

} // namespace app
