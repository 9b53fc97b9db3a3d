/*
 * Pairs a tab strip with a stack of pages and keeps both on the same index. A mouse press or arrow
 * key moves the strip's current tab, whose currentChanged signal switches the stack, and then the
 * strip emits clicked, which the notebook passes on. Program changes go through setCurrentIndex
 * and emit no clicked. Tabs and pages are matched by index alone, so they must be added together,
 * as addPage does.
 */
#include "platform/widgets/TNotebook.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOptionTabWidgetFrame>

namespace platform {

TTabStrip::TTabStrip(QWidget* parent)
    : QTabBar(parent) {
    setObjectName(QStringLiteral("tabStrip"));
    setFocusPolicy(Qt::StrongFocus);
    setExpanding(false);
    setDrawBase(false);
    setUsesScrollButtons(false);
}

void TTabStrip::mousePressEvent(QMouseEvent* event) {
    QTabBar::mousePressEvent(event); // changes the page first
    if (event->button() == Qt::LeftButton && tabAt(event->position().toPoint()) >= 0)
        emit clicked();
}

void TTabStrip::keyPressEvent(QKeyEvent* event) {
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        step = 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // At either end, next falls outside the tabs and the key does nothing: with 3 tabs, Right on
    // index 2 gives 3. With no tabs, currentIndex() is -1 and next is at most 0, which is not
    // below count().
    const int next = currentIndex() + step;
    if (next >= 0 && next < count()) {
        setCurrentIndex(next);
        emit clicked();
    }
}

void TTabStrip::wheelEvent(QWheelEvent* event) {
    // Accepted without calling QTabBar, so the page stays and the wheel event doesn't travel on to
    // the parent.
    event->accept();
}

TNotebook::TNotebook(QSize size, QSize pageSize, QWidget* parent)
    : QWidget(parent)
    , strip_(new TTabStrip(this))
    , pages_(new QStackedWidget(this))
    , pageSize_(pageSize) {
    resize(size);
    const QRect area = pageRect();
    strip_->setGeometry(2, 2, size.width() - 4, area.top() - 2);
    pages_->setGeometry(area);
    connect(strip_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    connect(strip_, &TTabStrip::clicked, this, &TNotebook::clicked);
}

QRect TNotebook::pageRect() const {
    // The margin left and right of the page is reused below it; what remains above is for the
    // tabs. A 400 x 300 notebook with 380 x 260 pages gives side 10 and top 30.
    const int side = (width() - pageSize_.width()) / 2;
    const int bottom = side;
    return QRect(side, height() - bottom - pageSize_.height(), pageSize_.width(),
                 pageSize_.height());
}

QWidget* TNotebook::addPage(const QString& objectName, const QString& caption) {
    auto* page = new QWidget;
    page->setObjectName(objectName);
    page->resize(pageSize_);
    // The page goes in before its tab: adding the first tab makes it current, and the stack must
    // already hold the page for that index.
    pages_->addWidget(page);
    strip_->addTab(caption);
    return page;
}

QWidget* TNotebook::page(int index) const {
    return pages_->widget(index);
}
int TNotebook::pageCount() const {
    return pages_->count();
}
int TNotebook::currentIndex() const {
    return strip_->currentIndex();
}

void TNotebook::setCurrentIndex(int index) {
    strip_->setCurrentIndex(index);
    pages_->setCurrentIndex(index);
}

QString TNotebook::pageCaption(int index) const {
    return strip_->tabText(index);
}

void TNotebook::setPageCaption(int index, const QString& caption) {
    strip_->setTabText(index, caption);
    emit pageCaptionChanged(index);
}

void TNotebook::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    // Two pixels larger on each side, because the page stack covers pageRect() itself and would
    // hide the frame.
    option.rect = pageRect().adjusted(-2, -2, 2, 2);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}

} // namespace platform
