#include "app/SyncCopies.h"

#include "app/DataFileControls.h"
#include "app/NoticeTexts.h"
#include "base/LineEnds.h"
#include "base/TError.h"
#include "config/SettingsMemo.h"
#include "platform/MemoUpdate.h"
#include "store/FileRead.h"
#include "store/MarkerLines.h"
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

bool sameContent(const store::FileStamp& a, const store::FileStamp& b) {
    return a.exists == b.exists && a.size == b.size && a.modifiedNs == b.modifiedNs &&
           a.inode == b.inode && a.device == b.device;
}

} // namespace

SyncCopies::SyncCopies(TForm1& form, QString asideFolder)
    : form_(form)
    , aside_(std::move(asideFolder)) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &SyncCopies::look);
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
    std::vector<Told> told;
    bool waiting = false;
    QSet<QString> present;
    for (const auto& [folder, names] : byFolder) {
        for (const store::ConflictCopy& copy : store::findConflictCopies(folder, names)) {
            present << copy.path;
            if (left_.contains(copy.path))
                continue;
            const Step step = takeIn(copy, told);
            if (step == Step::Wait)
                waiting = true;
            else if (step == Step::Leave)
                left_ << copy.path;
        }
    }
    std::erase_if(seen_, [&](const auto& entry) { return !present.contains(entry.first); });
    for (const Told& notice : told)
        tell(notice);
    if (waiting)
        retry_.start(int(kSettleTime.count()) / 2);
}

SyncCopies::Step SyncCopies::takeIn(const store::ConflictCopy& copy, std::vector<Told>& told) {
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
    if (!sameContent(files.lastStamp(windowsPath), store::stampOf(files.mappedPath(windowsPath))))
        return Step::Wait;
    const store::FileStamp stamp = store::stampOf(copyPath);
    Seen& seen = seen_[copyPath];
    if (!seen.since.isValid() || !sameContent(seen.stamp, stamp)) {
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
        told.push_back({windowsPath,
                        QStringLiteral("%1: a copy from %2 could not be read\n"
                                       "The sync tool's copy %3 was left where it is.")
                            .arg(shownAs(form_, windowsPath), machineOf(copyName).name, copyName)});
        return Step::Leave;
    }
    const QString into = merge(windowsPath, copyPath, store::decodeText(bytes.bytes).text);
    QString reason;
    const QString moved = store::moveInto(copyPath, aside_, &reason);
    if (moved.isEmpty()) {
        told.push_back({windowsPath, QStringLiteral("%1\nThe sync tool's copy %2 stays in the "
                                                    "notes folder: it could not be moved aside "
                                                    "(%3).")
                                         .arg(into.isEmpty() ? shownAs(form_, windowsPath) +
                                                                   QStringLiteral(": a copy stays")
                                                             : into,
                                              copyName, reason)});
        return Step::Leave;
    }
    if (!into.isEmpty())
        told.push_back({windowsPath, into});
    return Step::Done;
}

// Merges a copy's text into what stands for its file; says what it did, as a notice (empty when
// the copy held nothing new).
QString SyncCopies::merge(const QString& windowsPath, const QString& copyPath,
                          const QString& copyText) {
    store::DataFiles& files = form_.dataFiles();
    const QString copyName = QFileInfo(copyPath).fileName();
    QStringList known = files.knownTexts(windowsPath);
    if (windowsPath == store::kTermFileName) {
        const QStringList ours = comboItems(*form_.combo);
        const QStringList theirs = store::splitTerms(copyText);
        for (QString& text : known)
            text = store::joinTerms(store::splitTerms(text));
        const QString base =
            store::copyBase(store::joinTerms(ours), store::joinTerms(theirs), known);
        const QStringList merged = store::mergeTerms(store::splitTerms(base), ours, theirs);
        if (merged != ours)
            setTerms(*form_.combo, merged);
        return QStringLiteral("The search terms: the changes made %1 were merged in")
            .arg(madeOn(machineOf(copyName)));
    }
    for (QString& text : known)
        text = base::toCrLf(text);
    const QString theirs = base::toCrLf(copyText);
    if (windowsPath == store::kSettingsFileName) {
        // This run's settings as shut-down would write them, the colours and size included.
        platform::TMemo& settings = *form_.secret;
        const QString held = settings.text();
        const QString ours = config::settingsAtEnd(settings, *form_.MemA);
        const store::MergedText merged =
            store::mergeSettings(store::copyBase(ours, theirs, known), ours, theirs);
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
        const CopyMachine machine = machineOf(copyName);
        return merged.conflicts
                   ? QStringLiteral("The settings: some were changed both here and %1%2\nWhere "
                                    "both changed a setting, this window's stays; the other "
                                    "version is kept as %3 in the folder tarvoner.aside-sync, "
                                    "beside the recovery journal.")
                         .arg(madeOn(machine), failure, copyName)
                   : QStringLiteral("The settings: the changes made %1 were merged in%2")
                         .arg(madeOn(machine), failure);
    }
    int page = 1;
    while (page <= 8 && store::memoFileName(page) != windowsPath)
        ++page;
    platform::TMemo& memo = *form_.memoOfPage(page);
    const QString ours = memo.text();
    const QString tab = form_.Tabber->pageCaption(page);
    // Another machine took in the same copy and made the same block, naming the machines as it
    // knows them: nothing is new in it.
    if (store::sameButMarkerLabels(ours, theirs))
        return QString();
    const CopyMachine machine = machineOf(copyName);
    const store::MergedText merged =
        store::mergeText(store::copyBase(ours, theirs, known), ours, theirs, oursLabel(tab),
                         theirsLabel(tab, machine));
    if (merged.text != ours)
        platform::replaceAsOneStep(memo, ours, merged.text);
    if (!merged.conflicts)
        return QStringLiteral("Tab %1: the changes made %2 were merged in\nThey were in other "
                              "lines than this window's; nothing to do.")
            .arg(tab, madeOn(machine));
    const QString todo = QStringLiteral("Keep the lines you want, then delete the three marker "
                                        "lines.");
    if (machine.here)
        return QStringLiteral("Tab %1: an earlier save of yours came back\nThe sync tool had set "
                              "it apart when another machine changed the same lines. Both "
                              "versions are in the memo: the other machine's after the line "
                              "<<<<<<<, yours after =======, up to >>>>>>>. %2")
            .arg(tab, todo);
    return QStringLiteral("Tab %1: %2 changed the same lines\nBoth versions are in the memo: yours "
                          "after the line <<<<<<<, %2's after =======, up to >>>>>>>. %3")
        .arg(tab, machine.name, todo);
}

void SyncCopies::tell(const Told& told) {
    form_.application().tell(&form_, told.text, platform::BoxIcon::None, true, told.windowsPath);
}

} // namespace app
