// Print: the current memo saved to its file and handed to the desktop's viewer, the window no
// longer kept on top; on Config and Help only the latter.
#include "WindowFixture.h"

#include <QFile>
#include <QTemporaryDir>

using namespace platform;
using testing::Window;

namespace {

// Every window state the form passes through.
class StateLog : public QObject {
public:
    // The filter goes on from construction, so a log made after the set-up steps holds only the
    // states that the code under test causes. The window is not owned; when the log is destroyed,
    // QObject takes its filter off again.
    explicit StateLog(QWidget* window)
        : window_(window) {
        window->installEventFilter(this);
    }
    // Looks through the whole history, since a window minimised and at once restored ends in a
    // state that no longer shows it.
    bool wasMinimised() const {
        return std::any_of(states_.begin(), states_.end(),
                           [](Qt::WindowStates s) { return s.testFlag(Qt::WindowMinimized); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends this event after the state has changed, so windowState() already gives the new
        // one.
        if (watched == window_ && event->type() == QEvent::WindowStateChange)
            states_.push_back(window_->windowState());
        // False lets the event go on to the form, which then behaves as if nobody were listening.
        return false;
    }

private:
    QWidget* window_;
    std::vector<Qt::WindowStates> states_;
};

// A viewer named xdg-open, first on PATH, that writes each argument it gets on a line of a log.
class StandInViewer {
public:
    StandInViewer()
        : oldPath_(qgetenv("PATH")) {
        const QString script = dir_.filePath(QStringLiteral("xdg-open"));
        // The brackets mark where each argument begins and ends, so a path split at a space would
        // show as two lines. The script writes to a .part file and renames it at the end: once the
        // log exists under its final name it is complete, and a test may wait for its existence
        // alone.
        testing::writeBytes(
            script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" +
                        QFile::encodeName(log()) + ".part\"\nmv \"" + QFile::encodeName(log()) +
                        ".part\" \"" + QFile::encodeName(log()) + "\"\n");
        // Without the execute bit a search of PATH would pass over the script.
        QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
        // The old entries stay behind the new one, because the script itself needs mv from there.
        qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + oldPath_);
    }
    ~StandInViewer() { qputenv("PATH", oldPath_); }
    QString log() const { return dir_.filePath(QStringLiteral("arguments.log")); }

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;
};

} // namespace

class TestPrint : public QObject {
    Q_OBJECT

private slots:
    // The one test here that starts a real process: the form gets the desktop's own startDetached,
    // which finds the script through PATH. The viewer is therefore set up before the window and
    // outlives it.
    void memoPageWrittenAndHandedToTheViewer() {
        StandInViewer viewer;
        Window run(testing::firstRunFiles(),
                   {.shown = true, .adjustServices = [](Services& services) {
                        services.startDetached = desktopServices().startDetached;
                    }});
        TForm1* form = run.form.get();
        run.clickTab(3);
        form->MemC->setText(QStringLiteral("first\r\nsecond"));
        StateLog states(form);
        // Print must have something to drop, or the later check that the form is not topmost would
        // prove nothing.
        QVERIFY(form->isTopmost());
        form->Print1->trigger();

        const QString file = run.home.file(QStringLiteral("tarvon/Tarvon.rb3"));
        QCOMPARE(testing::readBytes(file), QByteArray("first\r\nsecond"));
        QVERIFY(!form->isTopmost());
        // The form is minimised only in passing: the log has seen it, yet the window is up again
        // when trigger() returns.
        QVERIFY(states.wasMinimised());
        QVERIFY(!form->isMinimized());
        QVERIFY(run.recorder.boxes.empty());
        // The viewer gets the one file, under the spelling it has on disk.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(viewer.log()), 5000);
        QCOMPARE(testing::readBytes(viewer.log()), "[" + QFile::encodeName(file) + "]\n");

        // Typing goes on in the memo; the file keeps what Print saw.
        QTest::keyClicks(form->MemC, QStringLiteral("more"));
        QCOMPARE(testing::readBytes(file), QByteArray("first\r\nsecond"));
    }

    // The two names differ only in the case of one letter, so this needs a file system that tells
    // them apart; elsewhere both paths would be one file and "stale" would be overwritten.
    void viewerGetsTheFileJustWrittenWhereBothSpellingsExist() {
        Window run(testing::firstRunFiles(), {.shown = true});
        const QString other = run.home.file(QStringLiteral("tarvon/Tarvon.Rb3"));
        testing::writeBytes(other, "stale");
        run.clickTab(3);
        run.form->MemC->setText(QStringLiteral("fresh"));
        run.form->Print1->trigger();
        const QString written = run.home.file(QStringLiteral("tarvon/Tarvon.rb3"));
        QCOMPARE(testing::readBytes(written), QByteArray("fresh"));
        QCOMPARE(testing::readBytes(other), QByteArray("stale"));
        QCOMPARE(run.recorder.started.size(), std::size_t(1));
        // The recorded start is a single list, the program first and its arguments after it.
        QCOMPARE(run.recorder.started.front(), (QStringList{QStringLiteral("xdg-open"), written}));
    }

    // The first and the last memo page; 0 and 9, on either side, are Config and Help.
    void memoPagesUseTheirOwnDigit_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("A") << 1;
        QTest::newRow("H") << 8;
    }
    void memoPagesUseTheirOwnDigit() {
        QFETCH(int, page);
        Window run(testing::firstRunFiles(), {.shown = true});
        run.clickTab(page);
        run.form->memoOfPage(page)->setText(QStringLiteral("page text"));
        run.form->Print1->trigger();
        const QString file = run.home.file(QStringLiteral("tarvon/Tarvon.rb%1").arg(page));
        QCOMPARE(testing::readBytes(file), QByteArray("page text"));
        // A page number off by one would leave its text in one of the other seven files, so each
        // of them must still read as empty.
        for (int other = 1; other <= 8; ++other)
            if (other != page)
                QCOMPARE(testing::readBytes(
                             run.home.file(QStringLiteral("tarvon/Tarvon.rb%1").arg(other))),
                         QByteArray());
        QCOMPARE(run.recorder.started.size(), std::size_t(1));
        QCOMPARE(run.recorder.started.front(), (QStringList{QStringLiteral("xdg-open"), file}));
    }

    void configAndHelpOnlyDropTopmost_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("Config") << 0;
        QTest::newRow("Help") << 9;
    }
    void configAndHelpOnlyDropTopmost() {
        QFETCH(int, page);
        Window run(testing::firstRunFiles(), {.shown = true});
        TForm1* form = run.form.get();
        // Text that differs from the stored file, so that a save of memo A by mistake would show
        // in Tarvon.rb1.
        form->MemA->setText(QStringLiteral("not saved by Print"));
        run.clickTab(page);
        StateLog states(form);
        form->Print1->trigger();
        QVERIFY(!form->isTopmost());
        QVERIFY(!states.wasMinimised());
        QVERIFY(run.recorder.started.empty());
        QVERIFY(run.recorder.boxes.empty());
        QCOMPARE(testing::readBytes(run.home.file(QStringLiteral("tarvon/Tarvon.rb1"))),
                 QByteArray());
        // Nothing turns it on again.
        run.clickTab(1);
        QVERIFY(!form->isTopmost());
    }

    void missingFolderStopsBeforeTheViewer() {
        Window run(testing::withoutDataFolder(testing::firstRunFiles()), {.shown = true});
        run.recorder.boxes.clear(); // start-up's own complaint about the missing memo files
        TForm1* form = run.form.get();
        run.clickTab(1);
        form->MemA->setText(QStringLiteral("nowhere to go"));
        StateLog states(form);
        form->Print1->trigger();
        // Comparing the whole list also proves that the failure is reported once only.
        QCOMPARE(run.recorder.boxTexts(),
                 (QStringList{QStringLiteral("Cannot create file %1.")
                                  .arg(run.home.file(QStringLiteral("tarvon/Tarvon.rb1")))}));
        // Topmost is dropped even when the save fails, while minimising and the viewer are left
        // out.
        QVERIFY(!form->isTopmost());
        QVERIFY(!states.wasMinimised());
        QVERIFY(run.recorder.started.empty());
        // The failed save must not create the folder on its way.
        QVERIFY(!QFile::exists(run.home.dataFolder()));
    }

    // Start-up stopped before the memos were loaded: their stored files stay as they are.
    void storedFileNotLoadedIsNotWrittenOver() {
        testing::FileSet noTerms = testing::firstRunFiles();
        // Without the term file start-up does not get as far as the memos.
        noTerms.erase(testing::kTermFile);
        Window run(noTerms, {.shown = true});
        run.recorder.boxes.clear();
        const QString file = run.home.file(QStringLiteral("tarvon/Tarvon.rb2"));
        // Written once the window exists, so the form cannot have read this content.
        testing::writeBytes(file, "stored notes\r\n");
        TForm1* form = run.form.get();
        run.clickTab(2);
        form->MemB->setText(QStringLiteral("typed before anything was loaded"));
        form->Print1->trigger();
        // The message is the one for a missing folder, although here the file exists and is kept
        // from being replaced.
        QCOMPARE(run.recorder.boxTexts(),
                 (QStringList{QStringLiteral("Cannot create file %1.").arg(file)}));
        QCOMPARE(testing::readBytes(file), QByteArray("stored notes\r\n"));
        QVERIFY(run.recorder.started.empty());
        QVERIFY(!form->isTopmost());
    }
};

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
