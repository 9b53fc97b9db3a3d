#pragma once

#include "platform/logic/ColorValue.h"

#include <QComboBox>

namespace platform {

// A drop-down of the 16 standard colours, each row a framed swatch followed by the colour's name.
class TColourPicker : public QComboBox {
    Q_OBJECT
public:
    explicit TColourPicker(QWidget* parent = nullptr);

    // The colour of the chosen row.
    TColor selectedColor() const;

signals:
    // A row was chosen by the user, the row already selected included.
    void picked();
};

} // namespace platform
