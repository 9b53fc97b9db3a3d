#include "platform/TApplication.h"

#include <algorithm>
#include <cstdio>
#include <QApplication>
#include <QDesktopServices>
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

void showBox(const MessageBoxRequest& request) {
    const auto icon = request.icon == BoxIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon;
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
        if (request.escapeButton >= 0 && std::size_t(request.escapeButton) < buttons.size())
            box.setEscapeButton(buttons[std::size_t(request.escapeButton)]);
    }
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
    const QString text = withFullStop(message);
    if (unattended_) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title_), qPrintable(text));
        return;
    }
    services_.messageBox(MessageBoxRequest{parent, title_, text, BoxIcon::Error});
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
