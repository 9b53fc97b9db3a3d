#pragma once

#include "platform/services/ClockTimer.h"

#include <functional>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace platform {

enum class BoxIcon { None, Error };

struct MessageBoxRequest {
    QWidget* parent = nullptr;
    QString caption;
    QString text;
    BoxIcon icon = BoxIcon::None;
    // A box without an owner window that must not be lost behind another copy's always-on-top
    // window: it comes up above every window, centred on the screen, with the keyboard focus.
    bool aboveAll = false;
    // A question: its buttons by caption, the first the default, and the one Escape or the close
    // button stands for. The index of the button chosen goes to `answer`; a box closed without a
    // choice (the program ending meanwhile) gives none. No buttons: one OK button.
    QStringList buttons{};
    int escapeButton = -1;
    std::function<void(int chosen)> answer{};
    // A question only a choice made in the box itself answers: Escape and the close button do
    // nothing (escapeButton is not used), and keys that reach it as it comes up, typing that went
    // on or a key held down, are ignored until it has had the focus for kDeliberatePause.
    bool deliberate = false;
    // Shown without waiting for it, as a notice beside the owner window that never takes the
    // keyboard (see Notices.h): the program, typing included, goes on while it is up.
    bool modeless = false;
    // What a modeless notice is about (a data file, say): a newer notice on the same subject
    // replaces the older one. Empty: the text is its subject.
    QString subject{};
};

// The services that cannot work offscreen. A test replaces any of them to see what was asked.
struct Services {
    std::function<void(const MessageBoxRequest&)> messageBox; // modal unless told otherwise
    std::function<void()> beep;
    std::function<void(const QString& program, const QStringList& arguments)> startDetached;
    std::function<bool(const QUrl&)> openUrl; // false when the desktop reports failure
    std::function<QDateTime()> now;           // the clock
    // A single-shot timer on that clock, running `timeout` when it fires.
    std::function<std::unique_ptr<ClockTimer>(std::function<void()> timeout)> timer;
};

Services desktopServices();

inline constexpr int kDeliberatePauseMs = 500;

// What the window needs of the application object: its title (the caption of every box), the
// services, and the hint delay.
class TApplication {
public:
    explicit TApplication(Services services = desktopServices());

    const QString& title() const { return title_; }
    void setTitle(const QString& title);

    Services& services() { return services_; }

    // The error box: error icon, one OK button, caption the title at this moment, the message
    // with a full stop appended where it has none. Unattended (ended by a signal or the end of the
    // desktop session) it goes to standard error instead, since nobody may be there to answer it.
    void showError(QWidget* parent, const QString& message);
    // A notice the same way, with its own icon; a modeless one does not wait to be answered, and
    // replaces the one before it on the same subject.
    void tell(QWidget* parent, const QString& message, BoxIcon icon, bool modeless,
              const QString& subject = QString());
    void setUnattended(bool unattended) { unattended_ = unattended; }
    bool unattended() const { return unattended_; }

    void setHintPause(int milliseconds);

private:
    Services services_;
    QString title_;
    bool unattended_ = false;
};

// A top-level window with this property set shows the application title as its window title.
inline constexpr char kCarriesApplicationTitle[] = "tarvonerCarriesApplicationTitle";

QString withFullStop(const QString& message);

} // namespace platform
