/*
 * Paints a push button by hand in its face colour: fill, bevel, caption, then focus rectangle,
 * each over the one before. The bevel's two shades are worked out from the face at each paint, so
 * setFaceColor() has just to store the colour and ask for a repaint.
 */
#include "platform/widgets/TColorButton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace platform {

TColorButton::TColorButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void TColorButton::setFaceColor(TColor colour) {
    face_ = colour;
    update();
}

void TColorButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Shows the button pressed for a moment before it clicks. Other keys, Space among them,
        // are left to QPushButton.
        animateClick();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TColorButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor face = toQColor(face_);
    const bool down = isDown() || isChecked();
    const QRect r = rect();
    painter.fillRect(r, face);

    // Brightness times 1.6 and divided by 2.2: a face of value 110 gets edges of 176 and 50.
    const QColor light = face.lighter(160);
    const QColor dark = face.darker(220);
    // Each pass draws a ring one pixel further in. Bottom and right come last, so their shade
    // takes the shared corners; swapping the shades makes the button look sunk.
    for (int i = 0; i < kBevelWidth; ++i) {
        painter.setPen(down ? dark : light);
        painter.drawLine(r.left() + i, r.top() + i, r.right() - i, r.top() + i);
        painter.drawLine(r.left() + i, r.top() + i, r.left() + i, r.bottom() - i);
        painter.setPen(down ? light : dark);
        painter.drawLine(r.left() + i, r.bottom() - i, r.right() - i, r.bottom() - i);
        painter.drawLine(r.right() - i, r.top() + i, r.right() - i, r.bottom() - i);
    }

    QFont f = font();
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // The caption moves a pixel down and right with the pressed face.
    const QRect textRect = down ? r.translated(1, 1) : r;
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, text());

    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = r.adjusted(kBevelWidth, kBevelWidth, -kBevelWidth, -kBevelWidth);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

} // namespace platform
