/*
 * Words the notices about data files: machineOf reads a copy's file name, and madeOn and
 * theirsLabel phrase its result.
 */
#include "app/NoticeTexts.h"

#include "store/DataFileSet.h"
#include "store/SyncDevices.h"
#include "ui/MWform.h"

namespace app {

QString shownAs(const TForm1& form, const QString& windowsPath) {
    for (int k = 1; k <= 8; ++k)
        if (windowsPath == store::memoFileName(k))
            return QStringLiteral("Tab %1").arg(form.tabName(k));
    if (windowsPath == store::kTermFileName)
        return QStringLiteral("The search terms");
    // Any path that is neither a memo's nor the term list's ends here, unchecked.
    return QStringLiteral("The settings");
}

CopyMachine machineOf(const QString& copyFileName) {
    const std::optional<store::SyncMachine> machine = store::conflictCopyMachine(copyFileName);
    // The flag here stays false, so madeOn gives "on another machine".
    if (!machine)
        return {QStringLiteral("another machine")};
    return {machine->name, machine->here};
}

QString madeOn(const CopyMachine& machine) {
    return machine.here ? QStringLiteral("in an earlier save of this machine")
                        : QStringLiteral("on %1").arg(machine.name);
}

QString oursLabel(const QString& tab) {
    return QStringLiteral("tab %1").arg(tab);
}

// Unlike madeOn, this ignores machine.here, so the wording does not change when the copy came from
// this machine.
QString theirsLabel(const QString& tab, const CopyMachine& machine) {
    return QStringLiteral("tab %1, as typed on %2").arg(tab, machine.name);
}

} // namespace app
