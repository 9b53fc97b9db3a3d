#pragma once

#include "platform/logic/ColorValue.h"

#include <QImage>
#include <QWidget>

namespace platform {

// A title drawn with a one-pixel outline and a texture shown only inside the letters, on a
// transparent background. The text's colour is the palette's WindowText.
class TTextureLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kTextureSize{82, 91};

    TTextureLabel(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    TColor borderColor() const { return border_; }
    void setTexture(const QImage& texture);
    const QImage& texture() const { return texture_; }
    // Where the texture is stretched to: the caption's extent, drawn from (1,1).
    QRect textRect() const;

signals:
    void mouseMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QString caption_;
    TColor border_ = clBlack;
    QImage texture_;
};

// The title's own texture: an 82 x 91, 24-bit picture of warm bands, with no dark pixel in it.
QImage titleTexture();

} // namespace platform
