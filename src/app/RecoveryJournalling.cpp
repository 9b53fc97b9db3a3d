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

// Longer than this, a change is written as the memo's whole text: taking it from the memo is
// spread over several turns of the event loop, as the whole text is.
constexpr qsizetype kLongestChange = 256 * 1024;

qsizetype lengthOf(const QTextDocument* document) {
    return document->characterCount() - 1; // without its closing paragraph separator
}

} // namespace

QString Recovery::windowsPathOf(int part) {
    return windowsPath(DataFile(part));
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
    form_.dataFiles().setSaveNotices({});
    if (worker_.joinable())
        worker_.join();
    if (asideCopies_.joinable())
        asideCopies_.join();
}

void Recovery::watch() {
    copies_.reserve(8);
    logs_.reserve(8);
    for (int k = 1; k <= 8; ++k) {
        const QTextDocument* document = form_.memoOfPage(k)->document();
        copies_.emplace_back(document);
        logs_.push_back(journal_.memoLog(kJournalMemo1 + k - 1));
        const auto index = std::size_t(k - 1);
        startFromLoadedFile(index);
        // A reload from the data file is a change like any other.
        // The text start-up read going in is no change: the part starts from it (see below).
        const platform::TMemo* memo = form_.memoOfPage(k);
        const auto goingIn = [this, memo] {
            return form_.pendingTexts().holds(*memo, platform::PendingTexts::Source::File);
        };
        connect(document, &QTextDocument::contentsChange, this,
                [this, index, document, goingIn](int from, int, int added) {
                    if (goingIn())
                        return;
                    copies_[index].changedFrom(from);
                    spans_[index].note(taken_[index], from, added, lengthOf(document));
                });
        connect(document, &QTextDocument::contentsChanged, this, [this, k, goingIn] {
            if (!goingIn())
                changed(kJournalMemo1 + k - 1);
        });
    }
    // A long memo start-up read gets its text once the window is up: that text is its part's
    // starting point, as it would have been had it been there from the start.
    connect(&form_.pendingTexts(), &platform::PendingTexts::handedOver, this,
            [this](platform::TMemo* memo, platform::PendingTexts::Source source) {
                for (int k = 1; k <= 8; ++k)
                    if (form_.memoOfPage(k) == memo &&
                        source == platform::PendingTexts::Source::File &&
                        !logs_[std::size_t(k - 1)].started())
                        startFromLoadedFile(std::size_t(k - 1));
            });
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
    // Print and Ctrl+S write data files: the journal must know the files as they are now.
    for (QAction* save : {form_.Print1, form_.SaveNow1})
        connect(
            save, &QAction::triggered, this, [this] { changed(kJournalStamps); },
            Qt::QueuedConnection);
    // And before that, while they are written, it holds every change first, and a part built on
    // a file names the bytes the file gets.
    form_.dataFiles().setSaveNotices({[this] { journalBeforeSave(); },
                                      [this](const QString& windowsPath, QByteArrayView bytes) {
                                          fileReplacing(windowsPath, bytes);
                                      }});
}

void Recovery::startFromLoadedFile(std::size_t index) {
    taken_[index] = lengthOf(form_.memoOfPage(int(index) + 1)->document());
    const QString file = windowsPathOf(kJournalMemo1 + int(index));
    loadedGenerations_[index] = form_.dataFiles().generation(file);
    fileBaseUsable_[index] =
        loadedGenerations_[index] != 0 && form_.dataFiles().bytesOf(file).size() >= kFileBaseLeast;
    spans_[index] = store::EditSpan{};
    copies_[index].clear();
    dirty_[index] = false;
}

bool Recovery::restored() const {
    return form_.pendingTexts().empty();
}

bool Recovery::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        changed(kJournalSettings);
    return QObject::eventFilter(watched, event);
}

void Recovery::changed(int part) {
    dirty_[std::size_t(part)] = true;
    if (part != kJournalStamps)
        emit contentChanged();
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
            exact_[index].revision == form_.memoOfPage(k + 1)->document()->revision() ||
            !wantsWhole(k))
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
            writes.push_back({part, Write::Small, [bytes] { return bytes; }});
    };
    if (std::exchange(dirty_[kJournalTerms], false))
        takeSmall(kJournalTerms);
    if (std::exchange(dirty_[kJournalSettings], false))
        takeSmall(kJournalSettings);
    for (int k = 0; k < 8; ++k)
        if (!restoring(std::size_t(k)) && std::exchange(dirty_[std::size_t(k)], false))
            if (std::optional<Write> write = takeMemo(k))
                writes.push_back(std::move(*write));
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

bool Recovery::fileAsLoaded(int index) const {
    return form_.dataFiles().generation(windowsPathOf(kJournalMemo1 + index)) ==
           loadedGenerations_[std::size_t(index)];
}

bool Recovery::wantsWhole(int index) const {
    const auto k = std::size_t(index);
    const store::MemoLog& log = logs_[k];
    if (!log.started() || rebase_[k]
            ? !fileBaseUsable_[k] || !fileAsLoaded(index)
            : log.wantsSnapshot() || (log.builtOnFile() && !fileAsLoaded(index)))
        return true;
    const qsizetype now = lengthOf(form_.memoOfPage(index + 1)->document());
    const store::EditSpan& span = spans_[k];
    return !span.isEmpty() && span.insertedEnd(now) - span.position() > kLongestChange;
}

std::optional<Recovery::Write> Recovery::takeMemo(int index) {
    const auto k = std::size_t(index);
    const QTextDocument* document = form_.memoOfPage(index + 1)->document();
    const qsizetype now = lengthOf(document);
    const int part = kJournalMemo1 + index;
    const bool anew = rebase_[k];
    std::optional<Write> write;
    if (exact_[k].revision == document->revision()) {
        write = Write{part, Write::Exact};
        write->text = exact_[k].text;
        fileBaseUsable_[k] = false;
    } else if (wantsWhole(index)) {
        // The copy is handed over as it is, shared, and no longer kept: what follows it is
        // written as changes.
        write = Write{part, Write::Snapshot};
        write->text = copies_[k].text();
        copies_[k].clear();
        fileBaseUsable_[k] = false;
    } else if (!spans_[k].isEmpty()) {
        store::EditSpan span = spans_[k];
        int from = int(span.position());
        int to = int(span.insertedEnd(now));
        const QString inserted = platform::documentText(document, &from, &to);
        span.head = from;
        span.tail = now - to;
        write = Write{part, logs_[k].started() && !anew ? Write::Change : Write::OnFile};
        write->change = {span.position(), span.removed(now), inserted};
        write->lengthAfter = now;
        write->span = span;
        if (write->kind == Write::OnFile) {
            write->fileBytes = form_.dataFiles().bytesOf(windowsPathOf(part));
            write->baseLength = span.before;
        }
    } else if (anew) {
        // Nothing since the memo took its file's text: no part, as for a memo never changed.
        write = Write{part, Write::Remove};
    }
    if (write) {
        write->base = bases_[k];
        write->anew = anew;
    }
    rebase_[k] = false;
    exact_[k] = ExactText{};
    spans_[k] = store::EditSpan{};
    taken_[k] = now;
    return write;
}

std::vector<Recovery::Result> Recovery::writeAll(const std::vector<Write>& writes) {
    std::vector<Result> results;
    QString reason;
    for (const Write& write : writes) {
        // After a failure the rest waits for the next try, which the failure brings about.
        if (!reason.isEmpty()) {
            results.push_back(
                {write.part, false, reason, {}, write.span, write.kind, write.base, write.anew});
            continue;
        }
        const bool memo = write.part < kJournalMemo1 + 8;
        store::MemoLog* log = memo ? &logs_[std::size_t(write.part - kJournalMemo1)] : nullptr;
        QByteArray bytes;
        bool ok = false;
        switch (write.kind) {
        case Write::Small:
            bytes = write.make();
            ok = journal_.write(write.part, bytes, &reason);
            break;
        case Write::Snapshot:
            ok = log->writeSnapshot(write.text, &reason);
            break;
        case Write::Exact:
            ok = log->writeExact(write.text, &reason);
            break;
        case Write::Change:
            ok = log->append(write.change, write.lengthAfter, &reason);
            break;
        case Write::OnFile:
            ok = log->writeOnFile(write.fileBytes, write.baseLength, write.change,
                                  write.lengthAfter, &reason);
            break;
        case Write::Remove:
            ok = log->remove(&reason);
            break;
        }
        results.push_back({write.part, ok, reason, std::move(bytes), write.span, write.kind,
                           write.base, write.anew});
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
        const bool memo = result.part < kJournalMemo1 + 8;
        const auto k = std::size_t(result.part - kJournalMemo1);
        // A write taken before the memo took its file's text anew is of a part that is gone.
        const bool current = memo && result.base == bases_[k];
        if (result.ok) {
            anyWritten_ = true;
            // Whatever the part holds now, it no longer starts from the file as loaded; with no
            // part at all it still can.
            if (current && result.kind != Write::Remove)
                fileBaseUsable_[k] = false;
            if (result.part >= kJournalTerms)
                written_[std::size_t(result.part)] = result.bytes;
        } else {
            dirty_[std::size_t(result.part)] = true;
            if (failure.isEmpty())
                failure = result.reason;
            // The change is taken again with whatever came after it, on the same start.
            if (current && result.anew)
                rebase_[k] = true;
            if (current && !result.span.isEmpty()) {
                store::EditSpan span = result.span;
                span.widen(spans_[k]);
                spans_[k] = span;
            }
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
    if (writeEverything())
        timer_->stop(); // a retry, if any, has no time left to run
}

void Recovery::journalBeforeSave() {
    // As journalNow, but the run goes on: a write that fails is retried as it would be.
    writeEverything();
}

bool Recovery::writeEverything() {
    // What Restore is still putting back is in the memos before anything is written or saved.
    restoreAll();
    if (!settled_ || finished_)
        return false;
    timer_->stop();
    collect();
    again_ = false;
    copyMemos(-1);
    const std::vector<Write> writes = takeWrites();
    if (!writes.empty())
        apply(writeAll(writes));
    return true;
}

void Recovery::fileReplacing(const QString& windowsPath, QByteArrayView bytes) {
    if (!settled_ || finished_)
        return;
    for (int k = 0; k < 8; ++k) {
        const auto index = std::size_t(k);
        store::MemoLog& log = logs_[index];
        // A part of the whole text fits whatever the file holds; one that missed a change (its
        // write failed) is written whole at its next write.
        if (windowsPathOf(kJournalMemo1 + k) != windowsPath || !log.builtOnFile() ||
            dirty_[index] || worker_.joinable())
            continue;
        // Nothing changed since journalBeforeSave took the memo: its text is taken_ long.
        QString reason;
        if (!log.appendFileMark(bytes, taken_[index], &reason)) {
            dirty_[index] = true;
            if (settled_ && !finished_ && !failing_)
                writeLater();
        }
    }
}

void Recovery::memoHoldsItsFile(int page) {
    if (page < 1 || page > 8)
        return;
    const auto k = std::size_t(page - 1);
    // A memo waiting for Restore's text takes it after this; that is what the part gets.
    if (restoring(k))
        return;
    const QString file = windowsPathOf(kJournalMemo1 + page - 1);
    if (form_.dataFiles().bytesOf(file).size() >= kFileBaseLeast) {
        rebase_[k] = true;
        ++bases_[k];
        loadedGenerations_[k] = form_.dataFiles().generation(file);
        fileBaseUsable_[k] = true;
        spans_[k] = store::EditSpan{};
        taken_[k] = lengthOf(form_.memoOfPage(page)->document());
        copies_[k].clear();
        exact_[k] = ExactText{};
    }
    // At once: until it is written, the part names a text the file no longer holds.
    dirty_[k] = true;
    if (settled_ && !finished_ && !failing_)
        timer_->start(std::chrono::milliseconds(0));
}

void Recovery::finish(bool shutDownSucceeded) {
    restoreAll();
    if (asideCopies_.joinable())
        asideCopies_.join();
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

void Recovery::tell(const QString& text, bool modeless) {
    platform::TApplication& application = form_.application();
    // Ending, the process shows no box, as an unattended one shows none.
    if (ending_) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(application.title()),
                     qPrintable(platform::withFullStop(text)));
        return;
    }
    application.tell(&form_, text, platform::BoxIcon::Error, modeless);
}

} // namespace app
