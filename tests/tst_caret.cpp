// The caret rests: ten seconds after the last key or click it stops blinking and stays shown
// (Qt's flash time 0), and the next key or click has it blink again.
#include "platform/services/CaretRest.h"
#include "WindowFixture.h"

#include <QStyleHints>

using namespace testing;
using namespace std::chrono_literals;
using platform::CaretRest;

namespace {

int flashTime() {
    return QGuiApplication::styleHints()->cursorFlashTime();
}

// Paints of a widget, counted.
struct PaintCount : QObject {
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;
};

} // namespace

class TestCaret : public QObject {
    Q_OBJECT

private:
    int blinking_ = 0;

    enum Input { Key, Click, Wheel, Shortcut, KeyInTermBox };

    static void give(Window& run, Input input) {
        platform::TMemo* memo = run.form->MemA;
        switch (input) {
        case Key:
            QTest::keyClick(memo, Qt::Key_Right);
            break;
        case Click:
            QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
            break;
        case Wheel: {
            QWheelEvent wheel(QPointF(5, 5), memo->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(),
                              QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(memo->viewport(), &wheel);
            break;
        }
        case Shortcut:
            // Taken by Find Next: no widget gets it as a key press.
            QTest::keyClick(memo, Qt::Key_F3);
            break;
        case KeyInTermBox:
            run.form->combo->lineEdit()->setFocus();
            QTest::keyClick(run.form->combo->lineEdit(), Qt::Key_A);
            break;
        }
    }

    static std::unique_ptr<Window> memoShown() {
        FileSet files = firstRunFiles();
        files[memoFileName(1)] = "first line\r\nsecond line\r\n";
        auto run = std::make_unique<Window>(files, WindowOptions{.shown = true});
        run->clickTab(1);
        run->form->MemA->setFocus();
        return run;
    }

private slots:
    void initTestCase() {
        blinking_ = flashTime();
        QVERIFY2(blinking_ > 0, "the platform's caret does not blink to begin with");
    }

    // Left alone for ten seconds the caret stops blinking; any key or click, wherever it goes,
    // has it blink again and the ten seconds count from there.
    void restsTenSecondsAfterTheLastInput_data() {
        QTest::addColumn<int>("input");
        QTest::newRow("key in the memo") << int(Key);
        QTest::newRow("click in the memo") << int(Click);
        QTest::newRow("wheel over the memo") << int(Wheel);
        QTest::newRow("key taken by a shortcut") << int(Shortcut);
        QTest::newRow("key in the term box") << int(KeyInTermBox);
    }
    void restsTenSecondsAfterTheLastInput() {
        QFETCH(int, input);
        const auto run = memoShown();
        Recorder& clock = run->recorder;
        clock.advance(CaretRest::kRestAfter - 1ms);
        QCOMPARE(flashTime(), blinking_);
        clock.advance(1ms);
        QCOMPARE(flashTime(), 0);

        give(*run, Input(input));
        QCOMPARE(flashTime(), blinking_);
        clock.advance(CaretRest::kRestAfter - 1ms);
        QCOMPARE(flashTime(), blinking_);
        // Input just before the rest falls due puts it off by ten seconds again.
        give(*run, Input(input));
        clock.advance(CaretRest::kRestAfter - 1ms);
        QCOMPARE(flashTime(), blinking_);
        clock.advance(1ms);
        QCOMPARE(flashTime(), 0);
    }

    // Woken, the memo's caret blinks again: its viewport is painted over and over with no input.
    void blinksAgainOnceWoken() {
        const auto run = memoShown();
        run->recorder.advance(CaretRest::kRestAfter);
        QCOMPARE(flashTime(), 0);
        give(*run, Key);
        // Once the key's own paint is done, only the blinking paints.
        QCoreApplication::processEvents();
        PaintCount count(run->form->MemA->viewport());
        QTRY_VERIFY_WITH_TIMEOUT(count.paints >= 3, 5000);
    }

    // The window gone, the application blinks as the desktop has it.
    void windowClosedWhileRestingBlinksAgain() {
        {
            const auto run = memoShown();
            run->recorder.advance(CaretRest::kRestAfter);
            QCOMPARE(flashTime(), 0);
        }
        QCOMPARE(flashTime(), blinking_);
    }
};

QTEST_MAIN(TestCaret)
#include "tst_caret.moc"
