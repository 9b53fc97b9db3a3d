#include "app/Recovery.h"

#include "app/DataFileControls.h"
#include "config/SettingsMemo.h"
#include "ui/MWform.h"

#include <algorithm>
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
        const QTextDocument* document = form_.memo(k).document();
        copies_.emplace_back(document);
        logs_.push_back(journal_.memoLog(kJournalMemo1 + k - 1));
        const auto index = std::size_t(k - 1);
        startFromLoadedFile(index);
        // A reload from the data file is a change like any other.
        // The text start-up read going in is no change: the part starts from it (see below).
        const platform::TMemo* memo = &form_.memo(k);
        const auto goingIn = [this, memo] {
            return form_.pendingTexts().holds(*memo, platform::PendingTexts::Source::File);
        };
        connect(document, &QTextDocument::contentsChange, this,
                [this, index, document, goingIn](int from, int, int added) {
                    if (goingIn())
                        return;
                    copies_[index].changedFrom(from);
                    base::noteEdit(spans_[index], taken_[index], from, added, lengthOf(document));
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
                    if (&form_.memo(k) == memo && source == platform::PendingTexts::Source::File &&
                        !logs_[std::size_t(k - 1)].started())
                        startFromLoadedFile(std::size_t(k - 1));
            });
    connect(form_.settingsMemo().document(), &QTextDocument::contentsChanged, this,
            [this] { changed(kJournalSettings); });
    // Colours and size live in the memos themselves; the controls that set them are watched too,
    // for a value that looks the same as the one before.
    form_.memo(1).installEventFilter(this);
    const auto settings = [this] { changed(kJournalSettings); };
    connect(&form_.colourPicker(), &platform::TColourPicker::picked, this, settings,
            Qt::QueuedConnection);
    connect(&form_.defaultColourButton(), &QPushButton::clicked, this, settings,
            Qt::QueuedConnection);
    connect(&form_.fontSizeBox(), &QComboBox::activated, this, settings, Qt::QueuedConnection);
    QAbstractItemModel* terms = form_.termBox().model();
    const auto termsChanged = [this] { changed(kJournalTerms); };
    connect(terms, &QAbstractItemModel::rowsInserted, this, termsChanged);
    connect(terms, &QAbstractItemModel::rowsRemoved, this, termsChanged);
    connect(terms, &QAbstractItemModel::dataChanged, this, termsChanged);
    connect(terms, &QAbstractItemModel::modelReset, this, termsChanged);
    // Print and Ctrl+S write data files: the journal must know the files as they are now.
    for (QAction* save : {&form_.printAction(), &form_.saveAction()})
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
    taken_[index] = lengthOf(form_.memo(int(index) + 1).document());
    const QString file = windowsPathOf(kJournalMemo1 + int(index));
    loadedGenerations_[index] = form_.dataFiles().generation(file);
    fileBaseUsable_[index] =
        loadedGenerations_[index] != 0 && form_.dataFiles().bytesOf(file).size() >= kFileBaseLeast;
    spans_[index].reset();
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
        if (!dirty_[index] || exact_[index].revision == form_.memo(k + 1).document()->revision() ||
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
    return spans_[k] && spans_[k]->replacementLength > kLongestChange;
}

std::optional<Recovery::Write> Recovery::takeMemo(int index) {
    const auto k = std::size_t(index);
    const QTextDocument* document = form_.memo(index + 1).document();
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
    } else if (spans_[k]) {
        // The span's text as the editor has it now, its ends moved out of any character of two
        // units.
        int from = int(spans_[k]->from);
        int to = int(spans_[k]->replacementEnd());
        const QString inserted = platform::documentText(document, &from, &to);
        const base::ChangedSpan span = base::movedTo(*spans_[k], from, to);
        write = Write{part, logs_[k].started() && !anew ? Write::Change : Write::OnFile};
        write->change = {span.from, span.length, inserted};
        write->lengthAfter = now;
        write->span = span;
        if (write->kind == Write::OnFile) {
            write->fileBytes = form_.dataFiles().bytesOf(windowsPathOf(part));
            write->baseLength = span.wasLength;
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
    spans_[k].reset();
    taken_[k] = now;
    return write;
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
        spans_[k].reset();
        taken_[k] = lengthOf(form_.memo(page).document());
        copies_[k].clear();
        exact_[k] = ExactText{};
    }
    // At once: until it is written, the part names a text the file no longer holds.
    dirty_[k] = true;
    if (settled_ && !finished_ && !failing_)
        timer_->start(std::chrono::milliseconds(0));
}

QByteArray Recovery::smallPart(int part) const {
    if (part == kJournalTerms)
        return termsPart(app::comboItems(form_.termBox()));
    if (part == kJournalSettings)
        return settingsPart(config::settingsAtEnd(form_));
    std::map<QString, FileStamp> stamps;
    for (int k = 0; k < kJournalStamps; ++k)
        stamps[windowsPathOf(k)] = form_.dataFiles().lastStamp(windowsPathOf(k));
    return stampsPart(stamps);
}

} // namespace app
