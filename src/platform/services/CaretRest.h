#pragma once

#include "platform/services/ClockTimer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <QObject>

namespace platform {

// Lets every caret of the program rest: a while after the last key or click it stops blinking
// and stays shown, and the next key or click has it blink again. A blinking caret repaints
// twice a second for as long as the program runs, which is most of what an idle window shown
// with a memo costs; the desktops' own editors rest theirs the same way. Qt's application-wide
// flash time is what rests it (0: shown, not blinking), so the memos, the term box and the Find
// dialog all follow.
class CaretRest : public QObject {
public:
    static constexpr std::chrono::milliseconds kRestAfter{10'000};

    // `makeTimer` makes the timer that waits for the rest, on the program's clock.
    explicit CaretRest(
        const std::function<std::unique_ptr<ClockTimer>(std::function<void()>)>& makeTimer);
    ~CaretRest() override;
    CaretRest(const CaretRest&) = delete;
    CaretRest& operator=(const CaretRest&) = delete;

    bool resting() const { return resting_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rest();
    void wake();

    // The flash time the desktop gave, put back when the caret wakes.
    int flashTime_;
    bool resting_ = false;
    std::unique_ptr<ClockTimer> timer_;
};

} // namespace platform
