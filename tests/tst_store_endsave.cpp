#include "app/DataFileControls.h"
#include "base/TError.h"
#include "platform/widgets/TMemo.h"
#include "store/DataFiles.h"
#include "store/TextEncoding.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <QtTest>
#include <sys/stat.h>

using namespace store;
using testing::errorOf;
using testing::readBytes;
using testing::writeBytes;

namespace {

QString memoPath(int k) {
    return QStringLiteral("c:\\tarvon\\Tarvon.rb%1").arg(k);
}

} // namespace

// The end-of-run saves: each file's outcome, and the memo's text as they write it.
class StoreEndSave : public QObject {
    Q_OBJECT
private slots:
    void outcomesAndWhatIsKnownAfter();
    void failureDropsTheFilesAfterIt_data();
    void failureDropsTheFilesAfterIt();
    void changedByAnotherProgram_data();
    void changedByAnotherProgram();
    void twoNamesForOneFile();
    void linksThatLeadNowhereStay_data();
    void linksThatLeadNowhereStay();
    void memosSavedAsTheirTextReads_data();
    void memosSavedAsTheirTextReads();
    void longTextDecodedWhole_data();
    void longTextDecodedWhole();
};

void StoreEndSave::outcomesAndWhatIsKnownAfter() {
    using Outcome = DataFiles::Outcome;
    testing::TempHome home;
    home.makeDataFolder();
    const QString folder = home.dataFolder();
    writeBytes(folder + "/Tarvon.rb1", "caf\xE9");          // Windows-1252, read
    writeBytes(folder + "/Tarvon.rb2", "\xEF\xBB\xBFread"); // UTF-8 with a mark, read
    writeBytes(folder + "/Tarvon.rb3", "never read");
    writeBytes(folder + "/Tarvon.rb4", "never read either");
    DataFiles files;
    files.read(memoPath(1));
    files.read(memoPath(2));
    const FileStamp readStamp = files.lastStamp(memoPath(1));

    // All in one run, as shut-down saves them; each text is made once, and an unchanged file's
    // text not at all.
    QStringList made;
    QMutex madeLock;
    const auto text = [&](const QString& t) -> DataFiles::TextSource {
        return [&made, &madeLock, t] {
            return [&made, &madeLock, t] {
                const QMutexLocker locked(&madeLock);
                made << t;
                return t;
            };
        };
    };
    std::vector<DataFiles::EndSave> done;
    files.saveAllAtEnd({{memoPath(1), text(QString::fromUtf8("né")), true},
                        {memoPath(2), text("two"), true},
                        {memoPath(3), text("unchanged"), false},
                        {memoPath(4), text("typed"), true},
                        {memoPath(5), text("new file"), true}},
                       done);
    QCOMPARE(done.size(), std::size_t(5));
    QCOMPARE(done[0].outcome, Outcome::Written);
    QCOMPARE(done[1].outcome, Outcome::Written);
    QCOMPARE(done[2].outcome, Outcome::LeftAsItWas);
    QCOMPARE(done[3].outcome, Outcome::SetAside);
    QCOMPARE(done[4].outcome, Outcome::Written);
    const DataFiles::EndSave aside = done[3];
    QCOMPARE(aside.asidePath, folder + "/Tarvon.rb4.unsaved");
    made.sort();
    QCOMPARE(made, QStringList({"new file", QString::fromUtf8("né"), "two", "typed"}));

    QCOMPARE(readBytes(folder + "/Tarvon.rb1"), QByteArray("n\xE9"));
    QCOMPARE(readBytes(folder + "/Tarvon.rb2"), QByteArray("\xEF\xBB\xBFtwo"));
    QCOMPARE(readBytes(folder + "/Tarvon.rb3"), QByteArray("never read"));
    QCOMPARE(readBytes(folder + "/Tarvon.rb4"), QByteArray("never read either"));
    QCOMPARE(readBytes(aside.asidePath), QByteArray("typed"));
    QCOMPARE(readBytes(folder + "/Tarvon.rb5"), QByteArray("new file"));
    // What was written is known now, with its stamp as written, in the encoding it was written
    // in: a character that no longer fits Windows-1252 turns the file into UTF-8.
    QVERIFY(files.isKnown(memoPath(5)));
    QVERIFY(files.lastStamp(memoPath(5)).exists);
    QVERIFY(!(files.lastStamp(memoPath(1)) == readStamp));
    QCOMPARE(files.lastStamp(memoPath(1)), stampOf(folder + "/Tarvon.rb1"));
    QVERIFY(!files.lastStamp(memoPath(3)).exists);
    files.write(memoPath(1), QString::fromUtf8("€ ≠"));
    QCOMPARE(readBytes(folder + "/Tarvon.rb1"), QByteArray("€ ≠"));
}

void StoreEndSave::failureDropsTheFilesAfterIt_data() {
    QTest::addColumn<int>("failing");
    QTest::addColumn<int>("step");
    for (const int k : {1, 3, 5})
        for (const auto& [name, step] : {std::pair{"write", SaveStep::Write},
                                         {"flush", SaveStep::Flush},
                                         {"rename", SaveStep::Rename}})
            QTest::addRow("file %d, %s", k, name) << k << int(step);
    QTest::newRow("read-only file") << 3 << -1;
    QTest::newRow("none") << -1 << 0;
}

// The new files are written side by side and put in place in order: the files before a failure
// are saved, the failing one and every one after it (a file to set aside included) are as they
// were, and nothing made for them is left behind.
void StoreEndSave::failureDropsTheFilesAfterIt() {
    QFETCH(int, failing);
    QFETCH(int, step);
    testing::TempHome home;
    home.makeDataFolder();
    const QString folder = home.dataFolder();
    constexpr int kFiles = 6;
    DataFiles files;
    for (int k = 1; k <= kFiles; ++k) {
        writeBytes(folder + QString("/Tarvon.rb%1").arg(k), "old " + QByteArray::number(k));
        files.read(memoPath(k));
    }
    writeBytes(folder + "/Tarvon.rb7", "never read");
    if (step < 0)
        QVERIFY(::chmod(QFile::encodeName(folder + QString("/Tarvon.rb%1").arg(failing)), 0444) ==
                0);
    const QString failingPath = folder + QString("/Tarvon.rb%1").arg(failing);
    files.setSaveSteps([&](SaveStep now, QFileDevice& file, QByteArrayView bytes) {
        if (int(now) == step && file.fileName() == failingPath)
            return false;
        return runSaveStep(now, file, bytes);
    });
    // Large enough that the files are really written at the same time.
    const auto content = [](int k) { return QString(1 << 20, QChar(u'a' + k)); };
    std::vector<DataFiles::EndFile> saves;
    for (int k = 1; k <= kFiles; ++k)
        saves.push_back(
            {memoPath(k), [&content, k] { return [&content, k] { return content(k); }; }, true});
    saves.push_back({memoPath(7), [] { return [] { return QStringLiteral("typed"); }; }, true});
    std::vector<DataFiles::EndSave> done;
    const QString error = errorOf([&] { files.saveAllAtEnd(saves, done); });
    QCOMPARE(error,
             failing < 0 ? QStringLiteral("<no error>") : "Cannot create file " + failingPath);
    QCOMPARE(done.size(), std::size_t(failing < 0 ? kFiles + 1 : failing - 1));
    for (int k = 1; k <= kFiles; ++k) {
        const QByteArray now = readBytes(folder + QString("/Tarvon.rb%1").arg(k));
        if (failing < 0 || k < failing)
            QCOMPARE(now, content(k).toUtf8());
        else
            QCOMPARE(now, "old " + QByteArray::number(k));
    }
    QCOMPARE(QFileInfo::exists(folder + "/Tarvon.rb7.unsaved"), failing < 0);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(),
             kFiles + 1 + (failing < 0 ? 1 : 0));
}

void StoreEndSave::changedByAnotherProgram_data() {
    QTest::addColumn<QString>("change");  // what happens to the file after it was read
    QTest::addColumn<QString>("text");    // the program's text for it
    QTest::addColumn<QByteArray>("file"); // what the file holds after the save
    QTest::addColumn<QString>("aside");   // what goes beside it, if anything
    QTest::newRow("saved elsewhere, text as read")
        << "save"
        << "read\r\ntext" << QByteArray("theirs") << QString();
    QTest::newRow("text as read with CR LF") << "save"
                                             << "read\r\ntext" << QByteArray("theirs") << QString();
    QTest::newRow("both changed") << "save"
                                  << "mine" << QByteArray("theirs") << "mine";
    // Its change time still moves, and the bytes decide.
    QTest::newRow("same size in place, time put back")
        << "in place" << "mine" << QByteArray("READ\r\nTEXT") << "mine";
    QTest::newRow("touched, same bytes") << "touch"
                                         << "mine" << QByteArray("mine") << QString();
    QTest::newRow("permissions only") << "chmod"
                                      << "mine" << QByteArray("mine") << QString();
    QTest::newRow("removed") << "remove"
                             << "mine" << QByteArray("mine") << QString();
    QTest::newRow("untouched") << "none"
                               << "mine" << QByteArray("mine") << QString();
}

// A file another program changed since it was read is not written over, at the end of a run
// as at "Print": the program's text goes beside it when it differs from what was read.
void StoreEndSave::changedByAnotherProgram() {
    QFETCH(QString, change);
    QFETCH(QString, text);
    QFETCH(QByteArray, file);
    QFETCH(QString, aside);
    for (const bool atEnd : {true, false}) {
        testing::TempHome home;
        home.makeDataFolder();
        const QString path = home.dataFolder() + "/Tarvon.rb1";
        writeBytes(path, QTest::currentDataTag() == QByteArray("text as read with CR LF")
                             ? "read\ntext"
                             : "read\r\ntext");
        DataFiles files;
        files.read(memoPath(1));
        const FileStamp read = stampOf(path);
        const auto putTimeBack = [&] {
            const timespec times[2] = {
                {read.modifiedNs / 1'000'000'000, read.modifiedNs % 1'000'000'000},
                {read.modifiedNs / 1'000'000'000, read.modifiedNs % 1'000'000'000}};
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
        };
        if (change == "save") {
            writeBytes(path, "theirs");
        } else if (change == "in place") {
            writeBytes(path, "READ\r\nTEXT");
            putTimeBack();
            QCOMPARE(stampOf(path).inode, read.inode);
            QCOMPARE(stampOf(path).modifiedNs, read.modifiedNs);
        } else if (change == "touch") {
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0) == 0);
        } else if (change == "chmod")
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        else if (change == "remove")
            QVERIFY(QFile::remove(path));
        QString error = QStringLiteral("<no error>");
        if (atEnd) {
            const DataFiles::EndSave save = files.saveAtEnd(memoPath(1), text, true);
            QCOMPARE(save.changedElsewhere, change == "save" || change == "in place");
            QCOMPARE(save.asidePath, aside.isEmpty() ? QString() : path + ".unsaved");
        } else {
            error = errorOf([&] { files.write(memoPath(1), text); });
        }
        QCOMPARE(readBytes(path), file);
        QCOMPARE(readBytes(path + ".unsaved"),
                 aside.isEmpty() ? QByteArray("<missing>") : aside.toUtf8());
        if (!atEnd)
            QCOMPARE(error, aside.isEmpty()
                                ? QStringLiteral("<no error>")
                                : path +
                                      " was changed by another program, so it was left as it "
                                      "was; the new text was saved to " +
                                      path + ".unsaved");
    }
}

void StoreEndSave::twoNamesForOneFile() {
    testing::TempHome home;
    home.makeDataFolder();
    const QString folder = home.dataFolder();
    writeBytes(folder + "/Tarvon.rb1", "caf\xE9");
    QVERIFY(QFile::link(folder + "/Tarvon.rb1", folder + "/Tarvon.rb2"));
    DataFiles files;
    files.read(memoPath(1));
    files.saveAtEnd(memoPath(1), QString::fromUtf8("€"), true);
    files.saveAtEnd(memoPath(2), QString::fromUtf8("é"), true);
    // The last save wins, in the encoding the first one left (still Windows-1252).
    QCOMPARE(readBytes(folder + "/Tarvon.rb1"), QByteArray("\xE9"));
    QVERIFY(QFileInfo(folder + "/Tarvon.rb2").isSymLink());
}

void StoreEndSave::linksThatLeadNowhereStay_data() {
    QTest::addColumn<bool>("readFirst"); // the file was read at start, then the link put there
    QTest::newRow("loop put in place while running") << true;
    QTest::newRow("loop there from the start") << false;
}

// Two data files made links into one loop: neither link is ever replaced, and each memo's text
// goes into a file of its own beside its own name.
void StoreEndSave::linksThatLeadNowhereStay() {
    QFETCH(bool, readFirst);
    testing::TempHome home;
    home.makeDataFolder();
    const QString folder = home.dataFolder();
    writeBytes(folder + "/Tarvon.rb1", "one");
    writeBytes(folder + "/Tarvon.rb2", "two");
    DataFiles files;
    if (readFirst) {
        files.read(memoPath(1));
        files.read(memoPath(2));
    }
    for (const QString name : {"/Tarvon.rb1", "/Tarvon.rb2"})
        QVERIFY(QFile::remove(folder + name));
    QVERIFY(QFile::link(folder + "/loop-b", folder + "/loop-a"));
    QVERIFY(QFile::link(folder + "/loop-a", folder + "/loop-b"));
    QVERIFY(QFile::link(folder + "/loop-a", folder + "/Tarvon.rb1"));
    QVERIFY(QFile::link(folder + "/loop-a", folder + "/Tarvon.rb2"));
    std::vector<DataFiles::EndSave> done;
    const auto typed = [](const QString& t) -> DataFiles::TextSource {
        return [t] { return [t] { return t; }; };
    };
    files.saveAllAtEnd(
        {{memoPath(1), typed("typed in A"), true}, {memoPath(2), typed("typed in B"), true}}, done);
    QCOMPARE(done.size(), std::size_t(2));
    for (const DataFiles::EndSave& save : done)
        QCOMPARE(save.outcome, DataFiles::Outcome::SetAside);
    for (const QString name : {"/Tarvon.rb1", "/Tarvon.rb2"})
        QCOMPARE(QFileInfo(folder + name).symLinkTarget(), folder + "/loop-a");
    QCOMPARE(readBytes(folder + "/Tarvon.rb1.unsaved"), QByteArray("typed in A"));
    QCOMPARE(readBytes(folder + "/Tarvon.rb2.unsaved"), QByteArray("typed in B"));
    // A later save of this run keeps each in its own file.
    files.saveAtEnd(memoPath(2), "more in B", true);
    QCOMPARE(readBytes(folder + "/Tarvon.rb1.unsaved"), QByteArray("typed in A"));
    QCOMPARE(readBytes(folder + "/Tarvon.rb2.unsaved"), QByteArray("more in B"));
    QCOMPARE(errorOf([&] { files.write(memoPath(1), "printed"); }),
             "Cannot create file " + folder + "/Tarvon.rb1");
    QCOMPARE(QFileInfo(folder + "/Tarvon.rb1").symLinkTarget(), folder + "/loop-a");
}

void StoreEndSave::memosSavedAsTheirTextReads_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("atCreation");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("lines, kept no-break space") << QString::fromUtf8("a\u00A0b\r\n\r\nc\r\n") << "";
    QTest::newRow("same text") << "one\r\ntwo"
                               << "one\r\ntwo";
    QTest::newRow("differs at a break") << "one\r\ntwo"
                                        << "one\ntwo";
    QTest::newRow("longer at creation") << "one\r\n"
                                        << "one\r\n\r\n";
    QTest::newRow("shorter at creation") << "one\r\ntwo"
                                         << "one\r\n";
    QTest::newRow("line separator is no break") << QString::fromUtf8("a\u2028b") << "a\r\nb";
}

// A memo's end save writes its text as text() reads it, and counts it as changed when that
// differs from the text at creation.
void StoreEndSave::memosSavedAsTheirTextReads() {
    QFETCH(QString, text);
    QFETCH(QString, atCreation);
    testing::TempHome home;
    home.makeDataFolder();
    const QString folder = home.dataFolder();
    QWidget host;
    platform::TMemo memo(&host);
    memo.setText(text);
    const QString shown = memo.text();
    writeBytes(folder + "/one", "not read");
    store::DataFiles files;
    QStringList notices;
    // A file never read: an unchanged text leaves it alone, a changed one is set aside.
    app::saveAllAtEnd(files, {app::memoAtEnd(memo, "c:\\tarvon\\one", atCreation)}, notices);
    QCOMPARE(QFileInfo::exists(folder + "/one.unsaved"), shown != atCreation);
    QCOMPARE(notices.size(), shown != atCreation ? 1 : 0);
    QCOMPARE(readBytes(folder + "/one"), QByteArray("not read"));
    app::saveAllAtEnd(files, {app::memoAtEnd(memo, "c:\\tarvon\\new", atCreation)}, notices);
    QCOMPARE(readBytes(folder + "/new"), shown.toUtf8());
}

void StoreEndSave::longTextDecodedWhole_data() {
    QTest::addColumn<qsizetype>("at"); // where the special bytes go
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    const qsizetype piece = qsizetype(1) << 20;
    for (const qsizetype at : {piece - 3, piece - 2, piece - 1, piece, 3 * piece - 1}) {
        QTest::addRow("euro at %lld", qlonglong(at)) << at << QByteArray("\xE2\x82\xAC") << true;
        QTest::addRow("mark at %lld", qlonglong(at)) << at << QByteArray("\xEF\xBB\xBF") << true;
        QTest::addRow("cut euro at %lld", qlonglong(at)) << at << QByteArray("\xE2\x82") << false;
        QTest::addRow("stray byte at %lld", qlonglong(at)) << at << QByteArray("\x82") << false;
    }
}

// A character or an error anywhere in a long file, a mebibyte border included, is read as in a
// short file.
void StoreEndSave::longTextDecodedWhole() {
    QFETCH(qsizetype, at);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    QByteArray file(at, 'x');
    file += bytes;
    file += QByteArray(qsizetype(1) << 20, 'y');
    const DecodedText decoded = decodeText(file);
    QCOMPARE(decoded.encoding, utf8 ? TextEncoding::Utf8 : TextEncoding::Windows1252);
    QCOMPARE(decoded.byteOrderMark, false);
    if (utf8) {
        QString expected = QString(at, u'x');
        QStringDecoder keepMark(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        expected += keepMark(bytes);
        expected += QString(qsizetype(1) << 20, u'y');
        QVERIFY(decoded.text == expected);
    } else {
        QCOMPARE(decoded.text.size(), file.size());
        QCOMPARE(decoded.text.mid(at, 1).toUtf8(),
                 QString(QChar(bytes[0] == '\x82' ? 0x201A : 0xE2)).toUtf8());
    }
}

QTEST_MAIN(StoreEndSave)
#include "tst_store_endsave.moc"
