#include "app/Recovery.h"

#include "app/DataFileControls.h"
#include "base/FreedMemory.h"
#include "config/SettingsMemo.h"
#include "ui/MWform.h"

#include <algorithm>
#include <cstdio>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextDocument>

namespace app {

using namespace store;

namespace {

constexpr char16_t kParagraphSeparator = 0x2029;

} // namespace

QString Recovery::windowsPathOf(int part) {
    if (part < kJournalMemo1 + 8)
        return memoFileName(part - kJournalMemo1 + 1);
    return part == kJournalTerms ? kTermFileName : kSettingsFileName;
}

Recovery::Recovery(TForm1& form, const QString& instanceName, const QString& folder)
    : form_(form)
    , journal_(folder, instanceName)
    , timer_(form.application().services().timer([this] { startWrites(); })) {
    watch();
    current_.store(this);
}

Recovery::~Recovery() {
    Recovery* self = this;
    current_.compare_exchange_strong(self, nullptr);
    if (worker_.joinable())
        worker_.join();
}

void Recovery::watch() {
    copies_.reserve(8);
    for (int k = 1; k <= 8; ++k) {
        const QTextDocument* document = form_.memoOfPage(k)->document();
        copies_.emplace_back(document);
        connect(document, &QTextDocument::contentsChange, this,
                [this, k](int from, int, int) { copies_[std::size_t(k - 1)].changedFrom(from); });
        connect(document, &QTextDocument::contentsChanged, this,
                [this, k] { changed(kJournalMemo1 + k - 1); });
    }
    connect(form_.secret->document(), &QTextDocument::contentsChanged, this,
            [this] { changed(kJournalSettings); });
    // Colours and size live in the memos themselves; the controls that set them are watched too,
    // for a value that looks the same as the one before.
    form_.MemA->installEventFilter(this);
    const auto settings = [this] { changed(kJournalSettings); };
    connect(form_.colours, &platform::TColourPicker::picked, this, settings, Qt::QueuedConnection);
    connect(form_.dcol, &QPushButton::clicked, this, settings, Qt::QueuedConnection);
    connect(form_.Fonsize, &QComboBox::activated, this, settings, Qt::QueuedConnection);
    QAbstractItemModel* terms = form_.combo->model();
    const auto termsChanged = [this] { changed(kJournalTerms); };
    connect(terms, &QAbstractItemModel::rowsInserted, this, termsChanged);
    connect(terms, &QAbstractItemModel::rowsRemoved, this, termsChanged);
    connect(terms, &QAbstractItemModel::dataChanged, this, termsChanged);
    connect(terms, &QAbstractItemModel::modelReset, this, termsChanged);
    // Print writes its memo's file: the journal must know the file as it is now.
    connect(
        form_.Print1, &QAction::triggered, this, [this] { changed(kJournalStamps); },
        Qt::QueuedConnection);
}

bool Recovery::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        changed(kJournalSettings);
    return QObject::eventFilter(watched, event);
}

void Recovery::changed(int part) {
    dirty_[std::size_t(part)] = true;
    if (settled_ && !finished_ && !failing_)
        writeLater();
}

void Recovery::writeLater() {
    // The program's clock is the wall clock: were it set back or on meanwhile, a change would
    // wait at most the quiet time, or be written at once.
    const QDateTime now = form_.application().services().now();
    if (!firstChange_.isValid())
        firstChange_ = now;
    const auto waited = std::chrono::milliseconds(firstChange_.msecsTo(now));
    timer_->start(std::clamp(kLongestWait - waited, std::chrono::milliseconds(0), kQuietTime));
}

void Recovery::startWrites() {
    if (worker_.joinable()) {
        again_ = true;
        return;
    }
    // A long memo's text is copied over several turns of the event loop before it is written.
    if (!copyMemos(kSliceNs)) {
        timer_->start(std::chrono::milliseconds(0));
        return;
    }
    std::vector<Write> writes = takeWrites();
    if (writes.empty())
        return;
    worker_ = std::thread([this, writes = std::move(writes)] {
        results_ = writeAll(writes);
        QMetaObject::invokeMethod(this, &Recovery::writesDone, Qt::QueuedConnection);
    });
}

bool Recovery::copyMemos(qint64 budgetNs) {
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < 8; ++k) {
        const auto index = std::size_t(k);
        if (!dirty_[index] ||
            exact_[index].revision == form_.memoOfPage(k + 1)->document()->revision())
            continue;
        const qint64 left =
            budgetNs < 0 ? -1 : std::max<qint64>(budgetNs - clock.nsecsElapsed(), 0);
        if (!copies_[index].copy(left))
            return false;
    }
    return true;
}

std::vector<Recovery::Write> Recovery::takeWrites() {
    firstChange_ = QDateTime();
    std::vector<Write> writes;
    const auto takeSmall = [&](int part) {
        QByteArray bytes = smallPart(part);
        if (bytes != written_[std::size_t(part)])
            writes.push_back({part, [bytes] { return bytes; }});
    };
    if (std::exchange(dirty_[kJournalTerms], false))
        takeSmall(kJournalTerms);
    if (std::exchange(dirty_[kJournalSettings], false))
        takeSmall(kJournalSettings);
    for (int k = 0; k < 8; ++k) {
        if (!std::exchange(dirty_[std::size_t(k)], false))
            continue;
        // The copy is handed over as it is, shared; making it CR LF and UTF-8 is left to the
        // writing thread. It is not kept for the next write: kept, every memo once edited would
        // hold its text twice (two bytes a character) for as long as the program runs.
        const QTextDocument* document = form_.memoOfPage(k + 1)->document();
        ExactText& exact = exact_[std::size_t(k)];
        if (exact.revision == document->revision())
            writes.push_back({kJournalMemo1 + k, [text = exact.text] { return memoPart(text); }});
        else
            writes.push_back({kJournalMemo1 + k, [raw = copies_[std::size_t(k)].text()] {
                                  return memoPart(raw, kParagraphSeparator);
                              }});
        copies_[std::size_t(k)].clear();
        exact = ExactText{};
    }
    // Texts are put back only against the data files they were journalled with, so the stamps go
    // first; on their own (after Print) they matter only to a journal that exists.
    const bool stampsAsked = std::exchange(dirty_[kJournalStamps], false);
    if (!writes.empty() || (stampsAsked && anyWritten_)) {
        takeSmall(kJournalStamps);
        if (!writes.empty() && writes.back().part == kJournalStamps)
            std::rotate(writes.begin(), writes.end() - 1, writes.end());
    }
    return writes;
}

std::vector<Recovery::Result> Recovery::writeAll(const std::vector<Write>& writes) const {
    std::vector<Result> results;
    QString reason;
    for (const Write& write : writes) {
        // After a failure the rest waits for the next try, which the failure brings about.
        if (!reason.isEmpty()) {
            results.push_back({write.part, false, reason, {}});
            continue;
        }
        QByteArray bytes = write.make();
        const bool ok = journal_.write(write.part, bytes, &reason);
        const bool small = write.part >= kJournalTerms;
        results.push_back({write.part, ok, reason, small ? std::move(bytes) : QByteArray()});
    }
    return results;
}

void Recovery::writesDone() {
    collect();
    if (std::exchange(again_, false) && !finished_)
        startWrites();
}

void Recovery::collect() {
    if (!worker_.joinable())
        return;
    worker_.join();
    // The texts the write made (and the copies it took) are freed by now.
    base::returnFreedMemory();
    apply(std::exchange(results_, {}));
}

void Recovery::apply(const std::vector<Result>& results) {
    QString failure;
    for (const Result& result : results) {
        if (result.ok) {
            anyWritten_ = true;
            if (result.part >= kJournalTerms)
                written_[std::size_t(result.part)] = result.bytes;
        } else {
            dirty_[std::size_t(result.part)] = true;
            if (failure.isEmpty())
                failure = result.reason;
        }
    }
    if (results.empty())
        return;
    failing_ = !failure.isEmpty();
    if (!failing_) {
        failureTold_ = false;
        return;
    }
    // Once per spell of failures; typing goes on, and so do quiet retries.
    if (!std::exchange(failureTold_, true))
        tell(QStringLiteral("Cannot write the recovery journal in %1 (%2): changes are kept only "
                            "in memory until Tarvoner closes")
                 .arg(journal_.folder(), failure),
             true);
    if (!finished_)
        timer_->start(kRetryTime);
}

void Recovery::journalNow() {
    if (!settled_ || finished_)
        return;
    timer_->stop();
    collect();
    again_ = false;
    copyMemos(-1);
    const std::vector<Write> writes = takeWrites();
    if (!writes.empty())
        apply(writeAll(writes));
    timer_->stop(); // a retry, if any, has no time left to run
}

void Recovery::finish(bool shutDownSucceeded) {
    timer_->stop();
    collect();
    if (settled_ && !finished_) {
        if (shutDownSucceeded)
            journal_.remove();
        else
            journalNow();
    }
    finished_ = true;
    timer_->stop();
}

QByteArray Recovery::smallPart(int part) const {
    if (part == kJournalTerms)
        return termsPart(app::comboItems(*form_.combo));
    if (part == kJournalSettings)
        return settingsPart(config::settingsAtEnd(*form_.secret, *form_.MemA));
    std::map<QString, FileStamp> stamps;
    for (int k = 0; k < kJournalStamps; ++k)
        stamps[windowsPathOf(k)] = form_.dataFiles().lastStamp(windowsPathOf(k));
    return stampsPart(stamps);
}

QString Recovery::textOfMemo(int index) const {
    return form_.memoOfPage(index + 1)->text();
}

void Recovery::tell(const QString& text, bool modeless) {
    platform::TApplication& application = form_.application();
    const QString message = platform::withFullStop(text);
    if (ending_ || application.unattended()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(application.title()), qPrintable(message));
        return;
    }
    platform::MessageBoxRequest box{&form_, application.title(), message, platform::BoxIcon::Error};
    box.modeless = modeless;
    application.services().messageBox(box);
}

} // namespace app
