#include "ui/MWform.h"

namespace {

// A hint shown on two lines reads as one phrase.
QString spoken(const QString& hint) {
    return hint.simplified();
}

// A control without a caption is named by its hint, or by the label beside it where it has none.
void nameAfterHint(QWidget* control, const QString& fallback = {}) {
    const QString hint = spoken(control->toolTip());
    control->setAccessibleName(hint.isEmpty() ? fallback : hint);
}

} // namespace

// Names for a screen reader: a control's caption, or its hint where it has no caption. Buttons,
// radio buttons, labels, tabs and menu items are named by their caption by Qt itself (the
// accelerator's "&" left out), and keep following it when the program changes the caption; their
// hint becomes the description. Memos expose their text through the text interface by themselves.
void TForm1::nameControlsForAccessibility() {
    for (QWidget* control :
         std::initializer_list<QWidget*>{NAMETABS, colours, combo, unload, Dcolor})
        nameAfterHint(control);
    // The size box has no hint; the radio button beside it is its label.
    nameAfterHint(Fonsize, fonting->text());
    // Buttons named by a letter say what they do, as their hints do.
    for (QWidget* button : std::initializer_list<QWidget*>{unlode, dcol})
        button->setAccessibleDescription(spoken(button->toolTip()));
    // The stamp is named for what it is; the date and time it shows are its text.
    TD->setAccessibleName(QStringLiteral("Date and Time"));

    // A memo is named after its tab as the tab is called now: renamed "Work", tab A's memo is
    // read as "Memo Work". This is the one place memos are named.
    const auto nameMemo = [this](int page) {
        if (platform::TMemo* memo = memoOfPage(page))
            memo->setAccessibleName(
                (QStringLiteral("Memo ") + Tabber->pageCaption(page)).trimmed());
    };
    for (int page = 1; page <= 8; ++page)
        nameMemo(page);
    connect(Tabber, &platform::TNotebook::pageCaptionChanged, this, nameMemo);

    // The edit field inside an editable drop-down is what takes the focus; it is read as the box.
    for (QComboBox* box : std::initializer_list<QComboBox*>{combo, Fonsize})
        if (QLineEdit* edit = box->lineEdit())
            edit->setAccessibleName(box->accessibleName());
}
