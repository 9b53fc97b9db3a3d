#pragma once

#include <QComboBox>

namespace platform {

// A drop-down with an editable text that never adds items of its own: Enter inserts nothing.
// Its text is one line, as a term or a size must be.
class TComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent = nullptr);

protected:
    // Enter on typed text that matches an item would otherwise count as choosing that item.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Shows in the list the item that names the text in the box, when there is one.
    void followText();
};

} // namespace platform
