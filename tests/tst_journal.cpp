// The recovery journal: its parts on disk, and the real window journalling what is typed and
// offering it back at the next start after a run that did not close normally.
#include "app/DataFileControls.h"
#include "app/DataFileWatch.h"
#include "app/Recovery.h"
#include "app/SaveWhileRunning.h"
#include "base/LineEnds.h"
#include "platform/widgets/DocumentCopy.h"
#include "store/Journal.h"
#include "WindowFixture.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <QTextBlock>
#include <QtTest>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using store::FileStamp;
using store::Journal;
using store::JournalContent;
using store::kJournalMemo1;
using store::kJournalSettings;
using store::kJournalStamps;
using store::kJournalTerms;
using store::MemoChange;
using store::MemoLog;
using store::memoPart;
using store::settingsPart;
using store::stampOf;
using store::stampsPart;
using store::termsPart;
using testing::completeFiles;
using testing::differences;
using testing::FileSet;
using testing::kSettingsFile;
using testing::kTermFile;
using testing::memoFileName;
using testing::readBytes;
using testing::TempHome;
using testing::writeBytes;
using testing::writeFiles;

using app::Recovery;
using namespace std::chrono_literals;

static_assert(app::Recovery::kQuietTime < std::chrono::seconds(2));
static_assert(app::Recovery::kLongestWait < std::chrono::seconds(10));

namespace {

mode_t modeOf(const QString& path) {
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 07777;
}

// One run of the program over a home: the window (start-up runs), its journal keeper, and the
// earlier run's journal offered with the answers given.
struct Run {
    testing::Recorder recorder;
    std::unique_ptr<platform::TApplication> app;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<app::Recovery> recovery;

    explicit Run(const QString& folder, std::vector<int> answers = {}, bool untilRestored = true,
                 const std::function<void(TForm1&)>& atStart = {}) {
        recorder.answers = std::move(answers);
        app = std::make_unique<platform::TApplication>(recorder.services());
        app->setTitle(QStringLiteral("Tarvoner 1.0"));
        form = std::make_unique<TForm1>(*app, false);
        recovery = std::make_unique<app::Recovery>(*form, QStringLiteral("tarvoner"), folder);
        if (atStart)
            atStart(*form);
        recovery->offerEarlierRun();
        // The memos not shown get their text at the next turns of the event loop.
        for (int turn = 0; untilRestored && !recovery->restored() && turn < 100; ++turn)
            QCoreApplication::processEvents();
    }
    // The end of the run as main has it.
    bool end() {
        recovery->journalNow();
        const bool saved = form->shutDown();
        recovery->finish(saved);
        return saved;
    }
    ~Run() {
        recovery.reset();
        form.reset();
        app.reset();
    }
    QStringList questions() const {
        QStringList texts;
        for (const auto& box : recorder.boxes)
            if (!box.buttons.isEmpty())
                texts << box.text;
        return texts;
    }
};

// A memo's text as the editor holds it, changed at random: typing, line breaks, deletions across
// lines, replacements, characters outside the BMP (never split), and now and then a CR of its own.
struct EditedText {
    QString text; // line breaks kDocumentBreak
    std::uint32_t seed = 7;
    int next(int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % std::uint32_t(std::max(n, 1)));
    }
    // A position that does not fall inside a surrogate pair.
    qsizetype whole(qsizetype at) const {
        return at > 0 && at < text.size() && text[at].isLowSurrogate() ? at - 1 : at;
    }
    MemoChange change() {
        static const QString pieces[] = {QStringLiteral("k"),
                                         QStringLiteral("typed words"),
                                         QString(QChar(store::kDocumentBreak)),
                                         QString::fromUtf16(u"\u2029two\u2029lines\u2029"),
                                         QString::fromUtf16(u"Grüße \U0001F600 \u00a0"),
                                         QStringLiteral("a lone\rCR"),
                                         QString()};
        const qsizetype at = whole(next(int(text.size()) + 1));
        const qsizetype end = whole(std::min(text.size(), at + next(300) * (next(3) == 0)));
        MemoChange c{at, end - at, pieces[next(7)]};
        text.replace(c.position, c.removed, c.inserted);
        return c;
    }
    QString crLf() const { return base::crLfText(text, store::kDocumentBreak); }
};

// No file of this process grows past `bytes` while it stands: a write past them fails as on a full
// disk (EFBIG).
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes) {
        if (::getrlimit(RLIMIT_FSIZE, &was_) != 0)
            return;
        struct rlimit limit = was_;
        limit.rlim_cur = rlim_t(bytes);
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        if (ok_)
            ignored_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        if (!ok_)
            return;
        ::setrlimit(RLIMIT_FSIZE, &was_);
        std::signal(SIGXFSZ, ignored_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return ok_; }

private:
    struct rlimit was_{};
    void (*ignored_)(int) = nullptr;
    bool ok_ = false;
};

// What the settings lines set in a window (see settingsShown) and the errors it reported, one
// line each.
QString settingsSeen(const TForm1& f, const testing::Recorder& recorder) {
    QStringList seen{testing::settingsShown(f)};
    for (const auto& box : recorder.boxes)
        if (box.icon == platform::BoxIcon::Error)
            seen << "error " + box.text;
    return seen.join('\n');
}

} // namespace

class JournalTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // The parts on disk.
    void partsReadBack();
    void fullDiskIsNamed();
    void damagedJournal_data();
    void damagedJournal();
    void setAsideKeepsTheLastFive();
    void setAsideKeepsBySize_data();
    void setAsideKeepsBySize();
    void memoLogReplaysEveryChange();
    void memoLogAppendsWhatChanged();
    void memoLogTail_data();
    void memoLogTail();
    void memoLogOnFile_data();
    void memoLogOnFile();
    void memoLogFileMark_data();
    void memoLogFileMark();
    void memoLogCutAnywhere();
    void memoLogKilledMidWrite();
    void memoLogFailedAppendLeavesThePart();
    void memoLogFollowsTheEditor();
    void defaultFolder_data();
    void defaultFolder();

    // The window journalling.
    void documentCopyFollowsEdits();
    void documentCopyLaysNothingOut();
    void typingReachesTheJournal();
    void typingOnIsJournalledWhileItGoesOn();
    void onlyChangedPartsAreWritten();
    void abruptEndJournalsAtOnce();
    void shutDownRemovesOrKeeps_data();
    void shutDownRemovesOrKeeps();
    void unwritableJournalToldOnceAndRetried();

    // The next start.
    void questionAnsweredInTheBoxOnly_data();
    void questionAnsweredInTheBoxOnly();
    void restorePutsEverythingBack();
    void restoreShownMemoFirst();
    void restoreShownMemoAtOnce();
    void restoreAfterChanges_data();
    void restoreAfterChanges();
    void discardKeepsTheJournalAside();
    void fileChangedSinceIsSetAside();
    void longMemoChangedElsewhereKeepsWhatWasTyped();
    void longMemoJournalledWholeOnceItsFileChanges();
    void savedThenKilled_data();
    void savedThenKilled();
    void killLoopKeepsNothingAside();
    void longMemoTakenIn_data();
    void longMemoTakenIn();
    void nothingKeptBesideTwice_data();
    void nothingKeptBesideTwice();
    void unreadableJournalIsMovedAside();
    void journalLikeTheFilesIsNotOffered();
    void unansweredQuestionKeepsTheJournal();
    void restoreTakesSettingsAsStartUp_data();
    void restoreTakesSettingsAsStartUp();
    void restoreTakesSettingsWholeOrNot_data();
    void restoreTakesSettingsWholeOrNot();

private:
    // A crashed run as far as the journal knows: it ends without a shut-down, keeping the
    // journal up to date, and nothing it changed reaches the data files.
    void crashedRun(const std::function<void(TForm1&)>& edit);
    void crashedRunWith(const std::function<void(Run&)>& edit);
    // A run killed outright: the journal stays as its last write left it (a write under way is
    // done first, as if the kill came a moment later), and nothing more reaches the data files.
    void killedRunWith(const std::function<void(Run&)>& edit, std::vector<int> answers = {});
    // The unsaved files beside the data files.
    QStringList unsavedFiles() const;
    QString folder() const { return home_->path() + QStringLiteral("/state/tarvoner"); }
    Journal journal() const { return Journal(folder(), QStringLiteral("tarvoner")); }
    JournalContent content() const {
        QString reason;
        const auto read = journal().read(&reason);
        if (!read)
            qWarning("journal unreadable: %s", qPrintable(reason));
        return read.value_or(JournalContent{});
    }

    // A memo file long enough for its part to start from the file: `lines` lines, CR LF.
    QString writeLongMemo(int page, int lines = 5000) const;

    std::unique_ptr<TempHome> home_;
    FileSet files_;
};

QString JournalTest::writeLongMemo(int page, int lines) const {
    QString text;
    for (int k = 0; k < lines; ++k)
        text += QStringLiteral("line %1 of a long memo\r\n").arg(k);
    writeBytes(home_->file(memoFileName(page)), text.toUtf8());
    return text;
}

void JournalTest::init() {
    platform::installFontSubstitutes();
    home_ = std::make_unique<TempHome>();
    files_ = completeFiles();
    files_[memoFileName(4)] = "caf\xe9 cr\xe8me"; // Windows-1252, written back as read
    writeFiles(*home_, files_);
}

void JournalTest::cleanup() {
    home_.reset();
}

void JournalTest::crashedRun(const std::function<void(TForm1&)>& edit) {
    crashedRunWith([&](Run& run) { edit(*run.form); });
}

void JournalTest::crashedRunWith(const std::function<void(Run&)>& edit) {
    Run run(folder());
    // As after a crash, nothing of the run reaches the data files: every save fails.
    run.form->dataFiles().setSaveSteps(
        [](store::SaveStep, QFileDevice&, QByteArrayView) { return false; });
    edit(run);
    run.recovery->finish(false);
    QVERIFY(journal().exists());
}

void JournalTest::killedRunWith(const std::function<void(Run&)>& edit, std::vector<int> answers) {
    Run run(folder(), std::move(answers));
    edit(run);
    run.recovery.reset();
    run.form->dataFiles().setSaveSteps(
        [](store::SaveStep, QFileDevice&, QByteArrayView) { return false; });
}

QStringList JournalTest::unsavedFiles() const {
    return QDir(home_->dataFolder()).entryList({"*.unsaved"}, QDir::Files);
}

// ---- the parts on disk ----

void JournalTest::partsReadBack() {
    const Journal j = journal();
    QString reason;
    QVERIFY(j.write(kJournalMemo1, memoPart(QString::fromUtf16(u"one\u2029two\u2029"), 0x2029),
                    &reason));
    QVERIFY(j.write(kJournalMemo1 + 1, memoPart(QString()), &reason));
    QVERIFY(j.write(kJournalMemo1 + 7, memoPart(QString::fromUtf16(u"Grüße\r\n\u00a0x")), &reason));
    QVERIFY(j.write(kJournalTerms, termsPart({"alpha", "", "beta"}), &reason));
    QVERIFY(j.write(kJournalSettings, settingsPart("A\r\nB\r\n255\r\n"), &reason));
    const std::map<QString, FileStamp> stamps{
        {"c:\\tarvon\\Tarvon.rb1", FileStamp{true, 11, -5, 1700000000123456789, 42, 7}},
        {"com.tvn", FileStamp{}},
        {"a name with spaces", FileStamp{true, 0, 1, 2, 3, 4}}};
    QVERIFY(j.write(kJournalStamps, stampsPart(stamps), &reason));

    const JournalContent c = content();
    QCOMPARE(c.memos[0].value_or("<none>"), QString("one\r\ntwo\r\n"));
    QCOMPARE(c.memos[1].value_or("<none>"), QString());
    QCOMPARE(c.memos[7].value_or("<none>"), QString::fromUtf16(u"Grüße\r\n\u00a0x"));
    for (int k = 2; k < 7; ++k)
        QVERIFY(!c.memos[std::size_t(k)]);
    QCOMPARE(c.terms.value_or(QStringList{"<none>"}), (QStringList{"alpha", "", "beta"}));
    QCOMPARE(c.settings.value_or("<none>"), QString("A\r\nB\r\n255\r\n"));
    QVERIFY(c.stamps == stamps);

    // Private to the user: the folders and every part.
    QCOMPARE(modeOf(folder()), mode_t(0700));
    QCOMPARE(modeOf(j.path()), mode_t(0700));
    for (const QString& name : QDir(j.path()).entryList(QDir::Files))
        QCOMPARE(modeOf(j.path() + '/' + name), mode_t(0600));
}

void JournalTest::fullDiskIsNamed() {
    // A file size limit stands in for a full disk: the first write is cut short with no error, as
    // on a disk with a little room left, and only the next one says why.
    struct rlimit was{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &was) == 0);
    const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    small.rlim_cur = 4096;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    QString reason;
    const bool written = journal().write(kJournalMemo1, memoPart(QString(100000, u'x')), &reason);
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, ignored);
    QVERIFY(!written);
    QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(EFBIG)));
    QVERIFY(!QFileInfo::exists(journal().path() + '/' + store::journalPartName(kJournalMemo1)));
}

void JournalTest::damagedJournal_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("torn") << "torn";
    QTest::newRow("a byte changed") << "changed";
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("empty") << "empty";
    QTest::newRow("another part's file") << "other";
    QTest::newRow("texts without stamps") << "no stamps";
}

void JournalTest::damagedJournal() {
    QFETCH(QString, damage);
    const Journal j = journal();
    QString reason;
    QVERIFY(j.write(kJournalMemo1, memoPart("some text"), &reason));
    QVERIFY(j.write(kJournalMemo1 + 1, memoPart("other"), &reason));
    if (damage != "no stamps")
        QVERIFY(j.write(kJournalStamps, stampsPart({{"com.tvn", FileStamp{}}}), &reason));
    if (damage != "no stamps")
        QVERIFY(j.read(&reason));
    const QString memo1 = j.path() + "/memo1";
    QByteArray bytes = readBytes(memo1);
    if (damage == "torn")
        bytes.chop(3);
    else if (damage == "changed")
        bytes[bytes.size() - 2] = 'X';
    else if (damage == "garbage")
        bytes = "\x7f"
                "ELF\x01\x02 not a journal";
    else if (damage == "empty")
        bytes.clear();
    else if (damage == "other")
        bytes = readBytes(j.path() + "/memo2");
    writeBytes(memo1, bytes);
    QVERIFY(!j.read(&reason));
    QVERIFY2(reason.contains(j.path()), qPrintable(reason));
}

void JournalTest::setAsideKeepsTheLastFive() {
    const Journal j = journal();
    QString reason;
    const QDateTime first(QDate(2026, 12, 21), QTime(4, 40, 0));
    QStringList aside;
    // The sync copies beside them are never removed to make room.
    const QString syncCopy =
        j.syncCopiesFolder() + "/Tarvon.sync-conflict-20260101-000000-AAAAAAA.rb1";
    QVERIFY(QDir().mkpath(j.syncCopiesFolder()));
    writeBytes(syncCopy, "kept");
    for (int n = 0; n < 7; ++n) {
        // Each twice as large as the one before, so that the count alone limits them.
        QVERIFY(j.write(kJournalMemo1, memoPart(QString(1024 << n, QChar('0' + n))), &reason));
        // Two in the same second keep apart too.
        aside << j.setAside(first.addSecs(n < 6 ? n : 5), &reason);
        QVERIFY2(!aside.back().isEmpty(), qPrintable(reason));
        QVERIFY(!j.exists());
    }
    QCOMPARE(aside[0], folder() + "/tarvoner.aside-2026-12-21-044000");
    QCOMPARE(aside[6], folder() + "/tarvoner.aside-2026-12-21-044005-2");
    QCOMPARE(j.setAsideFolders(), aside.mid(2));
    QVERIFY(readBytes(aside[6] + "/memo1").endsWith("\n" + QByteArray(1024 << 6, '6')));
    QCOMPARE(readBytes(syncCopy), QByteArray("kept"));
}

void JournalTest::setAsideKeepsBySize_data() {
    // The sizes of the journals set aside, oldest first, in KB; which of them stay.
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QList<int>>("kept");
    QTest::newRow("each twice the one before: five")
        << QList<int>{1, 2, 4, 8, 16, 32, 64} << QList<int>{2, 3, 4, 5, 6};
    QTest::newRow("small ones, then a large one")
        << QList<int>{1, 1, 1, 1, 1, 100} << QList<int>{3, 4, 5};
    QTest::newRow("a large one before a small one") << QList<int>{100, 1} << QList<int>{1};
    QTest::newRow("the newest alone, however large") << QList<int>{400} << QList<int>{0};
    QTest::newRow("up to twice the newest, the newest ones first")
        << QList<int>{10, 50, 40, 60} << QList<int>{2, 3};
    QTest::newRow("exactly twice") << QList<int>{30, 30, 60} << QList<int>{0, 1, 2};
    QTest::newRow("a KB over twice") << QList<int>{31, 30, 60} << QList<int>{1, 2};
}

void JournalTest::setAsideKeepsBySize() {
    QFETCH(QList<int>, sizes);
    QFETCH(QList<int>, kept);
    const Journal j = journal();
    QString reason;
    QStringList aside;
    const QDateTime first(QDate(2026, 12, 21), QTime(4, 40, 0));
    for (int n = 0; n < sizes.size(); ++n) {
        QVERIFY(QDir().mkpath(j.path()));
        writeBytes(j.path() + "/memo1", QByteArray(sizes[n] * 1024, 'x'));
        aside << j.setAside(first.addSecs(n), &reason);
        QVERIFY2(!aside.back().isEmpty(), qPrintable(reason));
    }
    QStringList expected;
    for (int k : kept)
        expected << aside[k];
    QCOMPARE(j.setAsideFolders(), expected);
}

// Every change read back gives the text as it was after it, snapshots now and then included.
void JournalTest::memoLogReplaysEveryChange() {
    EditedText edited;
    for (int k = 0; k < 200; ++k)
        edited.text += QStringLiteral("line %1 of the memo\u2029").arg(k);
    MemoLog log = journal().memoLog(kJournalMemo1 + 2);
    QString reason;
    QVERIFY(journal().write(kJournalStamps, stampsPart({{"com.tvn", FileStamp{}}}), &reason));
    QVERIFY(!log.started());
    QVERIFY(log.writeSnapshot(edited.text, &reason));
    int snapshots = 0;
    for (int round = 0; round < 1500; ++round) {
        if (log.wantsSnapshot()) {
            const qint64 before = log.size();
            QVERIFY(log.writeSnapshot(edited.text, &reason));
            QVERIFY(log.size() < before);
            ++snapshots;
        } else {
            const MemoChange change = edited.change();
            QVERIFY2(log.append(change, edited.text.size(), &reason), qPrintable(reason));
        }
        if (round % 97 == 0 || round == 1499) {
            const JournalContent c = content();
            QVERIFY(c.memos[2]);
            QVERIFY2(*c.memos[2] == edited.crLf(), qPrintable(QString::number(round)));
            QVERIFY(!c.damagedTails[2]);
        }
    }
    QVERIFY(snapshots > 0);
    // The same text from an empty start, and kept exactly as given.
    MemoLog empty = journal().memoLog(kJournalMemo1 + 5);
    QVERIFY(empty.writeSnapshot(QString(), &reason));
    QVERIFY(empty.append({0, 0, QString::fromUtf16(u"a\u2029b")}, 3, &reason));
    QCOMPARE(content().memos[5].value_or("<none>"), QString("a\r\nb"));
    MemoLog exact = journal().memoLog(kJournalMemo1 + 6);
    QVERIFY(exact.writeExact(QString::fromUtf16(u"kept\u2029as\rgiven"), &reason));
    QVERIFY(!exact.started()); // a change to it starts from a snapshot
    QVERIFY(!exact.append({0, 0, "x"}, 1, &reason));
    QCOMPARE(content().memos[6].value_or("<none>"), QString::fromUtf16(u"kept\u2029as\rgiven"));
}

// A change costs what it changed, however long the memo.
void JournalTest::memoLogAppendsWhatChanged() {
    QString text = QString(4 * 1024 * 1024, u'w');
    MemoLog log = journal().memoLog(kJournalMemo1);
    QString reason;
    QVERIFY(journal().write(kJournalStamps, stampsPart({{"com.tvn", FileStamp{}}}), &reason));
    QVERIFY(log.writeSnapshot(text, &reason));
    const QString part = journal().path() + "/memo1";
    const qint64 snapshot = QFileInfo(part).size();
    QVERIFY(snapshot > 4 * 1024 * 1024);
    for (int k = 0; k < 20; ++k) {
        const qint64 before = QFileInfo(part).size();
        text.insert(1000 + k, u'k');
        QVERIFY(log.append({1000 + k, 0, "k"}, text.size(), &reason));
        QVERIFY(QFileInfo(part).size() - before < 200);
    }
    QVERIFY(!log.wantsSnapshot());
    QCOMPARE(content().memos[0].value_or("<none>"), text);
}

void JournalTest::memoLogTail_data() {
    // What follows the whole records; the text is the one they give, and the tail is reported.
    QTest::addColumn<QString>("tail");
    QTest::newRow("the last change cut off") << "cut";
    QTest::newRow("a byte of the last change's text changed") << "text changed";
    QTest::newRow("its position changed") << "position changed";
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("zeros, as a crash may leave") << "zeros";
    QTest::newRow("a change of another part") << "other part";
    QTest::newRow("a change repeated") << "repeated";
    QTest::newRow("a change that does not fit the text") << "does not fit";
}

void JournalTest::memoLogTail() {
    QFETCH(QString, tail);
    const Journal j = journal();
    QString reason;
    QVERIFY(j.write(kJournalStamps, stampsPart({{"com.tvn", FileStamp{}}}), &reason));
    MemoLog log = j.memoLog(kJournalMemo1);
    QVERIFY(log.writeSnapshot(QString::fromUtf16(u"one\u2029two"), &reason));
    const QString part = j.path() + "/memo1";
    const QByteArray snapshot = readBytes(part);
    QVERIFY(log.append({3, 0, " and a half"}, 18, &reason));
    const QByteArray whole = readBytes(part);
    QVERIFY(log.append({0, 3, "zero"}, 19, &reason));
    QByteArray bytes = readBytes(part);
    const QByteArray last = bytes.mid(whole.size());
    QCOMPARE(content().memos[0].value_or("<none>"), QString("zero and a half\r\ntwo"));
    if (tail == "cut") {
        bytes.chop(2);
    } else if (tail == "text changed") {
        bytes[bytes.size() - 1] = 'X';
    } else if (tail == "position changed") {
        bytes = whole + QByteArray(last).replace(" 2 change 0 3 ", " 2 change 1 3 ");
        QVERIFY(bytes.size() == whole.size() + last.size());
    } else if (tail == "garbage") {
        bytes = whole + "garbage\n";
    } else if (tail == "zeros") {
        bytes = whole + QByteArray(4096, '\0');
    } else if (tail == "other part") {
        MemoLog other = j.memoLog(kJournalMemo1 + 1);
        QVERIFY(other.writeSnapshot(QString::fromUtf16(u"one\u2029two"), &reason));
        QVERIFY(other.append({3, 0, " and a half"}, 18, &reason));
        QVERIFY(other.append({0, 3, "zero"}, 19, &reason));
        QVERIFY(QFile::remove(j.path() + "/memo2"));
        bytes = whole + QByteArray(last).replace("memo1", "memo2");
    } else if (tail == "repeated") {
        bytes = whole + whole.mid(snapshot.size());
    } else {
        bytes = whole + QByteArray(last).replace(" 0 3 19 ", " 0 3 25 ");
    }
    writeBytes(part, bytes);
    const JournalContent c = content();
    QCOMPARE(c.memos[0].value_or("<none>"), QString("one and a half\r\ntwo"));
    QVERIFY(c.damagedTails[0]);
    QVERIFY(!c.damagedTails[1]);
}

void JournalTest::memoLogOnFile_data() {
    // The part starts from the data file's bytes; what the run reading it finds in the file.
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("memo");     // the text it puts back, or what is left unplaced
    QTest::addColumn<bool>("damagedTail"); // and whether its last change is reported lost
    const QString back = "one and a half\r\ntwo, typed";
    const QString typed = "<unplaced> and a half|, typed";
    QTest::newRow("the same bytes") << "same" << back << false;
    QTest::newRow("the same bytes, the last change cut off")
        << "same, cut" << "one and a half\r\ntwo" + QString(70000, u' ') << true;
    QTest::newRow("as many bytes, one changed") << "one byte changed" << typed << false;
    QTest::newRow("another length") << "longer" << typed << false;
    QTest::newRow("no file") << "none" << typed << false;
    QTest::newRow("loaded as a text of another length") << "loaded otherwise" << typed << false;
    QTest::newRow("changed, and the last change cut off")
        << "one byte changed, cut" << "<unplaced> and a half" << true;
}

// A long memo's part names its data file's bytes in place of a copy of its text: writing it
// costs the change, not the memo, and it is put back only onto those very bytes. Where the file
// no longer holds them, the text the changes inserted is all that is left, and it is kept.
void JournalTest::memoLogOnFile() {
    QFETCH(QString, found);
    QFETCH(QString, memo);
    QFETCH(bool, damagedTail);
    const Journal j = journal();
    QString reason;
    QVERIFY(j.write(kJournalStamps, stampsPart({{"com.tvn", FileStamp{}}}), &reason));
    const QByteArray file = QByteArray("one\r\ntwo") + QByteArray(70000, ' ');
    const QString loaded = QString::fromUtf16(u"one\u2029two") + QString(70000, u' ');
    MemoLog log = j.memoLog(kJournalMemo1);
    QVERIFY(
        log.writeOnFile(file, loaded.size(), {3, 0, " and a half"}, loaded.size() + 11, &reason));
    QVERIFY(log.started() && log.builtOnFile());
    const QString part = j.path() + "/memo1";
    QVERIFY2(QFileInfo(part).size() < 400, qPrintable(QString::number(QFileInfo(part).size())));
    QVERIFY(log.append({18, 70000, ", typed"}, 25, &reason));
    QVERIFY(!log.wantsSnapshot());
    if (found.endsWith(", cut"))
        writeBytes(part, readBytes(part).chopped(2));

    std::array<store::MemoBase, 8> bases;
    QByteArray bytes = file;
    QString text = loaded;
    if (found.startsWith("one byte changed"))
        bytes[1] = 'N';
    else if (found == "longer")
        bytes += "x";
    else if (found == "none")
        bytes.clear();
    else if (found == "loaded otherwise")
        text.chop(1);
    bool asked = false;
    bases[0] = {bytes, [&] {
                    asked = true;
                    return text;
                }};
    const auto c = j.read(&reason, &bases);
    QVERIFY2(c, qPrintable(reason));
    if (memo.startsWith("<unplaced>")) {
        QVERIFY(!c->memos[0]);
        QCOMPARE(c->unplaced[0].join('|'), memo.mid(10));
        QVERIFY(!c->builtOnFile[0]);
        QVERIFY(!c->isEmpty());
        // The memo's text is read only once its file's bytes are the ones the part names.
        QCOMPARE(asked, found == "loaded otherwise");
    } else {
        QCOMPARE(c->memos[0].value_or("<none>"), memo);
        QVERIFY(c->unplaced[0].isEmpty());
        QVERIFY(c->builtOnFile[0]);
    }
    QCOMPARE(c->damagedTails[0], damagedTail);
    // Read without its base the part is no damaged journal either: its changes are kept.
    const auto without = j.read(&reason);
    QVERIFY(without && !without->memos[0] && !without->unplaced[0].isEmpty());
}

void JournalTest::memoLogFileMark_data() {
    // A long memo's part on its file as loaded, a change, a mark of the bytes a save is about to
    // put in the file, and what the run reading the part finds in the file.
    QTest::addColumn<QString>("start"); // what the part starts from
    QTest::addColumn<QString>("found"); // in the file
    QTest::addColumn<QString>("after"); // what follows the mark in the part
    QTest::addColumn<QString>("memo");  // what it puts back, or what is left unplaced
    QTest::addColumn<bool>("damagedTail");
    const QString saved = "one and a half\r\ntwo";
    const QString typedOn = "one and a half\r\ntwo, typed";
    QTest::newRow("the saved bytes")
        << "file" << "saved" << "" << saved + QString(70000, u' ') << false;
    QTest::newRow("the saved bytes, a change after the mark")
        << "file" << "saved" << "change" << typedOn << false;
    QTest::newRow("the saved bytes, the change after the mark cut off")
        << "file" << "saved" << "change, cut" << saved + QString(70000, u' ') << true;
    QTest::newRow("the bytes loaded: the save never replaced them")
        << "file" << "loaded" << "change" << typedOn << false;
    QTest::newRow("other bytes: what was typed since the start is kept")
        << "file" << "other" << "change" << "<unplaced> and a half|, typed" << false;
    QTest::newRow("the saved bytes, loaded as a text of another length")
        << "file" << "saved, loaded otherwise" << "change" << "<unplaced> and a half|, typed"
        << false;
    QTest::newRow("the mark cut off: the file was never replaced")
        << "file" << "loaded" << "mark, cut" << saved + QString(70000, u' ') << true;
    QTest::newRow("a snapshot's part needs no file")
        << "snapshot" << "other" << "change" << typedOn << false;
    QTest::newRow("a mark that does not fit the text before it")
        << "snapshot" << "saved" << "mark of another length" << saved + QString(70000, u' ')
        << true;
}

// A mark names the bytes a save puts in the file; the part's text is theirs at that point. A
// start that finds them takes the text from the file there, whatever the part started from, and
// asks nothing about what was typed before: it is in the file. One that finds the file as it
// was before the save places the part as if the mark were not there.
void JournalTest::memoLogFileMark() {
    QFETCH(QString, start);
    QFETCH(QString, found);
    QFETCH(QString, after);
    QFETCH(QString, memo);
    QFETCH(bool, damagedTail);
    const Journal j = journal();
    QString reason;
    QVERIFY(j.write(kJournalStamps, stampsPart({{"com.tvn", FileStamp{}}}), &reason));
    const QByteArray loaded = QByteArray("one\r\ntwo") + QByteArray(70000, ' ');
    const QString loadedText = QString::fromUtf16(u"one\u2029two") + QString(70000, u' ');
    const QByteArray saved = QByteArray("one and a half\r\ntwo") + QByteArray(70000, ' ');
    const QString savedText = QString::fromUtf16(u"one and a half\u2029two") + QString(70000, u' ');
    MemoLog log = j.memoLog(kJournalMemo1);
    if (start == "file")
        QVERIFY(log.writeOnFile(loaded, loadedText.size(), {3, 0, " and a half"}, savedText.size(),
                                &reason));
    else
        QVERIFY(log.writeSnapshot(savedText, &reason));
    const QString part = j.path() + "/memo1";
    const qint64 beforeMark = QFileInfo(part).size();
    QVERIFY(log.appendFileMark(
        saved, after == "mark of another length" ? savedText.size() + 1 : savedText.size(),
        &reason));
    // A mark costs a line, however long the file.
    QVERIFY(QFileInfo(part).size() - beforeMark < 150);
    QVERIFY(log.started() && !log.wantsSnapshot());
    if (after.startsWith("change"))
        QVERIFY(log.append({18, 70000, ", typed"}, 25, &reason));
    if (after == "change, cut")
        writeBytes(part, readBytes(part).chopped(2));
    if (after == "mark, cut")
        writeBytes(part, readBytes(part).left(beforeMark + 40));

    std::array<store::MemoBase, 8> bases;
    QByteArray bytes = found.startsWith("saved") ? saved : found == "loaded" ? loaded : "other";
    const QString text = found == "saved, loaded otherwise" ? savedText + "x"
                         : found.startsWith("saved")        ? savedText
                                                            : loadedText;
    bases[0] = {bytes, [&] { return text; }};
    const auto c = j.read(&reason, &bases);
    QVERIFY2(c, qPrintable(reason));
    if (memo.startsWith("<unplaced>")) {
        QVERIFY(!c->memos[0]);
        QCOMPARE(c->unplaced[0].join('|'), memo.mid(10));
    } else {
        QCOMPARE(c->memos[0].value_or("<none>"), memo);
        QVERIFY(c->unplaced[0].isEmpty());
        // Its text stands on the file only where nothing else gives it.
        QCOMPARE(c->builtOnFile[0], start == "file");
    }
    QCOMPARE(c->damagedTails[0], damagedTail);
}

// A write cut off at any byte (a kill, a crash): the changes before it come back whole.
void JournalTest::memoLogCutAnywhere() {
    const Journal j = journal();
    QString reason;
    QVERIFY(j.write(kJournalStamps, stampsPart({{"com.tvn", FileStamp{}}}), &reason));
    MemoLog log = j.memoLog(kJournalMemo1);
    QVERIFY(log.writeSnapshot(QString::fromUtf16(u"caf\u00e9\u2029cr\u00e8me"), &reason));
    const QString part = j.path() + "/memo1";
    const qsizetype snapshot = readBytes(part).size();
    QVERIFY(log.append({4, 1, QString::fromUtf16(u"\U0001F600\u2029x")}, 13, &reason));
    const QByteArray all = readBytes(part);
    for (qsizetype cut = 0; cut <= all.size(); ++cut) {
        writeBytes(part, all.left(cut));
        QString why;
        const auto read = j.read(&why);
        if (cut < snapshot) {
            QVERIFY2(!read && why.contains("memo1 is damaged"), qPrintable(QString::number(cut)));
            continue;
        }
        QVERIFY(read);
        const bool whole = cut == all.size();
        QCOMPARE(read->memos[0].value_or("<none>"),
                 whole ? QString::fromUtf16(u"caf\u00e9\U0001F600\r\nxcr\u00e8me")
                       : QString::fromUtf16(u"caf\u00e9\r\ncr\u00e8me"));
        QCOMPARE(read->damagedTails[0], !whole && cut > snapshot);
    }
}

// The process killed while it appends a long change: the part gives the text before it, or
// with it once it was whole, never anything else.
void JournalTest::memoLogKilledMidWrite() {
    const Journal j = journal();
    QString reason;
    QVERIFY(j.write(kJournalStamps, stampsPart({{"com.tvn", FileStamp{}}}), &reason));
    MemoLog log = j.memoLog(kJournalMemo1);
    QVERIFY(log.writeSnapshot("before", &reason));
    QVERIFY(log.append({6, 0, " the kill"}, 15, &reason));
    const QString part = j.path() + "/memo1";
    const qint64 whole = QFileInfo(part).size();
    const QString pasted(40 * 1024 * 1024, u'p');
    const pid_t child = ::fork();
    if (child == 0) {
        QString why;
        log.append({0, 0, pasted}, 15 + pasted.size(), &why);
        ::_exit(0);
    }
    QVERIFY(child > 0);
    // Killed once the long change has begun to reach the part.
    while (QFileInfo(part).size() < whole + 1024 * 1024) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            QFAIL("the write ended before the kill");
        ::usleep(100);
    }
    QVERIFY(::kill(child, SIGKILL) == 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    const JournalContent c = content();
    const qint64 left = QFileInfo(part).size();
    const qint64 record = whole + 200 + pasted.size();
    if (left < record - 200) {
        QCOMPARE(c.memos[0].value_or("<none>"), QString("before the kill"));
        QVERIFY(c.damagedTails[0]);
    } else {
        QCOMPARE(c.memos[0].value_or("<none>").size(), pasted.size() + 15);
    }
}

// A full disk while a change is appended: the part stays as it was, and later changes follow it.
void JournalTest::memoLogFailedAppendLeavesThePart() {
    MemoLog log = journal().memoLog(kJournalMemo1);
    QString reason;
    QVERIFY(log.writeSnapshot("start", &reason));
    const QString part = journal().path() + "/memo1";
    struct rlimit was{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &was) == 0);
    const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    small.rlim_cur = rlim_t(QFileInfo(part).size() + 100);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    const bool appended = log.append({5, 0, QString(5000, u'z')}, 5005, &reason);
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, ignored);
    QVERIFY(!appended);
    QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(EFBIG)));
    QVERIFY(log.started());
    QVERIFY(log.append({5, 0, " again"}, 11, &reason));
    QString why;
    QVERIFY(journal().write(kJournalStamps, stampsPart({{"com.tvn", FileStamp{}}}), &why));
    const JournalContent c = content();
    QCOMPARE(c.memos[0].value_or("<none>"), QString("start again"));
    QVERIFY(!c.damagedTails[0]);
}

// The editor's own reports of its changes, taken by the journal keeper as one span at each write
// and appended, give its text back exactly: typing, pastes of several lines, deletions across
// lines, undo and redo, characters of two UTF-16 units, the whole text replaced (a reload).
void JournalTest::memoLogFollowsTheEditor() {
    Run run(folder());
    platform::TMemo& memo = *run.form->MemA;
    QString start;
    for (int k = 0; k < 300; ++k)
        start += QStringLiteral("line %1 \U0001F600 caf\u00e9\r\n").arg(k);
    memo.setText(start);
    QTextDocument* document = memo.document();
    const auto length = [&] { return int(document->characterCount() - 1); };
    // Never inside a character of two units, as the editor's own cursor never is.
    const auto whole = [&](int at) {
        return document->characterAt(at).isLowSurrogate() ? at - 1 : at;
    };
    // The first write is the memo's whole text; every one after it, a change.
    run.recovery->journalNow();
    const QString part = journal().path() + "/memo1";
    EditedText random;
    qsizetype writes = 1;
    qsizetype failures = 0;
    for (int round = 0; round < 120; ++round) {
        QTextCursor cursor(document);
        cursor.setPosition(whole(random.next(length() + 1)));
        switch (round % 8) {
        case 0:
            cursor.insertText(QStringLiteral("typed"));
            break;
        case 1:
            cursor.insertText(QStringLiteral("pasted\nlines\r\nof text\n"));
            break;
        case 2:
            cursor.setPosition(whole(std::min(length(), cursor.position() + random.next(400))),
                               QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
        case 3:
            memo.undo();
            break;
        case 4:
            memo.redo();
            break;
        case 5:
            cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 3);
            cursor.insertText(QString::fromUtf16(u"\U0001F601"));
            break;
        case 6:
            if (round % 48 == 6)
                memo.setText(QStringLiteral("reloaded\r\n") + start.left(random.next(9000)));
            break;
        default:
            memo.setTextCursor(cursor);
            QTest::keyClick(&memo, Qt::Key_Backspace);
            QTest::keyClicks(&memo, QStringLiteral("ab"));
            QTest::keyClick(&memo, Qt::Key_Return);
        }
        if (round % 3 != 2)
            continue;
        const qint64 before = QFileInfo(part).size();
        if (round % 9 == 8) {
            // Now and then a full disk, met by a write on the writing thread while typing goes
            // on: its change is taken again with the edits made meanwhile.
            const FileSizeLimit full(before);
            QVERIFY(full.set());
            QTextCursor taken(document);
            taken.setPosition(whole(random.next(length() + 1)));
            taken.insertText(QStringLiteral("taken "));
            run.recorder.advance(Recovery::kLongestWait);
            QTextCursor meanwhile(document);
            meanwhile.setPosition(whole(random.next(length() + 1)));
            meanwhile.insertText(QStringLiteral("meanwhile"));
            ++failures;
            QTRY_COMPARE(run.recorder.boxTexts().size(), failures);
            QCOMPARE(QFileInfo(part).size(), before);
            continue;
        }
        run.recovery->journalNow();
        if (QFileInfo(part).size() != before)
            ++writes;
        const JournalContent c = content();
        QVERIFY2(c.memos[0] == memo.text(), qPrintable(QString::number(round)));
        QVERIFY(!c.damagedTails[0]);
    }
    // Each failure told once, as the write after it worked.
    QCOMPARE(run.recorder.boxTexts().size(), failures);
    for (const QString& text : run.recorder.boxTexts())
        QVERIFY2(text.startsWith("Cannot write the recovery journal"), qPrintable(text));
    // Each write appended a record to the part: none wrote the memo whole again.
    const std::optional<store::MemoLogText> log =
        store::readMemoLog(kJournalMemo1, readBytes(part));
    QVERIFY(log);
    QCOMPARE(log->records, writes);
    QVERIFY(writes > 20 && failures > 10);
}

void JournalTest::defaultFolder_data() {
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QString>("expected");
    QTest::newRow("XDG_STATE_HOME") << QByteArray("/var/state here") << "/var/state here/tarvoner";
    QTest::newRow("unset") << QByteArray() << "~/.local/state/tarvoner";
    QTest::newRow("relative, so ignored") << QByteArray("state") << "~/.local/state/tarvoner";
}

void JournalTest::defaultFolder() {
    QFETCH(QByteArray, state);
    QFETCH(QString, expected);
    const QByteArray old = qgetenv("XDG_STATE_HOME");
    if (state.isEmpty())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", state);
    const QString found = Journal::defaultFolder();
    qputenv("XDG_STATE_HOME", old);
    QCOMPARE(found, expected.replace("~", home_->path()));
}

// ---- the window journalling ----

// The copy a write takes follows every kind of change made between its slices, and comes out as
// the document's own text.
void JournalTest::documentCopyFollowsEdits() {
    platform::TMemo memo;
    QString text;
    for (int k = 0; k < 20000; ++k)
        text += QStringLiteral("line %1\tno\u00a0break \U0001F600\r\n").arg(k);
    memo.setText(text);
    QTextDocument* document = memo.document();
    platform::DocumentCopy copy(document);
    QObject::connect(document, &QTextDocument::contentsChange,
                     [&](int from, int, int) { copy.changedFrom(from); });
    std::uint32_t seed = 12345;
    const auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % std::uint32_t(n));
    };
    for (int round = 0; round < 60; ++round) {
        copy.copy(200'000); // a slice, then a change somewhere
        QTextCursor cursor(document);
        const int length = document->characterCount() - 1;
        cursor.setPosition(next(length));
        switch (round % 4) {
        case 0:
            cursor.insertText(QStringLiteral("typed"));
            break;
        case 1:
            cursor.insertText(QStringLiteral("two\nlines"));
            break;
        case 2:
            cursor.setPosition(std::min(length, cursor.position() + next(3000)),
                               QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
        default:
            cursor.setPosition(std::min(length, cursor.position() + 40), QTextCursor::KeepAnchor);
            cursor.insertText(QString::fromUtf16(u"\u00e9t\u00e9"));
        }
    }
    QVERIFY(copy.copy(-1));
    QVERIFY(copy.text() == document->toRawText());
    QVERIFY(platform::TMemo::withCrLf(copy.text()) == memo.text());
}

// Copying reads the text alone: no paragraph of a long memo is laid out for it (each would keep
// its layout, costing memory as the text grows).
void JournalTest::documentCopyLaysNothingOut() {
    platform::TMemo memo;
    QString text;
    for (int k = 0; k < 20000; ++k)
        text += QStringLiteral("paragraph %1 of a long memo that is never shown\r\n").arg(k);
    memo.setText(text);
    const QTextDocument* document = memo.document();
    const auto laidOut = [&] {
        int count = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            count += block.layout()->lineCount() > 0;
        return count;
    };
    const int before = laidOut();
    platform::DocumentCopy copy(document);
    while (!copy.copy(100'000)) {
    }
    QVERIFY(copy.text() == document->toRawText());
    QCOMPARE(laidOut(), before);
}

void JournalTest::typingReachesTheJournal() {
    Run run(folder());
    QVERIFY(run.recovery->idle());
    run.form->MemC->moveCursor(QTextCursor::End);
    QTest::keyClicks(run.form->MemC, "typed");
    QVERIFY(!journal().exists()); // not at every key
    // Once typing has paused for the quiet time, and not before.
    run.recorder.advance(Recovery::kQuietTime - 1ms);
    QVERIFY(run.recorder.timerWaits() && !journal().exists());
    run.recorder.advance(1ms);
    QTRY_VERIFY(content().memos[2]);
    const JournalContent c = content();
    QCOMPARE(*c.memos[2], QString("memo 3\r\nsecond linetyped"));
    for (int k : {0, 1, 3, 4, 5, 6, 7})
        QVERIFY(!c.memos[std::size_t(k)]);
    QVERIFY(!c.terms && !c.settings);
    QCOMPARE(c.stamps.at(store::memoFileName(3)), stampOf(home_->file(memoFileName(3))));
    // Then nothing runs until the next change.
    QTRY_VERIFY(run.recovery->idle());
    QCOMPARE(run.recorder.boxTexts(), QStringList());
}

void JournalTest::typingOnIsJournalledWhileItGoesOn() {
    Run run(folder());
    // A key every half second never leaves the quiet time to pass; after the longest wait the
    // journal has what was typed all the same.
    std::chrono::milliseconds typed{0};
    for (; typed < Recovery::kLongestWait - 500ms; typed += 500ms) {
        QTest::keyClicks(run.form->MemE, "k");
        run.recorder.advance(500ms);
    }
    QVERIFY2(run.recorder.timerWaits() && !journal().exists(),
             "journalled before the longest wait");
    QTest::keyClicks(run.form->MemE, "k");
    run.recorder.advance(500ms);
    QTRY_VERIFY2(content().memos[4], "nothing journalled while typing went on");
    QVERIFY(content().memos[4].value_or("<none>").startsWith("kkkk"));
}

void JournalTest::onlyChangedPartsAreWritten() {
    Run run(folder());
    QTest::keyClicks(run.form->MemA, "x");
    run.recovery->journalNow();
    const QString memo1 = journal().path() + "/memo1";
    const FileStamp before = stampOf(memo1);
    QVERIFY(before.exists);
    run.form->combo->addItem("gamma");
    run.recovery->journalNow();
    QCOMPARE(stampOf(memo1), before);
    QCOMPARE(content().terms.value_or(QStringList()), (QStringList{"alpha", "beta", "gamma"}));
    // A setting: the tab name box writes the settings lines, a colour lives in the memo.
    run.form->MemA->setColor(platform::rgbColor(1, 2, 3));
    run.recorder.advance(Recovery::kQuietTime);
    QTRY_VERIFY(content().settings);
    QVERIFY(content().settings->contains("\r\n197121\r\n16711680\r\n14\r\n"));
    QCOMPARE(stampOf(memo1), before);
}

void JournalTest::abruptEndJournalsAtOnce() {
    {
        Run run(folder());
        QTest::keyClicks(run.form->MemB, "last words");
        // What exit() from inside a library, or std::terminate, runs on the way out.
        app::Recovery::journalOnAbruptEnd();
        QVERIFY(content().memos[1].value_or("<none>").startsWith("last words"));
        QVERIFY(run.recovery->idle());
    }
    {
        Run run(folder(), {1});
        QTest::keyClicks(run.form->MemB, "typed");
        QVERIFY(run.end());
        QVERIFY(!journal().exists());
        app::Recovery::journalOnAbruptEnd(); // a normal end: not written again
        QVERIFY(!journal().exists());
    }
}

void JournalTest::shutDownRemovesOrKeeps_data() {
    QTest::addColumn<bool>("fails");
    QTest::newRow("every step succeeds") << false;
    QTest::newRow("a step fails") << true;
}

void JournalTest::shutDownRemovesOrKeeps() {
    QFETCH(bool, fails);
    Run run(folder());
    QTest::keyClicks(run.form->MemA, "kept");
    run.recorder.advance(Recovery::kQuietTime);
    QTRY_VERIFY(journal().exists());
    // Typed just before the end, within the quiet time.
    QTest::keyClicks(run.form->MemA, " too");
    if (fails)
        QVERIFY(::chmod(QFile::encodeName(home_->file(memoFileName(1))).constData(), 0444) == 0);
    QCOMPARE(run.end(), !fails);
    QCOMPARE(journal().exists(), fails);
    if (fails)
        QVERIFY(content().memos[0].value_or("<none>").startsWith("kept too"));
}

void JournalTest::unwritableJournalToldOnceAndRetried() {
    // A file where the folder should be: no journal can be made.
    writeBytes(home_->path() + "/state", "in the way");
    Run run(folder());
    QTest::keyClicks(run.form->MemA, "a");
    run.recorder.advance(Recovery::kQuietTime);
    QTRY_COMPARE(run.recorder.boxes.size(), std::size_t(1));
    const auto& box = run.recorder.boxes.front();
    QVERIFY(box.modeless); // typing goes on while it is up
    QVERIFY2(box.text.startsWith("Cannot write the recovery journal in " + folder() + " (") &&
                 box.text.endsWith("): changes are kept only in memory until Tarvoner closes."),
             qPrintable(box.text));
    QTest::keyClicks(run.form->MemA, "b");
    QFile::remove(home_->path() + "/state");
    // Retried quietly once the retry time has passed: the journal appears with no other box.
    run.recorder.advance(Recovery::kRetryTime - 1ms);
    QVERIFY(run.recorder.timerWaits() && !journal().exists());
    run.recorder.advance(1ms);
    QTRY_VERIFY(journal().exists() && content().memos[0]);
    QVERIFY(content().memos[0].value_or("<none>").startsWith("ab"));
    QCOMPARE(run.recorder.boxes.size(), std::size_t(1));
}

// ---- the next start ----

void JournalTest::questionAnsweredInTheBoxOnly_data() {
    // What the user does once the box has had the focus a moment, and the answer it gives.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("answer");
    QTest::newRow("Return") << QList<int>{Qt::Key_Return} << 0;
    QTest::newRow("Space") << QList<int>{Qt::Key_Space} << 0;
    QTest::newRow("Tab, then Space") << QList<int>{Qt::Key_Tab, Qt::Key_Space} << 1;
}

// Only a choice made in the box answers it: not Escape, not the window manager closing it, not
// typing that was going on as it came up, not a key held down.
void JournalTest::questionAnsweredInTheBoxOnly() {
    QFETCH(QList<int>, keys);
    QFETCH(int, answer);
    QWidget window;
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    platform::MessageBoxRequest box{&window, "Tarvoner", "Restore or discard?",
                                    platform::BoxIcon::None};
    box.buttons = {"Restore", "Discard"};
    box.deliberate = true;
    std::vector<int> answers;
    box.answer = [&](int chosen) { answers.push_back(chosen); };
    QStringList stillUp;
    QTimer::singleShot(0, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        QVERIFY(shown);
        const auto press = [&](int key, bool repeat = false) {
            QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : shown;
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(to, &down);
            QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(to, &up);
        };
        // Typing that goes on as it comes up.
        for (int key : {Qt::Key_Tab, Qt::Key_Space, Qt::Key_Escape, Qt::Key_Return})
            press(key);
        if (shown->isVisible())
            stillUp << "typing";
        QTest::qWait(platform::kDeliberatePauseMs + 100);
        // Then Escape, the close button, a key held down.
        press(Qt::Key_Escape);
        if (shown->isVisible())
            stillUp << "Escape";
        QCloseEvent close;
        QApplication::sendEvent(shown->windowHandle(), &close);
        if (shown->isVisible())
            stillUp << "closed";
        press(Qt::Key_Tab, true);
        press(Qt::Key_Space, true);
        if (shown->isVisible())
            stillUp << "held";
        for (int key : keys)
            press(key);
        // Not answered: the box would be left up, and the test would hang.
        if (shown->isVisible()) {
            stillUp << "answered";
            shown->hide();
        }
    });
    platform::desktopServices().messageBox(box);
    QCOMPARE(stillUp, (QStringList{"typing", "Escape", "closed", "held"}));
    QCOMPARE(answers, std::vector<int>{answer});
}

void JournalTest::restorePutsEverythingBack() {
    crashedRun([](TForm1& f) {
        f.MemA->moveCursor(QTextCursor::End);
        QTest::keyClicks(f.MemA, " typed A");
        f.MemD->moveCursor(QTextCursor::End);
        QTest::keyClicks(f.MemD, " encore");
        f.combo->addItem("gamma");
        f.RB2->setChecked(true);
        f.NAMETABS->setText("Renamed");
        f.MemA->setColor(platform::rgbColor(1, 2, 3));
        f.MemA->setFontSize(20);
    });
    Run run(folder(), {0});
    const QStringList asked = run.questions();
    QCOMPARE(asked.size(), 1);
    // Tabs by the names they have now, before the settings are put back.
    QVERIFY2(asked[0].contains("the memos of tabs One, Four") &&
                 asked[0].contains("the search terms") && asked[0].contains("the settings"),
             qPrintable(asked[0]));
    QVERIFY(run.form->isVisible() && !run.form->isMinimized());
    TForm1& f = *run.form;
    QCOMPARE(f.MemA->text(), QString("memo 1\r\nsecond line typed A"));
    QCOMPARE(f.MemD->text(), QString::fromUtf16(u"café crème encore"));
    QCOMPARE(app::comboItems(*f.combo), (QStringList{"alpha", "beta", "gamma"}));
    QCOMPARE(f.Tabber->pageCaption(2), QString("Renamed"));
    QCOMPARE(f.MemH->color().value, platform::rgbColor(1, 2, 3).value);
    QCOMPARE(f.MemH->fontSize(), 20);
    QCOMPARE(f.Fonsize->currentText(), QString("20"));
    // Kept aside until this run's own journal takes its place.
    QVERIFY(!journal().exists());
    QCOMPARE(journal().setAsideFolders().size(), 1);
    QCOMPARE(differences(*home_, files_), QString()); // nothing written yet

    QVERIFY(run.end());
    FileSet expected = files_;
    expected[memoFileName(1)] += " typed A";
    expected[memoFileName(4)] += " encore";
    expected[kTermFile] = "alpha\r\nbeta\r\ngamma\r\n";
    expected[kSettingsFile] = "One\r\nRenamed\r\nThree\r\nFour\r\nFive\r\nSix\r\nSeven\r\nEight\r\n"
                              "197121\r\n16711680\r\n20\r\nafter the last\r\n";
    QCOMPARE(differences(*home_, expected), QString());
    QVERIFY(!journal().exists());
}

// The memo shown gets its text at once, the others at the next turns of the event loop; until
// then they take no typing, and whatever ends the run first waits for them.
void JournalTest::restoreShownMemoFirst() {
    crashedRun([](TForm1& f) {
        for (platform::TMemo* memo : {f.MemA, f.MemC, f.MemH}) {
            memo->moveCursor(QTextCursor::End);
            QTest::keyClicks(memo, " typed");
        }
    });
    for (const bool endAtOnce : {false, true}) {
        // The second time, the journal the first left (it ended as after a crash) is put back,
        // and the run ends at once.
        Run run(folder(), {0}, false);
        TForm1& f = *run.form;
        if (!endAtOnce)
            f.dataFiles().setSaveSteps(
                [](store::SaveStep, QFileDevice&, QByteArrayView) { return false; });
        // Start-up shows a page that is not one of these memos.
        const int shown = f.Tabber->currentIndex();
        QVERIFY(shown != 1 && shown != 3 && shown != 8);
        QVERIFY(!run.recovery->restored());
        QCOMPARE(f.MemC->text(), QString("memo 3\r\nsecond line"));
        QVERIFY(f.MemC->isReadOnly());
        QTest::keyClicks(f.MemC, "lost");
        QCOMPARE(f.MemC->text(), QString("memo 3\r\nsecond line"));
        if (endAtOnce) {
            // Ended before the next turn: the journal and the files get the restored texts.
            QVERIFY(run.end());
            QCOMPARE(readBytes(home_->file(memoFileName(3))),
                     QByteArray("memo 3\r\nsecond line typed"));
            QCOMPARE(readBytes(home_->file(memoFileName(8))),
                     QByteArray("memo 8\r\nsecond line typed"));
            break;
        }
        QTRY_VERIFY(run.recovery->restored());
        QCOMPARE(f.MemC->text(), QString("memo 3\r\nsecond line typed"));
        QCOMPARE(f.MemH->text(), QString("memo 8\r\nsecond line typed"));
        QVERIFY(!f.MemC->isReadOnly() && !f.MemH->isReadOnly());
        // And the restored texts are journalled.
        run.recovery->journalNow();
        QCOMPARE(content().memos[7].value_or("<none>"), QString("memo 8\r\nsecond line typed"));
        run.recovery->finish(false);
    }
}

void JournalTest::restoreShownMemoAtOnce() {
    crashedRun([](TForm1& f) {
        QTest::keyClicks(f.MemB, "typed ");
        QTest::keyClicks(f.MemE, "typed ");
    });
    // The next start shows memo E's page.
    Run run(folder(), {0}, false, [](TForm1& f) { f.Tabber->setCurrentIndex(5); });
    QCOMPARE(run.form->MemE->text(), QString("typed memo 5\r\nsecond line"));
    QVERIFY(!run.form->MemE->isReadOnly());
    QCOMPARE(run.form->MemB->text(), QString("memo 2\r\nsecond line"));
    QVERIFY(run.form->MemB->isReadOnly());
    QTRY_COMPARE(run.form->MemB->text(), QString("typed memo 2\r\nsecond line"));
}

void JournalTest::restoreAfterChanges_data() {
    // What became of the last change written before the run ended.
    QTest::addColumn<QString>("tail");
    QTest::newRow("written whole") << "whole";
    QTest::newRow("cut off, as by a kill while it was written") << "cut";
    QTest::newRow("damaged") << "damaged";
}

// A long memo journalled change by change from its data file as loaded, each costing what it
// changed; the next start puts back the text as the whole changes give it, and says so when the
// last is missing.
void JournalTest::restoreAfterChanges() {
    QFETCH(QString, tail);
    const QString part = journal().path() + "/memo2";
    const QString long_ = writeLongMemo(2);
    qint64 beforeLast = 0;
    QString journalled, typed;
    crashedRunWith([&](Run& run) {
        platform::TMemo* memo = run.form->MemB;
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, "at the end");
        run.recovery->journalNow();
        const qint64 whole = QFileInfo(part).size();
        QVERIFY2(whole < 400, qPrintable(QString::number(whole)));
        memo->moveCursor(QTextCursor::Start);
        QTest::keyClicks(memo, "first ");
        run.recovery->journalNow();
        QTextCursor middle(memo->document());
        middle.setPosition(60000);
        memo->setTextCursor(middle);
        QTest::keyClick(memo, Qt::Key_Backspace);
        QTest::keyClick(memo, Qt::Key_Return);
        run.recovery->journalNow();
        beforeLast = QFileInfo(part).size();
        QVERIFY2(beforeLast - whole < 400, qPrintable(QString::number(beforeLast - whole)));
        journalled = memo->text();
        memo->moveCursor(QTextCursor::Start);
        QTest::keyClicks(memo, "last ");
        typed = memo->text();
    });
    QVERIFY(journalled.startsWith("first line 0 ") && journalled.endsWith("at the end") &&
            journalled.size() == long_.size() + 16 + 1);
    QByteArray bytes = readBytes(part);
    if (tail == "cut")
        bytes.chop(3);
    else if (tail == "damaged")
        bytes[beforeLast + 20] = '9';
    writeBytes(part, bytes);

    Run run(folder(), {0});
    const QStringList asked = run.questions();
    QCOMPARE(asked.size(), 1);
    const bool whole = tail == "whole";
    QCOMPARE(asked[0].contains("The journal of the memo of tab Two ends in a change that was cut "
                               "off or is damaged: Restore puts back the text as it was before "
                               "that change."),
             !whole);
    QVERIFY(run.form->MemB->text() == (whole ? typed : journalled));
    // The journal set aside keeps the part as it was found, and the bytes it starts from (put
    // there on a thread of their own, done by the end of the run).
    run.recovery.reset();
    const QString aside = journal().setAsideFolders().value(0);
    QCOMPARE(readBytes(aside + "/memo2"), bytes);
    QCOMPARE(readBytes(aside + "/memo2.base"), long_.toUtf8());
    QVERIFY(!QFileInfo::exists(aside + "/memo1.base"));
}

void JournalTest::discardKeepsTheJournalAside() {
    crashedRun([](TForm1& f) { QTest::keyClicks(f.MemG, "typed G"); });
    Run run(folder(), {1});
    QCOMPARE(run.questions().size(), 1);
    QVERIFY(run.questions()[0].contains("the memo of tab Seven"));
    // Over the window, answered only by a choice made in it (Escape and the close button stand
    // for nothing).
    const auto& box = run.recorder.boxes.front();
    QCOMPARE(box.buttons, (QStringList{"Restore", "Discard"}));
    QVERIFY(box.deliberate);
    QCOMPARE(box.escapeButton, -1);
    QCOMPARE(box.parent, run.form.get());
    QCOMPARE(box.caption, QString("Tarvoner"));
    QCOMPARE(run.form->MemG->text(), QString("memo 7\r\nsecond line"));
    QCOMPARE(differences(*home_, files_), QString());
    QVERIFY(!journal().exists());
    const QStringList aside = journal().setAsideFolders();
    QCOMPARE(aside.size(), 1);
    QVERIFY(readBytes(aside[0] + "/memo7").endsWith("typed Gmemo 7\r\nsecond line"));
    QVERIFY(run.recovery->idle());
}

void JournalTest::fileChangedSinceIsSetAside() {
    crashedRun([](TForm1& f) {
        QTest::keyClicks(f.MemB, "typed B ");
        QTest::keyClicks(f.MemC, "typed C ");
    });
    // Another program saves the second memo's file meanwhile.
    writeBytes(home_->file(memoFileName(2)), "saved elsewhere");
    Run run(folder(), {0});
    const QString rb2 = home_->dataFolder() + "/Tarvon.rb2";
    QVERIFY2(run.questions().value(0).contains(rb2 + ": the memo of tab Two") &&
                 run.questions().value(0).contains("the memo of tab Three"),
             qPrintable(run.questions().value(0)));
    QCOMPARE(run.form->MemB->text(), QString("saved elsewhere"));
    QCOMPARE(run.form->MemC->text(), QString("typed C memo 3\r\nsecond line"));
    QCOMPARE(readBytes(rb2 + ".unsaved"), QByteArray("typed B memo 2\r\nsecond line"));
    QCOMPARE(readBytes(rb2), QByteArray("saved elsewhere"));
}

// The file a long memo's part starts from was saved by another program before the next start:
// the changes no longer fit anything, so what they typed is set aside beside the file, and said.
void JournalTest::longMemoChangedElsewhereKeepsWhatWasTyped() {
    writeLongMemo(2);
    crashedRun([](TForm1& f) {
        f.MemB->moveCursor(QTextCursor::End);
        QTest::keyClicks(f.MemB, "typed at the end");
        f.MemB->moveCursor(QTextCursor::Start);
        QTest::keyClicks(f.MemB, "typed first");
        QTest::keyClick(f.MemB, Qt::Key_Return);
    });
    const QString rb2 = home_->dataFolder() + "/Tarvon.rb2";
    writeBytes(rb2, "saved elsewhere");
    Run run(folder(), {0});
    const QString asked = run.questions().value(0);
    QVERIFY2(asked.contains("the journal holds only the changes made to them as they were, which "
                            "no longer fit: Restore keeps the text typed in each beside it as a "
                            "new .unsaved file, in the order it was typed:\n  - " +
                            rb2 + ": the memo of tab Two"),
             qPrintable(asked));
    QCOMPARE(run.form->MemB->text(), QString("saved elsewhere"));
    // The two edits were journalled as one change, from the first typed to the last.
    const QByteArray kept = readBytes(rb2 + ".unsaved");
    QVERIFY2(kept.startsWith("typed first\r\nline 0 of a long memo\r\n") &&
                 kept.endsWith("line 4999 of a long memo\r\ntyped at the end"),
             kept.left(80).constData());
    QCOMPARE(readBytes(rb2), QByteArray("saved elsewhere"));
}

// Once this run saves a long memo's file, its part is written whole: a later start finds the
// memo's text in the journal, whatever became of the file since.
void JournalTest::longMemoJournalledWholeOnceItsFileChanges() {
    const QString long_ = writeLongMemo(2);
    const QString rb2 = home_->dataFolder() + "/Tarvon.rb2";
    const QString part = journal().path() + "/memo2";
    QString typed;
    {
        Run run(folder());
        platform::TMemo* memo = run.form->MemB;
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, "before the save");
        run.recovery->journalNow();
        QVERIFY(QFileInfo(part).size() < 400);
        run.form->SaveNow1->trigger();
        QCOMPARE(readBytes(rb2), (long_ + "before the save").toUtf8());
        QTest::keyClicks(memo, ", after it");
        run.recovery->journalNow();
        QVERIFY(QFileInfo(part).size() > long_.size());
        // Then more, as changes to the part written whole.
        memo->moveCursor(QTextCursor::Start);
        QTest::keyClicks(memo, "last ");
        typed = memo->text();
        run.form->dataFiles().setSaveSteps(
            [](store::SaveStep, QFileDevice&, QByteArrayView) { return false; });
        run.recovery->finish(false);
    }
    writeBytes(rb2, "saved elsewhere");
    Run run(folder(), {0});
    QVERIFY(run.questions().value(0).contains(rb2 + ": the memo of tab Two"));
    QCOMPARE(readBytes(rb2 + ".unsaved"), typed.toUtf8());
    QCOMPARE(run.form->MemB->text(), QString("saved elsewhere"));
}

void JournalTest::savedThenKilled_data() {
    // How the long memo's file is saved, what happens from just before the save until the kill,
    // whether another program saves the file before the next start; what that start asks
    // ("" nothing, or the words that say where Restore puts the text), the memo's text after it
    // ("saved": as saved; "typed": all that was journalled), and what is kept beside the file.
    QTest::addColumn<QString>("save");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("savedElsewhere");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("unsaved");
    const QStringList saved{"journalled", "saved"};
    const QString inPlace = "holds changes that were not saved:\n  - the memo of tab Two";
    const QString beside = "These files were changed since";
    for (const QString save : {"Ctrl+S", "Print", "saving while running"}) {
        QTest::addRow("%s, killed", qPrintable(save))
            << save << saved << false << "" << "saved" << "";
        QTest::addRow("typed, %s before the journal wrote it, killed", qPrintable(save))
            << save << QStringList{"saved"} << false << "" << "saved" << "";
    }
    QTest::newRow("saved, typed, killed before the journal wrote it")
        << "Ctrl+S" << saved + QStringList{"typed"} << false << "" << "saved" << "";
    QTest::newRow("saved, typed, journalled, killed")
        << "Ctrl+S" << saved + QStringList{"typed", "journalled"} << false << inPlace << "typed"
        << "";
    QTest::newRow("saved, typed, killed while the journal wrote the memo whole")
        << "Ctrl+S" << saved + QStringList{"typed", "journalled", "write lost"} << false << ""
        << "saved" << "";
    QTest::newRow("saved, killed while the journal wrote the next change")
        << "Ctrl+S" << saved + QStringList{"record cut off"} << false << "" << "saved" << "";
    QTest::newRow("killed after the journal's mark, before the file took the bytes")
        << "Ctrl+S" << saved + QStringList{"save lost"} << false << inPlace << "typed" << "";
    QTest::newRow("killed while the journal's mark was written")
        << "Ctrl+S" << saved + QStringList{"mark cut off", "save lost"} << false << inPlace
        << "typed" << "";
    QTest::newRow("Ctrl+S, killed, the file saved elsewhere: what was typed is kept")
        << "Ctrl+S" << saved << true << beside << "elsewhere" << " before";
    QTest::newRow("saved, typed, journalled, killed, the file saved elsewhere")
        << "Ctrl+S" << saved + QStringList{"typed", "journalled"} << true << beside << "elsewhere"
        << "<typed>";
}

// After a long memo's file is saved, whenever the kill comes, the next start asks nothing about
// what the file holds, keeps nothing beside it, and the memo has the text as journalled. Only
// text that the file may not hold is offered: changes after the save, or a save that never
// reached the file; and once another program has saved the file, what was typed is kept beside.
void JournalTest::savedThenKilled() {
    QFETCH(QString, save);
    QFETCH(QStringList, steps);
    QFETCH(bool, savedElsewhere);
    QFETCH(QString, asked);
    QFETCH(QString, memo);
    QFETCH(QString, unsaved);
    const QString long_ = writeLongMemo(2);
    const QString rb2 = home_->dataFolder() + "/Tarvon.rb2";
    const QString part = journal().path() + "/memo2";
    QString savedText, typed;
    QByteArray beforeSave, atSave;
    killedRunWith([&](Run& run) {
        platform::TMemo* memoB = run.form->MemB;
        std::optional<app::SaveWhileRunning> saving;
        if (save == "saving while running") {
            saving.emplace(
                [&] {
                    run.form->SaveNow1->trigger();
                    return QStringList();
                },
                platform::desktopServices(), 50ms, 500ms);
            connect(run.recovery.get(), &Recovery::contentChanged, &*saving,
                    &app::SaveWhileRunning::changed);
        } else if (save == "Print") {
            platform::TTabStrip* strip = run.form->Tabber->tabStrip();
            QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(2).center());
            QCOMPARE(run.form->Tabber->currentIndex(), 2);
        }
        memoB->moveCursor(QTextCursor::End);
        QTest::keyClicks(memoB, " before");
        typed = memoB->text();
        for (const QString& step : steps) {
            if (step == "journalled") {
                run.recovery->journalNow();
                QVERIFY(journal().exists());
                if (atSave.isEmpty())
                    beforeSave = readBytes(part);
            } else if (step == "saved") {
                if (save == "Ctrl+S")
                    run.form->SaveNow1->trigger();
                else if (save == "Print")
                    run.form->Print1->trigger();
                QTRY_COMPARE(readBytes(rb2), typed.toUtf8());
                savedText = typed;
                atSave = readBytes(part);
                // The journal had every change before the file did.
                QVERIFY(atSave.contains(" before"));
            } else if (step == "typed") {
                QTest::keyClicks(memoB, " after");
                typed = memoB->text();
            }
        }
        // What the saves while running still want, they get before the kill.
        QTRY_VERIFY(!saving || saving->idle());
    });
    if (steps.contains("write lost"))
        writeBytes(part, atSave);
    if (steps.contains("record cut off"))
        writeBytes(part, atSave + "Tarvoner journal 2 memo2 3 change 10 0");
    if (steps.contains("mark cut off"))
        writeBytes(part, atSave.left(beforeSave.size() + 40));
    if (steps.contains("save lost"))
        writeBytes(rb2, long_.toUtf8());
    if (savedElsewhere)
        writeBytes(rb2, "saved elsewhere");

    Run run(folder(), {0});
    const QStringList questions = run.questions();
    if (asked.isEmpty()) {
        QCOMPARE(questions, QStringList());
    } else {
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions[0].contains(asked), qPrintable(questions[0]));
    }
    const QString expected = memo == "saved"   ? savedText
                             : memo == "typed" ? typed
                                               : QString("saved elsewhere");
    QVERIFY2(run.form->MemB->text() == expected, qPrintable(run.form->MemB->text().right(40)));
    if (unsaved.isEmpty()) {
        QCOMPARE(unsavedFiles(), QStringList());
    } else {
        QCOMPARE(unsavedFiles(), QStringList{"Tarvon.rb2.unsaved"});
        QCOMPARE(readBytes(rb2 + ".unsaved"), (unsaved == "<typed>" ? typed : unsaved).toUtf8());
    }
    QCOMPARE(readBytes(rb2), savedElsewhere                ? QByteArray("saved elsewhere")
                             : steps.contains("save lost") ? long_.toUtf8()
                                                           : savedText.toUtf8());
}

// Start, type into a long memo and a short one, save (by Ctrl+S or while running), now and then
// type on, kill; again and again. No start asks about text the files hold, none keeps anything
// beside them, and every start has all that was typed and journalled.
void JournalTest::killLoopKeepsNothingAside() {
    QString expectedB = writeLongMemo(2);
    QString expectedC = "memo 3\r\nsecond line";
    bool typedOn = false; // the last run typed after its save, and the journal has it
    for (int cycle = 0; cycle < 6; ++cycle) {
        const QString words = QStringLiteral(" cycle %1").arg(cycle);
        killedRunWith(
            [&](Run& run) {
                const QStringList asked = run.questions();
                QCOMPARE(asked.size(), typedOn ? 1 : 0);
                if (typedOn)
                    QVERIFY2(!asked[0].contains("changed since"), qPrintable(asked[0]));
                QCOMPARE(unsavedFiles(), QStringList());
                QVERIFY(run.form->MemB->text() == expectedB);
                QCOMPARE(run.form->MemC->text(), expectedC);
                std::optional<app::SaveWhileRunning> saving;
                if (cycle % 2 == 1) {
                    saving.emplace(
                        [&] {
                            run.form->SaveNow1->trigger();
                            return QStringList();
                        },
                        platform::desktopServices(), 50ms, 500ms);
                    connect(run.recovery.get(), &Recovery::contentChanged, &*saving,
                            &app::SaveWhileRunning::changed);
                }
                for (platform::TMemo* memo : {run.form->MemB, run.form->MemC}) {
                    memo->moveCursor(cycle % 3 == 0 ? QTextCursor::Start : QTextCursor::End);
                    QTest::keyClicks(memo, words);
                }
                if (cycle % 4 == 0)
                    run.recovery->journalNow();
                if (saving)
                    QTRY_VERIFY(saving->idle() && readBytes(home_->file(memoFileName(3))) ==
                                                      run.form->MemC->text().toUtf8());
                else
                    run.form->SaveNow1->trigger();
                QVERIFY(readBytes(home_->file(memoFileName(2))) == run.form->MemB->text().toUtf8());
                typedOn = cycle % 3 == 2;
                if (typedOn) {
                    QTest::keyClicks(run.form->MemB, " on");
                    run.recovery->journalNow();
                }
                expectedB = run.form->MemB->text();
                expectedC = run.form->MemC->text();
            },
            {0});
    }
    Run run(folder(), {0});
    QCOMPARE(run.questions().size(), typedOn ? 1 : 0);
    QVERIFY(run.end());
    QCOMPARE(unsavedFiles(), QStringList());
    QVERIFY(readBytes(home_->file(memoFileName(2))) == expectedB.toUtf8());
    QCOMPARE(readBytes(home_->file(memoFileName(3))), expectedC.toUtf8());
}

void JournalTest::longMemoTakenIn_data() {
    // What the run did with the long memo before another program saved its file, and after
    // the memo took that file's text; whether the next start asks (only about what was typed
    // after, never about what the file holds).
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("typedAfter");
    QTest::newRow("untouched") << "" << false;
    QTest::newRow("typed, journalled and saved") << "saved" << false;
    QTest::newRow("untouched, then typed") << "" << true;
    QTest::newRow("typed, journalled and saved, then typed") << "saved" << true;
}

// Another program's save taken into a long memo that held its file's text: the part starts anew
// from the file as it is now, at once, without writing the memo whole; a kill then asks nothing.
void JournalTest::longMemoTakenIn() {
    QFETCH(QString, before);
    QFETCH(bool, typedAfter);
    const QString long_ = writeLongMemo(2);
    const QString rb2 = home_->dataFolder() + "/Tarvon.rb2";
    const QString part = journal().path() + "/memo2";
    QString typed;
    killedRunWith([&](Run& run) {
        app::DataFileWatch watch(*run.form);
        connect(&watch, &app::DataFileWatch::memoHoldsItsFile, run.recovery.get(),
                &Recovery::memoHoldsItsFile);
        platform::TMemo* memo = run.form->MemB;
        if (before == "saved") {
            memo->moveCursor(QTextCursor::End);
            QTest::keyClicks(memo, " typed here");
            run.recovery->journalNow();
            run.form->SaveNow1->trigger();
            QCOMPARE(readBytes(rb2), memo->text().toUtf8());
        }
        // Another program's version, made from the file as it is, a line added in its middle.
        const QString theirs = QString(readBytes(rb2)).replace("line 2500 ", "line 2500 theirs ");
        const QString temporary = rb2 + ".new~";
        writeBytes(temporary, theirs.toUtf8());
        QVERIFY(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(rb2)) == 0);
        // The watch waits on the program's clock for the file to stay still.
        QTRY_VERIFY((run.recorder.advance(std::chrono::milliseconds(100)), memo->text() == theirs));
        QTRY_VERIFY(run.recovery->idle());
        // No more than a few lines of journal: the part does not copy the memo.
        QVERIFY(!QFileInfo::exists(part) || QFileInfo(part).size() < 1000);
        if (typedAfter) {
            memo->moveCursor(QTextCursor::Start);
            QTest::keyClicks(memo, "after ");
            run.recovery->journalNow();
            QVERIFY2(QFileInfo(part).size() < 1000,
                     qPrintable(QString::number(QFileInfo(part).size())));
        }
        typed = memo->text();
    });
    Run run(folder(), {0});
    const QStringList asked = run.questions();
    QCOMPARE(asked.size(), typedAfter ? 1 : 0);
    if (typedAfter)
        QVERIFY2(!asked[0].contains("changed since"), qPrintable(asked[0]));
    QVERIFY(run.form->MemB->text() == typed);
    QCOMPARE(unsavedFiles(), QStringList());
}

void JournalTest::nothingKeptBesideTwice_data() {
    QTest::addColumn<QString>("kept");
    QTest::newRow("kept beside by a Restore cut off before it set the journal aside")
        << "by Restore";
    QTest::newRow("kept beside with its text already") << "by hand";
    QTest::newRow("in the data file itself, saved there by another program") << "in the file";
}

// Restore keeps text beside a file that was changed since only where it is not there already:
// not in a new .unsaved file when the data file holds it, or an .unsaved file beside it does.
void JournalTest::nothingKeptBesideTwice() {
    QFETCH(QString, kept);
    const QString rb2 = home_->dataFolder() + "/Tarvon.rb2";
    if (kept == "in the file") {
        // All of a long memo typed over: the part is the change on the file as loaded, and once
        // the file is not, what the change put in. Another program saved just that.
        writeLongMemo(2);
        crashedRun([](TForm1& f) {
            f.MemB->selectAll();
            QTest::keyClicks(f.MemB, "typed over it");
        });
        writeBytes(rb2, "typed over it");
    } else {
        crashedRun([](TForm1& f) { QTest::keyClicks(f.MemB, "typed B "); });
        writeBytes(rb2, "saved elsewhere");
    }
    if (kept == "by hand")
        writeBytes(rb2 + ".unsaved", "typed B memo 2\r\nsecond line");
    if (kept == "by Restore") {
        // The first start restores; the kill comes before it could set the journal aside.
        const QString copy = home_->path() + "/journal copy";
        QVERIFY(QDir().mkpath(copy));
        for (const QString& name : QDir(journal().path()).entryList(QDir::Files))
            QVERIFY(QFile::copy(journal().path() + "/" + name, copy + "/" + name));
        {
            Run first(folder(), {0});
            QCOMPARE(first.questions().size(), 1);
            QCOMPARE(unsavedFiles(), QStringList{"Tarvon.rb2.unsaved"});
        }
        QDir(journal().path()).removeRecursively();
        QVERIFY(QDir().rename(copy, journal().path()));
    }
    Run run(folder(), {0});
    QCOMPARE(run.questions(), QStringList());
    QCOMPARE(unsavedFiles(),
             kept == "in the file" ? QStringList() : QStringList{"Tarvon.rb2.unsaved"});
    QVERIFY(!journal().exists());
}

void JournalTest::unreadableJournalIsMovedAside() {
    crashedRun([](TForm1& f) { QTest::keyClicks(f.MemA, "typed"); });
    writeBytes(journal().path() + "/memo1", "garbage");
    Run run(folder(), {0});
    QCOMPARE(run.questions(), QStringList());
    const QStringList aside = journal().setAsideFolders();
    QCOMPARE(aside.size(), 1);
    QCOMPARE(run.recorder.boxTexts(),
             QStringList{"The recovery journal could not be read (" + journal().path() +
                         "/memo1 is damaged); it was moved to " + aside[0] + "."});
    QCOMPARE(run.form->MemA->text(), QString("memo 1\r\nsecond line"));
    // This run journals as usual.
    QTest::keyClicks(run.form->MemA, "new");
    run.recorder.advance(Recovery::kQuietTime);
    QTRY_VERIFY(journal().exists());
}

void JournalTest::journalLikeTheFilesIsNotOffered() {
    crashedRun([](TForm1& f) {
        QTest::keyClicks(f.MemA, "x");
        f.MemA->setText("memo 1\r\nsecond line"); // back as it was
    });
    Run run(folder(), {0});
    QCOMPARE(run.recorder.boxTexts(), QStringList());
    QVERIFY(!journal().exists());
    QCOMPARE(journal().setAsideFolders(), QStringList());
}

void JournalTest::unansweredQuestionKeepsTheJournal() {
    crashedRun([](TForm1& f) { QTest::keyClicks(f.MemA, "typed"); });
    const QByteArray before = readBytes(journal().path() + "/memo1");
    Run run(folder()); // the program ends while the question is up
    QCOMPARE(run.questions().size(), 1);
    QTest::keyClicks(run.form->MemA, "more");
    QVERIFY(run.recovery->idle());
    QVERIFY(run.end());
    QCOMPARE(readBytes(journal().path() + "/memo1"), before);
}

void JournalTest::restoreTakesSettingsAsStartUp_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("lastMemoSize");
    const QByteArray names = "One\r\nTwo\r\nThree\r\nFour\r\nFive\r\nSix\r\nSeven\r\nEight\r\n";
    QTest::newRow("good values") << names + "197121\r\n65280\r\n20\r\n" << QString() << 20;
    QTest::newRow("hexadecimal, blanks, a sign") << names + " $ff\r\n0x10\r\n+16\r\nmore\r\n"
                                                 << QString() << 16;
    QTest::newRow("bad number in line 8") << names + "red\r\n0\r\n20\r\n"
                                          << "'red' is not a valid integer value." << 14;
    QTest::newRow("bad number in line 9") << names + "255\r\n1.5\r\n20\r\n"
                                          << "'1.5' is not a valid integer value." << 14;
    QTest::newRow("bad number in line 10") << names + "255\r\n0\r\n20pt\r\n"
                                           << "'20pt' is not a valid integer value." << 14;
    QTest::newRow("short file") << QByteArray("One\r\nTwo\r\n")
                                << "'' is not a valid integer value." << 14;
}

// The same settings lines, read by start-up from the settings file or put back by Restore from
// the journal, report the same error. Good ones leave the window alike; Restore takes bad ones
// not at all (start-up goes as far as the bad line), the window and the settings memo staying as
// the run started.
void JournalTest::restoreTakesSettingsAsStartUp() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, error);
    QFETCH(int, lastMemoSize);
    QString started;
    {
        testing::Window window(testing::firstRunFiles(settings));
        started = settingsSeen(*window.form, window.recorder);
        QCOMPARE(window.recorder.boxTexts(), error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(window.form->MemH->fontSize(), lastMemoSize);
    }
    // An earlier run over first-run files journalled these lines; the files are as it read them.
    writeFiles(*home_, testing::firstRunFiles());
    const Journal j = journal();
    QString reason;
    QVERIFY(j.write(kJournalSettings, settingsPart(QString::fromLatin1(settings)), &reason));
    QVERIFY(j.write(kJournalStamps,
                    stampsPart({{store::kSettingsFileName, stampOf(home_->file(kSettingsFile))}}),
                    &reason));
    QString before, settingsBefore;
    Run run(folder(), {0}, true, [&](TForm1& f) {
        before = settingsSeen(f, testing::Recorder{});
        settingsBefore = f.secret->text();
    });
    QCOMPARE(run.questions().size(), 1);
    if (error.isEmpty()) {
        QCOMPARE(settingsSeen(*run.form, run.recorder), started);
        return;
    }
    QCOMPARE(settingsSeen(*run.form, run.recorder), before + "\nerror " + error);
    QCOMPARE(run.form->secret->text(), settingsBefore);
}

void JournalTest::restoreTakesSettingsWholeOrNot_data() {
    testing::settingsRows();
}

// The settings files that come through the file watch and the sync copies, put back by Restore:
// good ones taken as start-up takes them, bad ones not at all, told once in the error box.
void JournalTest::restoreTakesSettingsWholeOrNot() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, error);
    const QString atStart = error.isEmpty() ? testing::settingsShownAtStart(settings) : QString();
    // An earlier run over these files journalled the settings; the files are as it read them.
    const Journal j = journal();
    QString reason;
    QVERIFY(j.write(kJournalSettings, settingsPart(QString::fromLatin1(settings)), &reason));
    QVERIFY(j.write(kJournalStamps,
                    stampsPart({{store::kSettingsFileName, stampOf(home_->file(kSettingsFile))}}),
                    &reason));
    QString before, settingsBefore;
    Run run(folder(), {0}, true, [&](TForm1& f) {
        before = testing::settingsShown(f);
        settingsBefore = f.secret->text();
    });
    QCOMPARE(run.questions().size(), 1);
    QCOMPARE(run.recorder.boxes.size(), std::size_t(error.isEmpty() ? 1 : 2));
    if (error.isEmpty()) {
        QCOMPARE(testing::settingsShown(*run.form), atStart);
        QCOMPARE(run.form->secret->text(), QString::fromLatin1(settings));
        return;
    }
    QCOMPARE(run.recorder.boxes.back().text, error);
    QCOMPARE(run.recorder.boxes.back().icon, platform::BoxIcon::Error);
    QCOMPARE(testing::settingsShown(*run.form), before);
    QCOMPARE(run.form->secret->text(), settingsBefore);
}

QTEST_MAIN(JournalTest)
#include "tst_journal.moc"
