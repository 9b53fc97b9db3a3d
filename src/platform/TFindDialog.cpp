/*
 * While the dialog is visible its field supplies the search text; otherwise findText_ does, and
 * opening the dialog copies it into the field.
 */
#include "platform/TFindDialog.h"

#include <QLineEdit>

namespace platform {

TFindDialog::TFindDialog(QWidget* owner)
    : QDialog(owner)
    , field_(new QLineEdit(this)) {
    field_->setObjectName(QStringLiteral("findText"));
    field_->setMaxLength(255);
}

QString TFindDialog::findText() const {
    return isVisible() ? field_->text() : findText_;
}

void TFindDialog::setFindText(const QString& text) {
    findText_ = text.left(255);
}

void TFindDialog::execute() {
    // A dialog already open keeps what the user has typed.
    if (!isVisible())
        field_->setText(findText_);
    show();
    raise();
    activateWindow();
}

} // namespace platform
