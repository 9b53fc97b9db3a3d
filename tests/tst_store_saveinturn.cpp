#include "base/TError.h"
#include "platform/DataFileControls.h"
#include "platform/TMemo.h"
#include "store/DataFiles.h"
#include "store/SafeSave.h"
#include "store/TextEncoding.h"
#include "TestSupport.h"

#include <atomic>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace store;
using testing::errorOf;
using testing::readBytes;
using testing::writeBytes;

namespace {

QStringList hiddenTemps(const QString& folder) {
    return QDir(folder).entryList({"*.tmp"}, QDir::Files | QDir::Hidden);
}

QString memoPath(int k) {
    return QStringLiteral("c:\\tarvon\\Tarvon.rb%1").arg(k);
}

} // namespace

// Saves of several files in a row whose flushes overlap must leave exactly what saving them one
// after another leaves, failures included.
class StoreSaveInTurn : public QObject {
    Q_OBJECT
private slots:
    void failureStopsTheFilesAfterIt_data();
    void failureStopsTheFilesAfterIt();
    void inPlaceFileWaitsForTheOnesBefore();
    void makeThatThrows();
    void piecesMadeBeforeAndAfterTheTurn_data();
    void piecesMadeBeforeAndAfterTheTurn();
    void endSavesMatchSavingOneByOne();
    void endSavesStopAtTheFirstError();
    void twoNamesForOneFile();
    void memosSavedAsTheirTextReads_data();
    void memosSavedAsTheirTextReads();
    void longTextDecodedAcrossPieces_data();
    void longTextDecodedAcrossPieces();
};

void StoreSaveInTurn::failureStopsTheFilesAfterIt_data() {
    QTest::addColumn<int>("failing");
    QTest::addColumn<QString>("how");
    for (const int k : {0, 2, 4})
        for (const char* how : {"write", "read-only"})
            QTest::addRow("file %d, %s", k, how) << k << QString(how);
    QTest::newRow("none") << -1 << QString();
}

void StoreSaveInTurn::failureStopsTheFilesAfterIt() {
    QFETCH(int, failing);
    QFETCH(QString, how);
    testing::TempHome home;
    constexpr int kFiles = 5;
    for (int k = 0; k < kFiles; ++k)
        writeBytes(home.file(QString::number(k)), "old " + QByteArray::number(k));
    const WriteStep halfThenFail = [](int fd, QByteArrayView bytes) {
        writeAllBytes(fd, bytes.first(bytes.size() / 2));
        return false;
    };
    if (how == "read-only")
        QVERIFY(::chmod(QFile::encodeName(home.file(QString::number(failing))), 0444) == 0);
    {
        SaveSequence sequence;
        for (int k = 0; k < kFiles; ++k) {
            // Large enough that writes and flushes take a while and really overlap.
            const QByteArray bytes = QByteArray(1 << 20, char('a' + k));
            sequence.begin(
                home.file(QString::number(k)), [bytes](const ByteSink& put) { put(bytes); },
                k == failing && how == "write" ? halfThenFail : writeAllBytes);
        }
        for (int k = 0; k < kFiles; ++k)
            QCOMPARE(sequence.finishNext(), failing < 0 || k < failing);
    }
    for (int k = 0; k < kFiles; ++k) {
        const QByteArray now = readBytes(home.file(QString::number(k)));
        if (failing < 0 || k < failing)
            QCOMPARE(now, QByteArray(1 << 20, char('a' + k)));
        else
            QCOMPARE(now, "old " + QByteArray::number(k));
    }
    QCOMPARE(hiddenTemps(home.path()), QStringList());
}

void StoreSaveInTurn::inPlaceFileWaitsForTheOnesBefore() {
    testing::TempHome home;
    for (const char* name : {"a", "b", "c"})
        writeBytes(home.file(name), "old");
    QVERIFY(::link(QFile::encodeName(home.file("b")).constData(),
                   QFile::encodeName(home.file("b-link")).constData()) == 0);
    // The first file fails: the hard-linked one, written in place, must stay untouched.
    {
        SaveSequence sequence;
        sequence.begin(
            home.file("a"), [](const ByteSink& put) { put("new a"); },
            [](int, QByteArrayView) { return false; });
        sequence.begin(home.file("b"), [](const ByteSink& put) { put("new b"); });
        QVERIFY(!sequence.finishNext());
        QVERIFY(!sequence.finishNext());
    }
    QCOMPARE(readBytes(home.file("b-link")), QByteArray("old"));
    {
        SaveSequence sequence;
        for (const char* name : {"a", "b", "c"})
            sequence.begin(home.file(name),
                           [name](const ByteSink& put) { put(QByteArray("new ") + name); });
        for (int k = 0; k < 3; ++k)
            QVERIFY(sequence.finishNext());
    }
    QCOMPARE(readBytes(home.file("b-link")), QByteArray("new b"));
    QCOMPARE(readBytes(home.file("c")), QByteArray("new c"));
}

void StoreSaveInTurn::makeThatThrows() {
    testing::TempHome home;
    writeBytes(home.file("a"), "old a");
    writeBytes(home.file("b"), "old b");
    SaveSequence sequence;
    sequence.begin(home.file("a"), [](const ByteSink&) { throw std::runtime_error("no text"); });
    sequence.begin(home.file("b"), [](const ByteSink& put) { put("new b"); });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, sequence.finishNext());
    QVERIFY(!sequence.finishNext());
    QCOMPARE(readBytes(home.file("a")), QByteArray("old a"));
    QCOMPARE(readBytes(home.file("b")), QByteArray("old b"));
}

// A file whose turn to write comes while its bytes are still being made writes the pieces made
// so far and then each new one as it comes; written in place, it waits with all of them. A make
// that fails half way leaves the old file and stops the files after it.
void StoreSaveInTurn::piecesMadeBeforeAndAfterTheTurn_data() {
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<bool>("failsHalfWay");
    QTest::newRow("replaced") << false << false;
    QTest::newRow("written in place") << true << false;
    QTest::newRow("replaced, make fails") << false << true;
    QTest::newRow("in place, make fails") << true << true;
}

void StoreSaveInTurn::piecesMadeBeforeAndAfterTheTurn() {
    QFETCH(bool, hardLinked);
    QFETCH(bool, failsHalfWay);
    testing::TempHome home;
    for (const char* name : {"a", "b", "c"})
        writeBytes(home.file(name), QByteArray("old ") + name);
    if (hardLinked)
        QVERIFY(::link(QFile::encodeName(home.file("b")).constData(),
                       QFile::encodeName(home.file("b-link")).constData()) == 0);
    const QByteArray big(3 << 20, 'x');
    std::atomic<bool> firstPieceMade = false;
    QByteArray writtenMeanwhile; // what the file held once "after" was made
    {
        SaveSequence sequence;
        // The first file's turn lasts until the second file has made its first piece.
        sequence.begin(
            home.file("a"), [&](const ByteSink& put) { put(big); },
            [&](int fd, QByteArrayView bytes) {
                QElapsedTimer waited;
                waited.start();
                while (!firstPieceMade && waited.elapsed() < 10000)
                    QThread::msleep(1);
                return writeAllBytes(fd, bytes);
            });
        sequence.begin(home.file("b"), [&](const ByteSink& put) {
            put("before ");
            firstPieceMade = true;
            // Once the first file is in place its turn to write has surely passed.
            QElapsedTimer waited;
            waited.start();
            while (readBytes(home.file("a")) != big && waited.elapsed() < 10000)
                QThread::msleep(1);
            put("after");
            const QStringList temps = hiddenTemps(home.path());
            writtenMeanwhile = temps.size() == 1 ? readBytes(home.file(temps.first())) : "none";
            if (failsHalfWay)
                throw std::runtime_error("no more text");
            put(", and more");
        });
        sequence.begin(home.file("c"), [](const ByteSink& put) { put("new c"); });
        QVERIFY(sequence.finishNext());
        if (failsHalfWay) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, sequence.finishNext());
            QVERIFY(!sequence.finishNext());
        } else {
            QVERIFY(sequence.finishNext());
            QVERIFY(sequence.finishNext());
        }
    }
    // Replaced: both pieces were already in the new file. In place: nothing written yet.
    QCOMPARE(writtenMeanwhile, QByteArray(hardLinked ? "none" : "before after"));
    QCOMPARE(readBytes(home.file("a")), big);
    QCOMPARE(readBytes(home.file("b")),
             QByteArray(failsHalfWay ? "old b" : "before after, and more"));
    QCOMPARE(readBytes(home.file("c")), QByteArray(failsHalfWay ? "old c" : "new c"));
    if (hardLinked)
        QCOMPARE(readBytes(home.file("b-link")), readBytes(home.file("b")));
    QCOMPARE(hiddenTemps(home.path()), QStringList());
}

void StoreSaveInTurn::endSavesMatchSavingOneByOne() {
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

    // Texts are taken on the saves' own threads, several at once.
    QStringList asked;
    QMutex askedLock;
    const auto text = [&](const QString& t) {
        return MarkedText(
            [&asked, &askedLock, t](const TextSink& take) {
                {
                    const QMutexLocker locked(&askedLock);
                    asked << t;
                }
                take(t);
            },
            0);
    };
    DataFiles::EndSaves saves(files);
    QCOMPARE(saves.save(memoPath(1), text(QString::fromUtf8("né")), true).outcome,
             Outcome::Written);
    QCOMPARE(saves.save(memoPath(2), text("two"), true).outcome, Outcome::Written);
    QCOMPARE(saves.save(memoPath(3), text("unchanged"), false).outcome, Outcome::LeftAsItWas);
    const DataFiles::EndSave aside = saves.save(memoPath(4), text("typed"), true);
    QCOMPARE(aside.outcome, Outcome::SetAside);
    QCOMPARE(aside.asidePath, folder + "/Tarvon.rb4.unsaved");
    QCOMPARE(saves.save(memoPath(5), text("new file"), true).outcome, Outcome::Written);
    saves.finish();

    QCOMPARE(readBytes(folder + "/Tarvon.rb1"), QByteArray("n\xE9"));
    QCOMPARE(readBytes(folder + "/Tarvon.rb2"), QByteArray("\xEF\xBB\xBFtwo"));
    QCOMPARE(readBytes(folder + "/Tarvon.rb3"), QByteArray("never read"));
    QCOMPARE(readBytes(folder + "/Tarvon.rb4"), QByteArray("never read either"));
    QCOMPARE(readBytes(aside.asidePath), QByteArray("typed"));
    QCOMPARE(readBytes(folder + "/Tarvon.rb5"), QByteArray("new file"));
    // Each text is taken once; an unchanged file's text is not needed at all.
    QCOMPARE(asked.size(), 4);
    QVERIFY(!asked.contains("unchanged"));
    // What was written is known now, in the encoding it was written in: a character that no
    // longer fits Windows-1252 turns the file into UTF-8.
    QVERIFY(files.isKnown(memoPath(5)));
    files.write(memoPath(1), QString::fromUtf8("€ ≠"));
    QCOMPARE(readBytes(folder + "/Tarvon.rb1"), QByteArray("€ ≠"));
    QCOMPARE(hiddenTemps(folder), QStringList());
}

void StoreSaveInTurn::endSavesStopAtTheFirstError() {
    testing::TempHome home;
    home.makeDataFolder();
    const QString folder = home.dataFolder();
    for (int k = 1; k <= 4; ++k)
        writeBytes(folder + QString("/Tarvon.rb%1").arg(k), "old");
    DataFiles files;
    for (int k = 1; k <= 3; ++k)
        files.read(memoPath(k));
    // Read, then made read-only: its save fails as it would one by one.
    QVERIFY(::chmod(QFile::encodeName(folder + "/Tarvon.rb2"), 0444) == 0);
    QStringList notices;
    const QString error = errorOf([&] {
        DataFiles::EndSaves saves(files);
        for (int k = 1; k <= 4; ++k)
            saves.save(memoPath(k), QString("new"), true);
        saves.finish();
    });
    QCOMPARE(error, "Cannot create file " + folder + "/Tarvon.rb2");
    QCOMPARE(readBytes(folder + "/Tarvon.rb1"), QByteArray("new"));
    QCOMPARE(readBytes(folder + "/Tarvon.rb2"), QByteArray("old"));
    QCOMPARE(readBytes(folder + "/Tarvon.rb3"), QByteArray("old"));
    // The file after the error is not set aside either.
    QVERIFY(!QFileInfo::exists(folder + "/Tarvon.rb4.unsaved"));
    QCOMPARE(hiddenTemps(folder), QStringList());
}

void StoreSaveInTurn::twoNamesForOneFile() {
    testing::TempHome home;
    home.makeDataFolder();
    const QString folder = home.dataFolder();
    writeBytes(folder + "/Tarvon.rb1", "caf\xE9");
    QVERIFY(QFile::link(folder + "/Tarvon.rb1", folder + "/Tarvon.rb2"));
    DataFiles files;
    files.read(memoPath(1));
    {
        DataFiles::EndSaves saves(files);
        saves.save(memoPath(1), QString::fromUtf8("€"), true);
        saves.save(memoPath(2), QString::fromUtf8("é"), true);
        saves.finish();
    }
    // The last save wins, in the encoding the first one left (still Windows-1252).
    QCOMPARE(readBytes(folder + "/Tarvon.rb1"), QByteArray("\xE9"));
    QVERIFY(QFileInfo(folder + "/Tarvon.rb2").isSymLink());
}

void StoreSaveInTurn::memosSavedAsTheirTextReads_data() {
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

// The memo's text as a save writes it, and the change against the text at creation, are what
// saveMemoAtEnd finds for the same memo.
void StoreSaveInTurn::memosSavedAsTheirTextReads() {
    QFETCH(QString, text);
    QFETCH(QString, atCreation);
    testing::TempHome home;
    home.makeDataFolder();
    const QString folder = home.dataFolder();
    QWidget host;
    platform::TMemo memo(&host);
    memo.setText(text);
    const QString shown = memo.text();
    for (const QString name : {"one", "batch"}) {
        writeBytes(folder + "/" + name, "not read");
        QDir().mkpath(folder + "/" + name + "-new");
    }
    store::DataFiles files;
    QStringList notices;
    // Files never read: an unchanged text leaves them alone, a changed one is set aside.
    platform::saveMemoAtEnd(files, memo, "c:\\tarvon\\one", atCreation, notices);
    platform::saveMemosAtEnd(files, {{&memo, "c:\\tarvon\\batch", atCreation}}, notices);
    QCOMPARE(QFileInfo::exists(folder + "/batch.unsaved"),
             QFileInfo::exists(folder + "/one.unsaved"));
    QCOMPARE(QFileInfo::exists(folder + "/one.unsaved"), shown != atCreation);
    platform::saveMemosAtEnd(files, {{&memo, "c:\\tarvon\\batch-new/memo", atCreation}}, notices);
    QCOMPARE(readBytes(folder + "/batch-new/memo"), shown.toUtf8());
}

void StoreSaveInTurn::longTextDecodedAcrossPieces_data() {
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

// A long file is decoded in pieces: a character on the border between two, or an error there,
// is read as in a short file.
void StoreSaveInTurn::longTextDecodedAcrossPieces() {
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

QTEST_MAIN(StoreSaveInTurn)
#include "tst_store_saveinturn.moc"
