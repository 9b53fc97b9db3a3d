/*
 * Answers Qt's accessibility queries for four kinds of widget with small adapters over
 * QAccessibleWidget. installAccessibleInterfaces registers factory, which Qt then asks for an
 * interface by class name and object. An adapter holds no state of its own: it reads the widget
 * afresh at each query, so its answers follow the widget without being told of changes. Actions go
 * the other way, from doAction to the widget's own methods, and what an adapter does not handle
 * goes to the base class.
 */
#include "platform/widgets/Accessible.h"

#include "platform/widgets/TColourPicker.h"
#include "platform/widgets/TComboBox.h"
#include "platform/widgets/THotLink.h"
#include "platform/widgets/TLabel.h"
#include "platform/widgets/TRadioGroup.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>

namespace platform {

namespace {

// A label: named by its accessible name where it has one (what it is), else by its caption; its
// caption is its text, which a screen reader reads and follows as it changes. A label that acts
// when clicked offers a "Press" action that does what a click does.
class LabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LabelAccessible(TLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    // The text interface is a second base class, so its part of the object lies at another address
    // than the first base. The cast to QAccessibleTextInterface* must come before the pointer
    // becomes void*, or the caller would use the wrong part.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        const QString own = QAccessibleWidget::text(t);
        // Only an empty name is replaced, so a name the base class finds wins over the caption.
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
        // Tested again although actionNames leaves the action out: a client may still hold a name
        // it was given while the label was pressable.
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

    // ---- the caption as text: read only, one line, nothing selected ----
    QString text(int startOffset, int endOffset) const override {
        // The end offset is exclusive while mid takes a length: offsets 2 to 5 of "Caption" give
        // mid(2, 3), "pti". A range running past the end is cut short by mid.
        return caption().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(caption().size()); }
    int cursorPosition() const override { return 0; }
    // The interface declares this and the selection setters below as pure virtual, so they need
    // bodies even though there is nothing to change.
    void setCursorPosition(int) override {}
    int selectionCount() const override { return 0; }
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    void scrollToSubstring(int, int) override {}
    // Reports no attributes, over an empty range at the offset asked for.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }
    // Works out the box from font widths, taking the caption as one line that starts at the left
    // edge of the contents. With 3 pixels of margin and 14 pixels of text before the character,
    // the box starts at x = 17 in the label, and is then moved to screen coordinates.
    QRect characterRect(int offset) const override {
        const QString shown = caption();
        // The offset just past the last character has no box either. The empty rectangle contains
        // no point, so it can never match in offsetAtPoint.
        if (offset < 0 || offset >= shown.size())
            return {};
        const QFontMetrics metrics(label()->font());
        const QRect area = label()->contentsRect();
        const int left = metrics.horizontalAdvance(shown.left(offset));
        const QRect box(area.left() + left, area.top(),
                        metrics.horizontalAdvance(shown.mid(offset, 1)), area.height());
        return QRect(label()->mapToGlobal(box.topLeft()), box.size());
    }
    // Tries the characters from the left and takes the first box holding the screen point. The
    // boxes are as high as the contents, so within that height only x decides; a point beside the
    // text gives -1.
    int offsetAtPoint(const QPoint& point) const override {
        for (int offset = 0; offset < characterCount(); ++offset)
            if (characterRect(offset).contains(point))
                return offset;
        return -1;
    }

private:
    // The cast holds because the constructor takes nothing but a TLabel.
    TLabel* label() const { return static_cast<TLabel*>(widget()); }
    QString caption() const { return label()->caption(); }
};

// A drop-down of ours. Qt names one by the text it shows on this platform, so the size box was
// read as "14" and the colour chart as the colour last chosen; this one is named by its
// accessible name, and the text it shows is its value. Its children are Qt's: the list, then the
// edit field where it has one.
class BoxAccessible : public QAccessibleWidget {
public:
    explicit BoxAccessible(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {
        // QAccessibleWidget uses this signal, named by its signature, to find the objects the box
        // controls.
        addControllingSignal(QStringLiteral("activated(int)"));
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return box()->currentText();
        const QString own = QAccessibleWidget::text(t);
        // A box without a name is still named by its shown text, so its name and value are then
        // the same.
        if (t == QAccessible::Name && own.isEmpty())
            return box()->currentText();
        return own;
    }

    // The list is child 0 and the edit field child 1. child, indexOfChild and childAt must keep to
    // the same numbering, and lineEdit() is asked each time because it is null while the box is
    // not editable.
    int childCount() const override { return box()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->lineEdit())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        // Children are matched by the widget behind the interface, not by the interface's own
        // address.
        if (child->object() == box()->view())
            return 0;
        if (box()->lineEdit() && child->object() == box()->lineEdit())
            return 1;
        return -1;
    }
    // Takes screen coordinates, hence the mapped rectangle. The list is not looked for, since it
    // pops up in a window of its own.
    QAccessibleInterface* childAt(int x, int y) const override {
        QLineEdit* edit = box()->lineEdit();
        if (edit && QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(x, y))
            return child(1);
        return nullptr;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // The same test decides in doAction whether to open or close, so the state told and the
        // action taken agree.
        s.expanded = box()->view()->isVisible();
        s.editable = box()->isEditable();
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} << QAccessibleWidget::actionNames();
    }
    QString localizedActionDescription(const QString& action) const override {
        if (action == showMenuAction() || action == pressAction())
            return QStringLiteral("Open the list");
        return QAccessibleWidget::localizedActionDescription(action);
    }
    void doAction(const QString& action) override {
        // Both names toggle the list: a first press opens it, a second one closes it.
        if (action == showMenuAction() || action == pressAction()) {
            if (box()->view()->isVisible())
                box()->hidePopup();
            else
                box()->showPopup();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// A radio button of a TRadioGroup. Qt reads a checkable button that is not auto-exclusive as a
// check box; these are radio buttons, exclusive through their group.
class RadioAccessible : public QAccessibleWidget {
public:
    explicit RadioAccessible(TRadioButton* button)
        : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override {
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty())
            return QString(button()->text()).remove(QLatin1Char('&'));
        return own;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // The base class knows only general widget state, so what belongs to a button is filled in
        // here.
        s.checkable = true;
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        return s;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (button()->isEnabled())
            names << toggleAction() << pressAction();
        return names << QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        // While the button is disabled this refuses the base class's actions as well, not just the
        // two that click.
        if (!button()->isEnabled())
            return;
        if (action == toggleAction() || action == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    TRadioButton* button() const { return static_cast<TRadioButton*>(widget()); }
};

// A web link: read as a link by its caption, pressed as a click presses it.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(THotLink* link)
        : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty())
            return link()->text();
        // The address is given as the value, so a client can tell where the link leads apart from
        // what it is called.
        if (t == QAccessible::Value)
            return link()->address();
        return own;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} << QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction())
            link()->press();
        else
            QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    THotLink* link() const { return static_cast<THotLink*>(widget()); }
};

// Qt asks with the object's own class name first and then with those of its base classes, so a
// subclass of these widgets is matched too. Names come from the meta-objects, which include the
// namespace. The new interface belongs to Qt, which deletes it.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String(TLabel::staticMetaObject.className()))
        if (auto* label = qobject_cast<TLabel*>(object))
            return new LabelAccessible(label);
    if (className == QLatin1String(TComboBox::staticMetaObject.className()) ||
        className == QLatin1String(TColourPicker::staticMetaObject.className()))
        if (auto* box = qobject_cast<QComboBox*>(object))
            return new BoxAccessible(box);
    if (className == QLatin1String(THotLink::staticMetaObject.className()))
        if (auto* link = qobject_cast<THotLink*>(object))
            return new LinkAccessible(link);
    if (className == QLatin1String(TRadioButton::staticMetaObject.className()))
        if (auto* button = qobject_cast<TRadioButton*>(object))
            return new RadioAccessible(button);
    // Null tells Qt to go on looking, so other widgets, a plain QComboBox among them, keep their
    // usual interfaces.
    return nullptr;
}

} // namespace

void installAccessibleInterfaces() {
    // A function's static is initialised on the first call only, so further calls install nothing.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace platform
