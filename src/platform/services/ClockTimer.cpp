/*
 * Implements ClockTimer with a single-shot QTimer, so one start gives at most one timeout.
 */
#include "platform/services/ClockTimer.h"

#include <QTimer>

namespace platform {

namespace {

class PreciseTimer : public ClockTimer {
public:
    explicit PreciseTimer(std::function<void()> timeout) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        // Connected without a context object, the callback lasts as long as timer_, so what it
        // captures must stay valid until then.
        QObject::connect(&timer_, &QTimer::timeout, std::move(timeout));
    }
    void start(std::chrono::milliseconds wait) override { timer_.start(wait); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

} // namespace

std::unique_ptr<ClockTimer> preciseTimer(std::function<void()> timeout) {
    return std::make_unique<PreciseTimer>(std::move(timeout));
}

} // namespace platform
