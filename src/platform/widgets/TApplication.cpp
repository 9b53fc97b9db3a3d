#include "platform/widgets/TApplication.h"

#include "platform/widgets/Notices.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace platform {

namespace {

// Qt has no setter for the delay before a tooltip shows; a style hint is the one place it is read.
class HintStyle : public QProxyStyle {
public:
    // Over the style the program's fixed look is drawn in, whatever the desktop's theme names.
    HintStyle()
        : QProxyStyle(QStringLiteral("Fusion")) {}

    int wakeUpDelay = 700;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ToolTip_WakeUpDelay)
            return wakeUpDelay;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Keeps from a box the keys that were not meant for it: any before it has had the focus for a
// moment, and every repeat of a key held down.
class DeliberateKeys : public QObject {
public:
    explicit DeliberateKeys(QWidget* box)
        : box_(box) {
        qApp->installEventFilter(this);
    }
    ~DeliberateKeys() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || (widget != box_ && !box_->isAncestorOf(widget)))
            return false;
        switch (event->type()) {
        case QEvent::WindowActivate:
            if (widget == box_ && !focused_.isValid())
                focused_.start();
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            // A key can reach a window that has the focus only; a box shown where windows never
            // get it counts from its first key.
            if (!focused_.isValid())
                focused_.start();
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->isAutoRepeat() || focused_.elapsed() < kDeliberatePauseMs) {
                event->accept();
                return true;
            }
            return false;
        }
        default:
            return false;
        }
    }

private:
    QWidget* box_;
    QElapsedTimer focused_;
};

void showBox(const MessageBoxRequest& request) {
    const auto icon = request.icon == BoxIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon;
    if (request.modeless && request.parent) {
        NoticeBoard::of(request.parent->window()).show(request);
        return;
    }
    if (request.modeless) {
        auto* box =
            new QMessageBox(icon, request.caption, request.text, QMessageBox::Ok, request.parent);
        box->setObjectName(QStringLiteral("messageBox"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
        return;
    }
    QMessageBox box(icon, request.caption, request.text, QMessageBox::NoButton, request.parent);
    box.setObjectName(QStringLiteral("messageBox"));
    // A box with an owner is drawn in its owner's look.
    box.setAttribute(Qt::WA_WindowPropagation, request.parent != nullptr);
    std::vector<QAbstractButton*> buttons;
    for (const QString& caption : request.buttons)
        buttons.push_back(box.addButton(caption, QMessageBox::AcceptRole));
    if (buttons.empty()) {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    } else {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
        // Two buttons of the same role: with none set, Qt finds no escape button, and then
        // Escape does nothing and the close button does not close the box.
        if (!request.deliberate && request.escapeButton >= 0 &&
            std::size_t(request.escapeButton) < buttons.size())
            box.setEscapeButton(buttons[std::size_t(request.escapeButton)]);
    }
    std::optional<DeliberateKeys> deliberate;
    if (request.deliberate)
        deliberate.emplace(&box);
    if (request.aboveAll) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        // Laid out first, so that it is centred at the size it is shown at.
        box.adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            box.move(screen->availableGeometry().center() - box.rect().center());
        // Once on screen, asked for the focus: a window manager may not give it to a window of a
        // program the user did not click.
        QTimer::singleShot(0, &box, [&box] {
            box.raise();
            box.activateWindow();
        });
    }
    box.exec();
    const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    if (chosen != buttons.end() && request.answer)
        request.answer(int(chosen - buttons.begin()));
}

} // namespace

Services desktopServices() {
    return Services{
        showBox,
        [] { QApplication::beep(); },
        [](const QString& program, const QStringList& arguments) {
            QProcess::startDetached(program, arguments);
        },
        [](const QUrl& url) { return QDesktopServices::openUrl(url); },
        [] { return QDateTime::currentDateTime(); },
        preciseTimer,
    };
}

TApplication::TApplication(Services services)
    : services_(std::move(services)) {}

void TApplication::setTitle(const QString& title) {
    title_ = title;
    QGuiApplication::setApplicationDisplayName(title);
    // The window-manager title (the taskbar entry) carries the application title.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->property(kCarriesApplicationTitle).toBool())
            widget->setWindowTitle(title);
}

QString withFullStop(const QString& message) {
    return message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.');
}

void TApplication::showError(QWidget* parent, const QString& message) {
    tell(parent, message, BoxIcon::Error, false);
}

void TApplication::tell(QWidget* parent, const QString& message, BoxIcon icon, bool modeless,
                        const QString& subject) {
    const QString text = withFullStop(message);
    if (unattended_) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title_), qPrintable(text));
        return;
    }
    MessageBoxRequest box{parent, title_, text, icon};
    box.modeless = modeless;
    box.subject = subject;
    services_.messageBox(box);
}

void TApplication::setHintPause(int milliseconds) {
    auto* style = dynamic_cast<HintStyle*>(QApplication::style());
    if (!style) {
        style = new HintStyle; // the application takes ownership
        QApplication::setStyle(style);
    }
    style->wakeUpDelay = milliseconds;
}

} // namespace platform
