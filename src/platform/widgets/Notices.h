#pragma once

#include "platform/widgets/TApplication.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;

namespace platform {

// Where a stack of notices `height` pixels high goes beside a window whose frame lies at `window`,
// on a screen whose free area is `screen`: just below the window where the screen has room for
// it there, else just above it; where it has room for neither, over the window's own bottom edge
// (its status bar), so that as little of the window as may be is covered. As wide as the window.
QRect noticeStackPlace(const QRect& window, const QRect& screen, int height);

// One notice: a panel in the program's look, a caption strip, a heading (the message's first
// line), the rest of the message and an OK button that takes it away. It never takes the
// keyboard: it is shown without being activated, cannot be focused, and neither can its button,
// so a key typed while it comes up goes on to where the user was typing.
class Notice : public QWidget {
    Q_OBJECT
public:
    Notice(QWidget* window, QString subject);

    const QString& subject() const { return subject_; }
    void setMessage(const QString& caption, const QString& message, BoxIcon icon);
    QString heading() const;
    QString body() const;
    QPushButton* okButton() const { return ok_; }
    // The height the notice takes at a width.
    int heightAt(int width) const;

    static constexpr int kCaptionHeight = 18;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString subject_;
    QString caption_;
    BoxIcon icon_ = BoxIcon::None;
    QLabel* iconLabel_;
    QLabel* heading_;
    QLabel* body_;
    QPushButton* ok_;
};

// The notices of one window, on subjects of their own (a tab's memo, the settings, the saves): a
// newer notice on a subject replaces the older one where it stands. They are stacked beside the
// window (see noticeStackPlace) and follow it when it moves or folds; while it is minimised or
// hidden they wait, and come back with it. Each stays until its OK button is clicked.
class NoticeBoard : public QObject {
    Q_OBJECT
public:
    // The window's board, made the first time it is asked for; it goes with the window.
    static NoticeBoard& of(QWidget* window);

    // A notice as asked: its subject (the text itself when it names none), caption, text, icon.
    void show(const MessageBoxRequest& request);
    // The notices up, oldest first.
    std::vector<Notice*> notices() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit NoticeBoard(QWidget* window);
    void place();

    QWidget* window_;
    std::vector<QPointer<Notice>> notices_;
};

} // namespace platform
