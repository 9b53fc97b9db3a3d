#include "app/Recovery.h"

#include "base/FreedMemory.h"
#include "ui/MWform.h"

#include <cstdio>

// The writes themselves: on the writing thread, or at once when the journal must hold everything
// now (a save, the end of the run), and what their results leave to do.

namespace app {

using namespace store;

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
            if (current && result.span)
                spans_[k] = spans_[k] ? base::widened(*result.span, *spans_[k]) : *result.span;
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
