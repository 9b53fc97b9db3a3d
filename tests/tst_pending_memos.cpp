// Long memos get the text start-up read once the window is up, a turn of the event loop each:
// until then a memo takes no typing and says so, and everything that reads, writes, journals or
// merges its text waits for it or works on the text as read.
#include "app/DataFileControls.h"
#include "app/DataFileWatch.h"
#include "app/Recovery.h"
#include "store/Journal.h"
#include "WindowFixture.h"

#include <cstdio>
#include <QTextDocument>
#include <QtTest>
#include <sys/stat.h>

using namespace testing;

namespace {

constexpr int kWithin = 5000; // ms

// A memo file well over what start-up hands to a memo at once: `lines` numbered lines, CR LF.
QByteArray longMemo(int page, int lines = 8000) {
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += "tab " + QByteArray::number(page) + " line " + QByteArray::number(i) +
                 " some words to wrap\r\n";
    return bytes;
}

FileSet withLongMemos(const QList<int>& pages) {
    FileSet files = completeFiles();
    for (int page : pages)
        files[memoFileName(page)] = longMemo(page);
    return files;
}

QString textOf(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

ino_t inodeOf(const QString& path) {
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class PendingMemosTest : public QObject {
    Q_OBJECT
private slots:
    void longMemosComeOnceTheWindowIsUp_data();
    void longMemosComeOnceTheWindowIsUp();
    void memoShownWhilePendingSaysSoThenCounts();
    void pendingMemoTakesNoTyping();
    void findWorksOnTheReadText();
    void nothingWrittenAsIfEmpty_data();
    void nothingWrittenAsIfEmpty();
    void journalStartsFromTheReadText();
    void watchedChangeWhilePendingMerges_data();
    void watchedChangeWhilePendingMerges();
};

void PendingMemosTest::longMemosComeOnceTheWindowIsUp_data() {
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("one long memo") << QList<int>{3};
    QTest::newRow("eight long memos") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
}

void PendingMemosTest::longMemosComeOnceTheWindowIsUp() {
    QFETCH(QList<int>, pages);
    const FileSet files = withLongMemos(pages);
    Window w(files);
    TForm1& f = *w.form;
    std::vector<int> order;
    connect(&f.pendingTexts(), &platform::PendingTexts::handedOver, &f, [&](platform::TMemo* memo) {
        for (int k = 1; k <= 8; ++k)
            if (f.memoOfPage(k) == memo)
                order.push_back(k);
    });
    // The window is built; the long memos wait, read-only, and the short ones hold their text.
    for (int k = 1; k <= 8; ++k) {
        const bool isLong = pages.contains(k);
        QCOMPARE(f.memoOfPage(k)->isEmpty(), isLong);
        QCOMPARE(f.memoOfPage(k)->isReadOnly(), isLong);
        QCOMPARE(f.pendingTexts().holds(*f.memoOfPage(k)), isLong);
    }
    // The files were read at start-up: what comes is what they held then.
    for (int page : pages)
        QVERIFY(QFile::remove(w.path(memoFileName(page))));
    QTRY_VERIFY_WITH_TIMEOUT(f.pendingTexts().empty(), kWithin);
    for (int k = 1; k <= 8; ++k) {
        QCOMPARE(f.memoOfPage(k)->text(), textOf(files.at(memoFileName(k))));
        QVERIFY(!f.memoOfPage(k)->isReadOnly());
    }
    // One a turn, in the order the files were read.
    QCOMPARE(order, std::vector<int>(pages.begin(), pages.end()));
}

void PendingMemosTest::memoShownWhilePendingSaysSoThenCounts() {
    const FileSet files = withLongMemos({2, 5});
    Window w(files);
    TForm1& f = *w.form;
    // Shown by a click that comes before its text: it says so, and gets its text first.
    QVERIFY(f.pendingTexts().holds(*f.MemE));
    f.Tabber->setCurrentIndex(5);
    f.TabberClick();
    QCOMPARE(f.MC->caption(), QStringLiteral("Loading"));
    QVERIFY(f.MemE->isReadOnly());
    QTRY_VERIFY_WITH_TIMEOUT(!f.pendingTexts().holds(*f.MemE), kWithin);
    // "Items" of the real text, once counted.
    QTRY_COMPARE_WITH_TIMEOUT(f.MC->caption(), QStringLiteral("Items %1").arg(f.MemE->lineCount()),
                              kWithin);
    QVERIFY(f.MC->caption() != QStringLiteral("Items 0"));
    QVERIFY(!f.MemE->isReadOnly());
}

void PendingMemosTest::pendingMemoTakesNoTyping() {
    const FileSet files = withLongMemos({1});
    Window w(files);
    TForm1& f = *w.form;
    f.Tabber->setCurrentIndex(1);
    QVERIFY(f.pendingTexts().holds(*f.MemA));
    QTest::keyClicks(f.MemA, "lost?");
    QVERIFY(f.MemA->isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(f.pendingTexts().empty(), kWithin);
    QTest::keyClicks(f.MemA, "typed");
    QCOMPARE(f.MemA->text(), "typed" + textOf(files.at(memoFileName(1))));
}

void PendingMemosTest::findWorksOnTheReadText() {
    const FileSet files = withLongMemos({4});
    Window w(files);
    TForm1& f = *w.form;
    QVERIFY(f.pendingTexts().holds(*f.MemD));
    f.Tabber->setCurrentIndex(4);
    f.finddialog1->setFindText(QStringLiteral("line 7999 "));
    f.finddialog1Find();
    QCOMPARE(w.recorder.beeps, 0);
    QCOMPARE(f.MemD->selStart(), f.MemD->text().indexOf(QStringLiteral("line 7999 ")));
    QCOMPARE(f.FindCount, 1);
}

void PendingMemosTest::nothingWrittenAsIfEmpty_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("close") << "close";
    QTest::newRow("Ctrl+S, then close") << "save";
    QTest::newRow("print, then close") << "print";
    QTest::newRow("date stamp, then close") << "stamp";
}

void PendingMemosTest::nothingWrittenAsIfEmpty() {
    QFETCH(QString, action);
    const FileSet files = withLongMemos({1, 6});
    Window w(files);
    TForm1& f = *w.form;
    const ino_t before = inodeOf(w.path(memoFileName(6)));
    QVERIFY(f.pendingTexts().holds(*f.MemF));
    f.Tabber->setCurrentIndex(6);
    if (action == "save")
        f.SaveNow1Click();
    else if (action == "print")
        f.Print1Click();
    else if (action == "stamp")
        f.TDClick();
    w.close();
    FileSet expected = files;
    if (action == "stamp")
        expected[memoFileName(6)] = f.TD->caption().toUtf8() + files.at(memoFileName(6));
    QCOMPARE(differences(w.home, expected), QString());
    if (action != "stamp")
        QCOMPARE(inodeOf(w.path(memoFileName(6))), before); // not even written again
    const QStringList beside = QDir(w.home.dataFolder()).entryList(QDir::Files);
    QCOMPARE(beside.filter(QStringLiteral("unsaved")), QStringList());
}

void PendingMemosTest::journalStartsFromTheReadText() {
    const FileSet files = withLongMemos({2});
    Window w(files);
    const QString folder = w.home.path() + QStringLiteral("/state");
    app::Recovery recovery(*w.form, QStringLiteral("tarvoner"), folder);
    recovery.offerEarlierRun();
    TForm1& f = *w.form;
    // While the text waits, nothing of the memo is journalled, above all not an empty memo.
    recovery.journalNow();
    store::Journal journal(folder, QStringLiteral("tarvoner"));
    QString reason;
    if (journal.exists()) {
        const auto early = journal.read(&reason);
        QVERIFY2(early, qPrintable(reason));
        QVERIFY(!early->memos[1].has_value());
    }
    QTRY_VERIFY_WITH_TIMEOUT(f.pendingTexts().empty(), kWithin);
    QTRY_VERIFY_WITH_TIMEOUT(recovery.idle(), kWithin);
    // Its text as read is where the journal starts from: one key typed is the read text and it.
    QTextCursor cursor(f.MemB->document());
    cursor.insertText(QStringLiteral("X"));
    recovery.journalNow();
    std::array<store::MemoBase, 8> bases;
    bases[1] = {files.at(memoFileName(2)), [&] {
                    QTextDocument loaded;
                    loaded.setPlainText(textOf(files.at(memoFileName(2))));
                    return loaded.toRawText();
                }};
    const auto content = journal.read(&reason, &bases);
    QVERIFY2(content, qPrintable(reason));
    QVERIFY(content->memos[1].has_value());
    QCOMPARE(*content->memos[1], "X" + textOf(files.at(memoFileName(2))));
    // The part is built on the file as read, so that it stays small.
    QVERIFY(content->builtOnFile[1]);
}

void PendingMemosTest::watchedChangeWhilePendingMerges_data() {
    QTest::addColumn<bool>("typedFirst");
    QTest::newRow("untouched memo") << false;
    QTest::newRow("memo typed in after its text came") << true;
}

void PendingMemosTest::watchedChangeWhilePendingMerges() {
    QFETCH(bool, typedFirst);
    const FileSet files = withLongMemos({7});
    Window w(files, onDesktopClock({}));
    TForm1& f = *w.form;
    app::DataFileWatch watch(f);
    QVERIFY(f.pendingTexts().holds(*f.MemG));
    if (typedFirst) {
        QTRY_VERIFY_WITH_TIMEOUT(f.pendingTexts().empty(), kWithin);
        QTextCursor(f.MemG->document()).insertText(QStringLiteral("mine\n"));
    }
    // Another program adds a last line, while the memo may still wait for its text.
    const QByteArray theirs = files.at(memoFileName(7)) + "their last line";
    const QString temporary = w.path(memoFileName(7)) + QStringLiteral(".new~");
    writeBytes(temporary, theirs);
    QVERIFY(::rename(QFile::encodeName(temporary).constData(),
                     QFile::encodeName(w.path(memoFileName(7))).constData()) == 0);
    const QString expected = (typedFirst ? QStringLiteral("mine\r\n") : QString()) + textOf(theirs);
    QTRY_COMPARE_WITH_TIMEOUT(f.MemG->text(), expected, 3 * kWithin);
    QTRY_VERIFY_WITH_TIMEOUT(watch.idle(), kWithin);
    QVERIFY(!f.MemG->isReadOnly());
}

QTEST_MAIN(PendingMemosTest)
#include "tst_pending_memos.moc"
