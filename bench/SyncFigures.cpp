// Another program's saves: a memo taking a file replaced elsewhere, and the three-way merge.
#include "Figure.h"
#include "Measure.h"
#include "Window.h"

#include "app/DataFileWatch.h"
#include "base/LineEnds.h"
#include "store/DataFiles.h"
#include "store/TextMerge.h"

#include <algorithm>
#include <cstdio>
#include <QFile>
#include <QPlainTextEdit>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

// Memo A (10 MB) shown and counted, then its file replaced by rename as a sync tool does, with a
// few lines changed in the middle and one added at the end: the longest the event loop is held
// from the rename until the memo shows the new text and has counted its lines. The baseline is
// setPlainText of the same text in a plain editor of the memo's size and font, the least a
// reload could cost without keeping the undo and the caret.
void reloadStall(Rounds& r) {
    double longestWaitMs = 0;
    for (int round = 0; round < r.count(); ++round) {
        const Home home = r.fresh(Data::One);
        const QString original = QString::fromUtf8(readFile(home.memoPath(1)));
        QString changed = original;
        for (int i = 1; i <= 5; ++i) {
            const qsizetype at = changed.indexOf(QStringLiteral("\r\n"), changed.size() * i / 10);
            changed.insert(at, QStringLiteral(" (changed elsewhere)"));
        }
        changed += QStringLiteral("\r\nadded on another machine");
        const QByteArray bytes = changed.toUtf8();
        double baseline = 0;
        {
            QWidget host;
            auto* editor = new QPlainTextEdit(&host);
            editor->setGeometry(kMemoGeometry);
            Window fonts(r.fresh(Data::Empty));
            editor->setFont(fonts.form->MemA->font());
            editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            baseline = millisecondsOf([&] { editor->setPlainText(changed); });
        }
        Window window(home);
        const app::DataFileWatch watch(*window.form);
        window.showNormal();
        window.clickTab(1);
        platform::TMemo& memo = *window.form->MemA;
        waitUntil([&] { return memo.linesCounted(); }, 60'000);
        // The new file is made beforehand; what is measured starts with its rename.
        const QString path = home.memoPath(1);
        writeFile(path + QStringLiteral(".sync"), bytes);
        const int revision = memo.document()->revision();
        StallWatch stalls(1);
        stalls.start();
        if (::rename(QFile::encodeName(path + QStringLiteral(".sync")).constData(),
                     QFile::encodeName(path).constData()) != 0)
            throw std::runtime_error("the file could not be replaced");
        waitUntil(
            [&] {
                return memo.document()->revision() != revision && watch.idle() &&
                       memo.linesCounted();
            },
            60'000);
        stalls.stop();
        longestWaitMs = std::max(longestWaitMs, stalls.elapsedMs());
        if (memo.text() != changed)
            throw std::runtime_error("the memo did not take the new file");
        r.add(stalls.worstMs(), baseline);
    }
    r.setNote("shown and counted within " + std::to_string(int(longestWaitMs + 0.5)) + " ms");
}

// The merge of a 10 MB memo changed here near its start with its file changed elsewhere near
// its end, as the program makes it (the texts in memory); against reading the file as start-up
// does (read and decode).
void merge10Mb(Rounds& r) {
    for (int round = 0; round < r.count(); ++round) {
        const Home home = r.fresh(Data::One);
        double baseline = 0;
        QString base;
        {
            const InHome in(home);
            store::DataFiles files;
            baseline = millisecondsOf([&] { base = files.read(Home::memoWindowsPath(1)); });
        }
        base = base::toCrLf(base);
        QString ours = base, theirs = base;
        ours.insert(ours.indexOf(QStringLiteral("\r\n"), 100), QStringLiteral(" typed here"));
        ours.prepend(QStringLiteral("a new first line\r\n"));
        theirs.insert(theirs.lastIndexOf(QStringLiteral("\r\n"), theirs.size() - 100),
                      QStringLiteral(" saved elsewhere"));
        theirs.append(QStringLiteral("\r\na new last line"));
        store::MergedText merged;
        const double figure = millisecondsOf([&] {
            merged = store::mergeText(base, ours, theirs, QStringLiteral("ours"),
                                      QStringLiteral("theirs"));
        });
        if (merged.conflicts || !merged.text.startsWith(QStringLiteral("a new first line")) ||
            !merged.text.endsWith(QStringLiteral("a new last line")) ||
            merged.text.size() != ours.size() + theirs.size() - base.size())
            throw std::runtime_error("the merge lost a change");
        r.add(figure, baseline);
    }
}

} // namespace

std::vector<Figure> syncFigures() {
    return {
        {"reload_stall", "longest event-loop stall, 10 MB memo taking a file replaced elsewhere",
         "setPlainText of the same text", Kind::Excess, 50.0, 600, false, reloadStall},
        {"merge_10mb", "three-way merge of a 10 MB memo, edits at both ends", "reading the file",
         Kind::Ratio, 2.0, 300, false, merge10Mb},
    };
}

} // namespace bench
