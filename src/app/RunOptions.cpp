/*
 * Reads the configuration file first and the command line after it, so the option turns saving on
 * whatever the file says, while no argument turns it off. The caller picks the path and passes the
 * list for problems, which must point to a real list.
 */
#include "app/RunOptions.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace app {

namespace {

const QString kSaveWhileRunningOption = QStringLiteral("--save-while-running");
const QString kSaveWhileRunningKey = QStringLiteral("save-while-running");

} // namespace

QString configFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tarvoner/tarvoner.conf");
}

RunOptions readRunOptions(const QStringList& arguments, const QString& configFile,
                          QStringList* problems) {
    RunOptions options;
    const QFileInfo file(configFile);
    if (file.exists()) {
        const QSettings settings(configFile, QSettings::IniFormat);
        if (settings.status() != QSettings::NoError) {
            *problems << QStringLiteral("%1 could not be read; the defaults apply").arg(configFile);
        } else if (settings.contains(kSaveWhileRunningKey)) {
            // A list ("a, b") comes back as a string list: that, too, is no answer.
            const QVariant value = settings.value(kSaveWhileRunningKey);
            const QString text = value.typeId() == QMetaType::QString
                                     ? value.toString().trimmed()
                                     : value.toStringList().join(QStringLiteral(", "));
            // Case and outer blanks do not count, so "TRUE" turns saving on. "false" sets nothing
            // because that is the default already, and an empty value is reported like any other
            // wrong text.
            if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
                options.saveWhileRunning = true;
            else if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0)
                *problems << QStringLiteral("%1: %2=%3 is neither true nor false; it is taken as "
                                            "false")
                                 .arg(configFile, kSaveWhileRunningKey, text);
        }
    }
    // The first argument is the program's own name and is skipped. The option has to be a whole
    // argument, in exactly this spelling.
    if (arguments.mid(1).contains(kSaveWhileRunningOption))
        options.saveWhileRunning = true;
    return options;
}

} // namespace app
