#pragma once

#include <QString>
#include <QStringList>

namespace app {

// How the user asked this run to behave, beyond the design's defaults.
struct RunOptions {
    // Data files written while the program runs, not only at close.
    bool saveWhileRunning = false;
};

// "$XDG_CONFIG_HOME/tarvoner/tarvoner.conf" ("~/.config/..." when that is not set).
QString configFilePath();

// The options from the command line (`--save-while-running`) and from the configuration file
// (`save-while-running=true`, read with QSettings; a file that does not exist sets nothing). A
// value the file cannot mean adds a line to `problems`, saying which, and leaves the default.
RunOptions readRunOptions(const QStringList& arguments, const QString& configFile,
                          QStringList* problems);

} // namespace app
