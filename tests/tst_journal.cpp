// The recovery journal: its parts on disk, and the real window journalling what is typed and
// offering it back at the next start after a run that did not close normally.
#include "app/DataFileControls.h"
#include "app/Recovery.h"
#include "platform/DocumentCopy.h"
#include "store/Journal.h"
#include "WindowFixture.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <QTextBlock>
#include <QtTest>
#include <sys/resource.h>
#include <sys/stat.h>

using store::FileStamp;
using store::Journal;
using store::JournalContent;
using store::kJournalMemo1;
using store::kJournalSettings;
using store::kJournalStamps;
using store::kJournalTerms;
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
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 07777;
}

// One run of the program over a home: the window (start-up runs), its journal keeper, and the
// earlier run's journal offered with the answers given.
struct Run {
    testing::Recorder recorder;
    std::unique_ptr<platform::TApplication> app;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<app::Recovery> recovery;

    explicit Run(const QString& folder, std::vector<int> answers = {}) {
        recorder.answers = std::move(answers);
        app = std::make_unique<platform::TApplication>(recorder.services());
        app->setTitle(QStringLiteral("Tarvoner 1.0"));
        form = std::make_unique<TForm1>(*app, false);
        recovery = std::make_unique<app::Recovery>(*form, QStringLiteral("tarvoner"), folder);
        recovery->offerEarlierRun();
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

// What the settings lines set in a window (tab names; each memo's background, text colour and
// size; the size box) and the errors it reported, one line each.
QString settingsSeen(const TForm1& f, const testing::Recorder& recorder) {
    QStringList seen;
    QStringList tabs;
    for (int k = 1; k <= 8; ++k)
        tabs << f.Tabber->pageCaption(k);
    seen << "tabs " + tabs.join('|');
    for (int k = 1; k <= 8; ++k) {
        const platform::TMemo& memo = *f.memoOfPage(k);
        seen << QStringLiteral("memo %1: %2 %3 %4")
                    .arg(k)
                    .arg(memo.color().value)
                    .arg(memo.fontColor().value)
                    .arg(memo.fontSize());
    }
    seen << "size box " + f.Fonsize->currentText();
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
    void restorePutsEverythingBack();
    void discardKeepsTheJournalAside();
    void fileChangedSinceIsSetAside();
    void unreadableJournalIsMovedAside();
    void journalLikeTheFilesIsNotOffered();
    void unansweredQuestionKeepsTheJournal();
    void restoreTakesSettingsAsStartUp_data();
    void restoreTakesSettingsAsStartUp();

private:
    // A crashed run as far as the journal knows: the term file cannot be written, so its
    // shut-down stops at the first step and keeps the journal, up to date.
    void crashedRun(const std::function<void(TForm1&)>& edit);
    void makeTermFileWritable();
    QString folder() const { return home_->path() + QStringLiteral("/state/tarvoner"); }
    Journal journal() const { return Journal(folder(), QStringLiteral("tarvoner")); }
    JournalContent content() const {
        QString reason;
        const auto read = journal().read(&reason);
        if (!read)
            qWarning("journal unreadable: %s", qPrintable(reason));
        return read.value_or(JournalContent{});
    }

    std::unique_ptr<TempHome> home_;
    FileSet files_;
};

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
    QVERIFY(::chmod(QFile::encodeName(home_->file(kTermFile)).constData(), 0444) == 0);
    Run run(folder());
    edit(*run.form);
    QVERIFY(!run.end());
    QVERIFY(journal().exists());
    // The term file stays read-only, as a change of its mode would count as a change of the file;
    // a later run that is to end well makes it writable just before its end.
}

void JournalTest::makeTermFileWritable() {
    QVERIFY(::chmod(QFile::encodeName(home_->file(kTermFile)).constData(), 0644) == 0);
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
    struct rlimit was {};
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
    for (int n = 0; n < 7; ++n) {
        QVERIFY(j.write(kJournalMemo1, memoPart(QString::number(n)), &reason));
        // Two in the same second keep apart too.
        aside << j.setAside(first.addSecs(n < 6 ? n : 5), &reason);
        QVERIFY2(!aside.back().isEmpty(), qPrintable(reason));
        QVERIFY(!j.exists());
    }
    QCOMPARE(aside[0], folder() + "/tarvoner.aside-2026-12-21-044000");
    QCOMPARE(aside[6], folder() + "/tarvoner.aside-2026-12-21-044005-2");
    QCOMPARE(j.setAsideFolders(), aside.mid(2));
    QCOMPARE(readBytes(aside[6] + "/memo1").endsWith("\n6"), true);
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

    makeTermFileWritable();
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

void JournalTest::discardKeepsTheJournalAside() {
    crashedRun([](TForm1& f) { QTest::keyClicks(f.MemG, "typed G"); });
    Run run(folder(), {1});
    QCOMPARE(run.questions().size(), 1);
    QVERIFY(run.questions()[0].contains("the memo of tab Seven"));
    // Over the window, with Escape and the close button standing for Discard.
    const auto& box = run.recorder.boxes.front();
    QCOMPARE(box.buttons, (QStringList{"Restore", "Discard"}));
    QCOMPARE(box.escapeButton, 1);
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
    makeTermFileWritable();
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
// the journal, leave the window alike and report the same error.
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
    Run run(folder(), {0});
    QCOMPARE(run.questions().size(), 1);
    QCOMPARE(settingsSeen(*run.form, run.recorder), started);
}

QTEST_MAIN(JournalTest)
#include "tst_journal.moc"
