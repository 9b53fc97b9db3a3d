/*
 * Keeps a queue of texts for memos and puts the front one in at each shot of a zero-delay timer.
 * add() queues a text and arms the timer; next() hands over the front item and arms it again while
 * items remain. finish() and both finishAll() take the same handOver() path at once, without the
 * timer.
 */
#include "platform/widgets/PendingTexts.h"

#include "platform/widgets/TMemo.h"

#include <algorithm>
#include <QTimer>
#include <utility>

namespace platform {

void PendingTexts::add(TMemo& memo, QString text, Source source, Put put) {
    if (!put)
        put = [](TMemo& m, const QString& t) { m.setText(t); };
    const auto waiting = std::find_if(items_.begin(), items_.end(),
                                      [&](const Item& item) { return item.memo == &memo; });
    // A memo has one entry at most. The replacement keeps its place in the queue and its first
    // wasReadOnly, since isReadOnly() would by now report the lock set below.
    if (waiting != items_.end()) {
        waiting->text = std::move(text);
        waiting->source = source;
        waiting->put = std::move(put);
    } else {
        // isReadOnly() has to be read before the lock goes on, or handOver() would leave the memo
        // read-only for good.
        items_.push_back({&memo, std::move(text), source, std::move(put), memo.isReadOnly()});
        memo.setReadOnly(true);
    }
    schedule();
}

bool PendingTexts::holds(const TMemo& memo) const {
    return std::any_of(items_.begin(), items_.end(),
                       [&](const Item& item) { return item.memo == &memo; });
}

bool PendingTexts::holds(const TMemo& memo, Source source) const {
    return std::any_of(items_.begin(), items_.end(), [&](const Item& item) {
        return item.memo == &memo && item.source == source;
    });
}

void PendingTexts::putFirst(const TMemo& memo) {
    const auto waiting = std::find_if(items_.begin(), items_.end(),
                                      [&](const Item& item) { return item.memo == &memo; });
    // The others keep their order: with A, B, C waiting, asking for C gives C, A, B.
    if (waiting != items_.end())
        std::rotate(items_.begin(), waiting, waiting + 1);
}

void PendingTexts::finish(const TMemo& memo) {
    const auto waiting = std::find_if(items_.begin(), items_.end(),
                                      [&](const Item& item) { return item.memo == &memo; });
    if (waiting != items_.end())
        handOver(std::size_t(waiting - items_.begin()));
}

void PendingTexts::finishAll() {
    while (!items_.empty())
        handOver(0);
}

void PendingTexts::finishAll(Source source) {
    // handOver() erases item k and the next one slides into its place, so k moves on just past
    // items that stay.
    for (std::size_t k = 0; k < items_.size();) {
        if (items_[k].source == source)
            handOver(k);
        else
            ++k;
    }
}

void PendingTexts::schedule() {
    // However many texts are added in one turn, a single shot is pending.
    if (std::exchange(scheduled_, true))
        return;
    QTimer::singleShot(0, this, &PendingTexts::next);
}

void PendingTexts::next() {
    // Cleared before the hand-over, so that an add() made during it can arm the timer. The queue
    // may be empty here when finishAll() ran before the shot.
    scheduled_ = false;
    if (items_.empty())
        return;
    handOver(0);
    if (!items_.empty())
        schedule();
}

void PendingTexts::handOver(std::size_t index) {
    // The memo still counts as waiting while its text goes in: what watches its changes can
    // tell a text going in from an edit.
    Item& item = items_[index];
    if (item.memo)
        item.put(*item.memo, item.text);
    // Taken out of the queue before the signal, so that holds() is already false for its slots
    // unless the memo was queued again. A memo destroyed while waiting leaves a null pointer, and
    // its item is dropped without a signal.
    const Item done = std::move(items_[index]);
    items_.erase(items_.begin() + std::ptrdiff_t(index));
    if (!done.memo)
        return;
    done.memo->setReadOnly(done.wasReadOnly);
    emit handedOver(done.memo, done.source);
}

} // namespace platform
