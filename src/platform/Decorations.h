#pragma once

#include "platform/logic/ColorValue.h"

#include <QFrame>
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

// A title drawn with a one-pixel outline and a texture shown only inside the letters.
class TTextureLabel : public QWidget {
    Q_OBJECT
public:
    TTextureLabel(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    TColor borderColor() const { return border_; }
    void setTexture(const QImage& texture);
    const QImage& texture() const { return texture_; }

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

// A rectangle filled with a gradient from its brush colour to black in four quarters.
class TGradientShape : public QWidget {
    Q_OBJECT
public:
    explicit TGradientShape(QWidget* parent = nullptr);

    TColor brushColor() const { return brush_; }
    void setBrushColor(TColor colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor brush_ = clWhite;
};

// A web-link label: drawn in its highlight colour while the mouse is over it; reports clicks.
class THotLink : public QLabel {
    Q_OBJECT
public:
    THotLink(const QString& address, QWidget* parent = nullptr);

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
