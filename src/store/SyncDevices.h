#pragma once

#include <map>
#include <optional>
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace store {

// Which machine a sync tool's conflict copy came from, by the name the user gave that machine in
// the tool, so that a notice and the conflict markers can say "laptop" rather than a code.
// Syncthing ends a conflict copy's name with the short ID of the device that made it (the first
// 7 characters of its device ID, see ConflictCopies.h for the whole mark), and its configuration
// names each device. The configuration is only ever read.

// The short device ID a Syncthing conflict copy's name carries ("Tarvon.sync-conflict-20261221-
// 101500-ABCDEF2.rb1" gives "ABCDEF2"; of a copy of a copy, the last); empty when it has none.
QString conflictCopyDevice(const QString& fileName);

// The devices a Syncthing configuration (its config.xml) names, by short ID; a device without a
// name is left out.
std::map<QString, QString> syncthingDeviceNames(const QByteArray& configXml);

// Where Syncthing keeps this user's configuration: $XDG_STATE_HOME/syncthing/config.xml (by
// default ~/.local/state/syncthing), where newer releases put it, then
// $XDG_CONFIG_HOME/syncthing/config.xml (~/.config/syncthing), where older ones did.
QStringList syncthingConfigFiles();

// The short ID of the device a Syncthing certificate (its cert.pem, beside config.xml) stands for:
// a device ID is the SHA-256 of the certificate, in base 32. Empty for no certificate.
QString syncthingDeviceOf(const QByteArray& certificatePem);

// The machine a conflict copy came from: its name, from the first of the configurations that
// names its device, and whether that is this machine (the configuration's own certificate); a
// sync tool keeps the losing version under the name of the device that made it, which may be
// this one. Nothing when no configuration knows the device (no such tool, a device never named).
struct SyncMachine {
    QString name;
    bool here = false;
};
std::optional<SyncMachine>
conflictCopyMachine(const QString& fileName,
                    const QStringList& configFiles = syncthingConfigFiles());

} // namespace store
