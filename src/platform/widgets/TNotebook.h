#pragma once

#include <QTabBar>
#include <QWidget>

class QStackedWidget;

namespace platform {

// The tab strip of a TNotebook. It reports a click on a tab (after the page changed, and also when
// the tab was already current) and a page change by an arrow key; it offers no other way of
// changing page (no mouse wheel, no wrap-around).
class TTabStrip : public QTabBar {
    Q_OBJECT
public:
    explicit TTabStrip(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

// A tab notebook: pages numbered from 0, a caption per page, and a click event raised only by the
// user working the tab strip, never by the program changing the page.
class TNotebook : public QWidget {
    Q_OBJECT
public:
    TNotebook(QSize size, QSize pageSize, QWidget* parent = nullptr);

    QWidget* addPage(const QString& objectName, const QString& caption);
    QWidget* page(int index) const;
    int pageCount() const;

    int currentIndex() const;
    void setCurrentIndex(int index);

    QString pageCaption(int index) const;
    void setPageCaption(int index, const QString& caption);

    TTabStrip* tabStrip() const { return strip_; }
    QRect pageRect() const;

signals:
    void clicked();
    // A page's caption changed, by the program or by a rename.
    void pageCaptionChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TTabStrip* strip_;
    QStackedWidget* pages_;
    QSize pageSize_;
};

} // namespace platform
