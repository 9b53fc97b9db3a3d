#include "TestSupport.h"

#include <algorithm>
#include <QFile>
#include <QTimer>
#include <QtTest>

namespace testing {

TempHome::TempHome()
    : oldHome_(qgetenv("HOME"))
    , oldCwd_(QDir::currentPath()) {
    qputenv("HOME", QFile::encodeName(dir_.path()));
    QDir::setCurrent(dir_.path());
}

// Leaves the folder before dir_, destroyed after this body, removes it.
TempHome::~TempHome() {
    QDir::setCurrent(oldCwd_);
    qputenv("HOME", oldHome_);
}

void TempHome::makeDataFolder() const {
    QDir(dir_.path()).mkpath(QStringLiteral("tarvon"));
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    // The marker tells a file that can't be opened from an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
}

// A timer on the recorder's clock: it fires when the test moves the clock past its time, or on the
// next turn of the event loop when asked to wait for nothing.
class RecordedTimer : public platform::ClockTimer {
public:
    RecordedTimer(Recorder& recorder, std::function<void()> timeout)
        : recorder_(recorder)
        , timeout_(std::move(timeout)) {
        recorder_.timers.push_back(this);
        now_.setSingleShot(true);
        QObject::connect(&now_, &QTimer::timeout, [this] { fire(); });
    }
    // Leaving the list keeps advance() from reaching a destroyed timer.
    ~RecordedTimer() override { std::erase(recorder_.timers, this); }

    void start(std::chrono::milliseconds wait) override {
        due_ = recorder_.clock.addMSecs(wait.count());
        active_ = true;
        // A wait of zero or less goes to the real event loop, so advance() passes over it.
        nextTurn_ = wait.count() <= 0;
        if (nextTurn_)
            now_.start(0);
        else
            now_.stop();
    }
    void stop() override {
        active_ = false;
        now_.stop();
    }
    bool isActive() const override { return active_; }
    // Waiting on the clock, not on the event loop.
    bool waitsOnClock() const { return active_ && !nextTurn_; }
    const QDateTime& due() const { return due_; }
    void fire() {
        // Cleared before the callback, which may start this timer again; clearing it afterwards
        // would undo that restart.
        active_ = false;
        timeout_();
    }

private:
    Recorder& recorder_;
    std::function<void()> timeout_;
    QDateTime due_;
    bool active_ = false;
    bool nextTurn_ = false;
    QTimer now_;
};

// Searches afresh after each firing, because a callback may start, stop or destroy timers. With
// the clock at 14:03:22, advancing 3 s fires a timer that restarts itself for 1 s at :23, :24 and
// :25.
void Recorder::advance(std::chrono::milliseconds by) {
    const QDateTime until = clock.addMSecs(by.count());
    for (;;) {
        RecordedTimer* next = nullptr;
        for (RecordedTimer* timer : timers)
            if (timer->waitsOnClock() && timer->due() <= until &&
                (!next || timer->due() < next->due()))
                next = timer;
        if (!next)
            break;
        // Keeps the clock from running backwards when a timer was already overdue.
        clock = std::max(clock, next->due());
        next->fire();
    }
    clock = until;
}

bool Recorder::timerWaits() const {
    return std::any_of(timers.begin(), timers.end(),
                       [](const RecordedTimer* timer) { return timer->waitsOnClock(); });
}

platform::Services Recorder::services() {
    return platform::Services{
        [this](const platform::MessageBoxRequest& request) {
            boxes.push_back(request);
            if (!request.buttons.isEmpty() && request.answer && !answers.empty()) {
                const int chosen = answers.front();
                // Taken off before answering, so a question opened by the callback gets the next
                // answer.
                answers.erase(answers.begin());
                request.answer(chosen);
            }
        },
        [this] { ++beeps; },
        [this](const QString& program, const QStringList& arguments) {
            started.push_back(QStringList{program} + arguments);
        },
        [this](const QUrl& url) {
            urls.push_back(url);
            return urlResult;
        },
        [this] { return clock; },
        [this](std::function<void()> timeout) -> std::unique_ptr<platform::ClockTimer> {
            return std::make_unique<RecordedTimer>(*this, std::move(timeout));
        },
    };
}

QStringList Recorder::boxTexts() const {
    QStringList texts;
    for (const auto& box : boxes)
        texts << box.text;
    return texts;
}

} // namespace testing
