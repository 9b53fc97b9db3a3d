#include "app/DataFileControls.h"
#include "base/TError.h"
#include "platform/TMemo.h"
#include "store/DataFiles.h"
#include "store/TextEncoding.h"
#include "TestSupport.h"

#include <QtTest>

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
    void twoNamesForOneFile();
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

    QCOMPARE(files.saveAtEnd(memoPath(1), QString::fromUtf8("né"), true).outcome, Outcome::Written);
    QCOMPARE(files.saveAtEnd(memoPath(2), "two", true).outcome, Outcome::Written);
    QCOMPARE(files.saveAtEnd(memoPath(3), "unchanged", false).outcome, Outcome::LeftAsItWas);
    const DataFiles::EndSave aside = files.saveAtEnd(memoPath(4), "typed", true);
    QCOMPARE(aside.outcome, Outcome::SetAside);
    QCOMPARE(aside.asidePath, folder + "/Tarvon.rb4.unsaved");
    QCOMPARE(files.saveAtEnd(memoPath(5), "new file", true).outcome, Outcome::Written);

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
