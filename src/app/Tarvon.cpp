#include "app/DataFileWatch.h"
#include "app/EndSignals.h"
#include "app/InstanceLock.h"
#include "app/Recovery.h"
#include "platform/AppIcon.h"
#include "platform/Fonts.h"
#include "platform/TApplication.h"
#include "ui/MWform.h"

#include <optional>
#include <QApplication>
#include <QSessionManager>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::identifyApplication();
    const QString instanceName = app::executableFileName(argc > 0 ? argv[0] : nullptr);
    const app::InstanceLock lock(instanceName);
    platform::installFontSubstitutes();

    platform::TApplication application;
    application.setTitle(QStringLiteral("Tarvoner 1.0"));

    // Ended by a signal or by the end of the desktop session, nobody may be there to answer a box.
    // A second copy keeps the default handling: a signal simply ends it.
    TForm1* mainWindow = nullptr;
    std::optional<app::EndSignals> endSignals;
    if (!lock.alreadyExisted()) {
        endSignals.emplace([&] {
            application.setUnattended(true);
            mainWindow->close();
        });
    }

    TForm1 form(application, lock.alreadyExisted());
    if (form.isTerminated())
        return 0;
    mainWindow = &form;
    // Only the copy holding the lock keeps a journal, and offers an earlier run's once shown.
    app::Recovery recovery(form, instanceName);
    app::Recovery::guardAbruptEndings();
    // What other programs save in the data files from now on is taken in.
    const app::DataFileWatch watch(form);
    QObject::connect(&qapp, &QGuiApplication::commitDataRequest, &form, [&](QSessionManager&) {
        application.setUnattended(true);
        form.close();
    });
    endSignals->arm();

    form.show();
    QTimer::singleShot(0, &recovery, &app::Recovery::offerEarlierRun);
    const int result = QApplication::exec();
    recovery.journalNow();
    recovery.finish(form.shutDown());
    return result;
}
