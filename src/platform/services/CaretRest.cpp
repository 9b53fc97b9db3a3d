#include "platform/services/CaretRest.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace platform {

namespace {

bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    // A key taken by a shortcut reaches no widget as a key press: this comes first.
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

} // namespace

CaretRest::CaretRest(
    const std::function<std::unique_ptr<ClockTimer>(std::function<void()>)>& makeTimer)
    : flashTime_(QGuiApplication::styleHints()->cursorFlashTime())
    , timer_(makeTimer([this] { rest(); })) {
    QGuiApplication::instance()->installEventFilter(this);
    timer_->start(kRestAfter);
}

CaretRest::~CaretRest() {
    wake();
}

void CaretRest::rest() {
    // A desktop set never to blink has nothing to rest.
    if (resting_ || flashTime_ <= 0)
        return;
    resting_ = true;
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void CaretRest::wake() {
    if (!resting_)
        return;
    resting_ = false;
    QGuiApplication::styleHints()->setCursorFlashTime(flashTime_);
}

bool CaretRest::eventFilter(QObject* watched, QEvent* event) {
    // Every receiver on the way sees an event again as it propagates; only windows' and widgets'
    // input is taken, and restarting a running wait costs next to nothing.
    if (isInput(event->type()) && watched->isWidgetType()) {
        wake();
        timer_->start(kRestAfter);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
