#include "app/DataFileControls.h"
#include "app/NoticeTexts.h"
#include "ui/MWform.h"

#include <QFileInfo>

void TForm1::SaveNow1Click() {
    if (runningSave_) {
        saveQuietly(*runningSave_);
        return;
    }
    // The close's saves, with their rules, while the window stays as it is: FormDestroy does
    // nothing but those saves.
    FormDestroy();
}

QStringList TForm1::saveWhileRunning() {
    QStringList failures;
    // Through the action, as Ctrl+S: whoever follows the saves (the journal) sees this one too.
    runningSave_ = &failures;
    SaveNow1->trigger();
    runningSave_ = nullptr;
    return failures;
}

void TForm1::saveQuietly(QStringList& failures) {
    QStringList setAside;
    const std::vector<app::SaveFailure> failed =
        app::saveEachWhileRunning(files_, endFiles(), setAside);
    for (const app::SaveFailure& failure : failed)
        failures << QStringLiteral("%1 (%2): %3")
                        .arg(app::shownAs(*this, failure.windowsPath),
                             QFileInfo(files_.mappedPath(failure.windowsPath)).fileName(),
                             failure.message);
    // A text set aside is told of once, when it first is (see DataFiles::EndSave::again).
    if (!setAside.isEmpty())
        app_.tell(this, setAside.join(QStringLiteral(".\n")), platform::BoxIcon::Error, true,
                  QStringLiteral("set aside"));
}
