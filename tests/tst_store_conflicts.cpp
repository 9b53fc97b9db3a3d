// A sync tool's conflict copies of the data files: told by their names, found beside the files,
// and moved away without ever writing over another file.
#include "store/ConflictCopies.h"
#include "TestSupport.h"

#include <QtTest>
#include <sys/stat.h>

using store::conflictCopyOriginal;
using store::findConflictCopies;
using store::moveInto;
using testing::readBytes;
using testing::writeBytes;

// Exercises the three conflict-copy steps separately: recognising a copy by its name, choosing the
// earlier text that both sides grew from, and scanning for copies and moving them aside. Qt Test
// runs each slot ending in _data first, then the slot of the same name once per row it added. The
// name and base checks work on strings alone, while the scan and move checks each build their
// files in a fresh temporary folder. No state passes between the slots, so they can run singly or
// in any order.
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
};

void ConflictCopies::names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("original"); // empty: no conflict copy

    // Eight date digits, six time digits and seven capitals or digits for the device; the refused
    // rows below each break one part of this shape or its place in the name.
    const QString mark = ".sync-conflict-20261221-101500-ABCDEF2";
    QTest::newRow("a memo") << "Tarvon" + mark + ".rb1" << "Tarvon.rb1";
    QTest::newRow("the term list") << "com" + mark + ".tvn" << "com.tvn";
    QTest::newRow("the settings") << "tarvon" + mark + ".mwt" << "tarvon.mwt";
    // Both marks have to come off, not just the last one, so the result is the data file and not
    // the first copy.
    QTest::newRow("a copy of a copy")
        << "Tarvon" + mark + ".sync-conflict-20261222-080000-XYZ7890.rb8" << "Tarvon.rb8";
    QTest::newRow("no extension") << "notes" + mark << "notes";
    QTest::newRow("another tool's copy") << "Tarvon (conflicted copy 2026-12-21 101500).rb2"
                                         << "Tarvon.rb2";
    QTest::newRow("another tool's copy, named") << "Tarvon (Ann's conflicted copy 2026-12-21).rb2"
                                                << "Tarvon.rb2";
    QTest::newRow("the data file itself") << "Tarvon.rb1" << QString();
    // With the mark removed only ".rb1" would remain, which names no file, so this is no copy.
    QTest::newRow("the mark alone") << mark + ".rb1" << QString();
    QTest::newRow("a short date") << "Tarvon.sync-conflict-2026122-101500-ABCDEF2.rb1" << QString();
    QTest::newRow("a device in small letters")
        << "Tarvon.sync-conflict-20261221-101500-abcdef2.rb1" << QString();
    QTest::newRow("something after the extension") << "Tarvon" + mark + ".rb1.tmp" << QString();
    QTest::newRow("a set-aside text") << "Tarvon.rb1.unsaved" << QString();
}

void ConflictCopies::names() {
    QFETCH(QString, name);
    QFETCH(QString, original);
    // QString counts null and empty as equal, so this does not tell which of the two a refused
    // name returns.
    QCOMPARE(conflictCopyOriginal(name), original);
}

void ConflictCopies::copyBase_data() {
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QStringList>("known"); // newest first
    QTest::addColumn<QString>("base");

    // The common ancestor; "here" changes its first line, "thereBelow" its fifth, and
    // "thereSameLine" the same first line as "here".
    const QString o = "one\ntwo\nthree\nfour\nfive\n";
    const QString here = "one here\ntwo\nthree\nfour\nfive\n";
    const QString thereBelow = "one\ntwo\nthree\nfour\nfive there\n";
    const QString thereSameLine = "one there\ntwo\nthree\nfour\nfive\n";
    QTest::newRow("saved here, edited there in another line")
        << here << thereBelow << QStringList{here, o} << o;
    QTest::newRow("saved here, edited there in the same line")
        << here << thereSameLine << QStringList{here, o} << o;
    // Both sides are in the known list here, so the two newest entries are passed over and the
    // third is the base.
    QTest::newRow("the file replaced, this machine's save the copy")
        << thereSameLine << here << QStringList{thereSameLine, here, o} << o;
    QTest::newRow("the memo's own text alone")
        << here << thereBelow << QStringList{here} << QString();
    // The text typed since the save is not in the list. Taking the newest entry that differs from
    // both sides would give "here", yet the base must be "o", from which the copy was made.
    QTest::newRow("typed on after the save") << "one here\ntwo\nthree and more\nfour\nfive\n"
                                             << thereBelow << QStringList{here, o} << o;
    QTest::newRow("nothing known but the copy")
        << here << thereBelow << QStringList{thereBelow} << QString();
    QTest::newRow("nothing known") << here << thereBelow << QStringList{} << QString();
}

void ConflictCopies::copyBase() {
    QFETCH(QString, ours);
    QFETCH(QString, copy);
    QFETCH(QStringList, known);
    QFETCH(QString, base);
    // Qualified because inside this slot the plain name would find the slot itself, not the
    // function under test.
    QCOMPARE(store::copyBase(ours, copy, known), base);
}

void ConflictCopies::foundBesideTheFiles() {
    QTemporaryDir dir;
    const QString mark = ".sync-conflict-20261221-101500-ABCDEF2";
    // Tarvon.rb2 itself is never created, so a copy counts even when its original is absent;
    // other.txt is not asked for, so its copy is skipped.
    const QStringList names{"Tarvon.rb1", "Tarvon" + mark + ".rb1", "TARVON" + mark + ".RB2",
                            "other" + mark + ".txt",
                            "Tarvon.sync-conflict-20261221-090000-ABCDEF2.rb1"};
    for (const QString& name : names)
        writeBytes(dir.filePath(name), "x");
    QVERIFY(QDir(dir.path()).mkdir("Tarvon" + mark + ".rb3")); // a folder is no copy
    const auto found =
        findConflictCopies(dir.path(), {"Tarvon.rb1", "Tarvon.rb2", "Tarvon.rb3", "com.tvn"});
    QStringList seen;
    for (const auto& copy : found)
        seen << QFileInfo(copy.path).fileName() + " > " + copy.original;
    // The order is that of a case-sensitive name sort: "TARVON" before "Tarvon", then 090000
    // before 101500. The original comes back as spelled in the list passed in, so .RB2 yields
    // Tarvon.rb2.
    QCOMPARE(seen, (QStringList{"TARVON" + mark + ".RB2 > Tarvon.rb2",
                                "Tarvon.sync-conflict-20261221-090000-ABCDEF2.rb1 > Tarvon.rb1",
                                "Tarvon" + mark + ".rb1 > Tarvon.rb1"}));
    QVERIFY(findConflictCopies(dir.filePath("missing"), {"Tarvon.rb1"}).empty());
}

void ConflictCopies::movedNeverOverAnother() {
    QTemporaryDir dir;
    // Neither this folder nor its parent "state" exists yet; the first move has to create both.
    const QString aside = dir.filePath("state/tarvoner.aside-sync");
    const QString copy = dir.filePath("data/Tarvon.sync-conflict-20261221-101500-ABCDEF2.rb1");
    QVERIFY(QDir().mkpath(dir.filePath("data")));
    QString reason;
    QStringList moved;
    for (const QByteArray& bytes :
         {QByteArray("first"), QByteArray("second"), QByteArray("third")}) {
        writeBytes(copy, bytes);
        moved << moveInto(copy, aside, &reason);
        QVERIFY2(!moved.back().isEmpty(), qPrintable(reason));
        QVERIFY(!QFileInfo::exists(copy));
    }
    // A taken name gets a number before the extension, starting at 2, so the extension survives.
    QCOMPARE(moved, (QStringList{aside + "/Tarvon.sync-conflict-20261221-101500-ABCDEF2.rb1",
                                 aside + "/Tarvon.sync-conflict-20261221-101500-ABCDEF2-2.rb1",
                                 aside + "/Tarvon.sync-conflict-20261221-101500-ABCDEF2-3.rb1"}));
    QCOMPARE(readBytes(moved[0]), QByteArray("first"));
    QCOMPARE(readBytes(moved[2]), QByteArray("third"));
    struct stat info{};
    QCOMPARE(::stat(QFile::encodeName(aside).constData(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: the folder is open to its owner
    // only.
    QCOMPARE(info.st_mode & 0777, 0700u);
}

void ConflictCopies::moveThatCannotBeDone() {
    QTemporaryDir dir;
    QString reason;
    QCOMPARE(moveInto(dir.filePath("gone.rb1"), dir.filePath("aside"), &reason), QString());
    QVERIFY(!reason.isEmpty());
    // A file where the folder should be: the copy stays where it is.
    writeBytes(dir.filePath("blocked"), "");
    writeBytes(dir.filePath("copy.rb1"), "text");
    // Without this the message from the first failure would satisfy the check below.
    reason.clear();
    QCOMPARE(moveInto(dir.filePath("copy.rb1"), dir.filePath("blocked"), &reason), QString());
    QVERIFY(!reason.isEmpty());
    QCOMPARE(readBytes(dir.filePath("copy.rb1")), QByteArray("text"));
}

// The moc output is included below because the Q_OBJECT class is defined in this source file, not
// in a header.
QTEST_MAIN(ConflictCopies)
#include "tst_store_conflicts.moc"
