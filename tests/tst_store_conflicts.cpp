// A sync tool's conflict copies of the data files: told by their names, found beside the files
// (whatever they are), moved away without ever writing over another file, and pruned where they
// were moved to, oldest first, touching nothing else.
#include "store/ConflictCopies.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using store::conflictCopyOriginal;
using store::findConflictCopies;
using store::moveInto;
using store::pruneMovedCopies;
using testing::readBytes;
using testing::writeBytes;

// Checks how a sync tool's conflict copies are recognised by name, matched to their data files,
// moved into another folder and pruned there, and which earlier text is picked as the common base
// for a file and its copy. Qt Test runs the private slots in the order declared here, and runs a
// slot once for each row that the slot of the same name ending in _data builds. Everything on disk
// lives in temporary folders made inside each test, so the tests share no state and can run alone
// or in another order. The moving and pruning tests also plant links to a file called secret,
// whose bytes must be the same at the end.
class ConflictCopies : public QObject {
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void copyBase_data();
    void copyBase();
    void foundBesideTheFiles();
    void movedNeverOverAnother();
    void moveThatCannotBeDone();
    void movedAcrossFileSystems_data();
    void movedAcrossFileSystems();
    void prunedOldestFirst_data();
    void prunedOldestFirst();
};

namespace {

// Sets the modification time of the entry itself, a link not followed.
void setModified(const QString& path, qint64 seconds) {
    // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
    // modification time, in whole seconds.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    // A failing QCOMPARE returns from this helper only: the test is marked as failed, but its
    // caller goes on.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW),
             0);
}

} // namespace

void ConflictCopies::names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("original"); // empty: no conflict copy

    // The mark is an eight-digit date, a six-digit time and seven capitals or digits. The refused
    // rows further down each bend one part of this or put it in the wrong place.
    const QString mark = ".sync-conflict-20261221-101500-ABCDEF2";
    QTest::newRow("a memo") << "Tarvon" + mark + ".rb1" << "Tarvon.rb1";
    QTest::newRow("the term list") << "com" + mark + ".tvn" << "com.tvn";
    QTest::newRow("the settings") << "tarvon" + mark + ".mwt" << "tarvon.mwt";
    // Both marks have to go: stripping just the last one would give the name of the first copy,
    // not of a data file.
    QTest::newRow("a copy of a copy")
        << "Tarvon" + mark + ".sync-conflict-20261222-080000-XYZ7890.rb8" << "Tarvon.rb8";
    QTest::newRow("no extension") << "notes" + mark << "notes";
    QTest::newRow("another tool's copy") << "Tarvon (conflicted copy 2026-12-21 101500).rb2"
                                         << "Tarvon.rb2";
    QTest::newRow("another tool's copy, named") << "Tarvon (Ann's conflicted copy 2026-12-21).rb2"
                                                << "Tarvon.rb2";
    QTest::newRow("the data file itself") << "Tarvon.rb1" << QString();
    // With nothing before the mark, removing it would leave ".rb1", which names no data file.
    QTest::newRow("the mark alone") << mark + ".rb1" << QString();
    // The date has seven digits here instead of eight.
    QTest::newRow("a short date") << "Tarvon.sync-conflict-2026122-101500-ABCDEF2.rb1" << QString();
    QTest::newRow("a device in small letters")
        << "Tarvon.sync-conflict-20261221-101500-abcdef2.rb1" << QString();
    QTest::newRow("something after the extension") << "Tarvon" + mark + ".rb1.tmp" << QString();
    QTest::newRow("a set-aside text") << "Tarvon.rb1.unsaved" << QString();
}

void ConflictCopies::names() {
    QFETCH(QString, name);
    QFETCH(QString, original);
    QCOMPARE(conflictCopyOriginal(name), original);
}

void ConflictCopies::copyBase_data() {
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("copy");
    // The order matters: a file's own latest save comes first and the text both sides started from
    // comes later.
    QTest::addColumn<QStringList>("known"); // newest first
    QTest::addColumn<QString>("base");

    const QString o = "one\ntwo\nthree\nfour\nfive\n";
    const QString here = "one here\ntwo\nthree\nfour\nfive\n";
    const QString thereBelow = "one\ntwo\nthree\nfour\nfive there\n";
    const QString thereSameLine = "one there\ntwo\nthree\nfour\nfive\n";
    QTest::newRow("saved here, edited there in another line")
        << here << thereBelow << QStringList{here, o} << o;
    QTest::newRow("saved here, edited there in the same line")
        << here << thereSameLine << QStringList{here, o} << o;
    // The copy is itself a known text here, but as a base it would make the copy look unedited, so
    // the older text is expected.
    QTest::newRow("the file replaced, this machine's save the copy")
        << thereSameLine << here << QStringList{thereSameLine, here, o} << o;
    QTest::newRow("the memo's own text alone")
        << here << thereBelow << QStringList{here} << QString();
    // Skipping the texts equal to either side is not enough here. The last save, "one here",
    // equals neither, but the copy still has "one" in that line; with that save as base, the copy
    // would seem to have undone the edit. The text before it is the right base.
    QTest::newRow("typed on after the save") << "one here\ntwo\nthree and more\nfour\nfive\n"
                                             << thereBelow << QStringList{here, o} << o;
    // The one known text is the copy itself, so there is no common ancestor and the result is
    // empty.
    QTest::newRow("nothing known but the copy")
        << here << thereBelow << QStringList{thereBelow} << QString();
    QTest::newRow("nothing known") << here << thereBelow << QStringList{} << QString();
}

void ConflictCopies::copyBase() {
    QFETCH(QString, ours);
    QFETCH(QString, copy);
    QFETCH(QStringList, known);
    QFETCH(QString, base);
    QCOMPARE(store::copyBase(ours, copy, known), base);
}

void ConflictCopies::foundBesideTheFiles() {
    QTemporaryDir dir;
    const QString mark = ".sync-conflict-20261221-101500-ABCDEF2";
    // The second copy is in capitals and must still be matched to Tarvon.rb2; the .txt copy
    // belongs to no file asked for and must not be reported.
    const QStringList names{"Tarvon.rb1", "Tarvon" + mark + ".rb1", "TARVON" + mark + ".RB2",
                            "other" + mark + ".txt",
                            "Tarvon.sync-conflict-20261221-090000-ABCDEF2.rb1"};
    for (const QString& name : names)
        writeBytes(dir.filePath(name), "x");
    // A folder, or a link that leads nowhere, bears a copy's name too: found, to be moved away.
    QVERIFY(QDir(dir.path()).mkdir("Tarvon" + mark + ".rb3"));
    // The target does not exist, so a check that follows links, as QFileInfo::exists() does, would
    // miss this entry.
    QCOMPARE(::symlink("nowhere", QFile::encodeName(dir.filePath("com" + mark + ".tvn"))), 0);
    const auto found =
        findConflictCopies(dir.path(), {"Tarvon.rb1", "Tarvon.rb2", "Tarvon.rb3", "com.tvn"});
    // Joining name and original lets one comparison check the matches, their number and their
    // order.
    QStringList seen;
    for (const auto& copy : found)
        seen << QFileInfo(copy.path).fileName() + " > " + copy.original;
    // The expected order is by name with capitals before small letters: "TARVON" before "Tarvon"
    // before "com", and 090000 before 101500. The original is spelled as the caller gave it, not
    // as the copy has it.
    QCOMPARE(seen,
             (QStringList{"TARVON" + mark + ".RB2 > Tarvon.rb2",
                          "Tarvon.sync-conflict-20261221-090000-ABCDEF2.rb1 > Tarvon.rb1",
                          "Tarvon" + mark + ".rb1 > Tarvon.rb1",
                          "Tarvon" + mark + ".rb3 > Tarvon.rb3", "com" + mark + ".tvn > com.tvn"}));
    // A folder that does not exist gives an empty result, not an error.
    QVERIFY(findConflictCopies(dir.filePath("missing"), {"Tarvon.rb1"}).empty());
}

void ConflictCopies::movedNeverOverAnother() {
    QTemporaryDir dir;
    // Neither this folder nor its parent "state" is made here; the first moveInto has to create
    // both.
    const QString aside = dir.filePath("state/tarvoner.aside-sync");
    const QString copy = dir.filePath("data/Tarvon.sync-conflict-20261221-101500-ABCDEF2.rb1");
    QVERIFY(QDir().mkpath(dir.filePath("data")));
    QString reason;
    QStringList moved;
    for (const QByteArray& bytes :
         {QByteArray("first"), QByteArray("second"), QByteArray("third")}) {
        // Each move takes the copy away, so it is written anew under the same name for the next
        // round.
        writeBytes(copy, bytes);
        moved << moveInto(copy, aside, &reason);
        QVERIFY2(!moved.back().isEmpty(), qPrintable(reason));
        QVERIFY(!QFileInfo::exists(copy));
    }
    // The number goes before the extension and starts at 2, so a moved copy keeps its data file's
    // extension.
    QCOMPARE(moved, (QStringList{aside + "/Tarvon.sync-conflict-20261221-101500-ABCDEF2.rb1",
                                 aside + "/Tarvon.sync-conflict-20261221-101500-ABCDEF2-2.rb1",
                                 aside + "/Tarvon.sync-conflict-20261221-101500-ABCDEF2-3.rb1"}));
    QCOMPARE(readBytes(moved[0]), QByteArray("first"));
    QCOMPARE(readBytes(moved[2]), QByteArray("third"));
    struct stat info{};
    QCOMPARE(::stat(QFile::encodeName(aside).constData(), &info), 0);
    // Only the owner may enter the folder, as the copies hold the user's own text. A folder made
    // with default permissions would usually be 0755 and fail here.
    QCOMPARE(info.st_mode & 0777, 0700u);
}

void ConflictCopies::moveThatCannotBeDone() {
    QTemporaryDir dir;
    QString reason;
    // A source that is missing gives an empty path, and the reason is filled in.
    QCOMPARE(moveInto(dir.filePath("gone.rb1"), dir.filePath("aside"), &reason), QString());
    QVERIFY(!reason.isEmpty());
    // A file where the folder should be: the copy stays where it is.
    writeBytes(dir.filePath("blocked"), "");
    writeBytes(dir.filePath("copy.rb1"), "text");
    // Cleared so that the check below cannot pass on the text left by the first failure.
    reason.clear();
    QCOMPARE(moveInto(dir.filePath("copy.rb1"), dir.filePath("blocked"), &reason), QString());
    QVERIFY(!reason.isEmpty());
    QCOMPARE(readBytes(dir.filePath("copy.rb1")), QByteArray("text"));
}

void ConflictCopies::movedAcrossFileSystems_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("moved");
    QTest::newRow("file") << "file" << true;
    QTest::newRow("link") << "link" << true;
    QTest::newRow("fifo") << "fifo" << false;
}

// From one file system to another a file is copied and a link made anew, each without following a
// link; a FIFO stays where it is.
void ConflictCopies::movedAcrossFileSystems() {
    QFETCH(QString, kind);
    QFETCH(bool, moved);
    // On Linux /dev/shm is normally a file system in memory, apart from the one that holds the
    // default temporary folder.
    QTemporaryDir other("/dev/shm/tst_store_conflicts-XXXXXX");
    QTemporaryDir dir;
    struct stat here{}, there{};
    // Different st_dev values prove there are two file systems. On a single one a plain rename
    // would do, and the copying would go untested, so the test is skipped.
    if (!other.isValid() || ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 ||
        ::stat(QFile::encodeName(dir.path()).constData(), &here) != 0 ||
        here.st_dev == there.st_dev)
        QSKIP("no second file system at /dev/shm");
    const QString copy = other.filePath("Tarvon.sync-conflict-20261221-101500-ABCDEF2.rb1");
    const QByteArray path = QFile::encodeName(copy);
    const QByteArray secret = "what the link leads to";
    // The link's target holds known bytes, so that reading or writing through the link would show
    // up below.
    writeBytes(dir.filePath("secret"), secret);
    if (kind == "file")
        writeBytes(copy, "text");
    else if (kind == "link")
        QCOMPARE(::symlink(QFile::encodeName(dir.filePath("secret")).constData(), path.constData()),
                 0);
    else
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    struct stat before{};
    QCOMPARE(::lstat(path.constData(), &before), 0);
    QString reason;
    const QString target = moveInto(copy, dir.filePath("aside"), &reason);
    QCOMPARE(target.isEmpty(), !moved);
    struct stat after{};
    // The source must be gone exactly when the move succeeded. For the FIFO this call also fills
    // in the type checked next.
    QCOMPARE(::lstat(path.constData(), &after) == 0, !moved);
    if (!moved) {
        QVERIFY(!reason.isEmpty());
        QVERIFY(S_ISFIFO(after.st_mode));
        return;
    }
    QCOMPARE(target, dir.filePath("aside/Tarvon.sync-conflict-20261221-101500-ABCDEF2.rb1"));
    QCOMPARE(::lstat(QFile::encodeName(target).constData(), &after), 0);
    // Only the type bits are compared. Had the link been followed, a regular file would stand here
    // in place of a link.
    QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    if (kind == "file")
        QCOMPARE(readBytes(target), QByteArray("text"));
    else
        QCOMPARE(QFileInfo(target).symLinkTarget(), dir.filePath("secret"));
    QCOMPARE(readBytes(dir.filePath("secret")), secret);
    // Moving another the same way finds the name taken and gives the next one.
    if (kind == "file") {
        writeBytes(copy, "more");
        QCOMPARE(moveInto(copy, dir.filePath("aside"), &reason),
                 dir.filePath("aside/Tarvon.sync-conflict-20261221-101500-ABCDEF2-2.rb1"));
        QCOMPARE(readBytes(target), QByteArray("text"));
    }
}

void ConflictCopies::prunedOldestFirst_data() {
    QTest::addColumn<QList<qint64>>("sizes"); // of the copies, oldest first; -1: a link
    QTest::addColumn<bool>("sameTime");       // all moved in the same second: by name then
    QTest::addColumn<int>("keep");            // the one the caller keeps, or -1
    QTest::addColumn<QString>("left");        // 1 for each copy that stays
    // At most three copies, 100 bytes in all.
    QTest::newRow("within both") << QList<qint64>{10, 10, 10} << false << -1 << "111";
    QTest::newRow("one too many") << QList<qint64>{10, 10, 10, 10} << false << -1 << "0111";
    // 60 + 30 + 30 is 120 bytes; without the oldest, 60 remain, which fits.
    QTest::newRow("too many bytes") << QList<qint64>{60, 30, 30} << false << -1 << "011";
    // Dropping the two older copies still leaves 200 bytes, over the limit, yet the newest copy is
    // never removed for its size.
    QTest::newRow("the newest alone too large")
        << QList<qint64>{10, 10, 200} << false << -1 << "001";
    QTest::newRow("same time, by name") << QList<qint64>{10, 10, 10, 10} << true << -1 << "0111";
    // Four copies are one too many and the oldest is protected, so the next oldest goes instead.
    // Pruning by name would take the last one here and leave "1110".
    QTest::newRow("kept by the caller") << QList<qint64>{10, 10, 10, 10} << false << 0 << "1011";
    QTest::newRow("a link, removed itself")
        << QList<qint64>{-1, 10, 10, 10} << false << -1 << "0111";
}

void ConflictCopies::prunedOldestFirst() {
    QFETCH(QList<qint64>, sizes);
    QFETCH(bool, sameTime);
    QFETCH(int, keep);
    QFETCH(QString, left);
    QTemporaryDir dir;
    const QString folder = dir.filePath("aside");
    QVERIFY(QDir().mkpath(folder + "/unmerged"));
    const QByteArray secret = "what the link leads to";
    writeBytes(dir.filePath("secret"), secret);
    // An hour back, so that every time set below lies in the past.
    const qint64 start = QDateTime::currentSecsSinceEpoch() - 3600;
    QStringList copies;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        // The names sort the other way round from the times, but for moveInto's "-2".
        const QString name = i == 0 ? "Tarvon.sync-conflict-20261221-101500-ABCDEF2-2.rb1"
                                    : QString("Tarvon.sync-conflict-20261221-1015%1-ABCDEF2.rb1")
                                          .arg(sameTime ? i : 60 - i, 2, 10, QChar('0'));
        copies << folder + "/" + name;
        if (sizes[i] < 0) {
            QCOMPARE(::symlink(QFile::encodeName(dir.filePath("secret")).constData(),
                               QFile::encodeName(copies.back()).constData()),
                     0);
        } else {
            QFile file(copies.back());
            // Resizing gives the file its length without writing any content; only the size counts
            // for pruning.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(sizes[i]));
        }
        // Set last, once the file is closed, because creating and resizing it would move the time
        // again. Copies lie one second apart, in index order.
        setModified(copies.back(), sameTime ? start : start + i);
    }
    // Older than any copy, and none of them a moved copy: never touched.
    const QStringList others{folder + "/notes.txt",
                             folder + "/other.sync-conflict-20261221-101500-"
                                      "ABCDEF2.txt",
                             folder + "/unmerged/Tarvon.sync-conflict-20261221-101500-ABCDEF2.rb1"};
    for (const QString& other : others) {
        // At 200 bytes, any one of these would break the 100-byte limit if it were counted, and
        // copies would go even in the row that is within both limits.
        writeBytes(other, QByteArray(200, 'x'));
        setModified(other, start - 100);
    }
    const QString folderCopy = folder + "/Tarvon.sync-conflict-20261221-101500-ABCDEF2-3.rb1";
    // A folder with a copy's name is neither removed nor counted: as a fourth entry it would push
    // out a copy in the row with three.
    QVERIFY(QDir().mkdir(folderCopy));
    setModified(folderCopy, start - 100);

    // The limits are three copies and 100 bytes; the kept copy is named by its full path.
    pruneMovedCopies(folder, {"Tarvon.rb1", "com.tvn"},
                     keep < 0 ? QStringList() : QStringList{copies[keep]}, 3, 100);
    QString stayed;
    // exists() asks after a link's target and isSymLink() after the link itself, so a link that
    // stayed is seen either way.
    for (const QString& copy : copies)
        stayed += QFileInfo(copy).exists() || QFileInfo(copy).isSymLink() ? '1' : '0';
    QCOMPARE(stayed, left);
    for (const QString& other : others)
        QCOMPARE(readBytes(other), QByteArray(200, 'x'));
    QVERIFY(QFileInfo(folderCopy).isDir());
    QCOMPARE(readBytes(dir.filePath("secret")), secret);
}

// The class is declared in this source file, so moc's output for it has to be included below,
// after the class.
QTEST_MAIN(ConflictCopies)
#include "tst_store_conflicts.moc"
