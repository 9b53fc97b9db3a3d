/*
 * Holds the program's colours as constants and pushes them over whatever a desktop theme supplies.
 * The palette is built afresh from one table of roles at each call, then set on the application,
 * on the classes a theme may single out, on hints and on the window. The two remaining functions
 * stand apart from this: one recolours a single button, the other paints a frame with pens of its
 * own and reads no palette.
 */
#include "platform/widgets/Look.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <QWidget>

namespace platform {

namespace {

// The classes a platform theme may give palettes of their own; each gets the fixed one instead.
constexpr const char* kThemedClasses[] = {
    "QAbstractButton",  "QToolButton",    "QCheckBox",
    "QRadioButton",     "QHeaderView",    "QAbstractItemView",
    "QMessageBoxLabel", "QTabBar",        "QLabel",
    "QGroupBox",        "QMenu",          "QMenuBar",
    "QTextEdit",        "QTextControl",   "QLineEdit",
    "QComboBox",        "QPlainTextEdit",
};

} // namespace

QPalette fixedPalette() {
    const QColor face(212, 208, 200), black(0, 0, 0), white(255, 255, 255);
    const QColor grey(128, 128, 128), darkGrey(64, 64, 64), navy(0, 0, 128);
    const struct {
        QPalette::ColorRole role;
        QColor colour;
    } roles[] = {
        {QPalette::Window, face},
        {QPalette::WindowText, black},
        {QPalette::Base, white},
        {QPalette::AlternateBase, QColor(240, 240, 240)},
        {QPalette::ToolTipBase, QColor(255, 255, 225)},
        {QPalette::ToolTipText, black},
        {QPalette::PlaceholderText, grey},
        {QPalette::Text, black},
        {QPalette::Button, face},
        {QPalette::ButtonText, black},
        {QPalette::BrightText, white},
        {QPalette::Light, white},
        {QPalette::Midlight, QColor(227, 224, 218)},
        {QPalette::Mid, QColor(160, 160, 160)},
        {QPalette::Dark, grey},
        {QPalette::Shadow, darkGrey},
        {QPalette::Highlight, navy},
        {QPalette::HighlightedText, white},
        {QPalette::Link, QColor(0, 0, 255)},
        {QPalette::LinkVisited, QColor(128, 0, 128)},
    };
    // Active and inactive groups take the same table, so controls look alike whether or not their
    // window has the focus.
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (const auto& [role, colour] : roles)
            palette.setColor(group, role, colour);
    }
    // Disabled starts from the same table, since a role left unset here would not get its fixed
    // colour; the loop after it then greys the four text roles, so it has to come second.
    for (const auto& [role, colour] : roles)
        palette.setColor(QPalette::Disabled, role, colour);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, grey);
    return palette;
}

void useFixedLook(QWidget* window) {
    // A theme may name a style of its own; every control is drawn by the one the look was made
    // for. A proxy over it (the hint delay's) is kept.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0 &&
        !QApplication::style()->inherits("QProxyStyle"))
        QApplication::setStyle(QStringLiteral("Fusion"));
    const QPalette palette = fixedPalette();
    // This call comes before the per-class ones because setting the application palette without a
    // class name overrides palettes set for classes earlier.
    QApplication::setPalette(palette);
    for (const char* className : kThemedClasses)
        QApplication::setPalette(palette, className);
    QToolTip::setPalette(palette);
    window->setPalette(palette);
}

void setIndicatorColours(QWidget* button, QColor fill, QColor mark) {
    // Works on a copy of the button's present palette, so its other roles stay as they are; the
    // two colours go into every colour group.
    QPalette p = button->palette();
    p.setColor(QPalette::Base, fill);
    p.setColor(QPalette::Text, mark);
    button->setPalette(p);
}

// Only the size of `outer` is used: lines are drawn from the painter's 0,0. With a width of 100
// and no inset, light runs from x 0 to 99 along the top, dark stands at x 99 and shadow at x 98.
// Dark is drawn after light and so takes the corner pixels they share.
void drawRaisedEdge(QPainter& painter, const QRect& outer, int lightInset) {
    const QColor light(255, 255, 255), shadow(128, 128, 128), dark(64, 64, 64);
    const int in = lightInset;
    painter.setPen(light);
    painter.drawLine(in, in, outer.width() - 1 - in, in);
    painter.drawLine(in, in, in, outer.height() - 1 - in);
    painter.setPen(dark);
    painter.drawLine(0, outer.height() - 1, outer.width() - 1, outer.height() - 1);
    painter.drawLine(outer.width() - 1, 0, outer.width() - 1, outer.height() - 1);
    painter.setPen(shadow);
    painter.drawLine(1, outer.height() - 2, outer.width() - 2, outer.height() - 2);
    painter.drawLine(outer.width() - 2, 1, outer.width() - 2, outer.height() - 2);
}

} // namespace platform
