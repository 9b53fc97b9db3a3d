#include "platform/Controls.h"

#include "platform/Accessible.h"
#include "platform/OneLineText.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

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
    control->setAutoFillBackground(true);
    control->update();
}

TColor controlColor(const QWidget* control) {
    const QVariant v = control->property(kColourProperty);
    return v.isValid() ? TColor{v.toInt()} : clBtnFace;
}

void setControlFontColor(QWidget* control, TColor colour) {
    applyColour(control, kFontColourProperty, colour,
                {QPalette::WindowText, QPalette::Text, QPalette::ButtonText});
}

TLabel::TLabel(const QString& caption, QWidget* parent)
    : QLabel(parent) {
    // Before the caption is set, which may already ask for the label's accessible interface.
    installAccessibleInterfaces();
    setTextFormat(Qt::PlainText);
    setText(caption);
    adjustSize();
}

void TLabel::setPressable(bool pressable) {
    pressable_ = pressable;
    // Reached by Tab; a click acts without taking the focus from where the user works.
    setFocusPolicy(pressable ? Qt::TabFocus : Qt::NoFocus);
}

void TLabel::keyPressEvent(QKeyEvent* event) {
    const bool acts = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                      event->key() == Qt::Key_Space;
    if (pressable_ && acts && !event->isAutoRepeat()) {
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void TLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    // Whoever works the label from the keyboard sees where the focus is.
    if (pressable_ && hasFocus()) {
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void TLabel::setWidestWidth(int width) {
    widest_ = width;
    fullFont_ = font();
    fitToCaption();
}

void TLabel::fitToCaption() {
    if (widest_ <= 0) {
        adjustSize();
        return;
    }
    // Where the caption fits, the label is exactly what it was without a limit.
    QFont shown = fullFont_;
    setFont(shown);
    adjustSize();
    const int height = this->height();
    constexpr int kSmallestPixels = 6;
    while (width() > widest_ && shown.pixelSize() > kSmallestPixels) {
        shown.setPixelSize(shown.pixelSize() - 1);
        setFont(shown);
        adjustSize();
    }
    if (shown != fullFont_)
        resize(width(), height);
}

void TLabel::setCaption(const QString& caption) {
    const QString before = text();
    setText(caption);
    QAccessibleTextUpdateEvent changed(this, 0, before, caption);
    QAccessible::updateAccessibility(&changed);
    // Fitting the label to its caption lays the text out; a burst of captions (a run of finds
    // counting up) is fitted once, when the event loop next runs.
    if (!fitPending_) {
        fitPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                fitPending_ = false;
                fitToCaption();
            },
            Qt::QueuedConnection);
    }
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

TComboBox::TComboBox(QWidget* parent)
    : QComboBox(parent) {
    installAccessibleInterfaces();
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    setValidator(new FirstLineOnly(this));
    // Qt chooses the item that matches the typed text when editing ends (focus leaving the box
    // included) and reports it as a choice from the list; typing must choose nothing.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    // What is typed stays exactly what was typed: Qt's default completer would finish a prefix
    // of a stored item ("br" becoming "bread") and that is what would be added.
    setCompleter(nullptr);
    // The list position follows the text shown, so an arrow key steps on from the item shown
    // rather than from the top of the list. Text that names no item leaves the position alone:
    // moving it to "none" would empty the box.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (currentIndex() >= 0 && itemText(currentIndex()) == text)
            return;
        const int item = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (item >= 0)
            setCurrentIndex(item);
    });
}

void TComboBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace platform
