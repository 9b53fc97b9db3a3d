// Notices that hold up nothing: beside the window, never over it where there is room, never
// taking the keyboard, one per subject, waiting while the window is minimised.
#include "platform/widgets/Notices.h"
#include "platform/widgets/TMemo.h"

#include <QPushButton>
#include <QScreen>
#include <QtTest>

using platform::MessageBoxRequest;
using platform::Notice;
using platform::NoticeBoard;

namespace {

MessageBoxRequest notice(QWidget* window, const QString& subject, const QString& text) {
    MessageBoxRequest request{window, QStringLiteral("Tarvoner"), text};
    request.modeless = true;
    request.subject = subject;
    return request;
}

// A window with a memo that has the keyboard, placed at `where` on the screen.
struct Window {
    explicit Window(QPoint where) {
        memo = new platform::TMemo(&window);
        memo->setGeometry(0, 0, 400, 200);
        window.setGeometry(QRect(where, QSize(400, 200)));
        window.show();
        window.activateWindow();
        memo->setFocus();
    }
    QWidget window;
    platform::TMemo* memo;
};

} // namespace

class Notices : public QObject {
    Q_OBJECT
private slots:
    void placed_data();
    void placed();
    void neverTakesTheKeyboard();
    void onePerSubject();
    void waitsForTheWindow();
};

void Notices::placed_data() {
    QTest::addColumn<QRect>("window");
    QTest::addColumn<int>("height");
    QTest::addColumn<QRect>("place");
    // On a screen of 1000 x 800.
    QTest::newRow("below, where there is room")
        << QRect(100, 100, 400, 300) << 80 << QRect(100, 402, 400, 80);
    QTest::newRow("above, with none below")
        << QRect(100, 480, 400, 300) << 80 << QRect(100, 398, 400, 80);
    QTest::newRow("over the window's bottom edge, with room neither below nor above")
        << QRect(100, 10, 400, 760) << 80 << QRect(100, 690, 400, 80);
    QTest::newRow("just fitting below") << QRect(0, 0, 400, 718) << 80 << QRect(0, 720, 400, 80);
}

void Notices::placed() {
    QFETCH(QRect, window);
    QFETCH(int, height);
    QFETCH(QRect, place);
    QCOMPARE(platform::noticeStackPlace(window, QRect(0, 0, 1000, 800), height), place);
}

// Shown while the user types, a notice takes no key: each goes on into the memo, and the window
// stays the active one. It lies outside the window, so it covers no text.
void Notices::neverTakesTheKeyboard() {
    Window w(QPoint(20, 20));
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QTest::keyClicks(w.memo, "hello");
    NoticeBoard::of(&w.window).show(notice(&w.window, "a", "Tab A: merged\nKeep the lines."));
    const std::vector<Notice*> up = NoticeBoard::of(&w.window).notices();
    QCOMPARE(up.size(), std::size_t(1));
    Notice* shown = up.front();
    QTRY_VERIFY(shown->isVisible());
    QVERIFY(shown->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(shown->testAttribute(Qt::WA_ShowWithoutActivating));
    QCOMPARE(shown->okButton()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(shown->heading(), QString("Tab A: merged"));
    QCOMPARE(shown->body(), QString("Keep the lines."));
    // Space, as in "hello world", would press a focused OK.
    QTest::keyClicks(QApplication::focusWidget(), " world");
    QCOMPARE(w.memo->toPlainText(), QString("hello world"));
    QCOMPARE(QApplication::activeWindow(), &w.window);
    QVERIFY(shown->isVisible());
    QVERIFY(!shown->geometry().intersects(w.window.frameGeometry()));
}

// A newer notice on a subject replaces the older where it stands; notices on other subjects
// stack without covering one another; OK takes one away and the rest close up.
void Notices::onePerSubject() {
    Window w(QPoint(20, 20));
    NoticeBoard& board = NoticeBoard::of(&w.window);
    QCOMPARE(&NoticeBoard::of(&w.window), &board);
    board.show(notice(&w.window, "tab A", "first on A"));
    board.show(notice(&w.window, "tab B", "on B"));
    Notice* onA = board.notices().front();
    const QRect placeOfA = onA->geometry();
    board.show(notice(&w.window, "tab A", "second on A"));
    QCOMPARE(board.notices().size(), std::size_t(2));
    QCOMPARE(board.notices().front(), onA);
    QCOMPARE(onA->heading(), QString("second on A"));
    QCOMPARE(onA->geometry(), placeOfA);
    Notice* onB = board.notices().back();
    QVERIFY(!onB->geometry().intersects(onA->geometry()));
    // Without a subject, the text is its subject: the same text again is not one more.
    board.show(notice(&w.window, QString(), "Saved"));
    board.show(notice(&w.window, QString(), "Saved"));
    QCOMPARE(board.notices().size(), std::size_t(3));
    QTest::mouseClick(onA->okButton(), Qt::LeftButton);
    QTRY_COMPARE(board.notices().size(), std::size_t(2));
    QTRY_COMPARE(board.notices().front()->geometry().top(), placeOfA.top());
}

// While the window is minimised a notice waits, and comes with the window; it follows the window
// when it moves.
void Notices::waitsForTheWindow() {
    Window w(QPoint(20, 20));
    w.window.showMinimized();
    QTRY_VERIFY(w.window.isMinimized());
    NoticeBoard& board = NoticeBoard::of(&w.window);
    board.show(notice(&w.window, "a", "while minimised"));
    QVERIFY(!board.notices().front()->isVisible());
    w.window.showNormal();
    QTRY_VERIFY(board.notices().front()->isVisible());
    const int gap = board.notices().front()->y() - w.window.frameGeometry().bottom();
    w.window.move(40, 60);
    QTRY_COMPARE(board.notices().front()->x(), w.window.frameGeometry().x());
    QCOMPARE(board.notices().front()->y() - w.window.frameGeometry().bottom(), gap);
}

QTEST_MAIN(Notices)
#include "tst_notices.moc"
