#pragma once

#include <optional>
#include <QWidget>

class QMenuBar;
class QLabel;
class QToolButton;
class QTimer;

namespace platform {

class TCaptionBar;

// A top-level window that draws its own frame: a 3 px border, a caption bar with the system-menu
// icon, the caption, minimise and close buttons, then the menu bar and the client area. A double
// click on the caption folds the window to its caption bar and a second one unfolds it, on every
// window manager alike.
class TDaruzForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBorder = 3;
    static constexpr int kCaptionHeight = 22;
    static constexpr int kMenuHeight = 21;

    TDaruzForm(QSize clientSize, QWidget* parent = nullptr);

    QWidget* clientArea() const { return client_; }
    void setMenuBar(QMenuBar* menuBar);
    QMenuBar* menuBar() const { return menuBar_; }

    QString caption() const;
    void setCaption(const QString& caption);

    bool isFolded() const { return folded_; }
    // What a double click on the caption does.
    void rollUp();
    // The height the frame needs with the caption bar only.
    int foldedHeight() const { return 2 * kBorder + kCaptionHeight; }
    // Sets the window's outer height as the program would; the window is not resizable by the user.
    void setWindowHeight(int height);

    // The window's first position.
    void centreOnDesktop();

    bool isTopmost() const;
    void setTopmost(bool topmost);

    TCaptionBar* captionBar() const { return captionBar_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutFrame();

    TCaptionBar* captionBar_;
    QMenuBar* menuBar_ = nullptr;
    QWidget* client_;
    QSize clientSize_;
    bool folded_ = false;
    int rememberedHeight_;
};

// The caption bar of a TDaruzForm: drag to move, double click to fold, double click on the
// system-menu icon to close.
class TCaptionBar : public QWidget {
    Q_OBJECT
public:
    explicit TCaptionBar(TDaruzForm* form);

    QString text() const { return text_; }
    void setText(const QString& text);
    QRect iconRect() const;

signals:
    void doubleClicked();
    void iconDoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void showSystemMenu();

    TDaruzForm* form_;
    QString text_;
    QToolButton* minimise_;
    QToolButton* close_;
    QTimer* menuTimer_;
    // Where a press on the caption that may become a drag began; unset when none is pending.
    std::optional<QPoint> dragStart_;
};

} // namespace platform
