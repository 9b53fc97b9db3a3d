// Writing the data files while the program runs: Ctrl+S at once, by the close's rules; the
// options that turn on saves while running; and when those saves come.
#include "app/Recovery.h"
#include "app/RunOptions.h"
#include "app/SaveWhileRunning.h"
#include "store/SafeSave.h"
#include "WindowFixture.h"

#include <QtTest>

using testing::completeFiles;
using testing::differences;
using testing::FileSet;
using testing::memoFileName;
using testing::Window;

using namespace std::chrono_literals;

class SaveNow : public QObject {
    Q_OBJECT
private slots:
    void ctrlSWritesAtOnce();
    void ctrlSKeepsAnotherProgramsSave();
    void setAsideOnceWhileRunning();
    void options_data();
    void options();
    void savedWhenTypingPauses();
    void savedWhileTypingGoesOn();
    void nothingWaitingNothingSaved();
    void waitsUntilReady();
    void everyChangeIsSavedWhileRunning();
    void runningSaveFailsQuietly_data();
    void runningSaveFailsQuietly();
};

// Typed, Ctrl+S: the file has it while the window goes on as it was, and typing on is saved
// again by the next Ctrl+S.
void SaveNow::ctrlSWritesAtOnce() {
    FileSet files = completeFiles();
    Window run(files, {.shown = true});
    TForm1& f = *run.form;
    run.clickTab(3);
    const QString caption = f.caption();
    f.MemC->setSelection(0, 0);
    QTest::keyClicks(f.MemC, "new ");
    QTest::keyClick(f.MemC, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    files[memoFileName(3)] = "new memo 3\r\nsecond line";
    QCOMPARE(differences(run.home, files), QString());
    QCOMPARE(f.MemC->text(), QString("new memo 3\r\nsecond line"));
    QCOMPARE(f.caption(), caption);
    QCOMPARE(f.Tabber->currentIndex(), 3);
    QVERIFY(f.isVisible());

    QTest::keyClicks(f.MemC, "more ");
    QTest::keyClick(f.MemC, Qt::Key_S, Qt::ControlModifier);
    files[memoFileName(3)] = "new more memo 3\r\nsecond line";
    QCOMPARE(differences(run.home, files), QString());
    run.close();
    QCOMPARE(differences(run.home, files), QString());
}

// A file another program saved meanwhile is not written over by Ctrl+S either.
void SaveNow::ctrlSKeepsAnotherProgramsSave() {
    FileSet files = completeFiles();
    Window run(files, {.shown = true});
    TForm1& f = *run.form;
    run.clickTab(2);
    testing::writeBytes(run.path(memoFileName(2)), "theirs\r\n");
    f.MemB->setSelection(0, 0);
    QTest::keyClicks(f.MemB, "mine ");
    QTest::keyClick(f.MemB, Qt::Key_S, Qt::ControlModifier);
    files[memoFileName(2)] = "theirs\r\n";
    QCOMPARE(differences(run.home, files), QString());
    QCOMPARE(testing::readBytes(run.path(memoFileName(2)) + ".unsaved"),
             QByteArray("mine memo 2\r\nsecond line"));
    QCOMPARE(run.recorder.boxTexts().size(), 1);
    QVERIFY(run.recorder.boxTexts().front().contains("changed by another program"));
}

// A memo whose file could not be read, saved again and again while typing goes on: one file
// beside it, kept up to date, and one box; a file beside it someone else changed is left alone.
void SaveNow::setAsideOnceWhileRunning() {
    FileSet files = completeFiles();
    files.erase(memoFileName(4));
    Window run(files, {.shown = true, .startLater = true});
    QVERIFY(QDir().mkpath(run.path(memoFileName(4)) + "/inside")); // a folder: cannot be read
    run.start();
    run.recorder.boxes.clear();
    TForm1& f = *run.form;
    const QString aside = run.path(memoFileName(4)) + ".unsaved";
    for (const char* typed : {"one", " two", " three"}) {
        QTest::keyClicks(f.MemD, typed);
        QTest::keyClick(f.MemD, Qt::Key_S, Qt::ControlModifier);
    }
    QCOMPARE(testing::readBytes(aside), QByteArray("one two three"));
    QVERIFY(!QFileInfo::exists(run.path(memoFileName(4)) + ".2.unsaved"));
    QCOMPARE(run.recorder.boxTexts().size(), 1);
    QVERIFY(run.recorder.boxTexts().front().contains(aside));

    testing::writeBytes(aside, "edited elsewhere");
    QTest::keyClicks(f.MemD, " four");
    QTest::keyClick(f.MemD, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(testing::readBytes(aside), QByteArray("edited elsewhere"));
    QCOMPARE(testing::readBytes(run.path(memoFileName(4)) + ".2.unsaved"),
             QByteArray("one two three four"));
    QCOMPARE(run.recorder.boxTexts().size(), 2);
}

void SaveNow::options_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file"); // "-": no file
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("problem"); // a part of the message, or empty for none

    const QStringList none{"tarvoner"};
    const QStringList option{"tarvoner", "--save-while-running"};
    QTest::newRow("the default") << none << QByteArray("-") << false << QString();
    QTest::newRow("an empty file") << none << QByteArray() << false << QString();
    QTest::newRow("the option") << option << QByteArray("-") << true << QString();
    QTest::newRow("the option as the program name")
        << QStringList{"--save-while-running"} << QByteArray("-") << false << QString();
    QTest::newRow("true") << none << QByteArray("save-while-running=true\n") << true << QString();
    QTest::newRow("True, spaced, in General")
        << none << QByteArray("[General]\nsave-while-running = True\n") << true << QString();
    QTest::newRow("false") << none << QByteArray("save-while-running=false\n") << false
                           << QString();
    QTest::newRow("the option over false")
        << option << QByteArray("save-while-running=false\n") << true << QString();
    QTest::newRow("another key") << none << QByteArray("other=1\n") << false << QString();
    QTest::newRow("yes") << none << QByteArray("save-while-running=yes\n") << false
                         << QString("save-while-running=yes is neither true nor false");
    QTest::newRow("empty") << none << QByteArray("save-while-running=\n") << false
                           << QString("save-while-running= is neither true nor false");
    QTest::newRow("a list") << none << QByteArray("save-while-running=true, false\n") << false
                            << QString("save-while-running=true, false is neither");
    QTest::newRow("bad, with the option")
        << option << QByteArray("save-while-running=1\n") << true
        << QString("save-while-running=1 is neither true nor false");
}

void SaveNow::options() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(bool, on);
    QFETCH(QString, problem);
    QTemporaryDir folder;
    const QString path = folder.filePath("tarvoner/tarvoner.conf");
    if (file != "-") {
        QVERIFY(QDir(folder.path()).mkpath("tarvoner"));
        testing::writeBytes(path, file);
    }
    QStringList problems;
    const app::RunOptions options = app::readRunOptions(arguments, path, &problems);
    QCOMPARE(options.saveWhileRunning, on);
    if (problem.isEmpty()) {
        QCOMPARE(problems, QStringList());
    } else {
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.front().contains(problem) && problems.front().contains(path),
                 qPrintable(problems.front()));
    }
}

// One change: saved once the quiet time has passed, not before; a change the save itself makes
// waits for nothing.
void SaveNow::savedWhenTypingPauses() {
    int saves = 0;
    app::SaveWhileRunning* self = nullptr;
    app::SaveWhileRunning saving(
        [&] {
            ++saves;
            self->changed();
            return QStringList();
        },
        300ms, 5000ms);
    self = &saving;
    QVERIFY(saving.idle());
    saving.changed();
    QVERIFY(!saving.idle());
    QCOMPARE(saves, 0); // no event loop ran: the timer cannot have fired
    QTRY_COMPARE(saves, 1);
    QVERIFY(saving.idle());
    QTest::qWait(500);
    QCOMPARE(saves, 1);
}

// Changes that never pause: saved all the same, and once more after the last.
void SaveNow::savedWhileTypingGoesOn() {
    int saves = 0;
    app::SaveWhileRunning saving(
        [&] {
            ++saves;
            return QStringList();
        },
        400ms, 700ms);
    QElapsedTimer typing;
    typing.start();
    while (typing.elapsed() < 2000) {
        saving.changed();
        QTest::qWait(20);
    }
    QVERIFY2(saves >= 1, "nothing was saved while typing went on");
    const int whileTyping = saves;
    QTRY_COMPARE(saves, whileTyping + 1);
    QVERIFY(saving.idle());
}

void SaveNow::nothingWaitingNothingSaved() {
    int saves = 0;
    app::SaveWhileRunning saving(
        [&] {
            ++saves;
            return QStringList();
        },
        60s, 60s);
    saving.saveNow();
    QCOMPARE(saves, 0);
    saving.changed();
    saving.saveNow();
    QCOMPARE(saves, 1);
    QVERIFY(saving.idle());
    saving.saveNow();
    QCOMPARE(saves, 1);
}

// Not ready (another program's save being taken in): the save waits, and comes once it is.
void SaveNow::waitsUntilReady() {
    int saves = 0;
    bool ready = false;
    int asked = 0;
    app::SaveWhileRunning saving(
        [&] {
            ++saves;
            return QStringList();
        },
        50ms, 5000ms);
    saving.setReady([&] {
        ++asked;
        return ready;
    });
    saving.changed();
    QTRY_VERIFY(asked >= 2);
    QCOMPARE(saves, 0);
    QVERIFY(!saving.idle());
    ready = true;
    QTRY_COMPARE(saves, 1);
    QVERIFY(saving.idle());
}

// As the program wires it: what the journal keeper sees change is saved, through Ctrl+S's
// action; the save itself, and Ctrl+S alone, start nothing more.
void SaveNow::everyChangeIsSavedWhileRunning() {
    FileSet files = completeFiles();
    Window run(files, {.shown = true});
    TForm1& f = *run.form;
    QTemporaryDir state;
    app::Recovery recovery(f, "tarvoner", state.path());
    recovery.offerEarlierRun();
    int saves = 0;
    app::SaveWhileRunning saving(
        [&] {
            ++saves;
            return f.saveWhileRunning();
        },
        100ms, 1000ms);
    connect(&recovery, &app::Recovery::contentChanged, &saving, &app::SaveWhileRunning::changed);

    run.clickTab(2);
    f.MemB->setSelection(0, 0);
    QTest::keyClicks(f.MemB, "typed ");
    files[memoFileName(2)] = "typed memo 2\r\nsecond line";
    QTRY_COMPARE(differences(run.home, files), QString());
    QCOMPARE(saves, 1);

    f.combo->addItem("gamma");
    files[testing::kTermFile] = "alpha\r\nbeta\r\ngamma\r\n";
    QTRY_COMPARE(differences(run.home, files), QString());
    f.MemA->setFontSize(9);
    files[testing::kSettingsFile].replace("\r\n14\r\n", "\r\n9\r\n");
    QTRY_COMPARE(differences(run.home, files), QString());
    QCOMPARE(saves, 3);

    QTest::keyClick(f.MemB, Qt::Key_S, Qt::ControlModifier);
    QTest::qWait(300);
    QVERIFY(saving.idle());
    QCOMPARE(saves, 3);
    QCOMPARE(run.recorder.boxTexts(), QStringList());
}

void SaveNow::runningSaveFailsQuietly_data() {
    QTest::addColumn<bool>("roomWatched");
    // A full disk: the room on it is watched, and the save comes as soon as it grows.
    QTest::newRow("room comes back") << true;
    // A cause that shows in nothing the program can watch: the save is tried again in time.
    QTest::newRow("tried again in time") << false;
}

// Saving while running, one file cannot be written (memo A's, as on a full disk): the others are
// saved all the same, the user is told once, in a notice and no box, however many saves fail the
// same way while typing goes on; once it can be written again, it is, without another key.
void SaveNow::runningSaveFailsQuietly() {
    QFETCH(bool, roomWatched);
    FileSet files = completeFiles();
    Window run(files, {.shown = true});
    TForm1& f = *run.form;
    QTemporaryDir state;
    app::Recovery recovery(f, "tarvoner", state.path());
    recovery.offerEarlierRun();
    bool full = true;
    int tries = 0;
    f.dataFiles().setSaveSteps([&](store::SaveStep step, QFileDevice& file, QByteArrayView bytes) {
        if (step == store::SaveStep::Write && file.fileName().endsWith("Tarvon.rb1")) {
            ++tries;
            if (full)
                return false;
        }
        return store::runSaveStep(step, file, bytes);
    });
    qint64 room = 0;
    QStringList told;
    app::SaveWhileRunning saving([&] { return f.saveWhileRunning(); }, 100ms, 1000ms, 50ms,
                                 roomWatched ? 60s : 1500ms);
    saving.setTell([&](const QString& text) { told << text; });
    saving.setRoom([&] { return room; });
    connect(&recovery, &app::Recovery::contentChanged, &saving, &app::SaveWhileRunning::changed);

    // A is written first and fails; B, after it, is saved all the same.
    f.MemA->setSelection(0, 0);
    QTest::keyClicks(f.MemA, "A ");
    f.MemB->setSelection(0, 0);
    QTest::keyClicks(f.MemB, "B ");
    files[memoFileName(2)] = "B memo 2\r\nsecond line";
    QTRY_COMPARE(differences(run.home, files), QString());
    QTRY_VERIFY(saving.failing());
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.front().startsWith("Not saved: Tab One (Tarvon.rb1)\n") &&
                 told.front().contains("Cannot create file"),
             qPrintable(told.front()));
    // Typing goes on, and each save fails the same way: nobody is told again.
    for (const char* more : {"a", "b", "c"}) {
        const int before = tries;
        QTest::keyClicks(f.MemA, more);
        QTRY_VERIFY(tries > before);
    }
    QCOMPARE(told.size(), 1);
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    QCOMPARE(differences(run.home, files), QString());

    full = false;
    if (roomWatched)
        room = 1 << 20;
    files[memoFileName(1)] = "A abcmemo 1\r\nsecond line";
    QTRY_COMPARE_WITH_TIMEOUT(differences(run.home, files), QString(), 3000);
    QCOMPARE(told.size(), 2);
    QVERIFY(told.back().startsWith("Saved again\n"));
    QVERIFY(saving.idle());
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    // The close writes nothing more and tells nothing.
    run.close();
    QCOMPARE(differences(run.home, files), QString());
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    recovery.finish(true);
}

QTEST_MAIN(SaveNow)
#include "tst_savenow.moc"
