// The built program as a real process on the offscreen platform, over a temporary home, working
// directory and runtime folder: ended by SIGTERM it writes every file back byte for byte, and a
// second copy started meanwhile touches nothing.
#include "WindowFixture.h"

#include <csignal>
#include <QProcess>
#include <QtTest>

using testing::differences;
using testing::FileSet;
using testing::kTermFile;
using testing::memoFileName;

namespace {

// The process has put its own handler on SIGTERM: from then on the signal ends it normally.
bool catchesSigterm(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// The process sleeps in an event loop: a second copy does once it shows its box.
bool waitsForEvents(qint64 pid) {
    QFile wchan(QStringLiteral("/proc/%1/wchan").arg(pid));
    return wchan.open(QIODevice::ReadOnly) && wchan.readAll().contains("poll");
}

} // namespace

class Process : public QObject {
    Q_OBJECT
private slots:
    void sigtermRunsTheShutDown();
};

void Process::sigtermRunsTheShutDown() {
    const QString exe = qEnvironmentVariable("TARVONER_EXE");
    if (exe.isEmpty())
        QSKIP("TARVONER_EXE is not set");
    testing::TempHome home;
    FileSet files = testing::completeFiles();
    files[kTermFile] = "alpha\r\n\r\nbeta";
    files[memoFileName(1)] = QByteArray("caf\xE9 \x80\r\n\x81\x8D end");
    files[memoFileName(2)] = QByteArray("nul\0inside\r\n", 12);
    files[memoFileName(3)] = "\xEF\xBB\xBFwith bom \xE2\x82\xAC";
    files[memoFileName(4)] = "lone\nline\nfeeds";
    files[memoFileName(5)] = "";
    // The font size as a hexadecimal number: the shut-down writes it back as a decimal one.
    const QByteArray settings = files[testing::kSettingsFile];
    files[testing::kSettingsFile].replace("\r\n14\r\n", "\r\n$0E\r\n");
    testing::writeFiles(home, files);
    const QString runtime = home.file("run");
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const auto start = [&](QProcess& process) {
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(exe, {});
        QVERIFY(process.waitForStarted());
    };

    QProcess first;
    start(first);
    QTRY_VERIFY_WITH_TIMEOUT(catchesSigterm(first.processId()), 20000);

    // A second copy finds the lock taken and ends without loading or saving anything.
    QProcess second;
    start(second);
    // It shows its box and waits there; ended then, it must not have touched anything.
    QVERIFY(QTest::qWaitFor([&] { return waitsForEvents(second.processId()); }, 20000));
    ::kill(pid_t(second.processId()), SIGTERM);
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(differences(home, files), QString());

    ::kill(pid_t(first.processId()), SIGTERM);
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    // The settings written back; the files whose text did not change left as they were, line
    // ends and all.
    files[testing::kSettingsFile] = settings;
    QCOMPARE(differences(home, files), QString());
    QVERIFY(
        !QDir(home.dataFolder()).entryList(QDir::Hidden | QDir::Files).join(' ').contains("tmp"));
}

QTEST_GUILESS_MAIN(Process)
#include "tst_process.moc"
