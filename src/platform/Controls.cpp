#include "platform/Controls.h"

#include "platform/OneLineText.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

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
    : QLabel(caption, parent) {
    setTextFormat(Qt::PlainText);
    adjustSize();
}

void TLabel::setCaption(const QString& caption) {
    setText(caption);
    // Fitting the label to its caption lays the text out; a burst of captions (a run of finds
    // counting up) is fitted once, when the event loop next runs.
    if (!fitPending_) {
        fitPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                fitPending_ = false;
                adjustSize();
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
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    setValidator(new FirstLineOnly(this));
    // Qt chooses the item that matches the typed text when editing ends (focus leaving the box
    // included) and reports it as a choice from the list; typing must choose nothing.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
}

void TComboBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace platform
