/*
 * Colours a widget through its palette and keeps the colour's number in a dynamic property, so
 * that it can be read back unconverted. Both setters share applyColour, each with its own property
 * and roles.
 */
#include "platform/widgets/ControlColor.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace platform {

namespace {
constexpr char kColourProperty[] = "tarvonerColour";
constexpr char kFontColourProperty[] = "tarvonerFontColour";
} // namespace

namespace {

// Keeps the number as given and shows its colour in the palette roles that draw that part.
void applyColour(QWidget* control, const char* property, TColor colour,
                 std::initializer_list<QPalette::ColorRole> roles) {
    control->setProperty(property, colour.value);
    const QColor shown = toQColor(colour);
    QPalette p = control->palette();
    for (const QPalette::ColorRole role : roles)
        p.setColor(role, shown);
    control->setPalette(p);
}

} // namespace

void setControlColor(QWidget* control, TColor colour) {
    applyColour(control, kColourProperty, colour,
                {QPalette::Window, QPalette::Base, QPalette::Button});
    // Without this a plain child widget lets its parent's background show through, and the Window
    // colour would not be seen.
    control->setAutoFillBackground(true);
    control->update();
}

TColor controlColor(const QWidget* control) {
    const QVariant v = control->property(kColourProperty);
    // An invalid variant means no colour was ever set; a stored 0 is valid and comes back as 0.
    return v.isValid() ? TColor{v.toInt()} : clBtnFace;
}

void setControlFontColor(QWidget* control, TColor colour) {
    applyColour(control, kFontColourProperty, colour,
                {QPalette::WindowText, QPalette::Text, QPalette::ButtonText});
}

} // namespace platform
