// Which machine a sync tool's conflict copy came from: the short device ID in the copy's name, the
// names the tool's configuration gives its devices, and whether the device is this machine.
#include "store/SyncDevices.h"
#include "TestSupport.h"

#include <QtTest>

namespace {

// Two devices as Syncthing's config.xml lists them, and a folder shared with both: the folder's
// device entries carry no name and must not hide the devices' own.
const QByteArray kConfig = R"(<configuration version="37">
    <folder id="tarvon" label="tarvon" path="/home/u/tarvon" type="sendreceive">
        <device id="TGUZKH2-OVXLI2Z-YUYFGZH-NQACAX2-VQNUKIG-MYWMDK3-3NZZPQ5-OMLGQAN" introducedBy=""></device>
        <device id="ABCDEF2-AAAAAAA-BBBBBBB-CCCCCCC-DDDDDDD-EEEEEEE-FFFFFFF-GGGGGGG" introducedBy=""></device>
    </folder>
    <device id="TGUZKH2-OVXLI2Z-YUYFGZH-NQACAX2-VQNUKIG-MYWMDK3-3NZZPQ5-OMLGQAN" name="desktop" compression="metadata">
        <address>dynamic</address>
    </device>
    <device id="ABCDEF2-AAAAAAA-BBBBBBB-CCCCCCC-DDDDDDD-EEEEEEE-FFFFFFF-GGGGGGG" name="laptop">
        <address>dynamic</address>
    </device>
    <device id="ZZZZZZZ-AAAAAAA-BBBBBBB-CCCCCCC-DDDDDDD-EEEEEEE-FFFFFFF-GGGGGGG" name="">
    </device>
    <gui enabled="true"><address>127.0.0.1:8384</address></gui>
</configuration>
)";

// A certificate file whose DER bytes hash, in base 32, to TGUZKH2 (worked out apart from the code).
const QByteArray kCertificate = "-----BEGIN CERTIFICATE-----\n"
                                "bm90IGEgcmVhbCBjZXJ0aWZpY2F0\n"
                                "ZSwgb25seSBieXRlcyB0byBoYXNo\n"
                                "-----END CERTIFICATE-----\n";

} // namespace

class SyncDevices : public QObject {
    Q_OBJECT
private slots:
    void deviceInName_data();
    void deviceInName();
    void namesFromConfig();
    void thisMachine();
    void machineOfCopy_data();
    void machineOfCopy();
};

void SyncDevices::deviceInName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("device");
    QTest::newRow("a memo") << "Tarvon.sync-conflict-20261221-101500-ABCDEF2.rb1" << "ABCDEF2";
    QTest::newRow("no extension") << "notes.sync-conflict-20261221-101500-7QXKZ2A" << "7QXKZ2A";
    QTest::newRow("a copy of a copy")
        << "Tarvon.sync-conflict-20261221-101500-ABCDEF2.sync-conflict-20261222-090000-TGUZKH2.rb1"
        << "TGUZKH2";
    QTest::newRow("another tool's") << "Tarvon (conflicted copy 2026-12-21 101500).rb1" << "";
    QTest::newRow("the file itself") << "Tarvon.rb1" << "";
    QTest::newRow("too short an ID") << "Tarvon.sync-conflict-20261221-101500-ABC.rb1" << "";
}

void SyncDevices::deviceInName() {
    QFETCH(QString, name);
    QFETCH(QString, device);
    QCOMPARE(store::conflictCopyDevice(name), device);
}

void SyncDevices::namesFromConfig() {
    const std::map<QString, QString> names = store::syncthingDeviceNames(kConfig);
    QCOMPARE(names, (std::map<QString, QString>{{"TGUZKH2", "desktop"}, {"ABCDEF2", "laptop"}}));
    QVERIFY(store::syncthingDeviceNames("<configuration><device id=\"AB").empty());
    QVERIFY(store::syncthingDeviceNames("not xml at all").empty());
}

void SyncDevices::thisMachine() {
    QCOMPARE(store::syncthingDeviceOf(kCertificate), QString("TGUZKH2"));
    QCOMPARE(store::syncthingDeviceOf("no certificate"), QString());
}

void SyncDevices::machineOfCopy_data() {
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QString>("name"); // empty: none known
    QTest::addColumn<bool>("here");
    QTest::newRow("the other machine")
        << "Tarvon.sync-conflict-20261221-101500-ABCDEF2.rb1" << "laptop" << false;
    QTest::newRow("this machine") << "Tarvon.sync-conflict-20261221-101500-TGUZKH2.rb1" << "desktop"
                                  << true;
    QTest::newRow("a device never named")
        << "Tarvon.sync-conflict-20261221-101500-ZZZZZZZ.rb1" << "" << false;
    QTest::newRow("a device not in the configuration")
        << "Tarvon.sync-conflict-20261221-101500-QQQQQQQ.rb1" << "" << false;
}

// Read from the second of the places Syncthing may keep its configuration, where older releases
// do; the first holds none.
void SyncDevices::machineOfCopy() {
    QFETCH(QString, copy);
    QFETCH(QString, name);
    QFETCH(bool, here);
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath("config/syncthing"));
    testing::writeBytes(home.filePath("config/syncthing/config.xml"), kConfig);
    testing::writeBytes(home.filePath("config/syncthing/cert.pem"), kCertificate);
    const QStringList configs{home.filePath("state/syncthing/config.xml"),
                              home.filePath("config/syncthing/config.xml")};
    const std::optional<store::SyncMachine> machine = store::conflictCopyMachine(copy, configs);
    QCOMPARE(machine.has_value(), !name.isEmpty());
    if (machine) {
        QCOMPARE(machine->name, name);
        QCOMPARE(machine->here, here);
    }
}

QTEST_MAIN(SyncDevices)
#include "tst_syncdevices.moc"
