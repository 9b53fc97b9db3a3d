/*
 * Finds the machine behind a conflict copy by joining three sources on the seven-character short
 * device ID: the mark in the file name, the device names in a configuration, and the hash of the
 * certificate beside that configuration. conflictCopyMachine runs the lookup and stops at the
 * first configuration that names the device; the other functions each supply one source or the
 * paths to search.
 */
#include "store/SyncDevices.h"

#include "store/FileRead.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace store {

namespace {

// A configuration holds a few devices and folders; anything far larger is not one.
constexpr qint64 kLargestConfig = 16 * 1024 * 1024;

// The fallback is appended straight to the home path, so it must begin with a slash.
QString xdgFolder(const char* variable, const QString& fallback) {
    const QByteArray value = qgetenv(variable);
    // A relative XDG path is to be ignored, as if unset.
    return !value.isEmpty() && value.startsWith('/') ? QFile::decodeName(value)
                                                     : QDir::homePath() + fallback;
}

} // namespace

QString conflictCopyDevice(const QString& fileName) {
    static const QRegularExpression mark(
        QStringLiteral(R"(\.sync-conflict-\d{8}-\d{6}-([A-Z0-9]{7}))"));
    QString device;
    // Each match overwrites the one before, which leaves the ID of the last mark.
    for (auto matches = mark.globalMatch(fileName); matches.hasNext();)
        device = matches.next().captured(1);
    return device;
}

std::map<QString, QString> syncthingDeviceNames(const QByteArray& configXml) {
    std::map<QString, QString> names;
    QXmlStreamReader xml(configXml);
    int depth = 0;
    // atEnd() also turns true on a parse error, so a broken file ends the loop and the names read
    // up to there are kept.
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            // The devices themselves stand right under the root; those inside a folder only
            // say who shares it, and carry no name.
            if (depth != 2 || xml.name() != QLatin1String("device"))
                break;
            const QXmlStreamAttributes attributes = xml.attributes();
            // The dashes go first, so that the length check and the cut to seven count ID
            // characters only.
            const QString id = attributes.value(QLatin1String("id")).toString().remove(u'-');
            const QString name = attributes.value(QLatin1String("name")).toString().trimmed();
            // first(7) needs at least seven characters. emplace keeps the first name when two
            // devices share a short ID.
            if (id.size() >= 7 && !name.isEmpty())
                names.emplace(id.first(7).toUpper(), name);
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return names;
}

QStringList syncthingConfigFiles() {
    return {xdgFolder("XDG_STATE_HOME", QStringLiteral("/.local/state")) +
                QStringLiteral("/syncthing/config.xml"),
            xdgFolder("XDG_CONFIG_HOME", QStringLiteral("/.config")) +
                QStringLiteral("/syncthing/config.xml")};
}

QString syncthingDeviceOf(const QByteArray& certificatePem) {
    static const QByteArray begin = "-----BEGIN CERTIFICATE-----";
    static const QByteArray end = "-----END CERTIFICATE-----";
    const qsizetype from = certificatePem.indexOf(begin);
    const qsizetype to = from < 0 ? -1 : certificatePem.indexOf(end, from);
    if (to < 0)
        return QString();
    // simplified() turns line breaks into spaces, which fromBase64 skips by default.
    const QByteArray der = QByteArray::fromBase64(
        certificatePem.mid(from + begin.size(), to - from - begin.size()).simplified());
    if (der.isEmpty())
        return QString();
    const QByteArray hash = QCryptographicHash::hash(der, QCryptographicHash::Sha256);
    // Base 32 (RFC 4648): five bits a character, from the first byte's highest bit on.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString id;
    quint64 bits = 0;
    // Seven characters need 35 bits, so five bytes (40 bits) are enough.
    for (int i = 0; i < 5; ++i)
        bits = (bits << 8) | quint8(hash[i]);
    // The shift runs from 35 down to 5, leaving the lowest five bits unused. Hash bytes FF 00 at
    // the start give 11111 (31, "7"), then 11100 (28, "4").
    for (int shift = 35; id.size() < 7; shift -= 5)
        id += QLatin1Char(alphabet[(bits >> shift) & 31]);
    return id;
}

std::optional<SyncMachine> conflictCopyMachine(const QString& fileName,
                                               const QStringList& configFiles) {
    const QString device = conflictCopyDevice(fileName);
    if (device.isEmpty())
        return std::nullopt;
    for (const QString& path : configFiles) {
        // A configuration that is missing, unreadable or too large is passed over for the next
        // one.
        const FileBytes config = readRegularFile(path, kLargestConfig);
        if (config.status != FileBytes::Status::Read)
            continue;
        const std::map<QString, QString> names = syncthingDeviceNames(config.bytes);
        const auto found = names.find(device);
        if (found == names.end())
            continue;
        const FileBytes certificate = readRegularFile(
            QFileInfo(path).dir().filePath(QStringLiteral("cert.pem")), kLargestConfig);
        // Without a readable certificate the name is still returned, with here false.
        const bool here = certificate.status == FileBytes::Status::Read &&
                          syncthingDeviceOf(certificate.bytes) == device;
        return SyncMachine{found->second, here};
    }
    return std::nullopt;
}

} // namespace store
