#include "platform/widgets/FoundSelection.h"

#include <QObject>

namespace platform {

FoundSelection::FoundSelection(QObject& memo, std::function<void(int start, int end)> show)
    : memo_(memo)
    , show_(std::move(show)) {}

bool FoundSelection::actsAtCursor(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

void FoundSelection::select(int start, int end) {
    // Setting the memo's cursor scrolls at once, and to scroll Qt lays out the paragraphs that
    // fill the view above the hit: far more than the find itself costs. The selection waits
    // here and is shown in one go.
    found_ = {start, end};
    if (!showQueued_) {
        showQueued_ = true;
        QMetaObject::invokeMethod(
            &memo_,
            [this] {
                showQueued_ = false;
                show();
            },
            Qt::QueuedConnection);
    }
}

void FoundSelection::show() {
    if (!found_)
        return;
    const auto [start, end] = *std::exchange(found_, std::nullopt);
    show_(start, end);
}

void FoundSelection::textChanged(int from, int charsRemoved, int charsAdded) {
    if (!found_)
        return;
    // This plain memo never changes formats, so every change reported is a change of text.
    const auto moved = [&](int position) {
        if (position < from)
            return position;
        return position < from + charsRemoved ? from : position + charsAdded - charsRemoved;
    };
    found_ = {moved(found_->first), moved(found_->second)};
}

} // namespace platform
