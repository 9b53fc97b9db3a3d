#include "platform/services/TTimer.h"

#include <QEvent>
#include <QTimerEvent>
#include <QWindow>

namespace platform {

TTimer::TTimer(QWidget* control, int intervalMs, QObject* parent)
    : QObject(parent)
    , control_(control)
    , interval_(intervalMs) {
    // The control's own show and hide events also come when a widget above it is shown or
    // hidden; its window's state changes say when it is minimised, its resizes when it is folded.
    control_->installEventFilter(this);
    control_->window()->installEventFilter(this);
}

void TTimer::start() {
    active_ = true;
    sinceTick_.start();
    reconsider();
}

void TTimer::stop() {
    active_ = false;
    reconsider();
}

bool TTimer::controlSeen() const {
    const QWidget* window = control_->window();
    const QWindow* handle = window->windowHandle();
    // A folded window keeps its client area, out of sight below its caption bar.
    return control_->isVisible() && !window->isMinimized() && handle && handle->isExposed() &&
           !control_->visibleRegion().isEmpty();
}

void TTimer::reconsider() {
    // The window's handle is made when it is first shown; its exposure says whether any of it
    // reaches the screen (an unmapped or iconified window is not exposed).
    QWindow* handle = control_->window()->windowHandle();
    if (handle && handle != watchedWindow_) {
        handle->installEventFilter(this);
        watchedWindow_ = handle;
    }
    if (!active_ || !controlSeen()) {
        timer_.stop();
        return;
    }
    if (timer_.isActive())
        return;
    const qint64 due = interval_ - sinceTick_.elapsed();
    if (due <= 0)
        tick();
    timer_.start(due <= 0 ? interval_ : int(due), this);
}

void TTimer::tick() {
    sinceTick_.start();
    emit timeout();
}

void TTimer::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // The first tick after a pause may have come after part of an interval; from now on the
    // ticks come a whole interval apart.
    timer_.start(interval_, this);
    tick();
}

bool TTimer::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
    case QEvent::Resize:
        // Looked at once the event has been handled, when the new state is in place.
        QMetaObject::invokeMethod(this, &TTimer::reconsider, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
