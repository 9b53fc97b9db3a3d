#pragma once

#include <QStringList>
#include <QWidget>

namespace platform {

// A panel of centred lines scrolling slowly upward, without end, while it is animated and shown.
class TScroller : public QWidget {
    Q_OBJECT
public:
    explicit TScroller(QWidget* parent = nullptr);

    void setLines(const QStringList& lines);
    const QStringList& lines() const { return lines_; }

    bool isAnimated() const { return animated_; }
    void setAnimated(bool animated);

private:
    QStringList lines_;
    bool animated_ = false;
};

} // namespace platform
