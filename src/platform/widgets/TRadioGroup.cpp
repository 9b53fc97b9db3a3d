/*
 * Keeps at most one button checked by listening to each button's toggled signal, so clicks and
 * program changes take the same path.
 */
#include "platform/widgets/TRadioGroup.h"

#include "platform/widgets/Accessible.h"

namespace platform {

TRadioButton::TRadioButton(const QString& caption, QWidget* parent)
    : QRadioButton(parent) {
    // Before the caption is set, which may already ask for the button's accessible interface.
    installAccessibleInterfaces();
    setText(caption);
    setAutoExclusive(false);
}

void TRadioButton::nextCheckState() {
    if (!isChecked())
        setChecked(true);
}

TRadioGroup::TRadioGroup(QObject* parent)
    : QObject(parent) {}

void TRadioGroup::addButton(TRadioButton* button) {
    buttons_.push_back(button);
    connect(button, &QAbstractButton::toggled, this, [this, button](bool checked) {
        // The setChecked(false) calls below re-enter this handler for the other buttons; returning
        // here ends that chain.
        if (!checked)
            return;
        for (TRadioButton* other : buttons_)
            if (other != button)
                other->setChecked(false);
    });
}

TRadioButton* TRadioGroup::checkedButton() const {
    for (TRadioButton* button : buttons_)
        if (button->isChecked())
            return button;
    // Reached for an empty group too, and before a first choice.
    return nullptr;
}

} // namespace platform
