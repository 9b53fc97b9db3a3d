// Where the single-instance lock lives: only in a folder of this user's that no other user may
// enter, so that another local user can neither take the lock first nor switch the guard off by
// planting a folder or a link where it goes.
#include "app/InstanceLock.h"
#include "TestSupport.h"

#include <cstdio>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using app::InstanceLock;

namespace {

constexpr uid_t kNobody = 65534;

mode_t modeOf(const QString& path) {
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool setMode(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Standard error as written while an action runs.
QByteArray stderrOf(const std::function<void()>& action) {
    QTemporaryFile capture;
    if (!capture.open())
        return "<no capture file>";
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(capture.handle(), 2);
    action();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    capture.seek(0);
    return capture.readAll();
}

// Another process holding a lock file, as a running copy does.
class LockHolder {
public:
    explicit LockHolder(const QString& lockPath) {
        process_.start(QStringLiteral("bash"),
                       {QStringLiteral("-c"),
                        QStringLiteral("exec 9>\"$0\" && flock -x 9 && echo held && exec sleep 60"),
                        lockPath});
        process_.waitForStarted();
    }
    bool waitHeld() { return process_.waitForReadyRead(10000); }
    ~LockHolder() {
        process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
};

} // namespace

class InstanceFolder : public QObject {
    Q_OBJECT
    std::unique_ptr<testing::TempHome> home;
    QByteArray oldRuntime;
    QByteArray oldCache;

    QString cacheFolder() const { return home->file(QStringLiteral(".cache/tarvoner")); }

private slots:
    void init() {
        home = std::make_unique<testing::TempHome>();
        oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        oldCache = qgetenv("XDG_CACHE_HOME");
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_CACHE_HOME");
    }
    void cleanup() {
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("XDG_CACHE_HOME", oldCache);
        home.reset();
    }

    void runtimeFolderOnlyWhenPrivate_data() {
        QTest::addColumn<QString>("runtime"); // "" unset; otherwise below the home
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner");
        QTest::addColumn<bool>("used");
        QTest::newRow("own 0700") << "run" << 0700 << false << true;
        QTest::newRow("own 0755") << "run" << 0755 << false << false;
        QTest::newRow("shared 1777") << "run" << 01777 << false << false;
        QTest::newRow("another user's 0700") << "run" << 0700 << true << false;
        QTest::newRow("unset") << "" << 0 << false << false;
        QTest::newRow("missing") << "nothing-here" << 0 << false << false;
        QTest::newRow("relative") << "relative" << 0700 << false << false;
    }
    void runtimeFolderOnlyWhenPrivate() {
        QFETCH(QString, runtime);
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        QFETCH(bool, used);
        QString value;
        if (runtime == "relative") {
            QVERIFY(QDir(home->path()).mkdir("relative"));
            QVERIFY(setMode(home->file("relative"), mode_t(mode)));
            value = "relative"; // the working directory is the home
        } else if (!runtime.isEmpty()) {
            value = home->file(runtime);
            if (mode) {
                QVERIFY(QDir(home->path()).mkdir(runtime));
                QVERIFY(setMode(value, mode_t(mode)));
            }
        }
        if (otherOwner) {
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            QCOMPARE(::chown(QFile::encodeName(value).constData(), kNobody, kNobody), 0);
        }
        if (!value.isEmpty())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(value));

        QCOMPARE(InstanceLock::lockFolder(), used ? value : cacheFolder());
        const InstanceLock first(QStringLiteral("tarvoner"));
        QVERIFY(first.held());
        QVERIFY(InstanceLock(QStringLiteral("tarvoner")).alreadyExisted());
        if (!used)
            QCOMPARE(modeOf(cacheFolder()), mode_t(0700));
    }

    void sharedRuntimeHeldByAnotherDoesNotBlock() {
        // Everyone may write to a shared runtime folder: someone else's lock file in it is not
        // ours, and our copy starts (and is guarded) all the same.
        QVERIFY(QDir(home->path()).mkdir("shared"));
        QVERIFY(setMode(home->file("shared"), 01777));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home->file("shared")));
        LockHolder other(home->file("shared/tarvoner-instance-tarvoner.lock"));
        QVERIFY(other.waitHeld());
        const InstanceLock first(QStringLiteral("tarvoner"));
        QVERIFY(!first.alreadyExisted());
        QVERIFY(first.held());
        QVERIFY(InstanceLock(QStringLiteral("tarvoner")).alreadyExisted());
    }

    void plantedFallbackDoesNotSwitchTheGuardOff_data() {
        QTest::addColumn<QString>("planted");
        QTest::newRow("open folder of ours") << "folder 0777";
        QTest::newRow("link to an open folder") << "link";
        QTest::newRow("folder in the lock's place") << "lock folder";
        QTest::newRow("link in the lock's place") << "lock link";
        QTest::newRow("another user's folder") << "other owner";
    }
    void plantedFallbackDoesNotSwitchTheGuardOff() {
        QFETCH(QString, planted);
        const QString folder = cacheFolder();
        const QString elsewhere = home->file("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(setMode(elsewhere, 0777));
        QVERIFY(QDir().mkpath(home->file(".cache")));
        // What stood in /tmp for the old guard: every one of them must leave it on, or keep the
        // copy from running unguarded without saying so.
        if (planted == "folder 0777") {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(setMode(folder, 0777));
        } else if (planted == "link") {
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (planted == "lock folder" || planted == "lock link") {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(setMode(folder, 0700));
            const QString lock = folder + "/tarvoner-instance-tarvoner.lock";
            if (planted == "lock folder")
                QVERIFY(QDir().mkpath(lock));
            else
                QVERIFY(QFile::link(elsewhere + "/lock", lock));
        } else if (planted == "other owner") {
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
        }

        std::unique_ptr<InstanceLock> first;
        const QByteArray said =
            stderrOf([&] { first = std::make_unique<InstanceLock>(QStringLiteral("tarvoner")); });
        QVERIFY(!first->alreadyExisted());
        if (first->held()) {
            QCOMPARE(said, QByteArray());
            QVERIFY(InstanceLock(QStringLiteral("tarvoner")).alreadyExisted());
            QCOMPARE(modeOf(InstanceLock::lockFolder()) & 077, mode_t(0));
        } else {
            // Only where no private place could be had, and never silently.
            QVERIFY2(said.contains("running without it"), said.constData());
        }
        // Nothing was put where others can reach it.
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList());
        if (planted == "folder 0777")
            QVERIFY(first->held()); // our own folder, closed to others, then used
    }

    void noPrivatePlaceSaysSoAndCountsAsFirst() {
        // No runtime folder, and the home's cache is a file: no private place can be made.
        testing::writeBytes(home->file(".cache"), "not a folder");
        std::unique_ptr<InstanceLock> lock;
        const QByteArray said =
            stderrOf([&] { lock = std::make_unique<InstanceLock>(QStringLiteral("tarvoner")); });
        QVERIFY(!lock->alreadyExisted());
        QVERIFY(!lock->held());
        QVERIFY2(said.startsWith("tarvoner: no private folder for the single-instance lock"),
                 said.constData());
        QCOMPARE(InstanceLock::lockPath(QStringLiteral("tarvoner")), QString());
    }

    void cacheHomeIsHonoured() {
        QVERIFY(QDir(home->path()).mkdir("cachehome"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home->file("cachehome")));
        QCOMPARE(InstanceLock::lockFolder(), home->file("cachehome/tarvoner"));
        QCOMPARE(modeOf(home->file("cachehome/tarvoner")), mode_t(0700));
        QVERIFY(!QFileInfo::exists(home->file(".cache")));
    }
};

QTEST_MAIN(InstanceFolder)
#include "tst_instance_folder.moc"
