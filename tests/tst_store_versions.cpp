// What machines sharing a folder know of the data files' versions: the versions kept by checksum,
// each machine's record of what its saves were made from, and the bases and the merged-already
// rule drawn from them, with several machines' data folders side by side and the sync tool's
// work done by hand.
#include "base/TError.h"
#include "store/DataFiles.h"
#include "store/MachineRecord.h"
#include "store/TextMerge.h"
#include "store/VersionHistory.h"
#include "store/VersionStore.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QtTest>

using store::DataFiles;
using store::Lineage;
using store::RecordEntry;
using store::VersionHistory;
using store::VersionStore;
using testing::readBytes;
using testing::writeBytes;

namespace {

QByteArray sum(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

const QString kMemo = QStringLiteral("c:\\tarvon\\Tarvon.rb1");
const QByteArray kStart = "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n";

// One machine: its own home with its data folder, its state folder and its run's data files.
// HOME is set to its home for each of its steps, as each machine has its own.
struct Machine {
    Machine(const QString& root, const QString& name)
        : home(root + QLatin1Char('/') + name) {
        // A folder the sync tool shares carries its marker.
        QDir().mkpath(home + QStringLiteral("/tarvon/.stfolder"));
        restart();
    }
    // A new run, with what the machine kept in its state folder.
    void restart() {
        history = std::make_shared<VersionHistory>(home + QStringLiteral("/state"));
        files = std::make_unique<DataFiles>();
        files->keepHistory(history);
        files->setClock([this] { return clock; });
    }
    // The machine's clock, which stands still until a test moves it on.
    void advance(qint64 ms) { clock = clock.addMSecs(ms); }
    DataFiles& on() {
        qputenv("HOME", QFile::encodeName(home));
        return *files;
    }
    QString path(const QString& name = QStringLiteral("Tarvon.rb1")) const {
        return home + QStringLiteral("/tarvon/") + name;
    }
    QString home;
    QDateTime clock = QDateTime::currentDateTime();
    std::shared_ptr<VersionHistory> history;
    std::unique_ptr<DataFiles> files;
};

// What a sync tool does: one file, or a machine's record, carried from one folder to another.
void carry(const Machine& from, const Machine& to, const QString& name = "Tarvon.rb1") {
    writeBytes(to.path(name), readBytes(from.path(name)));
}
// A machine's own record: the newest of it is in its own folder, and only that is carried.
void carryRecords(const Machine& from, const Machine& to) {
    carry(from, to, store::recordFileName(from.history->machine()));
}
// Machines that share their folders: each one's record, made at its first save, is in every
// other's folder (a sync tool carried it). Only from then on is anything of the history kept.
void meet(std::initializer_list<const Machine*> machines) {
    for (const Machine* machine : machines)
        machine->history->announce(machine->path());
    for (const Machine* from : machines)
        for (const Machine* to : machines)
            if (from != to)
                carryRecords(*from, *to);
}

// "B:A C:A D:B,C": each version with the ones it was made from.
Lineage lineageOf(const QString& edges) {
    Lineage lineage;
    for (const QString& edge : edges.split(' ', Qt::SkipEmptyParts)) {
        const QStringList sides = edge.split(':');
        RecordEntry entry{"f", sides[0].toLatin1(), {}};
        for (const QString& parent : sides[1].split(',', Qt::SkipEmptyParts))
            entry.parents.push_back(parent.toLatin1());
        lineage.add(entry, "m");
    }
    return lineage;
}

} // namespace

class StoreVersions : public QObject {
    Q_OBJECT
private slots:
    void keptByChecksum();
    void pruned_data();
    void pruned();
    void recordsReadAsWritten();
    void machineIdStays();
    void mergeBases_data();
    void mergeBases();
    void twoBasesMergedIntoOne();

    void concurrentSaveMergedFromWhereBothStarted();
    void recordLateIsWaitedFor();
    void wholeVersionKnownByItsRecord_data();
    void wholeVersionKnownByItsRecord();
    void madeFromARecordStillToComeWaits();
    void versionMadeFromKnown_data();
    void versionMadeFromKnown();
    void anotherProgramsSaveMergedFromTheVersionKnown();
    void olderVersionBackChangesNothing();
    void copyMergedOnceByItsMaker();
    void copyLeftByAStoppedRunHasItsBase();
    void offlineSavesKeepTheirBase();
    void historyOnlyOnceShared();
    void copyInByItsText_data();
    void copyInByItsText();
    void copyMergedElsewhereUnrecordedMovedAside();
    void copyLeftToItsMakerAWhile();
    void mergedSinceIsInTheBase();
    void closeMergesAnotherMachinesSave_data();
    void closeMergesAnotherMachinesSave();
    void closeMergesFromEveryVersionMergedSince();
    void setAsideFoundAtStart();
    void setAsideThenSavedIsNotMergedAgain();

private:
    testing::TempHome home_;
};

void StoreVersions::keptByChecksum() {
    const VersionStore store(home_.file("store1"));
    QVERIFY(store.keep(sum("text"), "text"));
    QVERIFY(store.keep(sum("text"), "text")); // once, used again
    QCOMPARE(QDir(store.folder()).entryList(QDir::Files).size(), 1);
    QCOMPARE(store.find(sum("text")), std::optional<QByteArray>("text"));
    QCOMPARE(store.find(sum("other")), std::nullopt);
    // What no longer gives its checksum is no version.
    writeBytes(store.folder() + "/" + sum("text").toHex(), "changed by hand");
    QCOMPARE(store.find(sum("text")), std::nullopt);
    QVERIFY(!store.keep(sum("big"), QByteArray(VersionStore::kLargestKept + 1, 'x')));
}

void StoreVersions::pruned_data() {
    QTest::addColumn<QList<int>>("ageDays"); // of each version, oldest use last
    QTest::addColumn<int>("maxBytes");       // each version takes 10
    QTest::addColumn<int>("kept");
    QTest::newRow("young and small: all") << QList<int>{0, 1, 2} << 100 << 3;
    QTest::newRow("older than a week") << QList<int>{0, 3, 8, 9} << 100 << 2;
    QTest::newRow("too many bytes: the oldest go") << QList<int>{0, 1, 2, 3} << 25 << 2;
    QTest::newRow("the newest stays, however old") << QList<int>{10, 11} << 100 << 1;
    QTest::newRow("the newest stays, however large") << QList<int>{0, 1} << 5 << 1;
}

void StoreVersions::pruned() {
    QFETCH(QList<int>, ageDays);
    QFETCH(int, maxBytes);
    QFETCH(int, kept);
    const VersionStore store(home_.file(QStringLiteral("store-%1").arg(QTest::currentDataTag())));
    const QDateTime now = QDateTime::currentDateTime();
    QList<QByteArray> versions;
    for (int i = 0; i < ageDays.size(); ++i) {
        const QByteArray bytes = QByteArray::number(1000000000 + i);
        QVERIFY(store.keep(sum(bytes), bytes));
        QFile file(store.folder() + "/" + sum(bytes).toHex());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(now.addDays(-ageDays[i]), QFileDevice::FileModificationTime));
        versions << bytes;
    }
    store.prune(now, VersionStore::kMaxAge, maxBytes);
    QCOMPARE(QDir(store.folder()).entryList(QDir::Files).size(), kept);
    for (int i = 0; i < ageDays.size(); ++i)
        QCOMPARE(store.has(sum(versions[i])), i < kept);
}

void StoreVersions::recordsReadAsWritten() {
    std::vector<RecordEntry> entries;
    for (int i = 0; i < 5; ++i)
        store::addEntry(entries, {"Tarvon.rb1", sum(QByteArray::number(i)), {sum("a"), sum("b")}},
                        3);
    store::addEntry(entries, {"tarvon.mwt", sum("s"), {}}, 3);
    QCOMPARE(entries.size(), std::size_t(4)); // each file its last three
    QCOMPARE(entries.front().version, sum("2"));
    const QByteArray text = store::recordText(entries) + "not an entry\nx 12ab\n";
    const std::vector<RecordEntry> read = store::parseRecord(text);
    QCOMPARE(read.size(), entries.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        QCOMPARE(read[i].file, entries[i].file);
        QCOMPARE(read[i].version, entries[i].version);
        QCOMPARE(read[i].parents, entries[i].parents);
    }
    QCOMPARE(store::recordMachine(store::recordFileName("0123456789abcdef")), "0123456789abcdef");
    QCOMPARE(store::recordMachine(".tarvoner-0123456789abcdef.sync-conflict-20261221-101500-"
                                  "ABCDEF2.versions"),
             QString());
}

void StoreVersions::machineIdStays() {
    const QString id = store::machineId(home_.file("state-a"));
    QCOMPARE(id.size(), 16);
    QCOMPARE(store::machineId(home_.file("state-a")), id);
    QVERIFY(store::machineId(home_.file("state-b")) != id);
}

void StoreVersions::mergeBases_data() {
    QTest::addColumn<QString>("edges");
    QTest::addColumn<QStringList>("ours");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("available"); // the versions kept; "" all
    QTest::addColumn<QStringList>("bases");
    QTest::newRow("one after the other")
        << "B:A C:B" << QStringList{"B"} << "C" << "" << QStringList{"B"};
    QTest::newRow("side by side") << "B:A C:A" << QStringList{"B"} << "C" << "" << QStringList{"A"};
    QTest::newRow("many saves offline") << "B:A C:B D:C E:D F:E G:A" << QStringList{"F"} << "G"
                                        << "" << QStringList{"A"};
    QTest::newRow("theirs already in ours")
        << "B:A C:B" << QStringList{"C"} << "B" << "" << QStringList{"B"};
    QTest::newRow("one of several of ours")
        << "B:A C:B D:A" << QStringList{"X", "C"} << "D" << "" << QStringList{"A"};
    QTest::newRow("after a merge")
        << "B:A C:A D:B,C E:C" << QStringList{"D"} << "E" << "" << QStringList{"C"};
    QTest::newRow("merged on two machines each") << "B:A C:A D:B,C E:C,B" << QStringList{"D"} << "E"
                                                 << "" << QStringList{"C", "B"};
    QTest::newRow("base no longer kept: the one before") << "B:A C:B D:B" << QStringList{"C"} << "D"
                                                         << "A" << QStringList{"A"};
    QTest::newRow("nothing in common")
        << "B:A D:C" << QStringList{"B"} << "D" << "" << QStringList{};
    QTest::newRow("unknown to the records")
        << "B:A" << QStringList{"B"} << "Z" << "" << QStringList{};
}

void StoreVersions::mergeBases() {
    QFETCH(QString, edges);
    QFETCH(QStringList, ours);
    QFETCH(QString, theirs);
    QFETCH(QString, available);
    QFETCH(QStringList, bases);
    std::vector<QByteArray> oursVersions;
    for (const QString& version : ours)
        oursVersions.push_back(version.toLatin1());
    const auto found = lineageOf(edges).mergeBases(
        oursVersions, theirs.toLatin1(), [&](const QByteArray& version) {
            return available.isEmpty() || available.contains(version);
        });
    QStringList names;
    for (const QByteArray& version : found)
        names << QString::fromLatin1(version);
    QCOMPARE(names, bases);
}

// Two machines each merged the same two versions: the base of their merges holds both.
void StoreVersions::twoBasesMergedIntoOne() {
    VersionHistory history(home_.file("state-two-bases"));
    const QByteArray a = kStart, b = "one b\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n",
                     c = "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix c\r\n";
    for (const QByteArray& bytes : {a, b, c})
        history.saw(sum(bytes), bytes);
    Lineage lineage;
    lineage.add({"f", sum(b), {sum(a)}}, "m");
    lineage.add({"f", sum(c), {sum(a)}}, "m");
    lineage.add({"f", "D", {sum(b), sum(c)}}, "m");
    lineage.add({"f", "E", {sum(c), sum(b)}}, "m");
    QCOMPARE(history.baseOf(lineage, {"D"}, "E"),
             std::optional<QByteArray>("one b\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix c\r\n"));
}

// Two machines change different lines of the memo they both read; the sync tool gives the other
// machine's version the file's name on this one. The merge starts from the version both were
// made from, not from this machine's own, which the other never had.
void StoreVersions::concurrentSaveMergedFromWhereBothStarted() {
    Machine a(home_.path(), "a1"), b(home_.path(), "b1");
    writeBytes(a.path(), kStart);
    writeBytes(b.path(), kStart);
    a.on().read(kMemo);
    b.on().read(kMemo);
    meet({&a, &b});
    const QString oursText = "one a\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n";
    const QString theirsText = "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix b\r\n";
    a.on().write(kMemo, oursText);
    b.on().write(kMemo, theirsText);
    carryRecords(b, a);
    carry(b, a);
    QVERIFY(a.on().readyToTake(kMemo));
    const auto change = a.on().readChange(kMemo);
    QVERIFY(change);
    QCOMPARE(change->base, QString::fromUtf8(kStart));
    QVERIFY(change->concurrent);
    QCOMPARE(change->text, theirsText);
    const store::MergedText merged = store::mergeText(change->base, oursText, change->text, "", "");
    QCOMPARE(merged.text, QString("one a\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix b\r\n"));
    QVERIFY(!merged.conflicts);
}

// The sync tool brings the file before the record that tells what it was made from: it waits
// for the record a moment, not for ever.
void StoreVersions::recordLateIsWaitedFor() {
    Machine a(home_.path(), "a2"), b(home_.path(), "b2");
    writeBytes(a.path(), kStart);
    writeBytes(b.path(), kStart);
    a.on().read(kMemo);
    b.on().read(kMemo);
    meet({&a, &b});
    b.on().write(kMemo, "one\r\n");
    carryRecords(b, a);
    b.on().write(kMemo, "one b\r\n");
    carry(b, a);
    QVERIFY(!a.on().readyToTake(kMemo));
    carryRecords(b, a);
    QVERIFY(a.on().readyToTake(kMemo));
    // A version no record ever tells of: taken once the wait is over.
    writeBytes(a.path(), "edited by hand\r\n");
    QVERIFY(!a.on().readyToTake(kMemo));
    a.advance(DataFiles::kRecordWaitMs - 1);
    QVERIFY(!a.on().readyToTake(kMemo));
    a.advance(1);
    QVERIFY(a.on().readyToTake(kMemo));
}

// A version another machine's record tells of was saved whole there, and the sync tool puts it
// in place whole: it needs no time to settle. Anything else (half a save, an editor's, one whose
// record is still to come) does.
void StoreVersions::wholeVersionKnownByItsRecord_data() {
    QTest::addColumn<QString>("arrives");
    QTest::addColumn<bool>("whole");
    QTest::newRow("another machine's save, its record here") << "recorded" << true;
    QTest::newRow("its record still to come") << "unrecorded" << false;
    QTest::newRow("part of another machine's save") << "part" << false;
    QTest::newRow("an editor's save") << "edited" << false;
    QTest::newRow("nothing new") << "nothing" << false;
}

void StoreVersions::wholeVersionKnownByItsRecord() {
    QFETCH(QString, arrives);
    QFETCH(bool, whole);
    Machine a(home_.path(), "w" + arrives + "a"), b(home_.path(), "w" + arrives + "b");
    writeBytes(a.path(), kStart);
    writeBytes(b.path(), kStart);
    a.on().read(kMemo);
    b.on().read(kMemo);
    meet({&a, &b});
    const QString theirs = "one b\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n";
    b.on().write(kMemo, theirs);
    if (arrives != "unrecorded")
        carryRecords(b, a);
    if (arrives == "recorded" || arrives == "unrecorded")
        carry(b, a);
    else if (arrives == "part")
        writeBytes(a.path(), readBytes(b.path()).first(9));
    else if (arrives == "edited")
        writeBytes(a.path(), "edited by hand\r\n");
    QCOMPARE(a.on().holdsRecordedVersion(kMemo), whole);
    // Taken in, it is the version known: nothing new is there any more.
    if (whole) {
        QVERIFY(a.on().readChange(kMemo));
        QVERIFY(!a.on().holdsRecordedVersion(kMemo));
    }
}

void StoreVersions::versionMadeFromKnown_data() {
    QTest::addColumn<QString>("arrives");
    QTest::addColumn<bool>("madeFromKnown");
    QTest::newRow("made from the version known") << "from known" << true;
    QTest::newRow("the next one, after the first was taken") << "next" << true;
    QTest::newRow("made beside this machine's save") << "beside" << false;
    QTest::newRow("made without what was merged here since") << "without merged" << false;
    QTest::newRow("no record tells of it") << "unrecorded" << false;
}

// A version taken as it is, with no merge, is one made from the version known and from every one
// merged into this run's text since: another leaves something of this run's out.
void StoreVersions::versionMadeFromKnown() {
    QFETCH(QString, arrives);
    QFETCH(bool, madeFromKnown);
    const QString tag = QString(arrives).replace(' ', '_');
    Machine a(home_.path(), "k" + tag + "a"), b(home_.path(), "k" + tag + "b"),
        c(home_.path(), "k" + tag + "c");
    for (Machine* machine : {&a, &b, &c}) {
        writeBytes(machine->path(), kStart);
        machine->on().read(kMemo);
    }
    meet({&a, &b, &c});
    const QString first = "one b\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n";
    if (arrives == "beside")
        a.on().write(kMemo, "one\r\ntwo a\r\nthree\r\nfour\r\nfive\r\nsix\r\n");
    if (arrives == "without merged") {
        c.on().write(kMemo, "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix c\r\n");
        carryRecords(c, a);
        carry(c, a);
        QVERIFY(a.on().readChange(kMemo));
    }
    b.on().write(kMemo, first);
    if (arrives == "next") {
        carryRecords(b, a);
        carry(b, a);
        QVERIFY(a.on().holdsVersionMadeFromKnown(kMemo));
        QVERIFY(a.on().readChange(kMemo));
        b.on().write(kMemo, first + "seven b\r\n");
    }
    if (arrives != "unrecorded")
        carryRecords(b, a);
    carry(b, a);
    QCOMPARE(a.on().holdsVersionMadeFromKnown(kMemo), madeFromKnown);
}

// A third machine's save, made from a second one's that the records here do not tell of yet
// (its record is still on its way): taken in now, it would be merged from the version all three
// started from, and what the second changed would look changed on both sides. It waits for that
// record, as for its own.
void StoreVersions::madeFromARecordStillToComeWaits() {
    Machine a(home_.path(), "pa"), b(home_.path(), "pb"), c(home_.path(), "pc");
    for (Machine* machine : {&a, &b, &c}) {
        writeBytes(machine->path(), kStart);
        machine->on().read(kMemo);
    }
    meet({&a, &b, &c});
    b.on().write(kMemo, "one b\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n");
    carryRecords(b, c);
    carry(b, c);
    QVERIFY(c.on().readyToTake(kMemo));
    QVERIFY(c.on().readChange(kMemo));
    c.on().write(kMemo, "one b\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix c\r\n");
    carryRecords(c, a);
    carry(c, a);
    QVERIFY(!a.on().readyToTake(kMemo));
    QVERIFY(!a.on().holdsRecordedVersion(kMemo));
    carryRecords(b, a);
    QVERIFY(a.on().readyToTake(kMemo));
    QVERIFY(a.on().holdsRecordedVersion(kMemo));
}

// An editor's save carries no record: it was made from the file as it was, the version known.
void StoreVersions::anotherProgramsSaveMergedFromTheVersionKnown() {
    Machine a(home_.path(), "a3");
    writeBytes(a.path(), kStart);
    a.on().read(kMemo);
    a.on().write(kMemo, "one a\r\n");
    writeBytes(a.path(), "one a\r\nedited\r\n");
    QVERIFY(a.on().readyToTake(kMemo)); // no other machine shares the folder
    const auto change = a.on().readChange(kMemo);
    QVERIFY(change);
    QCOMPARE(change->base, QString("one a\r\n"));
    QVERIFY(!change->concurrent);
}

// The sync tool puts back a version this machine's own is made from: nothing of it is new.
void StoreVersions::olderVersionBackChangesNothing() {
    Machine a(home_.path(), "a4"), b(home_.path(), "b4");
    writeBytes(a.path(), kStart);
    writeBytes(b.path(), kStart);
    a.on().read(kMemo);
    b.on().read(kMemo);
    meet({&a, &b});
    a.on().write(kMemo, "one a\r\n");
    writeBytes(a.path(), kStart);
    const auto change = a.on().readChange(kMemo);
    QVERIFY(change);
    const QString ours = "one a\r\n";
    QCOMPARE(store::mergeText(change->base, ours, change->text, "", "").text, ours);
}

// The machine whose save lost gets a conflict copy of it, and so, a moment later, does every
// other machine. Only the one that made it merges it, once; anyone who finds it merged already
// moves it aside.
void StoreVersions::copyMergedOnceByItsMaker() {
    Machine a(home_.path(), "a5"), b(home_.path(), "b5"), c(home_.path(), "c5");
    for (Machine* machine : {&a, &b, &c}) {
        writeBytes(machine->path(), kStart);
        machine->on().read(kMemo);
    }
    meet({&a, &b, &c});
    const QByteArray lost = "one a\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n";
    a.on().write(kMemo, QString::fromUtf8(lost));
    b.on().write(kMemo, "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix b\r\n");
    for (Machine* machine : {&a, &c}) {
        carryRecords(b, *machine);
        carry(b, *machine);
        QVERIFY(machine->on().readChange(kMemo));
    }
    carryRecords(a, b);
    carryRecords(a, c);
    using Kind = DataFiles::CopyPlan::Kind;
    // a took b's version in by merging its own with it: its copy is in already.
    QCOMPARE(a.on().planCopy(kMemo, lost).kind, Kind::AlreadyIn);
    QCOMPARE(b.on().planCopy(kMemo, lost).kind, Kind::NotOurs);
    QCOMPARE(c.on().planCopy(kMemo, lost).kind, Kind::NotOurs);
    // a saves the merge; once the others have it, the copy is in theirs too.
    a.on().write(kMemo, "one a\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix b\r\n");
    for (Machine* machine : {&b, &c}) {
        carryRecords(a, *machine);
        carry(a, *machine);
        QVERIFY(machine->on().readChange(kMemo));
        QCOMPARE(machine->on().planCopy(kMemo, lost).kind, Kind::AlreadyIn);
    }
    // A copy no record tells of waits a moment for one, then is merged as another program's.
    QCOMPARE(b.on().planCopy(kMemo, "from elsewhere\r\n").kind, Kind::Wait);
    b.advance(DataFiles::kRecordWaitMs - 1);
    QCOMPARE(b.on().planCopy(kMemo, "from elsewhere\r\n").kind, Kind::Wait);
    b.advance(1);
    QCOMPARE(b.on().planCopy(kMemo, "from elsewhere\r\n").kind, Kind::Merge);
}

// A run ended before its copy came: the next run merges it from the version its save was made
// from, kept in the state folder, long gone from what that run reads.
void StoreVersions::copyLeftByAStoppedRunHasItsBase() {
    Machine a(home_.path(), "a6"), b(home_.path(), "b6");
    writeBytes(a.path(), kStart);
    writeBytes(b.path(), kStart);
    a.on().read(kMemo);
    b.on().read(kMemo);
    meet({&a, &b});
    const QByteArray lost = "one\r\ntwo a\r\nthree\r\nfour\r\nfive\r\nsix\r\n";
    a.on().write(kMemo, QString::fromUtf8(lost));
    b.on().write(kMemo, "one\r\ntwo\r\nthree\r\nfour\r\nfive b\r\nsix\r\n");
    a.restart();
    carryRecords(b, a);
    carry(b, a);
    a.on().read(kMemo);
    const DataFiles::CopyPlan plan = a.on().planCopy(kMemo, lost);
    QCOMPARE(plan.kind, DataFiles::CopyPlan::Kind::Merge);
    QCOMPARE(plan.base, std::optional<QString>(QString::fromUtf8(kStart)));
    a.on().mergedIn(kMemo, sum(lost));
    // Merged and saved, it is never merged again, in this run or the next.
    a.on().write(kMemo, "one\r\ntwo a\r\nthree\r\nfour\r\nfive b\r\nsix\r\n");
    a.restart();
    a.on().read(kMemo);
    QCOMPARE(a.on().planCopy(kMemo, lost).kind, DataFiles::CopyPlan::Kind::AlreadyIn);
}

// A machine cut off saves ten times; the others go on. However many saves, its edits are merged
// from the version it had when it was cut off.
void StoreVersions::offlineSavesKeepTheirBase() {
    Machine a(home_.path(), "a7"), b(home_.path(), "b7");
    writeBytes(a.path(), kStart);
    writeBytes(b.path(), kStart);
    a.on().read(kMemo);
    b.on().read(kMemo);
    meet({&a, &b});
    QString ours = QString::fromUtf8(kStart);
    for (int i = 1; i <= 10; ++i) {
        ours = QString::fromUtf8(kStart).replace("one", QStringLiteral("one%1").arg(i));
        a.on().write(kMemo, ours);
    }
    b.on().write(kMemo, "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix b\r\n");
    carryRecords(b, a);
    carry(b, a);
    const auto change = a.on().readChange(kMemo);
    QVERIFY(change);
    QCOMPARE(change->base, QString::fromUtf8(kStart));
    QCOMPARE(store::mergeText(change->base, ours, change->text, "", "").text,
             QString("one10\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix b\r\n"));
}

// A folder nobody else has keeps no history: no version in the state folder, no entry in the
// record, which stays empty for another machine to find. Once another machine's record is there,
// the version this run knows then is kept, and a concurrent save is merged from it.
void StoreVersions::historyOnlyOnceShared() {
    // A folder no sync tool marks gets no record at all.
    {
        Machine alone(home_.path(), "alone");
        QVERIFY(QDir(alone.path(".stfolder")).removeRecursively());
        writeBytes(alone.path(), kStart);
        alone.on().read(kMemo);
        alone.on().write(kMemo, QString::fromUtf8(kStart).replace("six", "six alone"));
        QCOMPARE(QDir(alone.home + "/tarvon").entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Tarvon.rb1"});
    }
    Machine a(home_.path(), "a8"), b(home_.path(), "b8");
    writeBytes(a.path(), kStart);
    a.on().read(kMemo);
    const QString versions = a.home + "/state/versions";
    const QString record = a.path(store::recordFileName(a.history->machine()));
    a.on().write(kMemo, QString::fromUtf8(kStart).replace("six", "six a"));
    QVERIFY(a.on().readyToTake(kMemo));
    QCOMPARE(QDir(versions).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(readBytes(record), QByteArray());
    // b joins: both start from what a saved alone.
    const QByteArray started = readBytes(a.path());
    writeBytes(b.path(), started);
    b.on().read(kMemo);
    meet({&a, &b});
    a.on().write(kMemo, QString::fromUtf8(started).replace("one", "one a"));
    QCOMPARE(store::parseRecord(readBytes(record)).size(), std::size_t(1));
    QVERIFY(a.history->store().has(sum(started)));
    const QString theirs = QString::fromUtf8(started).replace("three", "three b");
    b.on().write(kMemo, theirs);
    carryRecords(b, a);
    carry(b, a);
    QVERIFY(a.on().readyToTake(kMemo));
    const auto change = a.on().readChange(kMemo);
    QVERIFY(change);
    QVERIFY(change->concurrent);
    QCOMPARE(change->base, QString::fromUtf8(started));
}

void StoreVersions::copyInByItsText_data() {
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("copy");
    QTest::addColumn<bool>("in");
    const QByteArray both = "one a\r\ntwo\r\nthree b\r\n";
    QTest::newRow("its change is there") << both << QByteArray("one a\r\ntwo\r\nthree\r\n") << true;
    QTest::newRow("the base itself") << both << QByteArray("one\r\ntwo\r\nthree\r\n") << true;
    QTest::newRow("a change not there") << both << QByteArray("one\r\ntwo c\r\nthree\r\n") << false;
    QTest::newRow("the same line otherwise")
        << both << QByteArray("one c\r\ntwo\r\nthree\r\n") << false;
    QTest::newRow("a line it removed, still there")
        << both << QByteArray("one\r\nthree\r\n") << false;
}

void StoreVersions::copyInByItsText() {
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, copy);
    QFETCH(bool, in);
    QCOMPARE(store::copyIsIn("one\r\ntwo\r\nthree\r\n", version, copy), in);
}

// a's save lost and became a copy; b took a's text in by hand, as it were, in a save that no
// record ties to a's version. The copy, a's to merge, holds nothing b lacks: b moves it aside at
// once instead of leaving it to a, which may never come to it.
void StoreVersions::copyMergedElsewhereUnrecordedMovedAside() {
    Machine a(home_.path(), "a9"), b(home_.path(), "b9");
    writeBytes(a.path(), kStart);
    writeBytes(b.path(), kStart);
    a.on().read(kMemo);
    b.on().read(kMemo);
    meet({&a, &b});
    const QByteArray lost = "one a\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n";
    a.on().write(kMemo, QString::fromUtf8(lost));
    carryRecords(a, b);
    using Kind = DataFiles::CopyPlan::Kind;
    QCOMPARE(b.on().planCopy(kMemo, lost).kind, Kind::NotOurs);
    b.on().write(kMemo, "one a\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix b\r\n");
    QCOMPARE(b.on().planCopy(kMemo, lost).kind, Kind::AlreadyIn);
}

// a's save lost and became a copy, and a stopped before it merged it. b leaves the copy to a for
// kMakerWaitMs by its clock, not a moment longer: then b merges it, from where both started.
void StoreVersions::copyLeftToItsMakerAWhile() {
    Machine a(home_.path(), "a11"), b(home_.path(), "b11");
    writeBytes(a.path(), kStart);
    writeBytes(b.path(), kStart);
    a.on().read(kMemo);
    b.on().read(kMemo);
    meet({&a, &b});
    const QByteArray lost = "one a\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n";
    a.on().write(kMemo, QString::fromUtf8(lost));
    b.on().write(kMemo, "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix b\r\n");
    carryRecords(a, b);
    using Kind = DataFiles::CopyPlan::Kind;
    QCOMPARE(b.on().planCopy(kMemo, lost).kind, Kind::NotOurs);
    b.advance(DataFiles::kMakerWaitMs - 1);
    QCOMPARE(b.on().planCopy(kMemo, lost).kind, Kind::NotOurs);
    b.advance(1);
    const DataFiles::CopyPlan plan = b.on().planCopy(kMemo, lost);
    QCOMPARE(plan.kind, Kind::Merge);
    QCOMPARE(plan.base, std::optional<QString>(QString::fromUtf8(kStart)));
    // Another copy of a's starts its own wait.
    const QByteArray later = "one\r\ntwo\r\nthree a\r\nfour\r\nfive\r\nsix\r\n";
    a.on().write(kMemo, QString::fromUtf8(later));
    carryRecords(a, b);
    QCOMPARE(b.on().planCopy(kMemo, later).kind, Kind::NotOurs);
}

// a's save lost to b's; a merged b's into its memo and typed on. b merged a's lost save too and
// saved that. Taken in at a, b's save is merged from both versions a's memo was made from
// together: from b's alone, a's own line would look changed on both sides.
void StoreVersions::mergedSinceIsInTheBase() {
    Machine a(home_.path(), "a10"), b(home_.path(), "b10");
    writeBytes(a.path(), kStart);
    writeBytes(b.path(), kStart);
    a.on().read(kMemo);
    b.on().read(kMemo);
    meet({&a, &b});
    const QByteArray lost = "one p\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n";
    a.on().write(kMemo, QString::fromUtf8(lost));
    b.on().write(kMemo, "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix r\r\n");
    carryRecords(b, a);
    carry(b, a);
    QVERIFY(a.on().readyToTake(kMemo));
    QVERIFY(a.on().readChange(kMemo));
    const QString both = "one p\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix r\r\n";
    carryRecords(a, b);
    b.on().mergedIn(kMemo, sum(lost));
    const QString theirs = "one p\r\ntwo\r\nthree t\r\nfour\r\nfive\r\nsix r\r\n";
    b.on().write(kMemo, theirs);
    carryRecords(b, a);
    carry(b, a);
    QVERIFY(a.on().readyToTake(kMemo));
    const auto change = a.on().readChange(kMemo);
    QVERIFY(change);
    QCOMPARE(change->base, both);
    const QString ours = "one p q\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix r\r\n";
    const store::MergedText merged = store::mergeText(change->base, ours, change->text, "", "");
    QVERIFY(!merged.conflicts);
    QCOMPARE(merged.text, QString("one p q\r\ntwo\r\nthree t\r\nfour\r\nfive\r\nsix r\r\n"));
}

namespace {

QString start() {
    return QString::fromUtf8(kStart);
}

// The close's save of one memo, merged as a running merge would merge it.
DataFiles::EndSave closeWith(DataFiles& files, const QString& text) {
    std::vector<DataFiles::EndSave> done;
    files.saveAllAtEnd({{kMemo, [text] { return [text] { return text; }; }, true,
                         [](const QString& base, const QString& ours, const QString& theirs) {
                             return store::mergeText(base, ours, theirs, "ours", "theirs");
                         }}},
                       done);
    return done.front();
}

} // namespace

void StoreVersions::closeMergesAnotherMachinesSave_data() {
    QTest::addColumn<QString>("ours");   // typed here, never saved while running
    QTest::addColumn<QString>("theirs"); // saved on the other machine, carried here
    QTest::addColumn<bool>("record");    // the other machine's record came with it
    QTest::addColumn<QString>("file");   // after the close; empty: as theirs, ours set aside
    QTest::addColumn<bool>("conflicts");
    const QString start = QString::fromUtf8(kStart);
    QTest::newRow("different lines: both, unmarked")
        << QString(start).replace("one", "one a") << QString(start).replace("six", "six b") << true
        << QString(start).replace("one", "one a").replace("six", "six b") << false;
    QTest::newRow("the same line: one marked block")
        << QString(start).replace("three", "three a") << QString(start).replace("three", "three b")
        << true
        << QString(start).replace("three\r\n", "<<<<<<< ours\r\nthree a\r\n=======\r\nthree "
                                               "b\r\n>>>>>>> theirs\r\n")
        << true;
    QTest::newRow("the same change on both: once")
        << QString(start).replace("two", "two x") << QString(start).replace("two", "two x") << true
        << QString(start).replace("two", "two x") << false;
    QTest::newRow("lines removed there, added here")
        << start + "seven\r\n"
        << QString(start).remove("four\r\nfive\r\n") << true
        << QString(start).remove("four\r\nfive\r\n") + "seven\r\n"
        << false;
    // No record tells what it was made from (yet): no base is known, so nothing is merged.
    QTest::newRow("no record: set aside")
        << QString(start).replace("one", "one a") << QString(start).replace("six", "six b") << false
        << QString() << false;
}

// A machine that saves only at its close (a) beside one that saves while running (b): b's save
// comes in as a closes. The close merges it from the version a read, so the file holds both
// and nothing is set aside; the same lines changed on both come out as one marked block.
void StoreVersions::closeMergesAnotherMachinesSave() {
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    QFETCH(bool, record);
    QFETCH(QString, file);
    QFETCH(bool, conflicts);
    const QString tag = QString::number(QTest::currentDataTag()[0]) +
                        QString::number(qHash(QString(QTest::currentDataTag())));
    Machine a(home_.path(), "ca" + tag), b(home_.path(), "cb" + tag);
    writeBytes(a.path(), kStart);
    writeBytes(b.path(), kStart);
    a.on().read(kMemo);
    b.on().read(kMemo);
    meet({&a, &b});
    b.on().write(kMemo, theirs);
    if (record)
        carryRecords(b, a);
    carry(b, a);
    const DataFiles::EndSave saved = closeWith(a.on(), ours);
    const QStringList beside = QDir(a.home + "/tarvon").entryList({"*.unsaved"}, QDir::Files);
    if (file.isEmpty()) {
        QCOMPARE(saved.outcome, DataFiles::Outcome::SetAside);
        QCOMPARE(readBytes(a.path()), theirs.toUtf8());
        QCOMPARE(beside.size(), 1);
        // The text set aside is recorded as made from what a had: once b's record is there, the
        // next start finds its base, here and on b, which kept that base too.
        carryRecords(b, a);
        carryRecords(a, b);
        carry(a, b, beside.front());
        a.restart();
        a.on().read(kMemo);
        const std::vector<DataFiles::SetAside> found = a.on().setAsideInSharedFolder(kMemo);
        QCOMPARE(found.size(), std::size_t(1));
        QVERIFY(found.front().ours);
        QCOMPARE(found.front().base, std::optional<QString>(QString::fromUtf8(kStart)));
        QCOMPARE(store::mergeText(*found.front().base, theirs,
                                  QString::fromUtf8(found.front().bytes), "", "")
                     .text,
                 QString(start()).replace("one", "one a").replace("six", "six b"));
        b.restart();
        b.on().read(kMemo);
        const std::vector<DataFiles::SetAside> atB = b.on().setAsideInSharedFolder(kMemo);
        QCOMPARE(atB.size(), std::size_t(1));
        QVERIFY(!atB.front().ours);
        QCOMPARE(atB.front().base, std::optional<QString>(QString::fromUtf8(kStart)));
        return;
    }
    QCOMPARE(saved.outcome, DataFiles::Outcome::Written);
    QVERIFY(saved.merged);
    QCOMPARE(saved.conflicts, conflicts);
    QCOMPARE(readBytes(a.path()), file.toUtf8());
    QCOMPARE(beside, QStringList());
    QVERIFY(store::keepsBothSides(QString::fromUtf8(kStart), ours, theirs, file));
    if (file == theirs)
        return; // nothing new: the file is left as b saved it
    // The close's version is made from b's: taken in at b, it is no concurrent save, and b's
    // own lines are not merged twice.
    carryRecords(a, b);
    carry(a, b);
    QVERIFY(b.on().readyToTake(kMemo));
    const auto change = b.on().readChange(kMemo);
    QVERIFY(change);
    QVERIFY(!change->concurrent);
    QCOMPARE(change->text, file);
}

// a took b's first save into its memo while running, then b saved again as a closed: the close
// merges from both versions a's text was made from, so b's first change is not counted twice.
void StoreVersions::closeMergesFromEveryVersionMergedSince() {
    Machine a(home_.path(), "ca-since"), b(home_.path(), "cb-since");
    writeBytes(a.path(), kStart);
    writeBytes(b.path(), kStart);
    a.on().read(kMemo);
    b.on().read(kMemo);
    meet({&a, &b});
    const QString first = QString::fromUtf8(kStart).replace("three", "three b");
    b.on().write(kMemo, first);
    carryRecords(b, a);
    carry(b, a);
    QVERIFY(a.on().readChange(kMemo));
    const QString ours = QString(first).replace("one", "one a");
    const QString second = QString(first).replace("five", "five b");
    b.on().write(kMemo, second);
    carryRecords(b, a);
    carry(b, a);
    const DataFiles::EndSave saved = closeWith(a.on(), ours);
    QVERIFY(saved.merged);
    QVERIFY(!saved.conflicts);
    QCOMPARE(readBytes(a.path()), QString(second).replace("one", "one a").toUtf8());
}

// What start-up finds set aside in a shared folder: only the files a close names so, one nobody
// recorded without a base, one already merged as such; nothing at all in a folder of its own.
void StoreVersions::setAsideFoundAtStart() {
    Machine a(home_.path(), "aside-a"), b(home_.path(), "aside-b");
    writeBytes(a.path(), kStart);
    writeBytes(b.path(), kStart);
    a.on().read(kMemo);
    b.on().read(kMemo);
    meet({&a, &b});
    writeBytes(a.path("Tarvon.rb1.unsaved"), "by hand\r\n");
    writeBytes(a.path("Tarvon.rb1.3.unsaved"), "by hand too\r\n");
    for (const char* other : {"Tarvon.rb10.unsaved", "Tarvon.rb1.x.unsaved", "Tarvon.rb1.1.unsaved",
                              "Tarvon.rb1.unsaved~", "tarvon.mwt.unsaved"})
        writeBytes(a.path(other), "not the memo's\r\n");
    std::vector<DataFiles::SetAside> found = a.on().setAsideInSharedFolder(kMemo);
    std::sort(found.begin(), found.end(),
              [](const auto& x, const auto& y) { return x.path < y.path; });
    QCOMPARE(found.size(), std::size_t(2));
    QCOMPARE(QFileInfo(found[0].path).fileName(), QString("Tarvon.rb1.3.unsaved"));
    QCOMPARE(QFileInfo(found[1].path).fileName(), QString("Tarvon.rb1.unsaved"));
    for (const DataFiles::SetAside& aside : found) {
        QCOMPARE(aside.base, std::nullopt);
        QVERIFY(!aside.ours && !aside.othersToMerge && !aside.alreadyIn);
    }
    // b set text aside from a version a never had: a leaves it to b, which keeps that base.
    for (const QString& name : QDir(a.home + "/tarvon").entryList({"*.unsaved"}, QDir::Files))
        QVERIFY(QFile::remove(a.path(name)));
    writeBytes(b.path(), "b alone\r\n");
    b.restart();
    b.on().read(kMemo);
    writeBytes(b.path(), "saved elsewhere\r\n");
    QCOMPARE(b.on().saveAtEnd(kMemo, "b alone, typed\r\n", true).outcome,
             DataFiles::Outcome::SetAside);
    carryRecords(b, a);
    carry(b, a, "Tarvon.rb1.unsaved");
    found = a.on().setAsideInSharedFolder(kMemo);
    QCOMPARE(found.size(), std::size_t(1));
    QVERIFY(!found.front().ours && found.front().othersToMerge && !found.front().base);
    // A folder of one machine's alone is left as it is.
    Machine alone(home_.path(), "aside-alone");
    QVERIFY(QDir(alone.path(".stfolder")).removeRecursively());
    writeBytes(alone.path(), kStart);
    writeBytes(alone.path("Tarvon.rb1.unsaved"), "by hand\r\n");
    alone.on().read(kMemo);
    QCOMPARE(alone.on().setAsideInSharedFolder(kMemo).size(), std::size_t(0));
}

// A save while running set the memo's text aside (the file had changed), and the run went on to
// save the memo, which still holds that text: the next start finds it in the file's lineage and
// does not merge it a second time.
void StoreVersions::setAsideThenSavedIsNotMergedAgain() {
    Machine a(home_.path(), "again-a"), b(home_.path(), "again-b");
    writeBytes(a.path(), kStart);
    writeBytes(b.path(), kStart);
    a.on().read(kMemo);
    b.on().read(kMemo);
    meet({&a, &b});
    const QString ours = start().replace("one", "one a");
    b.on().write(kMemo, start().replace("six", "six b"));
    carry(b, a); // its record comes later
    QVERIFY_THROWS_EXCEPTION(base::TError, a.on().write(kMemo, ours));
    carryRecords(b, a);
    const auto change = a.on().readChange(kMemo);
    QVERIFY(change);
    const QString merged = store::mergeText(change->base, ours, change->text, "", "").text;
    a.on().write(kMemo, merged);
    a.restart();
    a.on().read(kMemo);
    const std::vector<DataFiles::SetAside> found = a.on().setAsideInSharedFolder(kMemo);
    QCOMPARE(found.size(), std::size_t(1));
    QVERIFY(found.front().alreadyIn);
}

QTEST_GUILESS_MAIN(StoreVersions)
#include "tst_store_versions.moc"
