#include "platform/logic/ColorValue.h"

#include <QGuiApplication>
#include <QPalette>

namespace platform {

namespace {

QColor systemColour(int index) {
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
    case 0:
        return palette.color(QPalette::Base); // scroll bar
    case 1:
        return palette.color(QPalette::Dark); // desktop
    case 2:
        return palette.color(QPalette::Highlight); // active caption
    case 3:
        return palette.color(QPalette::Mid); // inactive caption
    case 4:
        return palette.color(QPalette::Window); // menu
    case 5:
        return palette.color(QPalette::Base); // window
    case 6:
        return palette.color(QPalette::Shadow); // window frame
    case 7:
        return palette.color(QPalette::WindowText); // menu text
    case 8:
        return palette.color(QPalette::Text); // window text
    case 9:
        return palette.color(QPalette::HighlightedText); // caption text
    case 10:
        return palette.color(QPalette::Window); // active border
    case 11:
        return palette.color(QPalette::Window); // inactive border
    case 12:
        return palette.color(QPalette::Dark); // app workspace
    case 13:
        return palette.color(QPalette::Highlight); // highlight
    case 14:
        return palette.color(QPalette::HighlightedText); // highlight text
    case 15:
        return palette.color(QPalette::Button); // button face
    case 16:
        return palette.color(QPalette::Dark); // button shadow
    case 17:
        return palette.color(QPalette::PlaceholderText); // grey text
    case 18:
        return palette.color(QPalette::ButtonText); // button text
    case 19:
        return palette.color(QPalette::Disabled, QPalette::WindowText); // inactive caption text
    case 20:
        return palette.color(QPalette::Light); // button highlight
    case 21:
        return palette.color(QPalette::Shadow); // 3-D dark shadow
    case 22:
        return palette.color(QPalette::Midlight); // 3-D light
    case 23:
        return palette.color(QPalette::ToolTipText); // tooltip text
    case 24:
        return palette.color(QPalette::ToolTipBase); // tooltip background
    default:
        return QColor(Qt::black);
    }
}

} // namespace

QColor toQColor(TColor colour) {
    const auto v = quint32(colour.value);
    if ((v & 0xFF000000u) == 0xFF000000u)
        return systemColour(int(v & 0xFFu));
    return QColor(int(v & 0xFFu), int((v >> 8) & 0xFFu), int((v >> 16) & 0xFFu));
}

} // namespace platform
