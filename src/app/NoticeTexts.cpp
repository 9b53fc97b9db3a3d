#include "app/NoticeTexts.h"

#include "store/DataFileSet.h"
#include "store/SyncDevices.h"
#include "ui/MWform.h"

namespace app {

QString shownAs(const TForm1& form, const QString& windowsPath) {
    for (int k = 1; k <= 8; ++k)
        if (windowsPath == store::memoFileName(k))
            return QStringLiteral("Tab %1").arg(form.Tabber->pageCaption(k));
    if (windowsPath == store::kTermFileName)
        return QStringLiteral("The search terms");
    return QStringLiteral("The settings");
}

CopyMachine machineOf(const QString& copyFileName) {
    const std::optional<store::SyncMachine> machine = store::conflictCopyMachine(copyFileName);
    if (!machine)
        return {QStringLiteral("another machine"), QStringLiteral("the other machine's")};
    if (machine->here)
        return {QStringLiteral("this machine"), QStringLiteral("the earlier"), true};
    return {machine->name, machine->name + QStringLiteral("'s")};
}

QString oursLabel(const QString& tab, const CopyMachine& machine) {
    // A copy of this machine's own goes beside what took the file's place: the memo holds what
    // came in since, not only what was typed here.
    return machine.here ? QStringLiteral("tab %1, as it stands").arg(tab)
                        : QStringLiteral("tab %1, as typed here").arg(tab);
}

QString theirsLabel(const QString& tab, const CopyMachine& machine) {
    return machine.here ? QStringLiteral("tab %1, as typed here earlier").arg(tab)
                        : QStringLiteral("tab %1, as typed on %2").arg(tab, machine.name);
}

} // namespace app
