#include "platform/widgets/TComboBox.h"

#include "platform/widgets/Accessible.h"
#include "platform/widgets/FirstLineOnly.h"

#include <QAbstractItemModel>
#include <QKeyEvent>
#include <QLineEdit>

namespace platform {

TComboBox::TComboBox(QWidget* parent)
    : QComboBox(parent) {
    installAccessibleInterfaces();
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    setValidator(new FirstLineOnly(this));
    // What is typed stays exactly what was typed: Qt's default completer would finish a prefix
    // of a stored item ("br" becoming "bread") and that is what would be added.
    setCompleter(nullptr);
    // The list position follows the text shown, so an arrow key steps on from the item shown
    // rather than from the top of the list. Text that names no item leaves the position alone:
    // moving it to "none" would empty the box. An item added that names the text counts too.
    connect(lineEdit(), &QLineEdit::textChanged, this, &TComboBox::followText);
    connect(model(), &QAbstractItemModel::rowsInserted, this, &TComboBox::followText);
    // Typing must choose nothing. When editing ends (Enter, or the focus leaving the box) Qt
    // moves to the item that names the typed text, unless the item shown already does, and
    // reports that as a choice from the list; as the position always follows the text, the item
    // shown is always the one that names it, and Qt finds nothing to choose. Qt documents no way
    // to turn that step off: tst_entry_boxes fails should a Qt release choose differently.
}

void TComboBox::followText() {
    const QString text = currentText();
    if (currentIndex() >= 0 && itemText(currentIndex()) == text)
        return;
    const int item = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item >= 0)
        setCurrentIndex(item);
}

void TComboBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace platform
