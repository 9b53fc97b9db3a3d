#pragma once

#include <QLabel>

namespace platform {

// A web-link label showing a caption for an address: black, and white while the mouse is over
// it; reports clicks. It is reached by Tab, where Enter or Space acts as a click, and a screen
// reader reads it as a link it can press.
class THotLink : public QLabel {
    Q_OBJECT
public:
    THotLink(const QString& caption, const QString& address, QWidget* parent = nullptr);
    // Shows the address itself.
    explicit THotLink(const QString& address, QWidget* parent = nullptr);

    QString address() const { return address_; }
    bool isHot() const { return hot_; }
    void press() { emit clicked(); }

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHot(bool hot);

    QString address_;
    bool hot_ = false;
};

} // namespace platform
