#pragma once

#include "base/TError.h"
#include "platform/widgets/TApplication.h"

#include <chrono>
#include <functional>
#include <memory>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <vector>

namespace testing {

// The message of the error an action throws, or "<no error>".
inline QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const base::TError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

// HOME and the working directory point into a fresh temporary folder for the test's lifetime.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return dir_.path(); }
    QString dataFolder() const { return dir_.path() + QStringLiteral("/tarvon"); }
    // Creates ~/tarvon; the program never does.
    void makeDataFolder() const;
    QString file(const QString& relative) const {
        return dir_.path() + QLatin1Char('/') + relative;
    }

private:
    QTemporaryDir dir_;
    QByteArray oldHome_;
    QString oldCwd_;
};

QByteArray readBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);

class RecordedTimer;

// Services that record what the program asked for instead of reaching the desktop. Its clock
// stands still until the test moves it on, and its timers wait on that clock.
struct Recorder {
    Recorder() = default;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    std::vector<platform::MessageBoxRequest> boxes;
    // The buttons chosen in questions, in turn; a question with none left gets no answer.
    std::vector<int> answers;
    int beeps = 0;
    std::vector<QStringList> started; // program followed by its arguments
    std::vector<QUrl> urls;
    bool urlResult = true;
    QDateTime clock = QDateTime(QDate(2015, 3, 5), QTime(14, 3, 22));

    platform::Services services();
    QStringList boxTexts() const;

    // Moves the clock on, firing each timer that falls due meanwhile, in turn, at its time.
    void advance(std::chrono::milliseconds by);
    // Some timer waits on the clock (not merely for the next turn of the event loop).
    bool timerWaits() const;
    std::vector<RecordedTimer*> timers; // every one that exists
};

} // namespace testing
