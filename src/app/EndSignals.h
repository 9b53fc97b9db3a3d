#pragma once

#include <functional>
#include <QObject>

class QSocketNotifier;

namespace app {

// SIGTERM, SIGINT and SIGHUP end the program normally. The signal handler only writes a byte to a
// pipe; the ending runs in the event loop, once the watcher is armed (so a signal during start-up
// takes effect when start-up is done).
class EndSignals : public QObject {
    Q_OBJECT
public:
    explicit EndSignals(std::function<void()> onEnd);
    ~EndSignals() override;

    void arm();

private:
    void readSignal();

    std::function<void()> onEnd_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace app
