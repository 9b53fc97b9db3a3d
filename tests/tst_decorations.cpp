/*
 * Checks how the window's decorated widgets look and respond: a hot-tracking link, an outlined and
 * textured title, a gradient shape and coloured buttons. Each test builds its own Program, so
 * colours, focus and recorded calls do not carry over. Input is simulated with QTest, and drawing
 * is judged by grabbing a widget into an image and sampling pixels. Effects that arrive through
 * the event loop are polled with the QTRY macros, while links and message boxes are read back from
 * the window's recorder. Widget coordinates serve directly as image coordinates, which holds at a
 * device pixel ratio of 1.
 */
#include "WindowFixture.h"

#include <memory>
#include <QSignalSpy>
#include <QtTest>

using namespace testing;
using platform::rgbColor;

namespace {

struct Program : Window {
    Program()
        : Window(firstRunFiles("A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n6541806\r\n0\r\n14"),
                 {.shown = true}) {}
};

// The alpha test comes first because a fully transparent pixel also has zero in its colour
// channels and would otherwise pass as dark.
bool isDark(QColor c) {
    return c.alpha() > 200 && std::max({c.red(), c.green(), c.blue()}) < 90;
}

// Compares channel by channel and ignores alpha. With a tolerance of 4, (104, 46, 20) is near
// (100, 50, 20), but (105, 50, 20) is not.
bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Counts paint events, to see that a widget is redrawn without being asked.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false lets the event go on to the widget. Returning true would swallow the paint
    // that is being counted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class DecorationsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so that the windows built later measure and draw text with
    // the substituted fonts.
    void initTestCase() { platform::installFontSubstitutes(); }

    void linkTurnsWhiteUnderTheMouse() {
        Program p;
        platform::THotLink* link = p.form->Linkme;
        QVERIFY(QTest::qWaitForWindowExposed(p.form.get()));
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::black));
        QTest::mouseMove(link, link->rect().center());
        QTRY_VERIFY(link->isHot());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::white));
        // A point on the first page, away from the link, makes the pointer leave it. Both colour
        // checks wait for isHot() to change first, since the hover events arrive through the event
        // loop.
        QTest::mouseMove(p.form->Tabber->page(0), QPoint(20, 20));
        QTRY_VERIFY(!link->isHot());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::black));
    }

    void linkShowsItsAddressWithinItsLabel() {
        Program p;
        platform::THotLink* link = p.form->Linkme;
        QCOMPARE(link->text(), QStringLiteral("tarvoner.example.org"));
        const QFontMetrics metrics(link->font());
        // The width depends on the font in use, so the failure message reports the measured width.
        QVERIFY2(metrics.horizontalAdvance(link->text()) <= link->width(),
                 qPrintable(QString::number(metrics.horizontalAdvance(link->text()))));
        QVERIFY(metrics.height() <= link->height());
    }

    void linkClickOpensTheAddress_data() {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("opened") << true << QStringList();
        QTest::newRow("failed") << false
                                << QStringList{QStringLiteral(
                                       "Can't access URL \"https://tarvoner.example.org/\".")};
    }
    void linkClickOpensTheAddress() {
        QFETCH(bool, opens);
        QFETCH(QStringList, boxes);
        Program p;
        // Sets the outcome the recorder reports for opening a link. The address is recorded in
        // both rows; only the failed one also expects a box.
        p.recorder.urlResult = opens;
        QTest::mouseClick(p.form->Linkme, Qt::LeftButton);
        QCOMPARE(p.recorder.urls,
                 std::vector<QUrl>{QUrl(QStringLiteral("https://tarvoner.example.org/"))});
        QCOMPARE(p.recorder.boxTexts(), boxes);
        // In the "opened" row the list is already known to be empty, so this loop checks nothing
        // there.
        for (const auto& box : p.recorder.boxes) {
            QCOMPARE(box.icon, platform::BoxIcon::Error);
            QCOMPARE(box.caption, QStringLiteral("Tarvoner"));
        }
    }

    // The title: each letter ringed by a thin dark outline, filled with the texture stretched over
    // the text's extent, and nothing drawn around the letters.
    void titleIsOutlinedAndTextured() {
        Program p;
        platform::TTextureLabel* title = p.form->Grad;
        // The checks below read transparency, so the grab is converted to a format with an alpha
        // channel.
        const QImage image = title->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRect extent = title->textRect();
        // The text must end before the label's last column, because that column is sampled next
        // and has to be clear.
        QVERIFY(extent.width() > 200 && extent.right() < title->width());

        // Outside the text's extent nothing is drawn.
        for (int y = 0; y < image.height(); y += 4)
            QCOMPARE(image.pixelColor(image.width() - 1, y).alpha(), 0);

        // Across the middle of the title, every run of letter starts and ends dark.
        const int y = extent.top() + QFontMetrics(title->font()).ascent() / 2;
        int runs = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() < 128)
                continue;
            // The inner loop leaves x on the last solid pixel of the run. Solid pixels 40 to 52
            // give start 40 and x 52, and the outer loop carries on from 53.
            const int start = x;
            while (x + 1 < image.width() && image.pixelColor(x + 1, y).alpha() >= 128)
                ++x;
            // The difference is one less than the width, so runs of up to 6 pixels are skipped and
            // 7 is the narrowest one checked.
            if (x - start < 6)
                continue; // a glancing stroke, too thin to hold texture
            ++runs;
            // Edges are smoothed: the outline lies within the first and last few pixels.
            const auto darkNear = [&](int from, int step) {
                // Steps inwards from the given end: from 40 with step 1 it looks at 40, 41 and 42,
                // from 52 with step -1 at 52, 51 and 50.
                for (int i = 0; i < 3; ++i)
                    if (isDark(image.pixelColor(from + i * step, y)))
                        return true;
                return false;
            };
            QVERIFY2(darkNear(start, 1), qPrintable(QString::number(start)));
            QVERIFY2(darkNear(x, -1), qPrintable(QString::number(x)));
        }
        // Without a minimum, a blank title would pass, as the loop would find no run to check.
        QVERIFY2(runs >= 8, qPrintable(QString::number(runs)));

        // Deep inside the letters, each pixel is the texture pixel stretched onto it.
        const QImage& texture = title->texture();
        QCOMPARE(texture.size(), QSize(82, 91));
        QCOMPARE(texture.depth(), 24);
        int inside = 0;
        int matching = 0;
        // The margin of 3 keeps the 7 by 7 block read around each pixel within the image.
        for (int py = 3; py < image.height() - 3; ++py) {
            for (int px = 3; px < image.width() - 3; ++px) {
                bool solid = true;
                // A pixel counts as inside only if its whole 7 by 7 block is opaque, which keeps
                // the samples away from the smoothed edge and the outline. The scan stops at the
                // first pixel that is not.
                for (int dy = -3; dy <= 3 && solid; ++dy)
                    for (int dx = -3; dx <= 3 && solid; ++dx)
                        solid = image.pixelColor(px + dx, py + dy).alpha() == 255;
                if (!solid)
                    continue;
                ++inside;
                // Maps the offset within the text to the texture, rounding down. For an extent 410
                // wide starting at 10, px 215 gives 205 * 82 / 410 = 41, the middle of the
                // texture.
                const int tx = (px - extent.left()) * texture.width() / extent.width();
                const int ty = (py - extent.top()) * texture.height() / extent.height();
                if (near(image.pixelColor(px, py), texture.pixelColor(tx, ty), 24))
                    ++matching;
            }
        }
        // Needed before the ratio below, which would hold trivially with no pixels inside.
        QVERIFY2(inside > 1000, qPrintable(QString::number(inside)));
        // Whole-number form of "at least 95 percent": 2000 pixels inside need 1900 matches.
        QVERIFY2(matching * 100 >= inside * 95,
                 qPrintable(QStringLiteral("%1 of %2").arg(matching).arg(inside)));
    }

    void gradientRunsFromTheBrushToBlackInEachQuarter() {
        Program p;
        platform::TGradientShape* shape = p.form->shaper;
        QCOMPARE(shape->size(), QSize(818, 351));
        const QColor brush(200, 100, 40);
        // Without this first paint there would be no kept fill, and a shape that went on showing
        // an outdated one after the colour change would go unnoticed.
        shape->grab(); // paints and keeps the start-up colour's fill
        shape->setBrushColor(rgbColor(brush.red(), brush.green(), brush.blue()));
        const QImage image = shape->grab().toImage();
        const int w = image.width();
        const int h = image.height();

        // The black outline.
        for (const QPoint pt : {QPoint(0, 0), QPoint(w / 3, 0), QPoint(w - 1, h / 3),
                                QPoint(w - 1, h - 1), QPoint(0, h - 1)})
            QCOMPARE(image.pixelColor(pt), QColor(Qt::black));

        // The second half takes the remainder of an odd size: a height of 351 splits into 175 and
        // 176 rows, so the quarters cover the image without a gap.
        const struct {
            QRect quarter;
        } quarters[] = {{QRect(0, 0, w / 2, h / 2)},
                        {QRect(w / 2, 0, w - w / 2, h / 2)},
                        {QRect(0, h / 2, w / 2, h - h / 2)},
                        {QRect(w / 2, h / 2, w - w / 2, h - h / 2)}};
        for (const auto& [q] : quarters) {
            // The brush colour at the quarter's edge (just inside the outline)...
            QVERIFY(near(image.pixelColor(q.left() + 1, q.top() + 1), brush, 2));
            // QRect::right() and bottom() are the last column and row inside the rectangle, so one
            // less steps clear of the outline in the outer quarters.
            QVERIFY(near(image.pixelColor(q.right() - 1, q.bottom() - 1), brush, 2));
            // ... half of it halfway in, black at the centre.
            const QColor half = image.pixelColor(q.left() + q.width() / 4, q.center().y());
            // A quarter of the width is halfway from the left edge to the centre, so each channel
            // of (200, 100, 40) should be halved. The tolerance allows for rounding.
            QVERIFY2(near(half, QColor(100, 50, 20), 4), qPrintable(half.name()));
            QVERIFY(near(image.pixelColor(q.center()), Qt::black, 3));
        }
    }

    void colourButtonIsRedrawnInItsNewFace() {
        Program p;
        platform::TColorButton* button = p.form->dcol;
        QVERIFY(QTest::qWaitForWindowExposed(p.form.get()));
        PaintCounter counter;
        button->installEventFilter(&counter);
        button->setFaceColor(rgbColor(10, 120, 200));
        // This has to come before the grab below, which paints the button itself and would raise
        // the count.
        QTRY_VERIFY(counter.paints > 0);

        const QImage image = button->grab().toImage();
        const int mid = image.height() / 2;
        // The face, away from the caption, and a 4 px bevel around it.
        QCOMPARE(image.pixelColor(5, mid), QColor(10, 120, 200));
        for (int x = 0; x < platform::TColorButton::kBevelWidth; ++x)
            QVERIFY(image.pixelColor(x, mid) != QColor(10, 120, 200));
        QVERIFY(button->font().bold());
    }

    // The button column holds object names for findChild, and a key of 0 marks the row that uses
    // the mouse.
    void colourButtonsAreClickedByMouseSpaceEnterAndAccelerator_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("mouse") << "dcol" << 0 << 0;
        QTest::newRow("space") << "unlode" << int(Qt::Key_Space) << 0;
        QTest::newRow("return") << "dcol" << int(Qt::Key_Return) << 0;
        QTest::newRow("keypad enter") << "unlode" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("accelerator") << "Addit" << int(Qt::Key_A) << int(Qt::AltModifier);
    }
    void colourButtonsAreClickedByMouseSpaceEnterAndAccelerator() {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Program p;
        // Keyboard focus and shortcuts work only in an active window, so being exposed is not
        // enough here.
        QVERIFY(QTest::qWaitForWindowActive(p.form.get()));
        auto* target = p.form->findChild<platform::TColorButton*>(button);
        QVERIFY(target);
        QCOMPARE(target->focusPolicy(), Qt::StrongFocus);
        QSignalSpy clicks(target, &QAbstractButton::clicked);
        if (key == 0) {
            QTest::mouseClick(target, Qt::LeftButton);
        } else if (modifiers & Qt::AltModifier) {
            // The focus is moved elsewhere and the key goes to the form, so the click can come
            // only from the shortcut and not from a focused button.
            p.form->NAMETABS->setFocus();
            QTest::keyClick(p.form.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        } else {
            target->setFocus();
            QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        }
        QTRY_COMPARE(clicks.size(), 1);
    }
};

QTEST_MAIN(DecorationsTest)
#include "tst_decorations.moc"
