/*
 * Keeps a find text that outlives each showing of the dialog, beside the field that displays it.
 * Typing copies the field into the stored text, and opening copies the stored text back. Find Next
 * only emits a signal; the search itself is not done here.
 */
#include "platform/widgets/TFindDialog.h"

#include "platform/widgets/FirstLineOnly.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace platform {

TFindDialog::TFindDialog(QWidget* owner)
    : QDialog(owner)
    , field_(new QLineEdit(this))
    , findNext_(new QPushButton(QStringLiteral("&Find Next"), this))
    , close_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);
    // Drawn in its owner's fixed look, not the desktop theme's.
    setAttribute(Qt::WA_WindowPropagation);
    setAccessibleName(QStringLiteral("Find"));

    auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    label->setBuddy(field_);
    field_->setObjectName(QStringLiteral("findText"));
    field_->setAccessibleName(QStringLiteral("Find what"));
    field_->setMaxLength(kMaxFindText);
    field_->setValidator(new FirstLineOnly(field_));
    findNext_->setObjectName(QStringLiteral("findNext"));
    findNext_->setAccessibleName(QStringLiteral("Find Next"));
    // Enter anywhere in the dialog is Find Next.
    findNext_->setDefault(true);
    close_->setObjectName(QStringLiteral("close"));
    close_->setAccessibleName(QStringLiteral("Cancel"));
    // An auto-default button would take Enter for itself while it has the focus.
    close_->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(field_, 0, 1);
    layout->addWidget(findNext_, 0, 2);
    layout->addWidget(close_, 1, 2);
    layout->setColumnMinimumWidth(1, 220);
    // Must follow the layout calls, as the size hint comes from the widgets laid out.
    setFixedSize(sizeHint());

    // What the user types is the find text from then on, also after closing and reopening.
    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& text) { findText_ = text; });
    connect(findNext_, &QPushButton::clicked, this, &TFindDialog::find);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFindDialog::findText() const {
    // With "a" in the open field, setFindText("b") shows up here only once the dialog is hidden.
    return isVisible() ? field_->text() : findText_;
}

void TFindDialog::setFindText(const QString& text) {
    // Cut to the field's own limit: 300 characters are stored as the first 255.
    findText_ = text.left(kMaxFindText);
}

void TFindDialog::execute() {
    if (isVisible()) {
        raise();
    } else {
        // setText does not emit textEdited, so filling the field leaves findText_ as it is.
        field_->setText(findText_);
        field_->selectAll();
        field_->setFocus();
        show();
    }
    activateWindow();
}

} // namespace platform
