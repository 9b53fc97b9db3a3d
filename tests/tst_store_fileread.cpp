// Reading a data file: only a regular file is read (a sync tool's copy not through a link), never
// waited on, and never more of it than a memo can hold, so that whatever stands in a data file's
// place cannot hang the program or fill its memory.
#include "store/DataFiles.h"
#include "store/FileRead.h"
#include "TestSupport.h"

#include <QtTest>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using store::DataFiles;
using store::FileBytes;
using store::readRegularFile;
using testing::errorOf;
using Status = FileBytes::Status;

Q_DECLARE_METATYPE(FileBytes::Status)

namespace {

// What can stand where a data file belongs. Each returns false when it could not be made.
bool makeFifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}
bool linkTo(const QString& path, const char* target) {
    return ::symlink(target, QFile::encodeName(path).constData()) == 0;
}
bool makeSocket(const QString& path) {
    // A socket bound at the path; the descriptor is closed, the node stays.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || name.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::copy(name.cbegin(), name.cend(), address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

} // namespace

class StoreFileRead : public QObject {
    Q_OBJECT
private slots:
    void severalFilesTakenInOrderStopAtTheFirstFault_data();
    void severalFilesTakenInOrderStopAtTheFirstFault();
    void whatIsRead_data();
    void whatIsRead();
    void growingFileIsCutOff();
    void dataFilesRefuseNonRegularFiles_data();
    void dataFilesRefuseNonRegularFiles();
    void readAheadIsTheVersionThen_data();
    void readAheadIsTheVersionThen();
    // Last: it starts another process, and ThreadSanitizer starts no thread after a fork.
    void stampIsOfTheVersionRead();
};

void StoreFileRead::whatIsRead_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<Status>("status");
    const QByteArray ten("0123456789");
    QTest::newRow("regular") << "file" << ten << qint64(100) << Status::Read;
    QTest::newRow("exactly the limit") << "file" << ten << qint64(10) << Status::Read;
    QTest::newRow("one byte over") << "file" << ten << qint64(9) << Status::TooLarge;
    QTest::newRow("empty") << "file" << QByteArray() << qint64(0) << Status::Read;
    QTest::newRow("link to a file") << "link to file" << ten << qint64(10) << Status::Read;
    QTest::newRow("missing") << "missing" << QByteArray() << qint64(100) << Status::CannotOpen;
    QTest::newRow("folder") << "folder" << QByteArray() << qint64(100) << Status::CannotOpen;
    QTest::newRow("fifo without writer")
        << "fifo" << QByteArray() << qint64(100) << Status::CannotOpen;
    QTest::newRow("link to /dev/zero")
        << "/dev/zero" << QByteArray() << qint64(100) << Status::CannotOpen;
    QTest::newRow("link to /dev/null")
        << "/dev/null" << QByteArray() << qint64(100) << Status::CannotOpen;
    QTest::newRow("socket") << "socket" << QByteArray() << qint64(100) << Status::CannotOpen;
    QTest::newRow("no read permission") << "unreadable" << ten << qint64(100) << Status::CannotOpen;
}

void StoreFileRead::whatIsRead() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(qint64, maxBytes);
    QFETCH(Status, status);
    testing::TempHome home;
    const QString path = home.file("data");
    if (kind == "file" || kind == "unreadable") {
        testing::writeBytes(path, content);
        if (kind == "unreadable") {
            if (::geteuid() == 0)
                QSKIP("root reads every file");
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        }
    } else if (kind == "link to file") {
        testing::writeBytes(home.file("target"), content);
        QVERIFY(linkTo(path, "target"));
    } else if (kind == "folder") {
        QVERIFY(QDir(home.path()).mkdir("data"));
    } else if (kind == "fifo") {
        QVERIFY(makeFifo(path));
    } else if (kind == "socket") {
        QVERIFY(makeSocket(path));
    } else if (kind.startsWith('/')) {
        QVERIFY(linkTo(path, qPrintable(kind)));
    }
    // A FIFO that waited for a writer would never come back from here.
    const FileBytes read = readRegularFile(path, maxBytes);
    QCOMPARE(read.status, status);
    QCOMPARE(read.bytes, status == Status::Read ? content : QByteArray());
    // A sync tool's copy is read without following a link: the open itself refuses one.
    const bool link = kind == "link to file" || kind.startsWith('/');
    const FileBytes unfollowed = readRegularFile(path, maxBytes, store::Links::NotFollowed);
    QCOMPARE(unfollowed.status, link ? Status::CannotOpen : status);
    QCOMPARE(unfollowed.bytes, link ? QByteArray() : read.bytes);
}

void StoreFileRead::growingFileIsCutOff() {
    // A file whose size says nothing of its content (as in /proc) is read to its end, and still
    // no further than the limit: the limit holds however the file reports its size.
    const FileBytes status = readRegularFile("/proc/self/status", 1 << 20);
    QCOMPARE(status.status, Status::Read);
    QVERIFY(status.bytes.startsWith("Name:"));
    QCOMPARE(readRegularFile("/proc/self/status", 8).status, Status::TooLarge);
}

void StoreFileRead::dataFilesRefuseNonRegularFiles_data() {
    QTest::addColumn<QString>("windowsPath");
    QTest::addColumn<QString>("mapped");
    QTest::newRow("memo") << "c:\\tarvon\\Tarvon.rb1"
                          << "tarvon/Tarvon.rb1";
    QTest::newRow("settings") << "c:\\tarvon\\tarvon.mwt"
                              << "tarvon/tarvon.mwt";
    QTest::newRow("terms") << "com.tvn"
                           << "com.tvn";
}

void StoreFileRead::dataFilesRefuseNonRegularFiles() {
    QFETCH(QString, windowsPath);
    QFETCH(QString, mapped);
    testing::TempHome home;
    home.makeDataFolder();
    const QString path = home.file(mapped);
    const QString shown = mapped.startsWith("tarvon/") ? path : mapped;
    DataFiles files;
    QVERIFY(makeFifo(path));
    QCOMPARE(errorOf([&] { files.read(windowsPath); }), "Cannot open file " + shown);
    QVERIFY(!files.isKnown(windowsPath));
    // Never read, so never written over: the FIFO is left where it is.
    QCOMPARE(errorOf([&] { files.write(windowsPath, "x"); }), "Cannot create file " + shown);
    QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());

    QVERIFY(QFile::remove(path));
    QVERIFY(linkTo(path, "/dev/zero"));
    QCOMPARE(errorOf([&] { files.read(windowsPath); }), "Cannot open file " + shown);
    QVERIFY(!files.isKnown(windowsPath));
}

void StoreFileRead::severalFilesTakenInOrderStopAtTheFirstFault_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("readAhead");
    for (const bool ahead : {false, true}) {
        const char* const when = ahead ? ", read ahead" : "";
        QTest::addRow("none%s", when) << "" << "<no error>" << ahead;
        QTest::addRow("third missing%s", when) << "missing" << "Cannot open file %1" << ahead;
        QTest::addRow("third too long%s", when) << "long" << "Text exceeds memo capacity" << ahead;
        QTest::addRow("third a FIFO%s", when) << "fifo" << "Cannot open file %1" << ahead;
    }
}

// Start-up's memos are read and decoded at the same time: each text is what
// reading that file alone gives, handed on in order, and nothing of a file after one that
// cannot be taken is known, as when they are read one by one.
void StoreFileRead::severalFilesTakenInOrderStopAtTheFirstFault() {
    QFETCH(QString, fault);
    QFETCH(QString, error);
    QFETCH(bool, readAhead);
    testing::TempHome home;
    home.makeDataFolder();
    QStringList paths;
    QStringList expected;
    for (int k = 1; k <= 5; ++k) {
        const QString name = QStringLiteral("c:\\tarvon\\Tarvon.rb%1").arg(k);
        paths << name;
        const QByteArray bytes = k == 2 ? QByteArray("caf\xe9\nline\r\nend")
                                        : "memo " + QByteArray::number(k) + "\nsecond\n";
        const QString path = home.file(QStringLiteral("tarvon/Tarvon.rb%1").arg(k));
        if (k == 3 && fault == "missing")
            continue;
        if (k == 3 && fault == "fifo") {
            QVERIFY(makeFifo(path));
            continue;
        }
        testing::writeBytes(path, k == 3 && fault == "long" ? QByteArray(40, 'x') : bytes);
        DataFiles alone;
        expected << alone.readCrLf(name);
    }
    const qsizetype capacity = fault == "long" ? 30 : store::kMemoCapacity;
    DataFiles::ReadsAhead ahead =
        readAhead ? DataFiles::readAhead(paths, capacity) : DataFiles::ReadsAhead();
    DataFiles files(capacity);
    files.takeReadsAhead(std::move(ahead));
    QStringList taken;
    QList<qsizetype> places;
    const QString thrown = errorOf([&] {
        files.readCrLfAll(paths, [&](qsizetype k, QString text) {
            places << k;
            taken << text;
        });
    });
    const QString third = home.file(QStringLiteral("tarvon/Tarvon.rb3"));
    QCOMPARE(thrown, error.contains("%1") ? error.arg(third) : error);
    const int read = fault.isEmpty() ? 5 : 2;
    QCOMPARE(taken, expected.mid(0, read));
    QCOMPARE(places, (QList<qsizetype>{0, 1, 2, 3, 4}).mid(0, read));
    for (int k = 0; k < 5; ++k)
        QCOMPARE(files.isKnown(paths[k]), k < read);
}

QTEST_MAIN(StoreFileRead)
// Another program saving by rename over and over while the file is read: every read must record
// the stamp of the very file it read, or a save that lands meanwhile is taken for known and lost.
// The writer's versions differ in length, so a stamp taken from the newer file shows in its size.
void StoreFileRead::stampIsOfTheVersionRead() {
    testing::TempHome home;
    home.makeDataFolder();
    const QString path = home.dataFolder() + "/Tarvon.rb1";
    testing::writeBytes(path, "start");
    QProcess writer;
    writer.start("python3", {"-c", R"(
import os, sys
path = sys.argv[1]
n = 0
while True:
    n += 1
    new = path + ".new"
    with open(new, "wb") as f:
        f.write(b"x" * (1 + n % 97) + b"\r\n")
    os.rename(new, path)
)",
                             path});
    QVERIFY(writer.waitForStarted());
    QTRY_VERIFY(testing::readBytes(path) != "start");
    int mismatched = 0;
    int replacedMeanwhile = 0;
    for (int i = 0; i < 10000; ++i) {
        const FileBytes read = readRegularFile(path, 1 << 20);
        QCOMPARE(read.status, Status::Read);
        if (read.stamp.size != read.bytes.size())
            ++mismatched;
        if (!(store::stampOf(path) == read.stamp))
            ++replacedMeanwhile;
        DataFiles files;
        const QByteArray bytes = files.read("c:\\tarvon\\Tarvon.rb1").toUtf8();
        if (files.lastStamp("c:\\tarvon\\Tarvon.rb1").size != bytes.size())
            ++mismatched;
    }
    writer.kill();
    writer.waitForFinished();
    QCOMPARE(mismatched, 0);
    // The writer did race the reads: otherwise this test shows nothing.
    QVERIFY2(replacedMeanwhile > 0, "the writer never replaced the file while it was read");
}

void StoreFileRead::readAheadIsTheVersionThen_data() {
    QTest::addColumn<QString>("takenBy");
    QTest::addColumn<bool>("taken");
    QTest::newRow("the run it was read for") << "same" << true;
    QTest::newRow("a run with another capacity") << "capacity" << false;
    QTest::newRow("a run in another working folder") << "folder" << false;
}

// A file read ahead and changed before start-up takes it: the run knows the version it read, so
// the change is another program's save, which the run never writes over. Reads made for another
// run's files or limit are not taken: that run reads the files itself.
void StoreFileRead::readAheadIsTheVersionThen() {
    QFETCH(QString, takenBy);
    QFETCH(bool, taken);
    testing::TempHome home;
    home.makeDataFolder();
    const QString name = QStringLiteral("com.tvn");
    const QString path = home.file(name);
    testing::writeBytes(path, "as read\r\n");
    DataFiles::ReadsAhead ahead = DataFiles::readAhead({name});
    QTest::qWait(20);
    testing::writeBytes(path, "saved meanwhile by another program\r\n");
    if (takenBy == "folder") {
        testing::writeBytes(home.file("tarvon/com.tvn"), "another folder's\r\n");
        QDir::setCurrent(home.file("tarvon"));
    }
    DataFiles files(takenBy == "capacity" ? 1000 : store::kMemoCapacity);
    files.takeReadsAhead(std::move(ahead));
    QString text;
    files.readCrLfAll({name}, [&](qsizetype, QString read) { text = std::move(read); });
    if (!taken) {
        QCOMPARE(text, DataFiles().readCrLf(name));
        return;
    }
    QCOMPARE(text, QStringLiteral("as read\r\n"));
    errorOf([&] { files.write(name, QStringLiteral("typed here\r\n")); });
    QCOMPARE(testing::readBytes(path), QByteArray("saved meanwhile by another program\r\n"));
}

#include "tst_store_fileread.moc"
