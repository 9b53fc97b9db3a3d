#pragma once

#include <QObject>
#include <QRadioButton>

#include <vector>

namespace platform {

// A radio button of a TRadioGroup: a click checks it and never unchecks it; only another button
// of its group does that.
class TRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit TRadioButton(const QString& caption, QWidget* parent = nullptr);

protected:
    void nextCheckState() override;
};

// Radio buttons of which at most one is checked: checking one, by a click or by the program,
// unchecks the others. Qt's own exclusive groups (QButtonGroup, auto-exclusive siblings) leave
// only the button that last had the focus in the tab order, so Tab reaches one button of the
// group, and none at all while that one is hidden; this group leaves every button in the tab
// order.
class TRadioGroup : public QObject {
    Q_OBJECT
public:
    explicit TRadioGroup(QObject* parent = nullptr);

    void addButton(TRadioButton* button);
    // The checked button, or nullptr.
    TRadioButton* checkedButton() const;

private:
    std::vector<TRadioButton*> buttons_;
};

} // namespace platform
