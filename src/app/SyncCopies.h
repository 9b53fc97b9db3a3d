#pragma once

#include "platform/FileWatch.h"
#include "store/ConflictCopies.h"
#include "store/FileStamp.h"

#include <chrono>
#include <map>
#include <optional>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>

class TForm1;

namespace app {

// A sync tool's conflict copies of the data files, taken in while the program runs: each is
// merged into its memo (the term list, the settings) as another side, the user is told in a box
// that does not wait, and the copy is moved out of the data folder into a folder beside the
// recovery journal. Nothing is ever deleted. While no copy is there, nothing runs.
class SyncCopies : public QObject {
    Q_OBJECT
public:
    // A copy is taken in once it has stayed the same this long: not every tool writes it in one go.
    static constexpr std::chrono::milliseconds kSettleTime{1000};

    SyncCopies(TForm1& form, QString asideFolder);

    // Looks for copies now and from then on whenever a data folder changes. Run once start-up has
    // read the data files and an earlier run's journal has been answered for.
    void start();
    // Looks for copies now.
    void look();
    // No copy waits to be taken in.
    bool idle() const { return !retry_.isActive(); }

private:
    enum class Step { Done, Wait, Later, Leave };
    Step takeIn(const store::ConflictCopy& copy, QStringList& told);
    QString merge(const QString& windowsPath, const QString& copyPath, const QString& text,
                  const std::optional<QString>& knownBase);
    void tell(const QString& text);

    TForm1& form_;
    QString aside_;
    platform::FileWatch watch_;
    QTimer retry_;
    // Looks again for a copy left to the machine that made it, which nothing here may touch
    // meanwhile; no copy waits for this one (see idle).
    QTimer later_;
    static constexpr std::chrono::milliseconds kLaterTime{2000};
    struct Seen {
        store::FileStamp stamp;
        QElapsedTimer since;
    };
    std::map<QString, Seen> seen_;
    QSet<QString> left_; // copies that cannot be taken in: left where they are, told once
    bool started_ = false;
};

} // namespace app
