#include "platform/widgets/TDaruzForm.h"

#include "platform/services/Fonts.h"
#include "platform/widgets/Look.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace platform {

namespace {
constexpr int kButtonWidth = 20;
const QColor kCaptionColour(0, 0, 128);
const QColor kCaptionEndColour(16, 132, 208);
// To a screen reader the window is a frame, named by its window-manager title, like any
// application's main window; Qt would offer a plain widget.
QAccessibleInterface* formFactory(const QString& className, QObject* object) {
    if (className != QLatin1String(TDaruzForm::staticMetaObject.className()))
        return nullptr;
    auto* form = qobject_cast<QWidget*>(object);
    return form && form->isWindow() ? new QAccessibleWidget(form, QAccessible::Window) : nullptr;
}

} // namespace

TDaruzForm::TDaruzForm(QSize clientSize, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowSystemMenuHint)
    , captionBar_(new TCaptionBar(this))
    , client_(new QWidget(this))
    , clientSize_(clientSize) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(formFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    client_->setObjectName(QStringLiteral("clientArea"));
    rememberedHeight_ = 2 * kBorder + kCaptionHeight + kMenuHeight + clientSize.height();
    setFixedSize(2 * kBorder + clientSize.width(), rememberedHeight_);
    connect(captionBar_, &TCaptionBar::doubleClicked, this, &TDaruzForm::rollUp);
    connect(captionBar_, &TCaptionBar::iconDoubleClicked, this, &QWidget::close);
    layoutFrame();
}

void TDaruzForm::setMenuBar(QMenuBar* menuBar) {
    menuBar_ = menuBar;
    menuBar_->setParent(this);
    layoutFrame();
}

QString TDaruzForm::caption() const {
    return captionBar_->text();
}

void TDaruzForm::setCaption(const QString& caption) {
    captionBar_->setText(caption);
}

void TDaruzForm::rollUp() {
    if (folded_) {
        folded_ = false;
        setWindowHeight(rememberedHeight_);
    } else {
        rememberedHeight_ = height();
        folded_ = true;
        setWindowHeight(foldedHeight());
    }
    layoutFrame();
}

void TDaruzForm::centreOnDesktop() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableVirtualGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TDaruzForm::setWindowHeight(int height) {
    // A window is never lower than its caption bar; folded, it can grow no taller than it is.
    setFixedSize(width(), std::max(height, foldedHeight()));
}

bool TDaruzForm::isTopmost() const {
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void TDaruzForm::setTopmost(bool topmost) {
    const Qt::WindowFlags flags = windowFlags().setFlag(Qt::WindowStaysOnTopHint, topmost);
    if (QWindow* window = windowHandle()) {
        // QWidget::setWindowFlags would hide and re-create a visible window.
        overrideWindowFlags(flags);
        window->setFlags(flags);
    } else {
        setWindowFlags(flags);
    }
}

void TDaruzForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutFrame();
}

void TDaruzForm::layoutFrame() {
    const int inner = width() - 2 * kBorder;
    captionBar_->setGeometry(kBorder, kBorder, inner, kCaptionHeight);
    // Folded, the menu bar and client area lie below the window, out of sight, so the bottom border
    // shows under the caption bar; they are neither hidden nor changed.
    int y = folded_ ? height() : kBorder + kCaptionHeight;
    if (menuBar_) {
        menuBar_->setGeometry(kBorder, y, inner, kMenuHeight);
        y += kMenuHeight;
    }
    client_->setGeometry(kBorder, y, clientSize_.width(), clientSize_.height());
    update();
}

void TDaruzForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect outer = rect();
    painter.fillRect(outer, palette().color(QPalette::Window));
    // A raised 3 px frame, as a single-border window has.
    const QColor face(212, 208, 200);
    painter.setPen(face);
    painter.drawRect(outer.adjusted(0, 0, -1, -1));
    drawRaisedEdge(painter, outer, 1);
    if (folded_) {
        painter.fillRect(kBorder, kBorder + kCaptionHeight, outer.width() - 2 * kBorder,
                         outer.height() - 2 * kBorder - kCaptionHeight, face);
    }
}

TCaptionBar::TCaptionBar(TDaruzForm* form)
    : QWidget(form)
    , form_(form)
    , minimise_(new QToolButton(this))
    , close_(new QToolButton(this))
    , menuTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("captionBar"));
    setAccessibleName(QStringLiteral("Caption"));
    setFont(windowsFont(QStringLiteral("Arial"), 13, true));
    minimise_->setObjectName(QStringLiteral("minimiseButton"));
    close_->setObjectName(QStringLiteral("closeButton"));
    minimise_->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
    close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    minimise_->setAccessibleName(QStringLiteral("Minimise"));
    close_->setAccessibleName(QStringLiteral("Close"));
    minimise_->setToolTip(QStringLiteral("Minimize"));
    close_->setToolTip(QStringLiteral("Close"));
    for (QToolButton* button : {minimise_, close_}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(false);
    }
    menuTimer_->setSingleShot(true);
    connect(menuTimer_, &QTimer::timeout, this, &TCaptionBar::showSystemMenu);
    connect(minimise_, &QToolButton::clicked, form_, &QWidget::showMinimized);
    connect(close_, &QToolButton::clicked, form_, &QWidget::close);
}

void TCaptionBar::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    update();
}

QRect TCaptionBar::iconRect() const {
    return QRect(2, (height() - 16) / 2, 16, 16);
}

// The buttons keep to the right end of the bar whatever its size, and are in place before the bar
// is first drawn: Qt sends the bar its size before it shows or paints it.
void TCaptionBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int buttonTop = (height() - 16) / 2;
    close_->setGeometry(width() - kButtonWidth - 2, buttonTop, kButtonWidth - 2, 16);
    minimise_->setGeometry(width() - 2 * kButtonWidth - 2, buttonTop, kButtonWidth - 2, 16);
}

void TCaptionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, kCaptionColour);
    gradient.setColorAt(1, kCaptionEndColour);
    painter.fillRect(rect(), gradient);

    // The system-menu icon: a small memo sheet.
    const QRect icon = iconRect();
    painter.fillRect(icon.adjusted(2, 1, -2, -1), QColor(238, 209, 99));
    painter.setPen(Qt::black);
    painter.drawRect(icon.adjusted(2, 1, -3, -2));
    for (int y = icon.top() + 5; y < icon.bottom() - 2; y += 3)
        painter.drawLine(icon.left() + 5, y, icon.right() - 5, y);

    painter.setPen(Qt::white);
    painter.setFont(font());
    const QRect textRect(icon.right() + 6, 0, minimise_->x() - icon.right() - 10, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text_, Qt::ElideRight, textRect.width()));
}

void TCaptionBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && iconRect().contains(event->position().toPoint())) {
        // Wait out a possible second click: a double click on the icon closes the window.
        menuTimer_->start(QApplication::doubleClickInterval());
        return;
    }
    // The move starts once the mouse is dragged, as a captioned window's does: handing the press
    // to the window manager at once would let it swallow the second click of a double click.
    dragStart_.reset();
    if (event->button() == Qt::LeftButton)
        dragStart_ = event->position().toPoint();
    if (event->button() == Qt::RightButton)
        showSystemMenu();
}

void TCaptionBar::mouseMoveEvent(QMouseEvent* event) {
    if (!dragStart_ || !event->buttons().testFlag(Qt::LeftButton))
        return;
    if ((event->position().toPoint() - *dragStart_).manhattanLength() <
        QApplication::startDragDistance())
        return;
    dragStart_.reset();
    if (QWindow* window = form_->windowHandle())
        window->startSystemMove();
}

void TCaptionBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    dragStart_.reset();
    if (iconRect().contains(event->position().toPoint())) {
        menuTimer_->stop();
        emit iconDoubleClicked();
    } else
        emit doubleClicked();
}

void TCaptionBar::showSystemMenu() {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("systemMenu"));
    menu.addAction(QStringLiteral("Mi&nimize"), form_, &QWidget::showMinimized);
    menu.addSeparator();
    QAction* close = menu.addAction(QStringLiteral("&Close"), form_, &QWidget::close);
    close->setShortcut(QKeySequence(QStringLiteral("Alt+F4")));
    menu.exec(mapToGlobal(QPoint(0, height())));
}

} // namespace platform
