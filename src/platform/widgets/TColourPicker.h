#pragma once

#include "platform/logic/ColorValue.h"

#include <QComboBox>

namespace platform {

// A drop-down of the 16 standard colours, each row a framed swatch followed by the colour's name.
// No row is chosen at creation.
class TColourPicker : public QComboBox {
    Q_OBJECT
public:
    explicit TColourPicker(QWidget* parent = nullptr);

    // The colour of the chosen row (black while none is chosen).
    TColor selectedColor() const;

signals:
    // A row was chosen by the user, the row already selected included.
    void picked();

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace platform
