#include "app/DataFileWatch.h"

#include "app/DataFileControls.h"
#include "base/LineEnds.h"
#include "config/SettingsMemo.h"
#include "platform/MemoUpdate.h"
#include "store/IntegerText.h"
#include "store/SearchTerms.h"
#include "store/SettingsLines.h"
#include "store/TextMerge.h"
#include "ui/MWform.h"

#include <QFileInfo>
#include <QTextDocument>

namespace app {

using store::DataFiles;

DataFileWatch::DataFileWatch(TForm1& form)
    : form_(form) {
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &DataFileWatch::settle);
    countWait_.setInterval(50);
    connect(&countWait_, &QTimer::timeout, this, [this] { showCountWhenDone(countedPage_); });
    QStringList files;
    for (const store::DataFile file : store::kDataFiles) {
        seen_[store::indexOf(file)] = form_.dataFiles().lastStamp(store::windowsPath(file));
        files << form_.dataFiles().mappedPath(store::windowsPath(file));
    }
    for (int page = 1; page <= 8; ++page)
        synced_[std::size_t(page - 1)] = form_.memoOfPage(page)->document()->revision();
    connect(&watch_, &platform::FileWatch::touched, this, &DataFileWatch::touched);
    watch_.watch(files);
}

void DataFileWatch::touched() {
    DataFiles& files = form_.dataFiles();
    bool any = false;
    for (const store::DataFile file : store::kDataFiles) {
        const QString path = store::windowsPath(file);
        if (!files.isKnown(path))
            continue;
        const store::FileStamp now = store::stampOf(files.mappedPath(path));
        const std::size_t i = store::indexOf(file);
        if (now == seen_[i])
            continue;
        seen_[i] = now;
        pending_[i] = any = true;
    }
    // Every change starts the wait again: a file is read once it has been quiet that long.
    if (any)
        settle_.start(kSettleTime);
}

void DataFileWatch::settle() {
    DataFiles& files = form_.dataFiles();
    bool waiting = false;
    for (const store::DataFile file : store::kDataFiles) {
        const std::size_t i = store::indexOf(file);
        if (!pending_[i])
            continue;
        const store::FileStamp now = store::stampOf(files.mappedPath(store::windowsPath(file)));
        if (now != seen_[i]) {
            seen_[i] = now;
            waiting = true;
            continue;
        }
        // Another machine's save waits a moment for its record, which tells what it was made from.
        if (!files.readyToTake(store::windowsPath(file))) {
            waiting = true;
            continue;
        }
        pending_[i] = false;
        if (const auto change = files.readChange(store::windowsPath(file)))
            take(file, *change);
    }
    if (waiting)
        settle_.start(kSettleTime);
}

void DataFileWatch::take(store::DataFile file, const DataFiles::Change& change) {
    if (file == store::DataFile::Settings)
        takeSettings(change);
    else if (file == store::DataFile::Terms)
        takeTerms(change);
    else
        takeMemo(store::pageOf(file), change);
}

void DataFileWatch::takeMemo(int page, const DataFiles::Change& change) {
    platform::TMemo& memo = *form_.memoOfPage(page);
    int& synced = synced_[std::size_t(page - 1)];
    const QString fileName =
        QFileInfo(form_.dataFiles().mappedPath(store::memoFileName(page))).fileName();
    const QString tab = form_.Tabber->pageCaption(page);
    if (memo.document()->revision() == synced && !change.concurrent) {
        // Untouched since it held the file's text: the new text replaces it.
        platform::replaceAsOneStep(memo, change.base, change.text);
        synced = memo.document()->revision();
    } else {
        const QString ours = memo.text();
        const QString theirs = base::toCrLf(change.text);
        const store::MergedText merged =
            store::mergeText(base::toCrLf(change.base), ours, theirs,
                             QStringLiteral("tab %1, as typed here").arg(tab),
                             QStringLiteral("%1, as another program saved it").arg(fileName));
        platform::replaceAsOneStep(memo, ours, merged.text);
        if (merged.text == theirs)
            synced = memo.document()->revision();
        if (merged.conflicts)
            tell(QStringLiteral("%1 was changed by another program while the memo of tab %2 had "
                                "changes of its own. Where both changed the same lines, the memo "
                                "now holds both versions, between lines of <<<<<<< and >>>>>>>")
                     .arg(fileName, tab));
    }
    showCountWhenDone(page);
}

void DataFileWatch::takeSettings(const DataFiles::Change& change) {
    platform::TMemo& settings = *form_.secret;
    // This run's settings as shut-down would write them: the colours and the size live in the
    // first memo until then.
    const QString held = settings.text();
    const QString ours = config::settingsAtEnd(settings, *form_.MemA);
    const QString theirs = base::toCrLf(change.text);
    const store::MergedText merged = store::mergeSettings(base::toCrLf(change.base), ours, theirs);
    if (merged.conflicts) {
        QString attempted;
        const QString aside =
            form_.dataFiles().writeBeside(store::kSettingsFileName, theirs, &attempted);
        const QString stored = form_.dataFiles().mappedPath(store::kSettingsFileName);
        tell(aside.isEmpty()
                 ? QStringLiteral("%1 was changed by another program in settings this run changed "
                                  "too; this run's settings stay, and the other program's could "
                                  "not be kept: Cannot create file %2")
                       .arg(stored, attempted)
                 : QStringLiteral("%1 was changed by another program in settings this run changed "
                                  "too; this run's settings stay, and the other program's were "
                                  "saved to %2")
                       .arg(stored, aside));
    }
    if (merged.text == ours)
        return;
    platform::replaceAsOneStep(settings, held, merged.text);
    // What changed takes effect as start-up applies it.
    const auto changedLine = [&](int index) {
        const QString line = store::settingsLine(merged.text, index);
        return line != store::settingsLine(ours, index) ? std::optional(line) : std::nullopt;
    };
    for (int k = 1; k <= 8; ++k)
        if (const auto name = changedLine(k - 1))
            form_.Tabber->setPageCaption(k, *name);
    const auto number = [&](int index) {
        const auto line = changedLine(index);
        return line ? store::parseInteger(*line) : std::nullopt;
    };
    const auto colour = number(8), fontColour = number(9), size = number(10);
    for (int k = 1; k <= 8; ++k) {
        platform::TMemo& memo = *form_.memoOfPage(k);
        if (colour)
            memo.setColor(platform::TColor{*colour});
        if (fontColour)
            memo.setFontColor(platform::TColor{*fontColour});
        if (size)
            memo.setFontSize(*size);
    }
    if (size)
        form_.Fonsize->setEditText(QString::number(form_.MemA->fontSize()));
}

void DataFileWatch::takeTerms(const DataFiles::Change& change) {
    const QStringList theirs = store::splitTerms(change.text);
    form_.dataFiles().alsoHolds(store::kTermFileName, store::joinTerms(theirs));
    const QStringList ours = comboItems(*form_.combo);
    const QStringList merged = store::mergeTerms(store::splitTerms(change.base), ours, theirs);
    if (merged != ours)
        setTerms(*form_.combo, merged);
}

// "Items" shows the line count of the memo in view; a memo with new text counts its lines
// while the event loop is idle, and the caption follows once it is done.
void DataFileWatch::showCountWhenDone(int page) {
    platform::TMemo* memo = form_.memoOfPage(page);
    if (!memo || form_.Tabber->currentIndex() != page) {
        countWait_.stop();
        return;
    }
    if (!memo->linesCounted()) {
        countedPage_ = page;
        countWait_.start();
        return;
    }
    countWait_.stop();
    form_.MC->setCaption(QStringLiteral("Items ") + QString::number(memo->lineCount()));
}

void DataFileWatch::tell(const QString& text) {
    form_.application().tell(&form_, text, platform::BoxIcon::None, true);
}

} // namespace app
