#pragma once

#include "platform/logic/ColorValue.h"

#include <QImage>
#include <QWidget>

namespace platform {

// A rectangle filled with a gradient from its brush colour to black in four quarters, each
// quarter 256 nested rectangles darkening toward its centre, outlined in black.
class TGradientShape : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSteps = 256;

    explicit TGradientShape(QWidget* parent = nullptr);

    TColor brushColor() const { return brush_; }
    void setBrushColor(TColor colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The fill is costly and the page is repainted often: it is drawn once per size and colour.
    QImage cached_;
    TColor brush_ = clWhite;
};

// The gradient fill of a TGradientShape of the given size and brush colour, outline included.
QImage paintGradient(QSize size, QColor brush);

} // namespace platform
