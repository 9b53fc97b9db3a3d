#pragma once

#include <functional>
#include <optional>
#include <QEvent>
#include <utility>

class QObject;

namespace platform {

// Found text selected in a memo but shown (the memo's cursor set, which scrolls it into view) only
// when the event loop next runs, before the memo takes any input or is painted: a run of finds
// made in one go pays for one scroll, not one each. Kept as document positions (first, last plus
// one) rather than a cursor, which would lay out the paragraph at once.
class FoundSelection {
public:
    // `show` sets the memo's cursor to the range; it runs on a turn of `memo`'s event loop.
    FoundSelection(QObject& memo, std::function<void(int start, int end)> show);

    void select(int start, int end);
    // The range not yet shown, if any.
    const std::optional<std::pair<int, int>>& pending() const { return found_; }
    // Whoever sets the cursor last wins: the range is forgotten.
    void forget() { found_.reset(); }
    // Shows the range now, if one waits.
    void show();
    // The range moves with the text as a cursor would.
    void textChanged(int from, int charsRemoved, int charsAdded);

    // Events that act at the memo's cursor or move the view: found text is shown before them, so
    // that they act where the user sees the selection, and are not undone when it is shown later.
    static bool actsAtCursor(QEvent::Type type);

private:
    QObject& memo_;
    std::function<void(int, int)> show_;
    std::optional<std::pair<int, int>> found_;
    bool showQueued_ = false;
};

} // namespace platform
