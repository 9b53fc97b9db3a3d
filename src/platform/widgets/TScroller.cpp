#include "platform/widgets/TScroller.h"

#include "platform/services/Fonts.h"

#include <QEvent>
#include <QPainter>
#include <QTimerEvent>

namespace platform {

namespace {

QFont lineFont(const QFont& panelFont, int pointSize) {
    QFont font = panelFont;
    if (pointSize > 0)
        font.setPixelSize(pixelsFromPoints(pointSize));
    return font;
}

} // namespace

TScroller::TScroller(QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(QStringLiteral("Credits"));
    // Every step draws each pixel of the panel, so what lies under it is never drawn first: at
    // 25 steps a second that drawing is a good part of what the Help page costs.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TScroller::setLines(const QStringList& lines) {
    lines_ = lines;
    textValid_ = false;
    update();
}

QString TScroller::drawnText(const QString& line, int* pointSize) {
    if (pointSize)
        *pointSize = 0;
    qsizetype start = 0;
    while (line.mid(start, 2) == QLatin1String("&s")) {
        const qsizetype end = line.indexOf(QLatin1Char(';'), start + 2);
        if (end < 0)
            break;
        bool ok = false;
        const int size = line.mid(start + 2, end - start - 2).toInt(&ok);
        if (!ok)
            break;
        if (pointSize)
            *pointSize = size;
        start = end + 1;
    }
    return line.mid(start);
}

int TScroller::lineHeight() const {
    return fontMetrics().height();
}

void TScroller::setAnimated(bool animated) {
    animated_ = animated;
    offset_ = lineHeight() + height();
    updateStepping();
    update();
}

void TScroller::setVisible(bool visible) {
    const bool changed = visible != visible_;
    visible_ = visible;
    QWidget::setVisible(visible);
    if (changed) {
        offset_ = height();
        updateStepping();
        update();
    }
}

void TScroller::updateStepping() {
    // A minimised window shows nothing, so the steps wait for it to come back.
    if (!watchingWindow_ && window() != this) {
        window()->installEventFilter(this);
        watchingWindow_ = true;
    }
    if (animated_ && visible_ && !window()->isMinimized()) {
        if (!timer_.isActive())
            timer_.start(kStepInterval, this);
    } else {
        timer_.stop();
    }
}

void TScroller::step() {
    // The bound counts every line at the panel font's height, the larger first line included.
    if (offset_ < -(int(lines_.size()) * lineHeight()))
        offset_ = height();
    else
        --offset_;
    update();
}

bool TScroller::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::WindowStateChange)
        updateStepping();
    return QWidget::eventFilter(watched, event);
}

void TScroller::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_.timerId())
        step();
    else
        QWidget::timerEvent(event);
}

void TScroller::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        textValid_ = false;
    QWidget::changeEvent(event);
}

void TScroller::resizeEvent(QResizeEvent* event) {
    textValid_ = false;
    QWidget::resizeEvent(event);
}

void TScroller::renderText() {
    // Each line moves the next one down by the height of "A" in that line's own font.
    int total = 0;
    for (const QString& line : lines_) {
        int points = 0;
        drawnText(line, &points);
        total += QFontMetrics(lineFont(font(), points)).height();
    }
    const qreal ratio = devicePixelRatioF();
    text_ = QPixmap(QSize(std::max(width(), 1), std::max(total, 1)) * ratio);
    text_.setDevicePixelRatio(ratio);
    text_.fill(palette().color(QPalette::Window));

    QPainter painter(&text_);
    painter.setPen(Qt::black);
    int y = 0;
    for (const QString& line : lines_) {
        int points = 0;
        const QString shown = drawnText(line, &points);
        const QFont font = lineFont(this->font(), points);
        const int height = QFontMetrics(font).height();
        painter.setFont(font);
        painter.drawText(QRect(0, y, width(), height), Qt::AlignHCenter | Qt::AlignTop, shown);
        y += height;
    }
    textValid_ = true;
}

void TScroller::paintEvent(QPaintEvent*) {
    if (!textValid_)
        renderText();
    // The widget paints into its window's off-screen buffer, which reaches the screen in one
    // piece, so a step never shows a half-drawn frame.
    QPainter painter(this);
    // The lines lie on the background already; only what is above and below them is filled.
    const QColor background = palette().color(QPalette::Window);
    const int textHeight = int(text_.height() / text_.devicePixelRatio());
    painter.fillRect(QRect(0, 0, width(), offset_), background);
    painter.fillRect(QRect(0, offset_ + textHeight, width(), height()), background);
    painter.drawPixmap(0, offset_, text_);
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace platform
