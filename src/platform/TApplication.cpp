#include "platform/TApplication.h"

#include <cstdio>
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QProcess>
#include <QProxyStyle>
#include <QScreen>
#include <QTimer>
#include <QWidget>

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
    QMessageBox box(request.icon == BoxIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    request.caption, request.text, QMessageBox::Ok, request.parent);
    box.setObjectName(QStringLiteral("messageBox"));
    box.setEscapeButton(QMessageBox::Ok);
    // A box with an owner is drawn in its owner's look.
    box.setAttribute(Qt::WA_WindowPropagation, request.parent != nullptr);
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
