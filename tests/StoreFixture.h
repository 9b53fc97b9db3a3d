// A temporary home holding a complete set of data files with distinct contents, and a main window
// built over it with recorded services; checks compare every data file byte for byte.
#pragma once

#include "platform/Fonts.h"
#include "TestSupport.h"
#include "ui/MWform.h"

#include <map>
#include <memory>
#include <QtTest>

namespace testing {

// Every data file by its path under the home folder.
using FileSet = std::map<QString, QByteArray>;

inline QString memoFileName(int k) {
    return QStringLiteral("tarvon/Tarvon.rb%1").arg(k);
}
inline const QString kTermFile = QStringLiteral("com.tvn");
inline const QString kSettingsFile = QStringLiteral("tarvon/tarvon.mwt");

inline FileSet completeFiles() {
    FileSet files;
    files[kTermFile] = "alpha\r\nbeta\r\n";
    for (int k = 1; k <= 8; ++k)
        files[memoFileName(k)] = "memo " + QByteArray::number(k) + "\r\nsecond line";
    files[kSettingsFile] = "One\r\nTwo\r\nThree\r\nFour\r\nFive\r\nSix\r\nSeven\r\nEight\r\n"
                           "255\r\n16711680\r\n14\r\nafter the last\r\n";
    return files;
}

inline void writeFiles(const TempHome& home, const FileSet& files) {
    for (const auto& [name, bytes] : files) {
        QDir(home.path()).mkpath(QFileInfo(name).path());
        writeBytes(home.file(name), bytes);
    }
}

// The files of the set that differ from it on disk, described; empty when every byte matches.
inline QString differences(const TempHome& home, const FileSet& files) {
    QStringList found;
    for (const auto& [name, bytes] : files) {
        const QByteArray actual = readBytes(home.file(name));
        if (actual != bytes)
            found << QStringLiteral("%1 holds \"%2\" instead of \"%3\"")
                         .arg(name, QString::fromLatin1(actual.toPercentEncoding(" ")),
                              QString::fromLatin1(bytes.toPercentEncoding(" ")));
    }
    return found.join(QStringLiteral("; "));
}

// The window over a home: built (start-up runs) on creation, shut down by close().
struct StoreForm {
    TempHome home;
    Recorder recorder;
    std::unique_ptr<platform::TApplication> app;
    std::unique_ptr<TForm1> form;

    explicit StoreForm(const FileSet& files) {
        platform::installFontSubstitutes();
        writeFiles(home, files);
    }
    void start() {
        app = std::make_unique<platform::TApplication>(recorder.services());
        app->setTitle(QStringLiteral("Tarvoner 1.0"));
        form = std::make_unique<TForm1>(*app, false);
    }
    void close() { form->shutDown(); }
    ~StoreForm() {
        form.reset();
        app.reset();
    }
    QString path(const QString& name) const { return home.file(name); }
};

} // namespace testing
