/*
 * Shows messages in small frameless windows stacked by a main window, without taking the keyboard
 * from it. Each window has one board, which keeps guarded pointers to its notices and reuses a
 * notice when a message on the same subject comes again. Showing a message, a move, resize, show,
 * hide or state change of the window, and the destruction of a notice all lead to the same placing
 * step, which measures the notices and sets them out afresh.
 */
#include "platform/widgets/Notices.h"

#include "platform/services/Fonts.h"
#include "platform/widgets/Look.h"

#include <algorithm>
#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace platform {

namespace {

// The main window's caption colours, so that a notice reads as the program's own.
const QColor kCaptionColour(0, 0, 128);
const QColor kCaptionEndColour(16, 132, 208);
constexpr int kGap = 2; // between the window and a notice, and between notices

// Both set on the board and searched for when the window's board is looked up, so the two uses
// must agree.
const char kBoardName[] = "noticeBoard";

} // namespace

// Places the whole stack below the window, else above it, else over the window's own lower edge.
// QRect::bottom() is the last row inside, hence the + 1. For a window with top 100 and height 400,
// a stack 60 high starts at 502 and needs the screen to reach row 561. Failing that it starts at
// 38, leaving rows 98 and 99 as the gap; with a screen that begins at 50 it falls back to 440,
// ending level with the window.
QRect noticeStackPlace(const QRect& window, const QRect& screen, int height) {
    const int below = window.bottom() + 1 + kGap;
    if (below + height <= screen.bottom() + 1)
        return QRect(window.left(), below, window.width(), height);
    const int above = window.top() - kGap - height;
    if (above >= screen.top())
        return QRect(window.left(), above, window.width(), height);
    return QRect(window.left(), window.bottom() + 1 - height, window.width(), height);
}

Notice::Notice(QWidget* window, QString subject)
    : QWidget(window, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus)
    , subject_(std::move(subject))
    , iconLabel_(new QLabel(this))
    , heading_(new QLabel(this))
    , body_(new QLabel(this)) {
    setObjectName(QStringLiteral("notice"));
    // Shown, it is not made the active window: the keyboard stays where it was.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    heading_->setObjectName(QStringLiteral("noticeHeading"));
    body_->setObjectName(QStringLiteral("noticeText"));
    const QFont text = windowsFont(QStringLiteral("Arial"), 15);
    QFont bold = text;
    bold.setBold(true);
    heading_->setFont(bold);
    body_->setFont(text);
    for (QLabel* label : {heading_, body_}) {
        // Message text is shown literally, so characters that look like markup are not
        // interpreted.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFocusPolicy(Qt::NoFocus);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    iconLabel_->hide();
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("noticeOk"));
    ok_->setFont(text);
    // Clicking the button must not move the keyboard focus either.
    ok_->setFocusPolicy(Qt::NoFocus);
    ok_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &QWidget::close);
    // Closing deletes the notice, and its destroyed signal is what makes the board close the gap.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(heading_);
    words->addWidget(body_);
    auto* row = new QHBoxLayout(this);
    // The top margin clears the painted caption strip, which starts 2 pixels down and is
    // kCaptionHeight high; that leaves 3 pixels between strip and contents.
    row->setContentsMargins(8, kCaptionHeight + 5, 8, 6);
    row->setSpacing(8);
    row->addWidget(iconLabel_, 0, Qt::AlignTop);
    row->addLayout(words, 1);
    row->addWidget(ok_, 0, Qt::AlignBottom);
}

// Also called on a notice already up, so everything an earlier message set is set again, the
// hidden or shown state of body and icon included. The text is split at its first line break:
// "Save failed\nDisk full" gives the heading "Save failed" and the body "Disk full". Without a
// break the whole text is the heading and the body is hidden.
void Notice::setMessage(const QString& caption, const QString& message, BoxIcon icon) {
    caption_ = caption;
    icon_ = icon;
    setWindowTitle(caption);
    const qsizetype lineEnd = message.indexOf(u'\n');
    heading_->setText(lineEnd < 0 ? message : message.first(lineEnd));
    const QString rest = lineEnd < 0 ? QString() : message.sliced(lineEnd + 1);
    body_->setText(rest);
    body_->setVisible(!rest.isEmpty());
    if (icon == BoxIcon::Error) {
        // The icon is sized from the heading's font, so it grows with the text.
        const int side = heading_->fontMetrics().height() + 4;
        iconLabel_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(side));
        iconLabel_->show();
    } else {
        iconLabel_->hide();
    }
    setAccessibleName(heading());
    setAccessibleDescription(rest);
    update();
}

QString Notice::heading() const {
    return heading_->text();
}

QString Notice::body() const {
    return body_->text();
}

// The labels wrap, so the height depends on the width; the layout's margins, and with them the
// caption strip, are counted in.
int Notice::heightAt(int width) const {
    return layout()->totalHeightForWidth(width);
}

void Notice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect outer = rect();
    painter.fillRect(outer, palette().color(QPalette::Window));
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, kCaptionColour);
    gradient.setColorAt(1, kCaptionEndColour);
    const QRect strip(2, 2, outer.width() - 4, kCaptionHeight);
    painter.fillRect(strip, gradient);
    painter.setPen(Qt::white);
    painter.setFont(windowsFont(QStringLiteral("Arial"), 12, true));
    painter.drawText(strip.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, caption_);
    // A raised edge, as the main window's frame has.
    drawRaisedEdge(painter, outer, 0);
}

// As a child of the window the board is destroyed with it, and the event filter lets it follow the
// window without the window knowing of it.
NoticeBoard::NoticeBoard(QWidget* window)
    : QObject(window)
    , window_(window) {
    setObjectName(QLatin1String(kBoardName));
    window_->installEventFilter(this);
}

NoticeBoard& NoticeBoard::of(QWidget* window) {
    // Only direct children are searched, so a board belonging to a widget nested in this window is
    // not mistaken for its own.
    if (auto* board =
            window->findChild<NoticeBoard*>(QLatin1String(kBoardName), Qt::FindDirectChildrenOnly))
        return *board;
    return *new NoticeBoard(window); // the window owns it
}

std::vector<Notice*> NoticeBoard::notices() const {
    std::vector<Notice*> up;
    // A guarded pointer turns null when its notice is destroyed, while its entry stays in the list
    // until the next show(); such entries are skipped here.
    for (const QPointer<Notice>& notice : notices_)
        if (notice)
            up.push_back(notice);
    return up;
}

void NoticeBoard::show(const MessageBoxRequest& request) {
    // A request without a subject is known by its text, so the same text sent twice updates one
    // notice instead of stacking a second.
    const QString subject = request.subject.isEmpty() ? request.text : request.subject;
    // Null entries must go before the search, which dereferences each pointer it looks at.
    std::erase_if(notices_, [](const QPointer<Notice>& notice) { return notice.isNull(); });
    const auto same =
        std::find_if(notices_.begin(), notices_.end(),
                     [&](const QPointer<Notice>& n) { return n->subject() == subject; });
    Notice* notice = same != notices_.end() ? same->data() : nullptr;
    if (!notice) {
        // Queued, so that place() runs from the event loop after the destructor has finished, not
        // in the middle of it.
        notice = new Notice(window_, subject);
        // The others close up once it has gone.
        connect(notice, &QObject::destroyed, this, &NoticeBoard::place, Qt::QueuedConnection);
        notices_.emplace_back(notice);
    }
    // The text is set before placing because the notice's height is measured from it; place() is
    // also what first shows a new notice.
    notice->setMessage(request.caption, request.text, request.icon);
    place();
    // A screen reader speaks it as it comes, as it would a box's text.
    QAccessibleEvent alert(notice, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

bool NoticeBoard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            place();
            break;
        default:
            break;
        }
    }
    // The events are only watched: returning false lets the window handle them as usual.
    return false;
}

void NoticeBoard::place() {
    std::vector<Notice*> up = notices();
    // Waits for a window that is not on screen.
    const bool windowShown = window_->isVisible() && !window_->isMinimized();
    if (!windowShown) {
        // Hidden notices stay in the list, and the window's next show or state change brings them
        // back through here.
        for (Notice* notice : up)
            notice->hide();
        return;
    }
    // The frame geometry takes in the title bar and borders, so the stack lines up with the
    // window's outer edges.
    const QRect frame = window_->frameGeometry();
    const QScreen* screen = window_->screen();
    const QRect free = screen ? screen->availableGeometry() : frame;
    int total = 0;
    std::vector<int> heights;
    for (Notice* notice : up) {
        heights.push_back(notice->heightAt(frame.width()));
        // A gap is added only between notices: heights of 40 and 60 make 40, then 102.
        total += heights.back() + (total ? kGap : 0);
    }
    const QRect stack = noticeStackPlace(frame, free, total);
    int y = stack.top();
    for (std::size_t i = 0; i < up.size(); ++i) {
        // Geometry is set before a notice is first shown, so it appears in its place.
        up[i]->setGeometry(stack.left(), y, stack.width(), heights[i]);
        y += heights[i] + kGap;
        if (!up[i]->isVisible())
            up[i]->show();
    }
}

} // namespace platform
