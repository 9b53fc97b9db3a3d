#include "platform/TComboBox.h"

#include "platform/Accessible.h"
#include "platform/FirstLineOnly.h"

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
