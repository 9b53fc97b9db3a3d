/*
 * Journals unsaved memo, term and settings edits while the program runs and offers them back after
 * an ending that skipped the saves. Change signals mark parts dirty, a timer calls startWrites,
 * the parts are gathered on the form's thread and a worker writes them; its results return through
 * writesDone to apply, where failed parts turn dirty again. Nothing is written until
 * offerEarlierRun has dealt with an earlier journal and settle has run. At the end, finish removes
 * the journal after a successful shut-down or brings it up to date after a failed one.
 */
#include "app/Recovery.h"

#include "app/DataFileControls.h"
#include "store/IntegerText.h"
#include "store/SearchTerms.h"
#include "store/SettingsLines.h"
#include "ui/MWform.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextDocument>
#include <QThread>

namespace app {

using namespace store;

namespace {

constexpr char16_t kParagraphSeparator = 0x2029;

std::atomic<Recovery*> current{nullptr};
std::terminate_handler previousTerminate = nullptr;

void onTerminate() {
    Recovery::journalOnAbruptEnd();
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

// Parts count from kJournalMemo1 and file names from 1, so the first memo part gives
// memoFileName(1). kJournalStamps has no data file and must not be passed: it would come out as
// the settings file.
QString windowsPathOf(int part) {
    if (part < kJournalMemo1 + 8)
        return memoFileName(part - kJournalMemo1 + 1);
    return part == kJournalTerms ? kTermFileName : kSettingsFileName;
}

} // namespace

struct Recovery::Differences {
    struct Part {
        int part;
        bool changedOnDisk; // its data file changed since the journal's run read it
    };
    std::vector<Part> parts;
};

Recovery::Recovery(TForm1& form, const QString& instanceName, const QString& folder)
    : form_(form)
    , journal_(folder, instanceName) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Recovery::startWrites);
    watch();
    current.store(this);
}

// The pointer is cleared only if it still names this object, as an abrupt end may have taken it
// already. The worker uses journal_ and results_, and destroying a joinable std::thread would
// terminate the program, so it is joined first.
Recovery::~Recovery() {
    Recovery* self = this;
    current.compare_exchange_strong(self, nullptr);
    if (worker_.joinable())
        worker_.join();
}

void Recovery::watch() {
    copies_.reserve(8);
    for (int k = 1; k <= 8; ++k) {
        const QTextDocument* document = form_.memoOfPage(k)->document();
        copies_.emplace_back(document);
        // contentsChange gives the first altered position, from which the copy no longer matches
        // the document. The slot finds the copy by index instead of holding a pointer into
        // copies_.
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

// ---- journalling ----

void Recovery::changed(int part) {
    // The part is marked even when no write may start: settle picks up marks made before the
    // journal was open, and during a spell of failures the retry does, so typing neither hastens
    // nor postpones it.
    dirty_[std::size_t(part)] = true;
    if (settled_ && !finished_ && !failing_)
        writeLater();
}

void Recovery::writeLater() {
    if (!firstChange_.isValid())
        firstChange_.start();
    const auto waited = std::chrono::milliseconds(firstChange_.elapsed());
    // Each change restarts the quiet period, but the delay never exceeds what is left of
    // kLongestWait since the first unwritten change. If 200 ms are left and kQuietTime is longer,
    // the timer gets 200 ms; past the limit it gets 0, so steady typing cannot put the write off
    // forever.
    timer_.start(std::clamp(kLongestWait - waited, std::chrono::milliseconds(0), kQuietTime));
}

void Recovery::startWrites() {
    // A finished worker stays joinable until collect joins it, so this also covers results not yet
    // applied. writesDone starts the next round when again_ is set.
    if (worker_.joinable()) {
        again_ = true;
        return;
    }
    // A long memo's text is copied over several turns of the event loop before it is written.
    if (!copyMemos(kSliceNs)) {
        // A zero timeout lets waiting events run before the next slice. The dirty flags are still
        // set here, so an edit between slices is not lost.
        timer_.start(0);
        return;
    }
    std::vector<Write> writes = takeWrites();
    if (writes.empty())
        return;
    // The writes hold their own data, so the worker reads no control. results_ belongs to the
    // worker until collect joins it, and the join makes the results visible to this thread without
    // a lock.
    worker_ = std::thread([this, writes = std::move(writes)] {
        results_ = writeAll(writes);
        QMetaObject::invokeMethod(this, &Recovery::writesDone, Qt::QueuedConnection);
    });
}

// Brings the copies of dirty memos up to date; false means the time ran out and the call must be
// repeated. A negative budget means no limit. With 5 ms given and 3 ms used by the first memo, the
// next gets 2 ms; a spent budget is passed on as 0, since -1 stands for no limit.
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

// Clears the dirty flags as it gathers, so an edit made while the worker writes marks its part
// afresh; apply sets the flag again for a part that failed. The memo copies must be complete
// before the call.
std::vector<Recovery::Write> Recovery::takeWrites() {
    firstChange_.invalidate();
    std::vector<Write> writes;
    const auto takeSmall = [&](int part) {
        QByteArray bytes = smallPart(part);
        // Small parts are compared with the bytes last written, so a change that was undone, or
        // the same colour picked twice, costs no write.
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
        // writing thread.
        const QTextDocument* document = form_.memoOfPage(k + 1)->document();
        ExactText& exact = exact_[std::size_t(k)];
        if (exact.revision == document->revision())
            writes.push_back({kJournalMemo1 + k, [text = exact.text] { return memoPart(text); }});
        else
            writes.push_back({kJournalMemo1 + k, [raw = copies_[std::size_t(k)].text()] {
                                  return memoPart(raw, kParagraphSeparator);
                              }});
        exact = ExactText{};
    }
    // Texts are put back only against the data files they were journalled with, so the stamps go
    // first; on their own (after Print) they matter only to a journal that exists.
    const bool stampsAsked = std::exchange(dirty_[kJournalStamps], false);
    if (!writes.empty() || (stampsAsked && anyWritten_)) {
        takeSmall(kJournalStamps);
        // takeSmall adds nothing when the stamps are unchanged, hence the look at the last entry.
        // Otherwise terms, memo 1, stamps becomes stamps, terms, memo 1, the others keeping their
        // order.
        if (!writes.empty() && writes.back().part == kJournalStamps)
            std::rotate(writes.begin(), writes.end() - 1, writes.end());
    }
    return writes;
}

// Runs on the worker, or on the form's thread from journalNow after the worker is joined, so
// journal_ never has two writers. A filled reason marks the first failure; later parts are
// reported as failed with the same reason, without being written.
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
        timer_.start(kRetryTime);
}

// Writes what is dirty at once, on the calling thread. The worker is joined first, so its failed
// parts are dirty again and get another try here. writeAll and apply are called directly because
// no event loop may be left to deliver writesDone.
void Recovery::journalNow() {
    if (!settled_ || finished_)
        return;
    timer_.stop();
    collect();
    again_ = false;
    copyMemos(-1);
    const std::vector<Write> writes = takeWrites();
    if (!writes.empty())
        apply(writeAll(writes));
    timer_.stop(); // a retry, if any, has no time left to run
}

// The worker is joined before the journal is removed, or it could write to the journal afterwards.
// While settled_ is false an earlier run's journal may still be in place, so it is neither removed
// nor written.
void Recovery::finish(bool shutDownSucceeded) {
    timer_.stop();
    collect();
    if (settled_ && !finished_) {
        if (shutDownSucceeded)
            journal_.remove();
        else
            journalNow();
    }
    finished_ = true;
    timer_.stop();
}

QByteArray Recovery::smallPart(int part) const {
    if (part == kJournalTerms)
        return termsPart(app::comboItems(*form_.combo));
    if (part == kJournalSettings)
        return settingsPart(settingsAtEnd());
    std::map<QString, FileStamp> stamps;
    for (int k = 0; k < kJournalStamps; ++k)
        stamps[windowsPathOf(k)] = form_.dataFiles().lastStamp(windowsPathOf(k));
    return stampsPart(stamps);
}

QString Recovery::settingsAtEnd() const {
    // As shut-down writes them: lines 8 to 10 from the first memo's colours and size.
    QString text = form_.secret->text();
    text = withSettingsLine(text, 8, QString::number(form_.MemA->color().value));
    text = withSettingsLine(text, 9, QString::number(form_.MemA->fontColor().value));
    return withSettingsLine(text, 10, QString::number(form_.MemA->fontSize()));
}

QString Recovery::textOfMemo(int index) const {
    return form_.memoOfPage(index + 1)->text();
}

// ---- endings that skip shut-down ----

void Recovery::guardAbruptEndings() {
    static bool installed = false;
    // A second set_terminate would return onTerminate as the previous handler, and onTerminate
    // would then call itself without end.
    if (std::exchange(installed, true))
        return;
    std::atexit(&Recovery::journalOnAbruptEnd);
    previousTerminate = std::set_terminate(&onTerminate);
}

void Recovery::journalOnAbruptEnd() {
    // Taking the pointer makes this run once, though both exit and terminate lead here.
    Recovery* recovery = current.exchange(nullptr);
    // The controls may only be read on their own thread; from any other the journal stays as the
    // last write left it, at most a few seconds old.
    if (!recovery || recovery->thread() != QThread::currentThread())
        return;
    recovery->ending_ = true;
    recovery->journalNow();
    recovery->finished_ = true;
}

// ---- an earlier run's journal ----

Recovery::Differences Recovery::differencesFrom(const JournalContent& content) const {
    Differences d;
    const auto add = [&](int part) {
        const QString file = windowsPathOf(part);
        const auto stamp = content.stamps.find(file);
        // A file with no stamp in the journal counts as changed, so its present content is not
        // replaced and the journalled text goes beside it.
        const bool changedOnDisk =
            stamp == content.stamps.end() || stamp->second != form_.dataFiles().lastStamp(file);
        d.parts.push_back({part, changedOnDisk});
    };
    // A part equal to what the controls hold now needs no restoring and is left out; an empty
    // result means there is nothing to ask.
    for (int k = 0; k < 8; ++k)
        if (content.memos[std::size_t(k)] && *content.memos[std::size_t(k)] != textOfMemo(k))
            add(kJournalMemo1 + k);
    if (content.terms && *content.terms != app::comboItems(*form_.combo))
        add(kJournalTerms);
    if (content.settings && *content.settings != settingsAtEnd())
        add(kJournalSettings);
    return d;
}

QString Recovery::question(const Differences& d) const {
    QStringList back, beside;
    QStringList tabs;
    for (const auto& p : d.parts) {
        const QString what =
            p.part < kJournalMemo1 + 8
                ? QStringLiteral("the memo of tab %1").arg(form_.Tabber->pageCaption(p.part + 1))
            : p.part == kJournalTerms ? QStringLiteral("the search terms")
                                      : QStringLiteral("the settings (tab names, colours, size)");
        if (!p.changedOnDisk) {
            if (p.part < kJournalMemo1 + 8)
                tabs << form_.Tabber->pageCaption(p.part + 1);
            else
                back << what;
        } else {
            beside << QStringLiteral("%1: %2").arg(
                form_.dataFiles().mappedPath(windowsPathOf(p.part)), what);
        }
    }
    if (!tabs.isEmpty())
        back.prepend((tabs.size() == 1 ? QStringLiteral("the memo of tab %1")
                                       : QStringLiteral("the memos of tabs %1"))
                         .arg(tabs.join(QStringLiteral(", "))));
    QString text = QStringLiteral("Tarvoner did not close normally last time. Its recovery journal "
                                  "holds changes that were not saved:");
    for (const QString& item : back)
        text += QStringLiteral("\n  - ") + item;
    if (!beside.isEmpty()) {
        text += back.isEmpty() ? QStringLiteral("\n") : QStringLiteral("\n\n");
        text += QStringLiteral("These files were changed since, so Restore keeps the journalled "
                               "text beside each as a new .unsaved file:");
        for (const QString& item : beside)
            text += QStringLiteral("\n  - ") + item;
    }
    text +=
        QStringLiteral("\n\nRestore puts the changes back. Discard keeps the journal aside in %1.")
            .arg(journal_.folder());
    return text;
}

// Where the old journal could not be set aside, or no answer came, settle is not called: settled_
// stays false and this run writes nothing over that journal.
void Recovery::offerEarlierRun() {
    if (settled_ || finished_)
        return;
    if (!journal_.exists())
        return settle();
    QString reason;
    const std::optional<JournalContent> content = journal_.read(&reason);
    if (!content) {
        QString aside;
        if (!setAsideEarlier(&aside))
            return;
        tell(QStringLiteral("The recovery journal could not be read (%1); it was moved to %2")
                 .arg(reason, aside),
             false);
        return settle();
    }
    const Differences d = differencesFrom(*content);
    if (d.parts.empty()) {
        // Everything in it is in the data files already.
        journal_.remove();
        return settle();
    }
    // Start-up leaves the window on the taskbar; the question comes over the window itself.
    form_.setWindowState(form_.windowState() & ~Qt::WindowMinimized);
    form_.show();
    form_.raise();
    form_.activateWindow();

    int chosen = -1;
    platform::MessageBoxRequest box{&form_, form_.application().title(), question(d),
                                    platform::BoxIcon::None};
    box.buttons = {QStringLiteral("Restore"), QStringLiteral("Discard")};
    box.escapeButton = 1;
    box.answer = [&](int index) { chosen = index; };
    form_.application().services().messageBox(box);
    // chosen stays -1 when the box closes without an answer; finish may also have run while it was
    // open.
    if (chosen < 0 || finished_)
        return; // ended before an answer: the journal waits for the next start
    if (chosen == 0)
        restore(*content, d);
    // Restored or not, the journal is kept aside: this run's own takes its place.
    QString aside;
    if (setAsideEarlier(&aside))
        settle();
}

// The edits made here mark their parts dirty while settled_ is still false, so they are journalled
// only after the old journal has been moved aside. A file that cannot be written does not stop the
// rest; the failures are told together at the end.
void Recovery::restore(const JournalContent& content, const Differences& d) {
    QStringList failed;
    for (const auto& p : d.parts) {
        const bool memo = p.part < kJournalMemo1 + 8;
        if (p.changedOnDisk) {
            const QString text = memo                      ? *content.memos[std::size_t(p.part)]
                                 : p.part == kJournalTerms ? joinTerms(*content.terms)
                                                           : *content.settings;
            QString attempted;
            if (form_.dataFiles().writeBeside(windowsPathOf(p.part), text, &attempted).isEmpty())
                failed << QStringLiteral("Cannot create file %1").arg(attempted);
        } else if (memo) {
            platform::TMemo* target = form_.memoOfPage(p.part + 1);
            const QString& text = *content.memos[std::size_t(p.part)];
            target->setText(text);
            // The document may hand the text back altered, so the exact text is kept with the
            // revision it belongs to; the next edit changes the revision and ends its use.
            exact_[std::size_t(p.part)] = {text, target->document()->revision()};
        } else if (p.part == kJournalTerms) {
            const QString typed = form_.combo->currentText();
            form_.combo->clear();
            form_.combo->addItems(*content.terms);
            // Adding the first item to an empty combo box selects it and fills its edit field, so
            // the selection is cleared and what the user had typed is put back.
            form_.combo->setCurrentIndex(-1);
            if (form_.combo->isEditable())
                form_.combo->setEditText(typed);
        } else {
            applySettings(*content.settings);
        }
    }
    if (!failed.isEmpty())
        form_.application().showError(&form_, failed.join(QStringLiteral(".\n")));
}

void Recovery::applySettings(const QString& settings) {
    // As start-up applies them: the tab names, then the first memo's colours and size for all.
    form_.secret->setText(settings);
    for (int k = 1; k <= 8; ++k)
        form_.Tabber->setPageCaption(k, settingsLine(settings, k - 1));
    platform::TMemo* first = form_.MemA;
    // A line that is not a number leaves the first memo's value as it is, and that value is then
    // copied to the other seven.
    if (const auto colour = parseInteger(settingsLine(settings, 8)))
        first->setColor(platform::TColor{*colour});
    if (const auto colour = parseInteger(settingsLine(settings, 9)))
        first->setFontColor(platform::TColor{*colour});
    if (const auto size = parseInteger(settingsLine(settings, 10)))
        first->setFontSize(*size);
    form_.Fonsize->setEditText(QString::number(first->fontSize()));
    for (int k = 2; k <= 8; ++k) {
        platform::TMemo* memo = form_.memoOfPage(k);
        memo->setFontSize(first->fontSize());
        memo->setColor(first->color());
        memo->setFontColor(first->fontColor());
    }
}

bool Recovery::setAsideEarlier(QString* aside) {
    QString reason;
    *aside = journal_.setAside(QDateTime::currentDateTime(), &reason);
    if (!aside->isEmpty())
        return true;
    // Left where it is, it would be mixed with this run's journal: this run keeps none.
    tell(QStringLiteral("The recovery journal %1 could not be moved aside (%2); this run keeps no "
                        "journal, so changes are kept only in memory until Tarvoner closes")
             .arg(journal_.path(), reason),
         false);
    return false;
}

// Opens the journal for writing. Parts marked since watch began, by a restore for instance, start
// the timer now, as changed could not.
void Recovery::settle() {
    settled_ = true;
    if (std::any_of(dirty_.begin(), dirty_.end(), [](bool d) { return d; }))
        writeLater();
}

void Recovery::tell(const QString& text, bool modeless) {
    platform::TApplication& application = form_.application();
    const QString message = platform::withFullStop(text);
    if (ending_ || application.unattended()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(application.title()), qPrintable(message));
        return;
    }
    platform::MessageBoxRequest box{&form_, application.title(), message, platform::BoxIcon::Error};
    // Modeless for write failures, so the box does not halt typing or the retry that apply starts
    // after tell returns.
    box.modeless = modeless;
    application.services().messageBox(box);
}

} // namespace app
