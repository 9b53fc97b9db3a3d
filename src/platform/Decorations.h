#pragma once

#include "platform/logic/ColorValue.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

namespace platform {

// A raised bevel frame.
class TBevel : public QFrame {
    Q_OBJECT
public:
    explicit TBevel(QWidget* parent = nullptr);
};

// A flat speed button without an action of its own.
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
};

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

// A web-link label showing a caption for an address: black, and white while the mouse is over
// it; reports clicks.
class THotLink : public QLabel {
    Q_OBJECT
public:
    THotLink(const QString& caption, const QString& address, QWidget* parent = nullptr);
    // Shows the address itself.
    explicit THotLink(const QString& address, QWidget* parent = nullptr);

    QString address() const { return address_; }
    bool isHot() const { return hot_; }

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHot(bool hot);

    QString address_;
    bool hot_ = false;
};

} // namespace platform
