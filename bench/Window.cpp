#include "Window.h"

#include "Measure.h"

#include <algorithm>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <stdexcept>

namespace bench {

platform::Services Quiet::services() {
    platform::Services s = platform::desktopServices();
    // The functions set here capture this object, so it has to stay in place and outlive whatever
    // uses the services.
    s.messageBox = [this](const platform::MessageBoxRequest& r) {
        boxes << r.text;
        // The text is recorded first, so boxes lists the message even when the figure's own answer
        // throws.
        if (answer)
            answer(r);
    };
    s.beep = [this] { ++beeps; };
    s.startDetached = [](const QString&, const QStringList&) {};
    s.openUrl = [](const QUrl&) { return true; };
    return s;
}

Window::Window(const Home& home)
    : in(home) {
    // Made in the body, after the member for the home, because start-up reads its files from
    // there.
    form = std::make_unique<TForm1>(application, false);
    if (!quiet.boxes.isEmpty())
        throw std::runtime_error("start-up said: " + quiet.boxes.join(' ').toStdString());
    // Long memos get their text once the window is up, a turn of the event loop each: the
    // figures start from a window whose memos hold theirs, as a user's does a moment later.
    handOverTexts(*form);
}

void handOverTexts(TForm1& form) {
    // There is no time limit: this returns only when no text is pending.
    while (!form.pendingTexts().empty())
        QCoreApplication::processEvents();
}

Window::~Window() {
    // The form goes first, while the home, the application and the services it uses still exist.
    form.reset();
}

std::vector<platform::TMemo*> Window::memos() const {
    std::vector<platform::TMemo*> all;
    for (int k = 1; k <= 8; ++k)
        all.push_back(form->memoOfPage(k));
    return all;
}

bool Window::allCounted() const {
    const auto list = memos();
    return std::all_of(list.begin(), list.end(), [](auto* m) { return m->linesCounted(); });
}

void Window::clickTab(int page) {
    QTabBar* strip = form->Tabber->tabStrip();
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(page).center());
}

void Window::showNormal() {
    form->show();
    form->showNormal();
    if (!QTest::qWaitForWindowExposed(form.get()))
        throw std::runtime_error("the window was not shown");
}

double baselineLoadMs(const QString& path, const QFont& font) {
    QWidget host;
    auto* editor = new QPlainTextEdit(&host);
    editor->setGeometry(kMemoGeometry);
    editor->setFont(font);
    editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The editor is set up before the clock starts, so only opening, reading, decoding and setting
    // the text are timed.
    return millisecondsOf([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        editor->setPlainText(QString::fromUtf8(file.readAll()));
    });
}

// Returns in the same way whether the condition came true or the time ran out, so a caller that
// must know checks again. A condition that holds at the start returns without processing events.
void waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QTest::qWait(20);
}

} // namespace bench
