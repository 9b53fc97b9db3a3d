// Loading a memo file and the whole shut-down: what start-up and closing the window cost.
#include "Figure.h"
#include "Measure.h"
#include "Window.h"

#include "app/DataFileControls.h"
#include "store/DataFiles.h"

#include <algorithm>
#include <QCoreApplication>
#include <QTextCursor>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

void loadFigure(Rounds& r, int memo) {
    const Home home = r.fresh(Data::Big);
    for (int i = 0; i < r.count(); ++i) {
        LoneMemo lone;
        store::DataFiles files;
        double figure = 0;
        {
            const InHome in(home);
            figure = millisecondsOf(
                [&] { app::loadMemo(files, *lone.memo, Home::memoWindowsPath(memo)); });
        }
        // The baseline always reads the UTF-8 file of memo 1.
        r.add(figure, baselineLoadMs(home.memoPath(1), lone.memo->font()));
    }
}

void loadUtf8(Rounds& r) {
    loadFigure(r, 1);
}

void loadWindows1252(Rounds& r) {
    loadFigure(r, 2);
}

// The whole shut-down as the program runs it when the window closes: the term file, the eight
// memos and the settings file, each replaced safely.
void shutDownSave(Rounds& r) {
    const QStringList names = {
        QStringLiteral("com.tvn"),           QStringLiteral("tarvon/Tarvon.rb1"),
        QStringLiteral("tarvon/Tarvon.rb2"), QStringLiteral("tarvon/Tarvon.rb3"),
        QStringLiteral("tarvon/Tarvon.rb4"), QStringLiteral("tarvon/Tarvon.rb5"),
        QStringLiteral("tarvon/Tarvon.rb6"), QStringLiteral("tarvon/Tarvon.rb7"),
        QStringLiteral("tarvon/Tarvon.rb8"), QStringLiteral("tarvon/tarvon.mwt")};
    double saved = 0;
    for (int round = 0; round < r.count(); ++round) {
        const Home home = r.fresh(Data::Big);
        double figure = 0;
        {
            Window window(home);
            // Every memo edited, as a session leaves them: each file is written, none is left
            // as it was read.
            for (platform::TMemo* memo : window.memos()) {
                QTextCursor middle(memo->document());
                middle.setPosition(memo->document()->characterCount() / 2);
                middle.insertText(QStringLiteral("x"));
            }
            QCoreApplication::processEvents();
            figure = millisecondsOf([&] { window.form->shutDown(); });
            if (!window.quiet.boxes.isEmpty())
                throw std::runtime_error("shut-down said: " +
                                         window.quiet.boxes.join(' ').toStdString());
        }
        // The same bytes written and flushed to new files, one after the other and all at once;
        // the better of the two is the floor a save can reach.
        QList<QByteArray> bytes;
        for (const QString& name : names)
            bytes << readFile(home.path + QLatin1Char('/') + name);
        saved = 0;
        for (const QByteArray& b : bytes)
            saved += double(b.size());
        const auto plainFiles = [&] {
            const QString dir = r.freshDir();
            QStringList paths;
            for (int k = 0; k < names.size(); ++k)
                paths << dir + QStringLiteral("/plain%1").arg(k);
            return paths;
        };
        const QStringList serialPaths = plainFiles();
        const double serial = millisecondsOf([&] { writeAndFlushSerially(serialPaths, bytes); });
        const QStringList parallelPaths = plainFiles();
        const double parallel =
            millisecondsOf([&] { writeAndFlushInParallel(parallelPaths, bytes); });
        r.add(figure, std::min(serial, parallel));
    }
    r.setNote(std::to_string(int(saved / double(kMiB) + 0.5)) + " MB in 10 files");
}

} // namespace

std::vector<Figure> loadFigures() {
    return {
        {"load_utf8", "load a 10 MB memo file (UTF-8, CR LF)", "read + decode + setPlainText",
         Kind::Ratio, 1.5, 300, false, loadUtf8},
        {"load_windows1252", "load a 10 MB Windows-1252 memo file", "the same on the UTF-8 file",
         Kind::Ratio, 1.5, 300, false, loadWindows1252},
        {"shutdown_save", "whole shut-down, 8 x 10 MB memos + 2 small files",
         "better of serial / parallel write + fsync", Kind::Ratio, 2.5, 600, false, shutDownSave},
    };
}

} // namespace bench
