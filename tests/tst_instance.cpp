// The single-instance guard: a copy started while another process holds the lock of the same
// executable file name says so and ends, reading and writing no data file.
#include "app/InstanceLock.h"
#include "TestSupport.h"
#include "ui/MWform.h"

#include <QProcess>
#include <QtTest>

using namespace platform;

namespace {

// Another process holding the lock, as a running first copy does.
class LockHolder {
public:
    // With bash -c, the argument after the script becomes $0, here the lock file's path.
    // Descriptor 9 opens that file and flock locks it; sleep replaces the shell and inherits the
    // descriptor, so the lock lasts as long as that process. flock waits its turn, so a probe
    // holding the lock for a moment only delays it.
    explicit LockHolder(const QString& lockPath) {
        // One process that holds the lock and nothing else, so that killing it frees the lock.
        process_.start(QStringLiteral("bash"),
                       {QStringLiteral("-c"),
                        QStringLiteral("exec 9>\"$0\" && flock -x 9 && exec sleep 60"), lockPath});
        // This returns once bash runs, which may be before flock has the lock, so tests poll with
        // QTRY_VERIFY before relying on it.
        process_.waitForStarted();
    }
    // After an explicit stop() the process is no longer running, and this second call does
    // nothing.
    ~LockHolder() { stop(); }
    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            // Waiting for the end makes the lock free when stop() returns, so a test may check it
            // at once without polling.
            process_.waitForFinished();
        }
    }

private:
    QProcess process_;
};

} // namespace

class TestInstance : public QObject {
    Q_OBJECT
    std::unique_ptr<testing::TempHome> home;
    QByteArray oldRuntime;

    // Probes by trying to take the lock itself. The temporary object ends with this statement, so
    // a probe that got the lock does not keep it from a later holder.
    bool lockTaken(const QString& name) { return app::InstanceLock(name).alreadyExisted(); }

private slots:
    void init() {
        home = std::make_unique<testing::TempHome>();
        oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        QDir(home->path()).mkpath(QStringLiteral("run"));
        // The lock goes into the runtime folder only if that folder is closed to other users; with
        // mode 0755 it would go to the cache folder and the path check in lockHeldByAnotherProcess
        // would fail.
        QFile::setPermissions(home->file(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home->file(QStringLiteral("run"))));
    }
    void cleanup() {
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        home.reset();
    }

    void executableName_data() {
        QTest::addColumn<QByteArray>("argv0");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QByteArray("tarvoner") << "tarvoner";
        QTest::newRow("path") << QByteArray("/usr/lib/tarvoner/tarvoner") << "tarvoner";
        QTest::newRow("case kept") << QByteArray("./Tarvoner.EXE") << "Tarvoner.EXE";
    }
    void executableName() {
        QFETCH(QByteArray, argv0);
        QFETCH(QString, name);
        QCOMPARE(app::executableFileName(argv0.constData()), name);
    }

    void lockHeldByAnotherProcess() {
        const QString path = app::InstanceLock::lockPath(QStringLiteral("tarvoner"));
        QVERIFY(path.startsWith(home->file(QStringLiteral("run"))));
        // Free beforehand, so the later positive result can come only from the holder.
        QVERIFY(!lockTaken(QStringLiteral("tarvoner")));
        {
            LockHolder holder(path);
            QTRY_VERIFY(lockTaken(QStringLiteral("tarvoner")));
            // Another file name, or another letter case, is another program.
            QVERIFY(!lockTaken(QStringLiteral("tarvoner-copy")));
            QVERIFY(!lockTaken(QStringLiteral("Tarvoner")));
            // The holder dies: the kernel drops the lock with it.
            holder.stop();
            QVERIFY(!lockTaken(QStringLiteral("tarvoner")));
        }
    }

    void firstCopyHoldsTheLock() {
        const app::InstanceLock first(QStringLiteral("tarvoner"));
        QVERIFY(!first.alreadyExisted());
        // Both objects live in this one process, so the lock must also conflict between two
        // objects, not just between two processes.
        QVERIFY(lockTaken(QStringLiteral("tarvoner")));
    }

    void secondCopySaysSoAndTouchesNothing() {
        home->makeDataFolder();
        const QByteArray memo("stored note\r\n");
        testing::writeBytes(home->file(QStringLiteral("tarvon/Tarvon.rb1")), memo);
        testing::writeBytes(home->file(QStringLiteral("tarvon/tarvon.mwt")), "A\r\nB\r\n");
        const QString path = app::InstanceLock::lockPath(QStringLiteral("tarvoner"));
        LockHolder holder(path);
        // The holder must have the lock before the next object is made, or that object could take
        // it and count as the first copy.
        QTRY_VERIFY(lockTaken(QStringLiteral("tarvoner")));

        const app::InstanceLock lock(QStringLiteral("tarvoner"));
        QVERIFY(lock.alreadyExisted());
        testing::Recorder recorder;
        TApplication app(recorder.services());
        app.setTitle(QStringLiteral("Tarvoner 1.0"));
        {
            // The inner scope destroys the form before the files are compared, so a write from its
            // destructor would show up too.
            TForm1 form(app, lock.alreadyExisted());
            QVERIFY(form.isTerminated());
            QCOMPARE(recorder.boxes.size(), std::size_t(1));
            QCOMPARE(recorder.boxes[0].text, QStringLiteral("Tarvoner is on Taskbar"));
            QCOMPARE(recorder.boxes[0].caption, QStringLiteral("Tarvoner 1.0"));
            QCOMPARE(recorder.boxes[0].icon, BoxIcon::None);
            QVERIFY(!form.isVisible());
            QCOMPARE(form.MemA->text(), QString()); // nothing was read
            // Text that differs from the stored note: if shutDown() saved it, the comparison of
            // Tarvon.rb1 below would fail.
            form.MemA->setText(QStringLiteral("typed"));
            form.shutDown();
        }
        QCOMPARE(recorder.boxes.size(), std::size_t(1));
        QCOMPARE(testing::readBytes(home->file(QStringLiteral("tarvon/Tarvon.rb1"))), memo);
        QCOMPARE(testing::readBytes(home->file(QStringLiteral("tarvon/tarvon.mwt"))),
                 QByteArray("A\r\nB\r\n"));
        // Still just the two files written above: no temporary, backup or further memo file was
        // added.
        QCOMPARE(QDir(home->dataFolder()).entryList(QDir::Files).size(), 2);
        QVERIFY(!QFile::exists(home->file(QStringLiteral("com.tvn"))));
    }
};

QTEST_MAIN(TestInstance)
#include "tst_instance.moc"
