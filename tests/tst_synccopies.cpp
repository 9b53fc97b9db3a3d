// A sync tool's conflict copies on the real window: merged into the memo, the term list or the
// settings from the text both machines last had, told once in a box that does not wait, and moved
// into the folder beside the journal, which keeps the last few. Only a file is read, never through
// a link; what cannot be merged is moved there unread, and kept.
#include "app/DataFileControls.h"
#include "app/DataFileWatch.h"
#include "app/SyncCopies.h"
#include "config/SettingsMemo.h"
#include "store/FileRead.h"
#include "WindowFixture.h"

#include <fcntl.h>
#include <QCryptographicHash>
#include <QtTest>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using testing::FileSet;
using testing::memoFileName;
using testing::readBytes;
using testing::Window;
using testing::writeBytes;

namespace {

const QByteArray kLines = "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n";
const QString kMark = ".sync-conflict-20261221-101500-ABCDEF2";

FileSet files() {
    FileSet set = testing::completeFiles();
    set[memoFileName(2)] = kLines;
    return set;
}

// Types at the end of line `line` (0 = the first) of the memo.
void typeAtLineEnd(platform::TMemo& memo, int line, const QString& text) {
    const QString all = memo.text();
    qsizetype at = 0;
    for (int k = 0; k < line; ++k)
        at = all.indexOf("\r\n", at) + 2;
    memo.setSelection(all.indexOf("\r\n", at), 0);
    QTest::keyClicks(&memo, text);
}

QString copyPath(const Window& run, const QString& stem, const QString& extension) {
    return run.home.dataFolder() + "/" + stem + kMark + extension;
}

// An environment variable set for a test's lifetime.
struct Variable {
    Variable(const char* name, const QString& value)
        : name_(name)
        , old_(qgetenv(name))
        , wasSet_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, QFile::encodeName(value));
    }
    ~Variable() {
        if (wasSet_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    const char* name_;
    QByteArray old_;
    bool wasSet_;
};

struct Copies {
    explicit Copies(Window& run, qsizetype capacity = store::kMemoCapacity)
        : aside(state.filePath("tarvoner.aside-sync"))
        , copies(*run.form, aside, capacity) {}
    QTemporaryDir state;
    QString aside;
    app::SyncCopies copies;
};

QByteArray linkTarget(const QString& path) {
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length =
        ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
    return length < 0 ? QByteArray("<no link>") : target.first(length);
}

// Sets the modification time of the entry itself, a link not followed.
void setModified(const QString& path, qint64 seconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW),
             0);
}

// A file of `size` bytes that takes no room on disk.
void writeSparse(const QString& path, qint64 size) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
}

qsizetype boxesWith(const Window& run, const QString& text) {
    const QStringList texts = run.recorder.boxTexts();
    return std::count_if(texts.begin(), texts.end(),
                         [&](const QString& box) { return box.contains(text); });
}

} // namespace

class SyncCopiesTest : public QObject {
    Q_OBJECT
private slots:
    void bothEditsMerged_data();
    void bothEditsMerged();
    void machineNamed_data();
    void machineNamed();
    void fileReplacedUnderTheMemo();
    void sameBlockFromTheOtherMachine();
    void termsAndSettings();
    void settingsWholeOrNot_data();
    void settingsWholeOrNot();
    void settingsConflictsKeepOneAside();
    void copyAtStartKeepsBoth();
    void unreadFileLeavesItsCopy();
    void copyWaitsForItsFileToBeReadable();
    void noFileMovedUnread_data();
    void noFileMovedUnread();
    void tooLargeMovedUnmerged_data();
    void tooLargeMovedUnmerged();
    void asideKeepsTheLastFew_data();
    void asideKeepsTheLastFew();
    void copyOfAStoppedRunMergedFromItsBase();
};

void SyncCopiesTest::bothEditsMerged_data() {
    QTest::addColumn<int>("otherLine");
    QTest::addColumn<bool>("conflict");
    QTest::newRow("different lines") << 3 << false;
    QTest::newRow("the same line") << 0 << true;
}

// This machine saved its edit; the other machine's, made from the same text, comes as a copy.
void SyncCopiesTest::bothEditsMerged() {
    QFETCH(int, otherLine);
    QFETCH(bool, conflict);
    Window run(files(), {.shown = true});
    TForm1& f = *run.form;
    Copies copies(run);
    copies.copies.start();
    typeAtLineEnd(*f.MemB, 0, " here");
    QTest::keyClick(f.MemB, Qt::Key_S, Qt::ControlModifier);
    const QString ours = f.MemB->text();

    QStringList lines = QString(kLines).split("\r\n");
    lines[otherLine] += " there";
    const QString copy = copyPath(run, "Tarvon", ".rb2");
    writeBytes(copy, lines.join("\r\n").toUtf8());
    QTRY_VERIFY(!QFileInfo::exists(copy));
    QVERIFY(copies.copies.idle());
    const QString merged = f.MemB->text();
    if (conflict) {
        // No configuration of the sync tool names the device: "another machine".
        QCOMPARE(merged, QString("<<<<<<< tab Two\r\none here\r\n=======\r\n"
                                 "one there\r\n>>>>>>> tab Two, as typed on another machine\r\n"
                                 "two\r\nthree\r\nfour\r\nfive\r\n"));
    } else {
        QCOMPARE(merged, QString("one here\r\ntwo\r\nthree\r\nfour there\r\nfive\r\n"));
    }
    QCOMPARE(readBytes(copies.aside + "/Tarvon" + kMark + ".rb2"), lines.join("\r\n").toUtf8());
    QCOMPARE(run.recorder.boxes.size(), std::size_t(1));
    const auto& box = run.recorder.boxes.front();
    QVERIFY(box.modeless);
    QCOMPARE(box.subject, store::memoFileName(2));
    // It names the tab and the machine, says what to do where both changed the same lines, and
    // names no folder.
    QVERIFY2(box.text.startsWith("Tab Two: ") && box.text.contains("other machine") &&
                 box.text.contains("delete the three marker lines") == conflict &&
                 !box.text.contains("/") && !box.text.contains("ABCDEF2"),
             qPrintable(box.text));
    // One step of undo takes the merge back.
    f.MemB->undo();
    QCOMPARE(f.MemB->text(), ours);
}

void SyncCopiesTest::machineNamed_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("told");
    QTest::newRow("the other machine, by the name it was given")
        << "ABCDEF2" << "tab Two" << "tab Two, as typed on laptop"
        << "Tab Two: laptop changed the same lines";
    // The sync tool set this machine's own earlier save apart: the memo holds what came since.
    // The markers are the ones the other machine makes of the same copy.
    QTest::newRow("this machine") << "TGUZKH2" << "tab Two" << "tab Two, as typed on desktop"
                                  << "Tab Two: an earlier save of yours came back";
}

// The markers and the notice name the machine as the sync tool's configuration does, never by
// the device code the copy's name carries.
void SyncCopiesTest::machineNamed() {
    QFETCH(QString, device);
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    QFETCH(QString, told);
    Window run(files(), {.shown = true});
    TForm1& f = *run.form;
    const QString folder = run.home.file(".local/state/syncthing");
    QVERIFY(QDir().mkpath(folder));
    const Variable state("XDG_STATE_HOME", run.home.file(".local/state"));
    const Variable config("XDG_CONFIG_HOME", run.home.file(".config"));
    writeBytes(folder + "/config.xml",
               "<configuration version=\"37\">\n"
               "<device id=\"ABCDEF2-AAAAAAA-BBBBBBB-CCCCCCC-DDDDDDD-EEEEEEE-FFFFFFF-GGGGGGG\" "
               "name=\"laptop\"></device>\n"
               "<device id=\"TGUZKH2-AAAAAAA-BBBBBBB-CCCCCCC-DDDDDDD-EEEEEEE-FFFFFFF-GGGGGGG\" "
               "name=\"desktop\"></device>\n</configuration>\n");
    // This machine's certificate: its SHA-256 in base 32 begins TGUZKH2.
    writeBytes(folder + "/cert.pem", "-----BEGIN CERTIFICATE-----\n"
                                     "bm90IGEgcmVhbCBjZXJ0aWZpY2F0ZSwgb25seSBieXRlcyB0byBoYXNo\n"
                                     "-----END CERTIFICATE-----\n");
    Copies copies(run);
    copies.copies.start();
    typeAtLineEnd(*f.MemB, 0, " here");
    QTest::keyClick(f.MemB, Qt::Key_S, Qt::ControlModifier);
    const QString copy =
        run.home.dataFolder() + "/Tarvon.sync-conflict-20261221-101500-" + device + ".rb2";
    writeBytes(copy, QByteArray(kLines).replace("one", "one there"));
    QTRY_VERIFY(!QFileInfo::exists(copy));
    QCOMPARE(f.MemB->text(), "<<<<<<< " + ours +
                                 "\r\none here\r\n=======\r\none there\r\n>>>>>>> " + theirs +
                                 "\r\ntwo\r\nthree\r\nfour\r\nfive\r\n");
    QCOMPARE(run.recorder.boxes.size(), std::size_t(1));
    const QString text = run.recorder.boxes.front().text;
    QVERIFY2(text.startsWith(told + "\n") && !text.contains(device), qPrintable(text));
    QVERIFY(!f.MemB->text().contains(device));
}

// The other machine's version took the file's place, and this machine's own save became the
// copy: once the file is taken in, the copy brings this machine's edit back.
void SyncCopiesTest::fileReplacedUnderTheMemo() {
    Window run(files(), {.shown = true});
    TForm1& f = *run.form;
    Copies copies(run);
    copies.copies.start();
    typeAtLineEnd(*f.MemB, 4, " here");
    QTest::keyClick(f.MemB, Qt::Key_S, Qt::ControlModifier);
    const QString file = run.path(memoFileName(2));
    const QString copy = copyPath(run, "Tarvon", ".rb2");
    QVERIFY(QFile::rename(file, copy));
    writeBytes(file, "one there\r\ntwo\r\nthree\r\nfour\r\nfive\r\n");
    // Until the file is taken in, the copy waits.
    QTest::qWait(int(app::SyncCopies::kSettleTime.count()) * 2);
    QVERIFY(QFileInfo::exists(copy));
    QVERIFY(!copies.copies.idle());
    // Taken in as a memo this run did not change since it saved it is.
    const auto change = f.dataFiles().readChange(memoFileName(2));
    QVERIFY(change);
    f.MemB->setText(change->text);
    QTRY_VERIFY(!QFileInfo::exists(copy));
    QCOMPARE(f.MemB->text(), QString("one there\r\ntwo\r\nthree\r\nfour\r\nfive here\r\n"));
}

// The other machine made the same block of the same copy, naming the machine otherwise (its
// configuration names it so): its save, come back as a copy, holds nothing new. Nothing changes,
// nobody is told, and the copy is set aside as any other.
void SyncCopiesTest::sameBlockFromTheOtherMachine() {
    const QString block = "<<<<<<< tab Two\r\none here\r\n=======\r\none there\r\n>>>>>>> tab Two, "
                          "as typed on %1\r\ntwo\r\nthree\r\nfour\r\nfive\r\n";
    FileSet set = files();
    set[memoFileName(2)] = block.arg("another machine").toUtf8();
    Window run(set, {.shown = true});
    Copies copies(run);
    copies.copies.start();
    const QString copy = copyPath(run, "Tarvon", ".rb2");
    writeBytes(copy, block.arg("laptop").toUtf8());
    QTRY_VERIFY(!QFileInfo::exists(copy));
    QCOMPARE(run.form->MemB->text(), block.arg("another machine"));
    QVERIFY(!run.form->MemB->document()->isUndoAvailable());
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    QCOMPARE(readBytes(copies.aside + "/Tarvon" + kMark + ".rb2"), block.arg("laptop").toUtf8());
}

void SyncCopiesTest::termsAndSettings() {
    FileSet set = files();
    Window run(set, {.shown = true});
    TForm1& f = *run.form;
    // Here "gamma" was added and the first tab renamed, and saved.
    f.combo->addItem("gamma");
    f.secret->setText(f.secret->text().replace("One", "First"));
    QTest::keyClick(f.MemB, Qt::Key_S, Qt::ControlModifier);
    Copies copies(run);
    // The other machine removed "alpha", added "delta" and renamed the third tab.
    writeBytes(run.path("com" + kMark + ".tvn"), "beta\r\ndelta\r\n"); // beside com.tvn
    QByteArray settings = set[testing::kSettingsFile];
    settings.replace("Three", "Third");
    writeBytes(copyPath(run, "tarvon", ".mwt"), settings);
    copies.copies.start();
    QTRY_VERIFY(copies.copies.idle());
    QCOMPARE(app::comboItems(*f.combo), (QStringList{"beta", "gamma", "delta"}));
    QCOMPARE(f.Tabber->pageCaption(3), QString("Third"));
    QVERIFY(f.secret->text().startsWith("First\r\nTwo\r\nThird\r\n"));
    QCOMPARE(QDir(copies.aside).entryList(QDir::Files).size(), 2);
    // A notice on each: one on the term list, one on the settings.
    QCOMPARE(run.recorder.boxes.size(), std::size_t(2));
    QCOMPARE(run.recorder.boxes[0].subject, QString("com.tvn"));
    QVERIFY(run.recorder.boxes[0].text.startsWith("The search terms: "));
    QCOMPARE(run.recorder.boxes[1].subject, QString("c:\\tarvon\\tarvon.mwt"));
    QVERIFY(run.recorder.boxes[1].text.startsWith("The settings: "));
}

void SyncCopiesTest::settingsWholeOrNot_data() {
    testing::settingsRows();
}

// Another machine's settings are taken whole, as start-up takes them, or not at all: a bad line
// leaves the window and the settings memo as they were and is told once, with start-up's
// message. Either way the copy is kept whole.
void SyncCopiesTest::settingsWholeOrNot() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, error);
    // Here the first tab was renamed, and saved: a copy comes when both machines changed the file.
    QByteArray merged = settings;
    merged.replace("One\r\n", "First\r\n");
    const QString atStart = error.isEmpty() ? testing::settingsShownAtStart(merged) : QString();
    Window run(files(), {.shown = true});
    TForm1& f = *run.form;
    f.Tabber->setPageCaption(1, "First");
    config::writeSettingsLine(*f.secret, 0, "First");
    QTest::keyClick(f.MemB, Qt::Key_S, Qt::ControlModifier);
    const QString before = testing::settingsShown(f);
    const QString held = f.secret->text();
    Copies copies(run);
    const QString copy = copyPath(run, "tarvon", ".mwt");
    writeBytes(copy, settings);
    copies.copies.start();
    QTRY_VERIFY(!QFileInfo::exists(copy));
    QVERIFY(copies.copies.idle());
    QCOMPARE(readBytes(copies.aside + "/tarvon" + kMark + ".mwt"), settings);
    QVERIFY(!QFileInfo::exists(run.path(testing::kSettingsFile) + ".unsaved"));
    QCOMPARE(run.recorder.boxes.size(), std::size_t(1));
    const QString told = run.recorder.boxes.front().text;
    if (error.isEmpty()) {
        QCOMPARE(testing::settingsShown(f), atStart);
        QCOMPARE(f.secret->text(), QString::fromLatin1(merged));
        return;
    }
    QVERIFY2(told.startsWith(error) && told.count(error) == 1, qPrintable(told));
    // Where the other machine's settings went, so that they can be found.
    QVERIFY2(told.contains("tarvoner.aside-sync"), qPrintable(told));
    QCOMPARE(testing::settingsShown(f), before);
    QCOMPARE(f.secret->text(), held);
}

// Copies that conflict with a setting changed here, one after another: their other lines go in
// each time, the newest one's settings are kept in the one file beside, and only the first box
// says so.
void SyncCopiesTest::settingsConflictsKeepOneAside() {
    Window run(files(), {.shown = true});
    TForm1& f = *run.form;
    f.MemA->setColor(platform::TColor{0x123456});
    Copies copies(run);
    copies.copies.start();
    const QString beside = run.path(testing::kSettingsFile) + ".unsaved";
    const QByteArray settings = readBytes(run.path(testing::kSettingsFile));
    // Each time one more tab renamed there, and the colour changed again.
    QByteArray theirs = settings;
    const char* const renames[][2] = {{"Six", "Sixth"}, {"Seven", "Seventh"}, {"Eight", "Eighth"}};
    QByteArray colour = "255";
    for (int round = 0; round < 3; ++round) {
        const auto [name, renamed] = renames[round];
        theirs.replace(QByteArray(name) + "\r\n", QByteArray(renamed) + "\r\n");
        const QByteArray next = QByteArray::number(90 + round);
        theirs.replace("\r\n" + colour + "\r\n", "\r\n" + next + "\r\n");
        colour = next;
        const QString copy = copyPath(run, "tarvon", ".mwt");
        writeBytes(copy, theirs);
        QTRY_VERIFY(!QFileInfo::exists(copy));
        QVERIFY(copies.copies.idle());
        QCOMPARE(f.Tabber->pageCaption(6 + round), QString(renamed));
        QCOMPARE(readBytes(beside), theirs);
    }
    QCOMPARE(f.MemA->color().value, 0x123456);
    QCOMPARE(QDir(run.home.dataFolder()).entryList({"*.unsaved"}, QDir::Files),
             QStringList{"tarvon.mwt.unsaved"});
    QCOMPARE(run.recorder.boxes.size(), std::size_t(3)); // one for each copy moved
    for (std::size_t k = 0; k < 3; ++k)
        QVERIFY2(run.recorder.boxes[k].text.contains(QFileInfo(beside).fileName()) == (k == 0),
                 qPrintable(run.recorder.boxes[k].text));
}

// A file start-up could not read has nothing to merge into: its copy stays where it is.
// A copy found at start, with nothing known that both machines had: both texts are kept whole,
// marked, and nothing is lost.
void SyncCopiesTest::copyAtStartKeepsBoth() {
    FileSet set = files();
    set["tarvon/Tarvon" + kMark + ".rb2"] = "one\r\ntwo there\r\n";
    Window run(set, {.shown = true});
    TForm1& f = *run.form;
    Copies copies(run);
    copies.copies.start();
    QTRY_VERIFY(copies.copies.idle());
    const QString merged = f.MemB->text();
    QVERIFY2(merged.contains("<<<<<<< tab Two\r\n"), qPrintable(merged));
    for (const QString& line : QString(kLines + "two there").split("\r\n"))
        QVERIFY2(merged.contains(line), qPrintable(line));
    QVERIFY(run.recorder.boxes.front().text.contains("delete the three marker lines"));
}

// A file start-up could not read has nothing to merge into: its copy stays where it is, and the
// user is told once, with no timer left running for it.
void SyncCopiesTest::unreadFileLeavesItsCopy() {
    FileSet set = files();
    set.erase(memoFileName(3));
    Window run(set, {.shown = true, .startLater = true});
    QVERIFY(QDir().mkpath(run.path(memoFileName(3)))); // a folder: cannot be read
    run.start();
    run.recorder.boxes.clear();
    Copies copies(run);
    const QString copy = copyPath(run, "Tarvon", ".rb3");
    writeBytes(copy, "theirs");
    copies.copies.start();
    QTRY_COMPARE(run.recorder.boxes.size(), std::size_t(1));
    QVERIFY(copies.copies.idle());
    QVERIFY2(run.recorder.boxes.front().text.contains("Tarvon" + kMark + ".rb3") &&
                 run.recorder.boxes.front().text.contains(run.path(memoFileName(3))),
             qPrintable(run.recorder.boxes.front().text));
    QCOMPARE(readBytes(copy), QByteArray("theirs"));
}

// The file this run read is replaced by something it cannot read: the copy waits, told once and
// with no timer running, until the folder changes and the file can be taken in again.
void SyncCopiesTest::copyWaitsForItsFileToBeReadable() {
    // The file watch takes the file in on the program's clock, as it runs.
    Window run(files(), testing::onDesktopClock({.shown = true}));
    TForm1& f = *run.form;
    app::DataFileWatch watch(f);
    Copies copies(run);
    copies.copies.start();
    const QString file = run.path(memoFileName(3));
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkdir(file)); // a folder: cannot be read
    const QString copy = copyPath(run, "Tarvon", ".rb3");
    writeBytes(copy, "memo 3\r\nsecond line\r\ntheirs\r\n");
    const QString waits = "waits to be merged";
    QTRY_COMPARE_WITH_TIMEOUT(boxesWith(run, waits), 1, 10000);
    QVERIFY(copies.copies.idle());
    QVERIFY(QFileInfo::exists(copy));
    // Another copy comes and is taken in: this one is looked at again, and not told again.
    const QString other = copyPath(run, "Tarvon", ".rb4");
    writeBytes(other, "memo 4\r\nsecond line\r\n");
    QTRY_VERIFY(!QFileInfo::exists(other));
    QVERIFY(copies.copies.idle());
    QVERIFY(QFileInfo::exists(copy));

    QVERIFY(QDir().rmdir(file));
    writeBytes(file, "memo 3 here\r\nsecond line");
    QTRY_VERIFY(!QFileInfo::exists(copy));
    QTRY_VERIFY(copies.copies.idle());
    const QString merged = f.memoOfPage(3)->text();
    QVERIFY2(merged.contains("memo 3 here") && merged.contains("theirs"), qPrintable(merged));
    QCOMPARE(boxesWith(run, waits), 1);
    // The wait named the copy; each merge tells of its tab, once.
    QCOMPARE(boxesWith(run, "Tarvon" + kMark + ".rb3"), 1);
    QCOMPARE(boxesWith(run, "Tab Three"), 1);
    QCOMPARE(boxesWith(run, "Tab Four"), 1);
}

void SyncCopiesTest::noFileMovedUnread_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a secret") << "secret";
    QTest::newRow("link to another memo's file") << "memo";
    QTest::newRow("link to nowhere") << "nowhere";
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("socket") << "socket";
    QTest::newRow("folder") << "folder";
}

// Anything that can put a file in the shared folder can put a link there under a copy's name: it
// is moved away as the link, and nothing it leads to reaches a memo or a data file (and so the
// other machines). A FIFO is never waited on.
void SyncCopiesTest::noFileMovedUnread() {
    QFETCH(QString, kind);
    Window run(files(), {.shown = true});
    TForm1& f = *run.form;
    Copies copies(run);
    const QByteArray secret = "the user's secret\r\n";
    const QString secretFile = run.path("secret.txt");
    writeBytes(secretFile, secret);
    const QString copy = copyPath(run, "Tarvon", ".rb2");
    const QByteArray target = kind == "secret" ? QFile::encodeName(secretFile)
                              : kind == "memo" ? QByteArray("Tarvon.rb1")
                                               : QByteArray("nowhere");
    const QByteArray path = QFile::encodeName(copy);
    store::EntryKind expected = store::EntryKind::Link;
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        expected = store::EntryKind::Special;
    } else if (kind == "socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(path.size() < qsizetype(sizeof(address.sun_path)));
        std::copy(path.cbegin(), path.cend(), address.sun_path);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
        expected = store::EntryKind::Special;
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(copy));
        expected = store::EntryKind::Folder;
    } else {
        QCOMPARE(::symlink(target.constData(), path.constData()), 0);
    }
    copies.copies.start();
    QTRY_COMPARE(store::entryKindOf(copy), store::EntryKind::None);
    QVERIFY(copies.copies.idle());
    const QString moved = copies.copies.unmergedFolder() + "/Tarvon" + kMark + ".rb2";
    QCOMPARE(store::entryKindOf(moved), expected);
    if (expected == store::EntryKind::Link)
        QCOMPARE(linkTarget(moved), target);
    QCOMPARE(f.MemB->text(), QString(kLines));
    QCOMPARE(run.recorder.boxes.size(), std::size_t(1));
    QVERIFY2(run.recorder.boxes.front().text.contains("Tarvon" + kMark + ".rb2") &&
                 run.recorder.boxes.front().text.contains(moved),
             qPrintable(run.recorder.boxes.front().text));
    QVERIFY(QDir(copies.aside).entryList(QDir::Files | QDir::System).isEmpty());
    run.close();
    QCOMPARE(testing::differences(run.home, files()), QString());
    QCOMPARE(readBytes(secretFile), secret);
}

void SyncCopiesTest::tooLargeMovedUnmerged_data() {
    QTest::addColumn<qsizetype>("capacity");
    QTest::addColumn<QByteArray>("copy");
    QTest::addColumn<qint64>("sparse"); // bytes of a sparse copy instead, or 0
    QTest::addColumn<QString>("told");  // empty: merged
    const QString larger = "is larger than a memo can hold";
    QTest::newRow("within the capacity")
        << qsizetype(4096) << QByteArray("new\r\n") << 0ll << QString();
    QTest::newRow("one character over") << qsizetype(64) << QByteArray(65, 'x') << 0ll << larger;
    QTest::newRow("over once its line ends are CR LF")
        << qsizetype(64) << QByteArray("a\n").repeated(22) << 0ll << larger;
    QTest::newRow("over once merged with the memo")
        << qsizetype(64) << QByteArray(40, 'x') << 0ll << "Merged with what this run holds";
    // Larger than any data file is read: not read at all.
    QTest::newRow("larger than a memo file is read")
        << store::kMemoCapacity << QByteArray() << 3 * qint64(store::kMemoCapacity) + 4 << larger;
}

// A copy larger than a memo holds, or one that would make it so, is moved away with nothing of it
// merged: merged, the memo would be saved in a file no run can read.
void SyncCopiesTest::tooLargeMovedUnmerged() {
    QFETCH(qsizetype, capacity);
    QFETCH(QByteArray, copy);
    QFETCH(qint64, sparse);
    QFETCH(QString, told);
    const bool merged = told.isEmpty();
    Window run(files(), {.shown = true});
    TForm1& f = *run.form;
    Copies copies(run, capacity);
    const QString path = copyPath(run, "Tarvon", ".rb2");
    if (sparse > 0)
        writeSparse(path, sparse);
    else
        writeBytes(path, copy);
    copies.copies.start();
    QTRY_VERIFY(!QFileInfo::exists(path));
    QVERIFY(copies.copies.idle());
    const QString name = "/Tarvon" + kMark + ".rb2";
    const QString moved = (merged ? copies.aside : copies.copies.unmergedFolder()) + name;
    QCOMPARE(QFileInfo(moved).size(), sparse > 0 ? sparse : copy.size());
    QCOMPARE(run.recorder.boxes.size(), std::size_t(1));
    // A copy not merged is named with where it went; a merged one's notice says what merged.
    if (!merged)
        QVERIFY2(run.recorder.boxes.front().text.contains(moved), qPrintable(moved));
    if (merged) {
        QVERIFY(f.MemB->text().contains(QString(copy)));
    } else {
        QCOMPARE(f.MemB->text(), QString(kLines));
        QVERIFY2(run.recorder.boxes.front().text.contains(told),
                 qPrintable(run.recorder.boxes.front().text));
    }
}

void SyncCopiesTest::asideKeepsTheLastFew_data() {
    QTest::addColumn<QList<qint64>>("sizes"); // of the copies moved there before, oldest first
    QTest::addColumn<int>("kept");            // how many of them stay, the newest
    QTest::addColumn<bool>("linkKept");       // a link moved there before all of them
    const qint64 mb = 1024 * 1024;
    QTest::newRow("50 in all") << QList<qint64>(48, 10) << 48 << true;
    QTest::newRow("51 in all") << QList<qint64>(49, 10) << 49 << false;
    QTest::newRow("53 in all") << QList<qint64>(51, 10) << 49 << false;
    QTest::newRow("under 20 MB") << QList<qint64>{8 * mb, 8 * mb} << 2 << true;
    QTest::newRow("over 20 MB") << QList<qint64>{8 * mb, 8 * mb, 8 * mb} << 2 << false;
    QTest::newRow("one over 20 MB") << QList<qint64>{21 * mb} << 0 << false;
}

// The folder the merged copies go to keeps the newest 50 of them, 20 MB in all, and always the one
// just moved there; links there are removed themselves, and nothing else is touched.
void SyncCopiesTest::asideKeepsTheLastFew() {
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, kept);
    QFETCH(bool, linkKept);
    Window run(files(), {.shown = true});
    Copies copies(run);
    QVERIFY(QDir().mkpath(copies.copies.unmergedFolder()));
    const qint64 start = QDateTime::currentSecsSinceEpoch() - 86400;
    const QByteArray secret = "the user's secret";
    writeBytes(run.path("secret.txt"), secret);
    const QString link = copies.aside + "/Tarvon" + kMark + "-2.rb1";
    QCOMPARE(::symlink(QFile::encodeName(run.path("secret.txt")).constData(),
                       QFile::encodeName(link).constData()),
             0);
    setModified(link, start - 1);
    QStringList old;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        old << copies.aside + QString("/Tarvon.sync-conflict-20260101-%1-ABCDEF2.rb1")
                                  .arg(i, 6, 10, QChar('0'));
        writeSparse(old.back(), sizes[i]);
        setModified(old.back(), start + i);
    }
    // Older than them all, and no copy moved there.
    const QStringList others{copies.aside + "/notes.txt", copies.aside + "/other" + kMark + ".txt",
                             copies.copies.unmergedFolder() + "/Tarvon" + kMark + ".rb1"};
    for (const QString& other : others) {
        writeSparse(other, 30 * 1024 * 1024);
        setModified(other, start - 100);
    }

    const QString copy = copyPath(run, "Tarvon", ".rb2");
    writeBytes(copy, "one\r\ntwo there\r\n");
    copies.copies.start();
    QTRY_VERIFY(!QFileInfo::exists(copy));
    QVERIFY(copies.copies.idle());
    QCOMPARE(readBytes(copies.aside + "/Tarvon" + kMark + ".rb2"),
             QByteArray("one\r\ntwo there\r\n"));
    for (qsizetype i = 0; i < old.size(); ++i)
        QVERIFY2(QFileInfo::exists(old[i]) == (i >= old.size() - kept), qPrintable(old[i]));
    QCOMPARE(QFileInfo(link).isSymLink(), linkKept);
    QCOMPARE(readBytes(run.path("secret.txt")), secret);
    for (const QString& other : others)
        QCOMPARE(QFileInfo(other).size(), 30 * 1024 * 1024);
}

// This machine saved and was closed; another machine's version, made from the same text, took the
// file's place, and this machine's save became the copy. The next start merges the copy from the
// text both were made from, which only this machine's state folder still has: both edits, no
// marks. Merged and saved, the copy is never merged again.
void SyncCopiesTest::copyOfAStoppedRunMergedFromItsBase() {
    Window run(files(), {.shown = true});
    // The other machine shares the folder from the start: its record is there.
    const QString other = run.home.dataFolder() + "/.tarvoner-00000000000000aa.versions";
    writeBytes(other, "");
    run.restart();
    TForm1& f = *run.form;
    typeAtLineEnd(*f.MemB, 0, " here");
    QTest::keyClick(f.MemB, Qt::Key_S, Qt::ControlModifier);
    run.close();
    const QString file = run.path(memoFileName(2));
    const QByteArray ours = readBytes(file);
    const QByteArray theirs = "one\r\ntwo\r\nthree\r\nfour there\r\nfive\r\n";
    const auto sum = [](const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
    };
    writeBytes(other, "Tarvon.rb2 " + sum(theirs) + " " + sum(kLines) + "\n");
    const QString copy = copyPath(run, "Tarvon", ".rb2");
    QVERIFY(QFile::rename(file, copy));
    writeBytes(file, theirs);
    run.start();
    const QString both = "one here\r\ntwo\r\nthree\r\nfour there\r\nfive\r\n";
    {
        // Gone before the window it works on, as main has it.
        Copies copies(run);
        copies.copies.start();
        QTRY_VERIFY(!QFileInfo::exists(copy));
        QCOMPARE(run.form->MemB->text(), both);
        QTest::keyClick(run.form->MemB, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(readBytes(file), both.toUtf8());
    }
    // The same copy once more, as the sync tool may bring it from another machine.
    run.restart();
    Copies again(run);
    writeBytes(copy, ours);
    again.copies.start();
    QTRY_VERIFY(!QFileInfo::exists(copy));
    QCOMPARE(run.form->MemB->text(), both);
}

QTEST_MAIN(SyncCopiesTest)
#include "tst_synccopies.moc"
