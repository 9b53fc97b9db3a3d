/*
 * Checks how files are saved and how DataFiles decides whether a save may go ahead. The first
 * tests call saveFile and createNewFile directly: a save normally puts a new file in place of the
 * old one, and writes in place when hard links or a locked folder rule that out. Steps made to
 * fail stand in for a full disk. The later tests go through DataFiles, which remembers the files
 * read in this run, their text and encoding, and refuses to write over an existing file it has not
 * read. They run against real files in a temporary home, so POSIX permissions and links behave as
 * they do in use.
 */
#include "base/TError.h"
#include "store/DataFiles.h"
#include "store/SafeSave.h"
#include "TestSupport.h"

#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace store;
using testing::errorOf;
using testing::readBytes;
using testing::writeBytes;

namespace {

// Follows symbolic links, so it describes the target. The structure starts zeroed, and a failed
// call therefore leaves mode and inode 0.
struct stat statOf(const QString& path) {
    struct stat st{};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Masks off the file type but keeps the setuid, setgid and sticky bits along with the nine
// permission bits.
mode_t modeOf(const QString& path) {
    return statOf(path).st_mode & 07777;
}

// Names in a folder, the hidden ones too: a save must leave no temporary file behind.
QStringList entries(const QString& folder) {
    // Sorting by name gives a fixed order, so the result can be compared with a plain list.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Each test makes its own temporary home, so what one leaves on disk does not reach the next.
class StoreSave : public QObject {
    Q_OBJECT
private slots:
    void newFileFollowsUmask();
    void replaceKeepsPermissionsAndLeavesNoTemp();
    void symbolicLinksAreWrittenThrough();
    void refusedSavesLeaveTheFileAsItWas_data();
    void refusedSavesLeaveTheFileAsItWas();
    void failedStepKeepsOldFile_data();
    void failedStepKeepsOldFile();
    void hardLinkedFileIsWrittenInPlace();
    void folderWithoutNewFilesIsWrittenInPlace();
    void createNewFileNeverOverwrites();

    void readErrorsNameTheMappedFile();
    void writeRefusesAnExistingFileNotRead();
    void inPlaceFailureSaysTheFileMayBeDamaged();
    void writesBackInTheEncodingRead();
    void capacity();
    void capacityRefusesHugeFileUnread();
    void readCrLfMakesEveryLineEndCrLf_data();
    void readCrLfMakesEveryLineEndCrLf();
    void endSaves();
};

void StoreSave::newFileFollowsUmask() {
    testing::TempHome home;
    // The mask belongs to the whole process, so the old one is kept to be put back. With 022 a new
    // file asked for as 0666 comes out as 0644, the mode checked below.
    const mode_t mask = ::umask(022);
    const QString path = home.file("new.txt");
    QVERIFY(saveFile(path, "hello"));
    ::umask(mask);
    QCOMPARE(readBytes(path), QByteArray("hello"));
    QCOMPARE(modeOf(path), mode_t(0644));
}

void StoreSave::replaceKeepsPermissionsAndLeavesNoTemp() {
    testing::TempHome home;
    const QString path = home.file("memo");
    writeBytes(path, "old content");
    // A mode unlike the 0644 a new file gets under the usual mask, so it must have been carried
    // over from the old file.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    // The inode number tells files apart even when they have the same name: a different one after
    // the save means that a new file took the place of the old.
    const ino_t before = statOf(path).st_ino;
    QVERIFY(saveFile(path, "new"));
    QCOMPARE(readBytes(path), QByteArray("new"));
    QCOMPARE(modeOf(path), mode_t(0640));
    QVERIFY(statOf(path).st_ino != before); // replaced whole, never truncated in place
    QCOMPARE(entries(home.path()), QStringList{"memo"});
    // Empty content is a valid save and must clear the file, not be taken for nothing to do.
    QVERIFY(saveFile(path, ""));
    QCOMPARE(readBytes(path), QByteArray());
}

void StoreSave::symbolicLinksAreWrittenThrough() {
    testing::TempHome home;
    QDir(home.path()).mkdir("real");
    writeBytes(home.file("real/target"), "old");
    // The target is relative to the folder that holds the link, so the save must resolve it from
    // there and not from the current folder.
    QVERIFY(QFile::link("real/target", home.file("relative")));
    // Two links in a row, so following just one would end at another link. Renaming a new file
    // over either would replace the link and leave the target old.
    QVERIFY(QFile::link(home.file("relative"), home.file("chain")));
    QVERIFY(saveFile(home.file("chain"), "through"));
    QCOMPARE(readBytes(home.file("real/target")), QByteArray("through"));
    QVERIFY(QFileInfo(home.file("chain")).isSymLink());
    QVERIFY(QFileInfo(home.file("relative")).isSymLink());
    // A link to a file not there yet creates the target.
    QVERIFY(QFile::link(home.file("real/later"), home.file("dangling")));
    QVERIFY(saveFile(home.file("dangling"), "made"));
    QVERIFY(QFileInfo(home.file("dangling")).isSymLink());
    QCOMPARE(readBytes(home.file("real/later")), QByteArray("made"));
}

void StoreSave::refusedSavesLeaveTheFileAsItWas_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only file") << "readonly";
    QTest::newRow("link to read-only file") << "link";
    QTest::newRow("missing folder") << "nofolder";
    QTest::newRow("a folder in its place") << "folder";
}

void StoreSave::refusedSavesLeaveTheFileAsItWas() {
    QFETCH(QString, kind);
    testing::TempHome home;
    QString path = home.file("memo");
    writeBytes(path, "keep me");
    // A rename needs write permission on the folder, not on the file it replaces. The read-only
    // file would therefore be overwritten if the save did not check for this itself.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    if (kind == "link") {
        QVERIFY(QFile::link(path, home.file("link")));
        path = home.file("link");
    } else if (kind == "nofolder") {
        path = home.file("missing/memo");
    } else if (kind == "folder") {
        QDir(home.path()).mkdir("sub");
        path = home.file("sub");
    }
    QVERIFY(!saveFile(path, "replaced"));
    // In the two folder cases memo is not the file being saved, and it must be left alone all the
    // same.
    QCOMPARE(readBytes(home.file("memo")), QByteArray("keep me"));
    QCOMPARE(modeOf(home.file("memo")), mode_t(0444));
    // A refusal must leave no temporary file behind either.
    QVERIFY(!entries(home.path()).join(' ').contains(".tmp"));
}

// The first three rows fail while a separate new file is being made, so the old one is untouched
// whichever step it is. The damaged column says whether the save has to warn of a half-written
// file.
void StoreSave::failedStepKeepsOldFile_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("write") << int(SaveStep::Write) << false << false;
    QTest::newRow("flush") << int(SaveStep::Flush) << false << false;
    QTest::newRow("rename") << int(SaveStep::Rename) << false << false;
    // Written in place: a full disk is found while reserving room and leaves the old content;
    // a failure after that may leave part of the new content, and the save says so.
    QTest::newRow("reserve, in place") << int(SaveStep::Reserve) << true << false;
    QTest::newRow("write, in place") << int(SaveStep::Write) << true << true;
    QTest::newRow("flush, in place") << int(SaveStep::Flush) << true << true;
}

void StoreSave::failedStepKeepsOldFile() {
    QFETCH(int, step);
    QFETCH(bool, hardLinked);
    QFETCH(bool, damaged);
    testing::TempHome home;
    const QString path = home.file("memo");
    writeBytes(path, "the old notes");
    if (hardLinked)
        QVERIFY(::link(QFile::encodeName(path).constData(),
                       QFile::encodeName(home.file("other")).constData()) == 0);
    // As a full disk would: half the bytes reach the file, then the step fails.
    const SaveSteps failing = [step](SaveStep now, QFileDevice& file, QByteArrayView bytes) {
        if (int(now) != step)
            return runSaveStep(now, file, bytes);
        if (now == SaveStep::Write)
            runSaveStep(now, file, bytes.first(bytes.size() / 2));
        return false;
    };
    // Starts out as the opposite of what is expected, so the check passes only if saveFile sets
    // it.
    bool reported = !damaged;
    QVERIFY(!saveFile(path, "the new notes, longer", failing, &reported));
    QCOMPARE(reported, damaged);
    if (!damaged)
        QCOMPARE(readBytes(path), QByteArray("the old notes"));
    // Compared before createNewFile adds its own entry; a temporary file left by the failed save
    // would show up here.
    QCOMPARE(entries(home.path()),
             (hardLinked ? QStringList{"memo", "other"} : QStringList{"memo"}));
    // createNewFile goes through Write and Flush but succeeds when Rename or Reserve is set to
    // fail, as there is no old file to replace. When it does fail, it must take its unfinished
    // file away again.
    const bool createFails = step == int(SaveStep::Write) || step == int(SaveStep::Flush);
    QCOMPARE(createNewFile(home.file("fresh"), "abc", failing), !createFails);
    QCOMPARE(QFileInfo::exists(home.file("fresh")), !createFails);
}

void StoreSave::hardLinkedFileIsWrittenInPlace() {
    testing::TempHome home;
    writeBytes(home.file("memo"), "the old notes, longer than the new");
    QVERIFY(::link(QFile::encodeName(home.file("memo")).constData(),
                   QFile::encodeName(home.file("other")).constData()) == 0);
    // Replacing the file would leave the other name with the old notes, so the content has to be
    // written into the shared file. The shorter text shows that the rest is cut off, the longer
    // one that the file can grow again.
    QVERIFY(saveFile(home.file("memo"), "shared"));
    QCOMPARE(readBytes(home.file("other")), QByteArray("shared")); // cut to its new length
    QVERIFY(saveFile(home.file("memo"), "shared and now longer"));
    QCOMPARE(readBytes(home.file("other")), QByteArray("shared and now longer"));
    // The same inode under both names: the link between them is still there.
    QCOMPARE(statOf(home.file("memo")).st_ino, statOf(home.file("other")).st_ino);
}

void StoreSave::folderWithoutNewFilesIsWrittenInPlace() {
    // Permissions do not hold root back, so the locked folder would not be locked and the test
    // would fail.
    if (::geteuid() == 0)
        QSKIP("root may create files in any folder");
    testing::TempHome home;
    QDir(home.path()).mkdir("locked");
    writeBytes(home.file("locked/memo"), "old");
    // Without write permission on the folder neither a temporary file nor a rename is possible,
    // but memo itself can still be opened for writing.
    QVERIFY(::chmod(QFile::encodeName(home.file("locked")).constData(), 0555) == 0);
    // Both results are kept and checked after the folder is unlocked. A failing check returns at
    // once and would otherwise leave a folder whose contents cannot be removed.
    const bool saved = saveFile(home.file("locked/memo"), "in place");
    const bool created = saveFile(home.file("locked/new"), "x");
    ::chmod(QFile::encodeName(home.file("locked")).constData(), 0755);
    QVERIFY(saved);
    QVERIFY(!created);
    QCOMPARE(readBytes(home.file("locked/memo")), QByteArray("in place"));
}

// Unlike saveFile, this refuses a name that is already in use, even if the file could be written.
void StoreSave::createNewFileNeverOverwrites() {
    testing::TempHome home;
    writeBytes(home.file("taken"), "mine");
    QVERIFY(!createNewFile(home.file("taken"), "theirs"));
    QCOMPARE(readBytes(home.file("taken")), QByteArray("mine"));
    QVERIFY(createNewFile(home.file("free"), "new"));
    QCOMPARE(readBytes(home.file("free")), QByteArray("new"));
}

void StoreSave::readErrorsNameTheMappedFile() {
    testing::TempHome home;
    DataFiles files;
    // The message shows the name after mapping: a bare name stays as it is, while a Windows path
    // appears as the real path under the data folder.
    QCOMPARE(errorOf([&] { files.read("com.tvn"); }), QString("Cannot open file com.tvn"));
    QCOMPARE(errorOf([&] { files.read("c:\\tarvon\\Tarvon.rb1"); }),
             "Cannot open file " + home.dataFolder() + "/Tarvon.rb1");
    home.makeDataFolder();
    // A folder under the name of the file cannot be read and gives the same error as a missing
    // file.
    QDir(home.dataFolder()).mkdir("Tarvon.rb2");
    QCOMPARE(errorOf([&] { files.read("c:\\tarvon\\Tarvon.rb2"); }),
             "Cannot open file " + home.dataFolder() + "/Tarvon.rb2");
    // A failed read must not count as a read, or a later write would be let through.
    QVERIFY(!files.isKnown("c:\\tarvon\\Tarvon.rb2"));
}

void StoreSave::writeRefusesAnExistingFileNotRead() {
    testing::TempHome home;
    home.makeDataFolder();
    const QString stored = home.dataFolder() + "/Tarvon.rb1";
    writeBytes(stored, "stored notes");
    DataFiles files;
    // Asked for as Rb1, the file is found as rb1, and the error names it as it is on disk. It
    // holds notes this run has not seen, so writing is refused.
    QCOMPARE(errorOf([&] { files.write("c:\\tarvon\\Tarvon.Rb1", "other"); }),
             "Cannot create file " + stored);
    QCOMPARE(readBytes(stored), QByteArray("stored notes"));
    // Read once, it may be written, under either spelling; a new file too, and again after that.
    QCOMPARE(files.read("c:\\tarvon\\Tarvon.rb1"), QString("stored notes"));
    files.write("c:\\tarvon\\Tarvon.Rb1", "printed");
    QCOMPARE(readBytes(stored), QByteArray("printed"));
    // No such file exists yet, so there is nothing to lose. Having created it counts like having
    // read it, which is why the second write goes through.
    files.write("c:\\tarvon\\Tarvon.rb5", "first");
    files.write("c:\\tarvon\\Tarvon.rb5", "second");
    QCOMPARE(readBytes(home.dataFolder() + "/Tarvon.rb5"), QByteArray("second"));
    // A read-only file read this run is still refused and kept.
    writeBytes(home.dataFolder() + "/Tarvon.rb3", "locked");
    QVERIFY(::chmod(QFile::encodeName(home.dataFolder() + "/Tarvon.rb3").constData(), 0444) == 0);
    files.read("c:\\tarvon\\Tarvon.rb3");
    QCOMPARE(errorOf([&] { files.write("c:\\tarvon\\Tarvon.rb3", "x"); }),
             "Cannot create file " + home.dataFolder() + "/Tarvon.rb3");
    QCOMPARE(readBytes(home.dataFolder() + "/Tarvon.rb3"), QByteArray("locked"));
}

void StoreSave::inPlaceFailureSaysTheFileMayBeDamaged() {
    testing::TempHome home;
    writeBytes(home.file("com.tvn"), "old");
    // The second name forces the save to write in place, the one way in which it can damage the
    // file.
    QVERIFY(::link(QFile::encodeName(home.file("com.tvn")).constData(),
                   QFile::encodeName(home.file("other")).constData()) == 0);
    DataFiles files;
    // Without this read the write would be refused before it reached the failing step.
    files.read("com.tvn");
    for (const SaveStep failing : {SaveStep::Reserve, SaveStep::Write}) {
        files.setSaveSteps([failing](SaveStep now, QFileDevice& file, QByteArrayView bytes) {
            // The failing step is not run at all, as the && stops before it.
            return now != failing && runSaveStep(now, file, bytes);
        });
        // Reserving room comes before the old content is touched, so its failure gives the plain
        // message. Once writing has begun, the message has to carry the warning. The file still
        // counts as read after the first failure, so the second turn gets as far as its own step.
        QCOMPARE(errorOf([&] { files.write("com.tvn", "new"); }),
                 failing == SaveStep::Reserve
                     ? QString("Cannot create file com.tvn")
                     : QString("Cannot create file com.tvn; it was being written in place and may "
                               "be damaged"));
    }
}

void StoreSave::writesBackInTheEncodingRead() {
    testing::TempHome home;
    writeBytes(home.file("com.tvn"), "caf\xE9\r\n");
    writeBytes(home.file("bom.txt"), "\xEF\xBB\xBFx");
    DataFiles files;
    QCOMPARE(files.read("com.tvn"), QString::fromUtf8("café\r\n"));
    QCOMPARE(files.read("bom.txt"), QString("x"));
    // No encoding is passed in; it is remembered from the read. The é must go back as the single
    // byte E9, and bom.txt must get its mark again.
    files.write("com.tvn", QString::fromUtf8("café au lait\r\n"));
    files.write("bom.txt", "y");
    QCOMPARE(readBytes(home.file("com.tvn")), QByteArray("caf\xE9 au lait\r\n"));
    QCOMPARE(readBytes(home.file("bom.txt")), QByteArray("\xEF\xBB\xBFy"));
    // Once out of Windows-1252 the file is UTF-8 from then on.
    files.write("com.tvn", QString::fromUtf8("\u4E2D"));
    // é would fit Windows-1252 as E9 again. It comes out as C3 A9 because the write before it
    // replaced the remembered encoding.
    files.write("com.tvn", QString::fromUtf8("é"));
    QCOMPARE(readBytes(home.file("com.tvn")), QByteArray("\xC3\xA9"));
}

void StoreSave::capacity() {
    testing::TempHome home;
    writeBytes(home.file("ten"), "1234567890");
    writeBytes(home.file("lf"), "12345\n7890"); // eleven characters once the LF is CR LF
    DataFiles files(10);
    // Exactly at the limit is still allowed.
    QCOMPARE(files.read("ten"), QString("1234567890"));
    QCOMPARE(errorOf([&] { files.read("lf"); }), QString("Text exceeds memo capacity"));
    QVERIFY(!files.isKnown("lf"));
    // The refused read leaves the file unknown, so it is protected like one that was never opened,
    // and a short text cannot replace it.
    QCOMPARE(errorOf([&] { files.write("lf", "x"); }), "Cannot create file lf");
    QCOMPARE(readBytes(home.file("lf")), QByteArray("12345\n7890"));
}

void StoreSave::capacityRefusesHugeFileUnread() {
    testing::TempHome home;
    QFile huge(home.file("huge"));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // A UTF-16 unit takes at most three bytes in UTF-8, and a byte order mark adds three more. A
    // file of 3 * kMemoCapacity + 4 bytes is thus one byte larger than the largest whose text
    // could fit, and its size alone is enough to refuse it.
    QVERIFY(huge.resize(3 * kMemoCapacity + 4)); // sparse: costs no disk
    huge.close();
    DataFiles files;
    QCOMPARE(errorOf([&] { files.read("huge"); }), QString("Text exceeds memo capacity"));
}

void StoreSave::readCrLfMakesEveryLineEndCrLf_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("crLf");
    QTest::newRow("CR LF already") << QByteArray("one\r\ntwo\r\n") << "one\r\ntwo\r\n";
    QTest::newRow("LF") << QByteArray("one\ntwo\n") << "one\r\ntwo\r\n";
    QTest::newRow("lone CR") << QByteArray("one\rtwo") << "one\r\ntwo";
    // Five breaks come out of this one: the LF and the CR before the e count separately.
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd\n\re") << "a\r\nb\r\nc\r\nd\r\n\r\ne";
    QTest::newRow("no line end") << QByteArray("one line") << "one line";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("Windows-1252 with LF")
        << QByteArray("caf\xE9\n") << QString::fromUtf8("café\r\n");
}

// The text as a memo holds it; what the file held is still what counts as read, so a file
// another program changed is left alone when the text comes back as read, in either form.
void StoreSave::readCrLfMakesEveryLineEndCrLf() {
    QFETCH(QByteArray, file);
    QFETCH(QString, crLf);
    testing::TempHome home;
    writeBytes(home.file("memo"), file);
    DataFiles files;
    QCOMPARE(files.readCrLf("memo"), crLf);
    // Stands in for another program saving the file after it was read here.
    writeBytes(home.file("memo"), "theirs");
    // The text is the one that was read, so there is nothing of ours to save. With "one\ntwo\n" on
    // disk it comes back with CR LF, and that difference must not pass for an edit.
    QCOMPARE(files.saveAtEnd("memo", crLf, true).outcome, DataFiles::Outcome::LeftAsItWas);
    QCOMPARE(readBytes(home.file("memo")), QByteArray("theirs"));
}

// Walks through what a save at the end may do. It writes a file that was read or does not exist
// yet, leaves an unread one alone, and puts text for such a file beside it. The cases share one
// DataFiles, so the order matters.
void StoreSave::endSaves() {
    using Outcome = DataFiles::Outcome;
    testing::TempHome home;
    home.makeDataFolder();
    const QString folder = home.dataFolder();
    writeBytes(folder + "/Tarvon.rb1", "read this run");
    writeBytes(folder + "/Tarvon.rb2", "never read");
    writeBytes(folder + "/Tarvon.rb3", "never read either");
    writeBytes(folder + "/Tarvon.rb3.unsaved", "an earlier rescue");
    DataFiles files;
    files.read("c:\\tarvon\\Tarvon.rb1");

    QCOMPARE(files.saveAtEnd("c:\\tarvon\\Tarvon.rb1", "edited", true).outcome, Outcome::Written);
    QCOMPARE(readBytes(folder + "/Tarvon.rb1"), QByteArray("edited"));
    // A file that does not exist is created even for empty text.
    QCOMPARE(files.saveAtEnd("c:\\tarvon\\Tarvon.rb4", "", false).outcome, Outcome::Written);
    QCOMPARE(readBytes(folder + "/Tarvon.rb4"), QByteArray(""));

    // The file exists but was not read in this run, and there is no text to rescue, so nothing is
    // written and no .unsaved file is needed.
    QCOMPARE(files.saveAtEnd("c:\\tarvon\\Tarvon.rb2", "", false).outcome, Outcome::LeftAsItWas);
    QCOMPARE(readBytes(folder + "/Tarvon.rb2"), QByteArray("never read"));

    // Now there is text, but writing it would destroy notes that were not read. It goes to a new
    // file next to the original, and asidePath says where.
    const DataFiles::EndSave aside = files.saveAtEnd("c:\\tarvon\\Tarvon.rb2", "typed", true);
    QCOMPARE(aside.outcome, Outcome::SetAside);
    QCOMPARE(aside.asidePath, folder + "/Tarvon.rb2.unsaved");
    QCOMPARE(readBytes(aside.asidePath), QByteArray("typed"));
    QCOMPARE(readBytes(folder + "/Tarvon.rb2"), QByteArray("never read"));

    // Tarvon.rb3.unsaved is already taken by an earlier rescue, which must survive too, so the
    // next name carries the number 2.
    const DataFiles::EndSave numbered = files.saveAtEnd("c:\\tarvon\\Tarvon.rb3", "more", true);
    QCOMPARE(numbered.asidePath, folder + "/Tarvon.rb3.2.unsaved");
    QCOMPARE(readBytes(folder + "/Tarvon.rb3.unsaved"), QByteArray("an earlier rescue"));
    QCOMPARE(readBytes(numbered.asidePath), QByteArray("more"));

    // With the folder gone there is no place for the file or for one beside it. The save must then
    // throw, naming the original file, so that the loss does not go unnoticed.
    QVERIFY(QDir(folder).removeRecursively());
    QCOMPARE(errorOf([&] { files.saveAtEnd("c:\\tarvon\\Tarvon.rb1", "x", true); }),
             "Cannot create file " + folder + "/Tarvon.rb1");
}

// Saving needs no GUI application, so the tests can run without a display.
QTEST_GUILESS_MAIN(StoreSave)
#include "tst_store_save.moc"
