#include "app/DataFileWatch.h"
#include "app/EndSignals.h"
#include "app/InstanceLock.h"
#include "app/Recovery.h"
#include "app/RunOptions.h"
#include "app/SaveWhileRunning.h"
#include "app/SetAsideAtStart.h"
#include "app/SyncCopies.h"
#include "platform/services/AppIcon.h"
#include "platform/services/Fonts.h"
#include "platform/widgets/TApplication.h"
#include "store/FreeSpace.h"
#include "ui/MWform.h"

#include <cstdio>
#include <optional>
#include <QApplication>
#include <QSessionManager>
#include <QTimer>

int main(int argc, char* argv[]) {
    // The memos' files are read and decoded while the program starts and makes its window;
    // start-up takes them in its turn, and only then is anything of them known.
    store::DataFiles::ReadsAhead memoReads = store::DataFiles::readAhead(store::memoFileNames());
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::identifyApplication();
    const QString instanceName = app::executableFileName(argc > 0 ? argv[0] : nullptr);
    platform::TApplication application;
    application.setTitle(QStringLiteral("Tarvoner 1.0"));
    const app::InstanceLock lock(instanceName);

    // Ended by a signal or by the end of the desktop session, nobody may be there to answer a box.
    // A second copy keeps the default handling: a signal simply ends it. Caught right after the
    // lock is taken: one that comes while start-up runs ends the run once start-up is done.
    TForm1* mainWindow = nullptr;
    std::optional<app::EndSignals> endSignals;
    if (!lock.alreadyExisted()) {
        endSignals.emplace([&] {
            application.setUnattended(true);
            mainWindow->close();
        });
    }
    platform::installFontSubstitutes();

    TForm1 form(application, lock.alreadyExisted(), std::move(memoReads));
    if (form.isTerminated())
        return 0;
    mainWindow = &form;
    // Only the copy holding the lock keeps a journal, and offers an earlier run's once shown.
    app::Recovery recovery(form, instanceName);
    app::Recovery::guardAbruptEndings();
    // What other programs save in the data files from now on is taken in.
    const app::DataFileWatch watch(form);
    QObject::connect(&watch, &app::DataFileWatch::memoHoldsItsFile, &recovery,
                     &app::Recovery::memoHoldsItsFile);
    QObject::connect(&qapp, &QGuiApplication::commitDataRequest, &form, [&](QSessionManager&) {
        application.setUnattended(true);
        form.close();
    });
    endSignals->arm();
    // Read once the end signals are caught: a signal now ends the run as it should.
    QStringList problems;
    const app::RunOptions options =
        app::readRunOptions(QCoreApplication::arguments(), app::configFilePath(), &problems);
    for (const QString& problem : problems)
        std::fprintf(stderr, "Tarvoner: %s\n", qPrintable(problem));
    // Saves while running go through Ctrl+S, so that they keep its rules and the journal learns
    // the files' new stamps; a file that cannot be written holds up none of the others, and is
    // told of in a notice rather than a box.
    std::optional<app::SaveWhileRunning> saveWhileRunning;
    if (options.saveWhileRunning) {
        saveWhileRunning.emplace([&] { return form.saveWhileRunning(); }, application.services());
        // Nor while the sync tool brings a file in: its version would race this one.
        saveWhileRunning->setReady(
            [&] { return watch.idle() && !form.dataFiles().syncToolWritingAny(); });
        saveWhileRunning->setTell([&](const QString& text) {
            application.tell(&form, text, platform::BoxIcon::Error, true, QStringLiteral("saving"));
        });
        saveWhileRunning->setRoom([&] { return store::roomFor(form.dataFiles()); });
        QObject::connect(&recovery, &app::Recovery::contentChanged, &*saveWhileRunning,
                         &app::SaveWhileRunning::changed);
    }

    form.show();
    // A sync tool's conflict copies are merged once the earlier run's journal is answered for.
    app::SyncCopies syncCopies(form, recovery.journal().syncCopiesFolder());
    // Text set aside for a shared folder stays on this machine, beside the copies.
    form.dataFiles().setAsideFolder(recovery.journal().syncCopiesFolder());
    QTimer::singleShot(0, &recovery, [&] {
        recovery.offerEarlierRun();
        app::takeInSetAside(form, recovery.journal().syncCopiesFolder());
        syncCopies.start();
    });
    const int result = QApplication::exec();
    recovery.journalNow();
    recovery.finish(form.shutDown());
    return result;
}
