#include "app/SyncCopies.h"

#include "app/DataFileControls.h"
#include "base/LineEnds.h"
#include "base/TError.h"
#include "config/SettingsMemo.h"
#include "platform/MemoUpdate.h"
#include "store/FileRead.h"
#include "store/SearchTerms.h"
#include "store/TextEncoding.h"
#include "store/TextMerge.h"
#include "ui/MWform.h"

#include <QDir>
#include <QFileInfo>

namespace app {

namespace {

QStringList dataFiles() {
    QStringList names;
    for (const store::DataFile file : store::kDataFiles)
        names << store::windowsPath(file);
    return names;
}

} // namespace

SyncCopies::SyncCopies(TForm1& form, QString asideFolder)
    : form_(form)
    , aside_(std::move(asideFolder)) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &SyncCopies::look);
    later_.setSingleShot(true);
    connect(&later_, &QTimer::timeout, this, &SyncCopies::look);
    connect(&watch_, &platform::FileWatch::touched, this, [this] {
        if (!retry_.isActive())
            retry_.start(0);
    });
}

void SyncCopies::start() {
    if (std::exchange(started_, true))
        return;
    // The folders the files are in are watched with them: a copy appears there.
    QStringList files;
    for (const QString& name : dataFiles())
        files << form_.dataFiles().mappedPath(name);
    watch_.watch(files);
    look();
}

void SyncCopies::look() {
    std::map<QString, QStringList> byFolder; // file names by their folder
    for (const QString& name : dataFiles()) {
        const QFileInfo file(form_.dataFiles().mappedPath(name));
        byFolder[file.absolutePath()] << file.fileName();
    }
    QStringList told;
    bool waiting = false;
    bool later = false;
    QSet<QString> present;
    for (const auto& [folder, names] : byFolder) {
        for (const store::ConflictCopy& copy : store::findConflictCopies(folder, names)) {
            present << copy.path;
            if (left_.contains(copy.path))
                continue;
            const Step step = takeIn(copy, told);
            if (step == Step::Wait)
                waiting = true;
            else if (step == Step::Later)
                later = true;
            else if (step == Step::Leave)
                left_ << copy.path;
        }
    }
    std::erase_if(seen_, [&](const auto& entry) { return !present.contains(entry.first); });
    if (!told.isEmpty())
        tell(told.join(QStringLiteral("\n\n")));
    if (waiting)
        retry_.start(int(kSettleTime.count()) / 2);
    if (later && !later_.isActive())
        later_.start(kLaterTime);
}

SyncCopies::Step SyncCopies::takeIn(const store::ConflictCopy& copy, QStringList& told) {
    store::DataFiles& files = form_.dataFiles();
    const QString copyPath = copy.path;
    QString windowsPath;
    for (const QString& name : dataFiles()) {
        const QFileInfo file(files.mappedPath(name));
        if (file.fileName() == copy.original &&
            file.absolutePath() == QFileInfo(copyPath).absolutePath())
            windowsPath = name;
    }
    // A file this run could not read has nothing to merge into; the copy waits for a run that
    // can.
    if (windowsPath.isEmpty() || !files.isKnown(windowsPath))
        return Step::Leave;
    // The file itself is taken in first (a sync tool puts the other version in its place as it
    // makes the copy): until this run knows the file as it is now, the copy waits.
    if (!files.isCurrent(windowsPath))
        return Step::Wait;
    const store::FileStamp stamp = store::stampOf(copyPath);
    Seen& seen = seen_[copyPath];
    if (!seen.since.isValid() || seen.stamp != stamp) {
        seen = Seen{stamp, {}};
        seen.since.start();
        return Step::Wait;
    }
    if (seen.since.elapsed() < kSettleTime.count())
        return Step::Wait;

    const store::FileBytes bytes =
        store::readRegularFile(copyPath, qint64(store::kMemoCapacity) * 4);
    const QString copyName = QFileInfo(copyPath).fileName();
    if (bytes.status != store::FileBytes::Status::Read) {
        told << QStringLiteral("%1, a sync tool's copy of %2, could not be read, so it was left "
                               "where it is")
                    .arg(copyPath, files.mappedPath(windowsPath));
        return Step::Leave;
    }
    const store::DataFiles::CopyPlan plan = files.planCopy(windowsPath, bytes.bytes);
    using Kind = store::DataFiles::CopyPlan::Kind;
    // Another machine's version, which that machine merges and moves aside; looked at again
    // until it is gone, or in what this run holds, or left too long.
    if (plan.kind == Kind::NotOurs)
        return Step::Later;
    if (plan.kind == Kind::Wait)
        return Step::Wait;
    QString reason;
    if (plan.kind == Kind::AlreadyIn) {
        // Merged before, here or on another machine: merged again, its lines would come twice.
        if (store::moveInto(copyPath, aside_, &reason).isEmpty())
            return Step::Leave;
        return Step::Done;
    }
    const QString into =
        merge(windowsPath, copyPath, store::decodeText(bytes.bytes).text, plan.base);
    files.mergedIn(windowsPath, store::FileVersion{{}, bytes.bytes}.checksum());
    const QString moved = store::moveInto(copyPath, aside_, &reason);
    if (moved.isEmpty()) {
        told << QStringLiteral(
                    "%1 %2; it could not be moved to %3 (%4), so it was left where it is")
                    .arg(into, copyPath, aside_, reason);
        return Step::Leave;
    }
    told << QStringLiteral("%1 %2; it was moved to %3").arg(into, copyName, moved);
    return Step::Done;
}

// Merges a copy's text into what stands for its file; says what it did, as the start of a
// sentence naming the copy.
QString SyncCopies::merge(const QString& windowsPath, const QString& copyPath,
                          const QString& copyText, const std::optional<QString>& knownBase) {
    store::DataFiles& files = form_.dataFiles();
    const QString stored = files.mappedPath(windowsPath);
    const QString copyName = QFileInfo(copyPath).fileName();
    QStringList known = files.knownTexts(windowsPath);
    if (windowsPath == store::kTermFileName) {
        const QStringList ours = comboItems(*form_.combo);
        const QStringList theirs = store::splitTerms(copyText);
        for (QString& text : known)
            text = store::joinTerms(store::splitTerms(text));
        const QString base =
            knownBase ? store::joinTerms(store::splitTerms(*knownBase))
                      : store::copyBase(store::joinTerms(ours), store::joinTerms(theirs), known);
        const QStringList merged = store::mergeTerms(store::splitTerms(base), ours, theirs);
        if (merged != ours)
            setTerms(*form_.combo, merged);
        return QStringLiteral("The search terms of another machine were merged into the list "
                              "from");
    }
    for (QString& text : known)
        text = base::toCrLf(text);
    const QString theirs = base::toCrLf(copyText);
    // The version the copy was made from, as the records tell it; else the likeliest one known.
    const auto baseFor = [&](const QString& ours) {
        return knownBase ? base::toCrLf(*knownBase) : store::copyBase(ours, theirs, known);
    };
    if (windowsPath == store::kSettingsFileName) {
        // This run's settings as shut-down would write them, the colours and size included.
        platform::TMemo& settings = *form_.secret;
        const QString held = settings.text();
        const QString ours = config::settingsAtEnd(settings, *form_.MemA);
        const store::MergedText merged = store::mergeSettings(baseFor(ours), ours, theirs);
        QString failure;
        if (merged.text != ours) {
            // Taken as start-up takes them.
            platform::replaceAsOneStep(settings, held, merged.text);
            try {
                config::takeSettings(form_);
            } catch (const base::TError& error) {
                failure = QStringLiteral(" (%1)").arg(error.message());
            }
        }
        return (merged.conflicts
                    ? QStringLiteral("The settings of another machine were merged where this run "
                                     "did not change the same lines%1; where it did, this run's "
                                     "stay, and the other machine's are kept in")
                    : QStringLiteral("The settings of another machine%1 were merged from"))
            .arg(failure);
    }
    int page = 1;
    while (page <= 8 && store::memoFileName(page) != windowsPath)
        ++page;
    platform::TMemo& memo = *form_.memoOfPage(page);
    const QString ours = memo.text();
    const store::MergedText merged =
        store::mergeText(baseFor(ours), ours, theirs, QFileInfo(stored).fileName(), copyName);
    if (merged.text != ours)
        platform::replaceAsOneStep(memo, ours, merged.text);
    const QString tab = form_.Tabber->pageCaption(page);
    return merged.conflicts
               ? QStringLiteral("Another machine's version of the memo of tab %1 was merged into "
                                "it; where both changed the same lines, both versions are kept "
                                "one after the other, marked with <<<<<<< and >>>>>>>. It came "
                                "from")
                     .arg(tab)
               : QStringLiteral("Another machine's version of the memo of tab %1 was merged into "
                                "it from")
                     .arg(tab);
}

void SyncCopies::tell(const QString& text) {
    form_.application().tell(&form_, text, platform::BoxIcon::None, true);
}

} // namespace app
