#pragma once

#include "platform/logic/ColorValue.h"

#include <QPushButton>

namespace platform {

// A push button whose face colour is a setting: a 4 px bevel and a bold caption. Clicked by mouse,
// by Space or Enter while focused, or by its caption's accelerator.
class TColorButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kBevelWidth = 4;

    explicit TColorButton(const QString& caption, QWidget* parent = nullptr);

    TColor faceColor() const { return face_; }
    void setFaceColor(TColor colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TColor face_ = clBtnFace;
};

} // namespace platform
