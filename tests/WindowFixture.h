// The main window as tests build it: over a temporary home holding a set of data files, its
// services recorded; shown or not, started at once or once the test has changed the files.
#pragma once

#include "platform/services/Fonts.h"
#include "TestSupport.h"
#include "ui/MWform.h"

#include <functional>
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

// A first run's files: eight empty memos, the given settings, an empty term list.
inline FileSet
firstRunFiles(const QByteArray& settings =
                  "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n16777215\r\n0\r\n14\r\n") {
    FileSet files{{kTermFile, QByteArray()}, {kSettingsFile, settings}};
    for (int k = 1; k <= 8; ++k)
        files[memoFileName(k)] = QByteArray();
    return files;
}

// Every file with distinct contents, so that a check can tell each byte of each file.
inline FileSet completeFiles() {
    FileSet files;
    files[kTermFile] = "alpha\r\nbeta\r\n";
    for (int k = 1; k <= 8; ++k)
        files[memoFileName(k)] = "memo " + QByteArray::number(k) + "\r\nsecond line";
    files[kSettingsFile] = "One\r\nTwo\r\nThree\r\nFour\r\nFive\r\nSix\r\nSeven\r\nEight\r\n"
                           "255\r\n16711680\r\n14\r\nafter the last\r\n";
    return files;
}

// The set without the data folder: only the term list is left.
inline FileSet withoutDataFolder(const FileSet& files) {
    FileSet left;
    if (files.contains(kTermFile))
        left[kTermFile] = files.at(kTermFile);
    return left;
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

// How a Window is built.
struct WindowOptions {
    bool shown = false;      // a normal window, active and exposed
    bool startLater = false; // built by start(), once the test has changed the files
    bool anotherCopyRunning = false;
    std::function<void(platform::Services&)> adjustServices = {};
    // Given: the memos' files are read ahead as the program starts, then this runs, and only
    // then is the window made.
    std::function<void()> afterReadAhead = {};
};

// The program's waits on the desktop's clock, as it runs, instead of the test's, which moves only
// when the test moves it.
inline WindowOptions onDesktopClock(WindowOptions options) {
    options.adjustServices = [adjust =
                                  std::move(options.adjustServices)](platform::Services& services) {
        const platform::Services desktop = platform::desktopServices();
        services.now = desktop.now;
        services.timer = desktop.timer;
        if (adjust)
            adjust(services);
    };
    return options;
}

// The window over a home holding `files`: built (start-up runs) on creation unless told to wait
// for start(), shut down by close().
struct Window {
    using Options = WindowOptions;

    explicit Window(const FileSet& files = firstRunFiles(), Options options = {})
        : options_(std::move(options)) {
        platform::installFontSubstitutes();
        writeFiles(home, files);
        if (!options_.startLater)
            start();
    }
    ~Window() {
        form.reset();
        app.reset();
    }

    void start() {
        platform::Services services = recorder.services();
        if (options_.adjustServices)
            options_.adjustServices(services);
        form.reset();
        app = std::make_unique<platform::TApplication>(services);
        app->setTitle(QStringLiteral("Tarvoner 1.0"));
        store::DataFiles::ReadsAhead memoReads;
        if (options_.afterReadAhead) {
            memoReads = store::DataFiles::readAhead(store::memoFileNames());
            options_.afterReadAhead();
        }
        form = std::make_unique<TForm1>(*app, options_.anotherCopyRunning, std::move(memoReads));
        if (options_.shown) {
            form->showNormal();
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        }
    }
    void close() { form->shutDown(); }
    // Ends the program and starts it again over the same files.
    void restart() {
        close();
        start();
    }

    void clickTab(int page) const {
        platform::TTabStrip* strip = form->Tabber->tabStrip();
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(page).center());
    }
    QString path(const QString& name) const { return home.file(name); }

    TempHome home;
    Recorder recorder;
    std::unique_ptr<platform::TApplication> app;
    std::unique_ptr<TForm1> form;

private:
    Options options_;
};

// What the settings lines set in a window, one line each: the tab names, each memo's
// background, text colour and size, and the size box.
inline QString settingsShown(const TForm1& f) {
    QStringList shown;
    QStringList tabs;
    for (int k = 1; k <= 8; ++k)
        tabs << f.Tabber->pageCaption(k);
    shown << "tabs " + tabs.join('|');
    for (int k = 1; k <= 8; ++k) {
        const platform::TMemo& memo = *f.memoOfPage(k);
        shown << QStringLiteral("memo %1: %2 %3 %4")
                     .arg(k)
                     .arg(memo.color().value)
                     .arg(memo.fontColor().value)
                     .arg(memo.fontSize());
    }
    shown << "size box " + f.Fonsize->currentText();
    return shown.join('\n');
}

// completeFiles()' settings as another program or machine changed them: the second tab renamed
// and every number changed.
inline const QByteArray kChangedSettings =
    "One\r\nSecond\r\nThree\r\nFour\r\nFive\r\nSix\r\nSeven\r\nEight\r\n"
    "65280\r\n255\r\n20\r\nafter the last\r\n";

// The settings files that arrive while the window runs, with the error start-up gives for each
// (none for the good one): kChangedSettings, and as many bad ones with one line each that start-up
// would not take. Columns "settings" (QByteArray) and "error" (QString).
inline void settingsRows() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("error");
    const auto with = [](int line, const QByteArray& text) {
        QList<QByteArray> lines = kChangedSettings.split('\n');
        lines[line] = text + '\r';
        return lines.join('\n');
    };
    QTest::newRow("good") << kChangedSettings << QString();
    QTest::newRow("bad colour") << with(8, "2147483648")
                                << "'2147483648' is not a valid integer value.";
    QTest::newRow("bad size") << with(10, "20pt") << "'20pt' is not a valid integer value.";
    // Ten lines: the last one ends the file.
    QTest::newRow("missing line") << kChangedSettings.left(kChangedSettings.indexOf("\r\n20\r\n"))
                                  << "'' is not a valid integer value.";
    QTest::newRow("not a number") << with(9, "blue") << "'blue' is not a valid integer value.";
}

// What a window shows once start-up read completeFiles() with these settings.
inline QString settingsShownAtStart(const QByteArray& settings) {
    FileSet files = completeFiles();
    files[kSettingsFile] = settings;
    const Window window(files);
    return settingsShown(*window.form);
}

} // namespace testing
