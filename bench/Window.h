#pragma once

#include "Fixtures.h"

#include "platform/widgets/TApplication.h"
#include "platform/widgets/TMemo.h"
#include "ui/MWform.h"

#include <functional>
#include <memory>
#include <QFont>
#include <QRect>
#include <QStringList>
#include <vector>

// The program's window and memo built inside the bench process, as start-up builds them.
namespace bench {

// The memo's place and size in the window.
constexpr QRect kMemoGeometry(0, 0, 818, 351);

// Services that answer every box at once and count the beeps.
struct Quiet {
    QStringList boxes;
    int beeps = 0;
    std::function<void(const platform::MessageBoxRequest&)> answer; // a figure's own, if any
    platform::Services services();
};

// A window of the program, built in a home as start-up finds it.
struct Window {
    Quiet quiet;
    platform::TApplication application{quiet.services()};
    InHome in; // for the window's whole life: shut-down saves where start-up loaded
    std::unique_ptr<TForm1> form;

    explicit Window(const Home& home);
    ~Window();
    std::vector<platform::TMemo*> memos() const;
    bool allCounted() const;
    void clickTab(int page);
    void showNormal();
};

// A memo on its own, at the size the window gives its memos.
struct LoneMemo {
    QWidget host;
    platform::TMemo* memo = new platform::TMemo(&host);
    LoneMemo() { memo->setGeometry(kMemoGeometry); }
};

// What Qt alone does to show a file: read it whole, decode it, hand it to a plain-text editor.
double baselineLoadMs(const QString& path, const QFont& font);

// Runs the event loop until `done` or the time is up.
void waitUntil(const std::function<bool()>& done, int timeoutMs);
// Runs the event loop until every memo holds the text start-up read for it.
void handOverTexts(TForm1& form);

} // namespace bench
