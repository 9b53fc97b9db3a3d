#include "platform/TLabel.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace platform {

namespace {

// What a screen reader gets from a label: its caption as the name and, where the label acts when
// clicked, a "Press" action that does what a click does.
class PressableLabelAccessible : public QAccessibleWidget {
public:
    explicit PressableLabelAccessible(TLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty())
            return label()->caption();
        return own;
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (label()->isPressable())
            names << pressAction();
        return names;
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && label()->isPressable())
            label()->press();
        else
            QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    TLabel* label() const { return static_cast<TLabel*>(widget()); }
};

QAccessibleInterface* pressableLabelFactory(const QString& className, QObject* object) {
    if (className != QLatin1String(TLabel::staticMetaObject.className()))
        return nullptr;
    auto* label = qobject_cast<TLabel*>(object);
    return label ? new PressableLabelAccessible(label) : nullptr;
}

} // namespace

TLabel::TLabel(const QString& caption, QWidget* parent)
    : QLabel(parent) {
    // Before the caption is set, which may already ask for the label's accessible interface.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(pressableLabelFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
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

} // namespace platform
