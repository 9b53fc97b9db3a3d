// The date and time label: the locale's month abbreviations, date separator and long time format
// as they were at start-up, refreshed every second, and the stamp it puts into the current memo.
#include "WindowFixture.h"

#include "platform/logic/LocaleFormats.h"
#include "platform/widgets/ControlColor.h"

#include <QPaintEvent>
#include <QTextDocument>

using namespace platform;
using testing::Window;

namespace {

// Sets LC_ALL for the scope, as a user's environment would.
class LocaleEnvironment {
public:
    // Saves the present value before changing it, so the destructor can put it back. The
    // environment belongs to the whole process, so scopes must end in the reverse order of their
    // start.
    explicit LocaleEnvironment(const QByteArray& name)
        : old_(qgetenv("LC_ALL")) {
        qputenv("LC_ALL", name);
    }
    ~LocaleEnvironment() { qputenv("LC_ALL", old_); }

private:
    QByteArray old_;
};

// A time after noon, so that a 12-hour locale shows a different hour (02 PM) from a 24-hour one
// (14).
const QDateTime kAfternoon(QDate(2015, 3, 5), QTime(14, 3, 22));

// Every paint event of the application while it lives: which widget, and where in the window.
class PaintLog : public QObject {
public:
    // The filter sits on the application, so paints of child widgets are seen too. The window is
    // only borrowed: it must outlive the log and be an ancestor of the widgets painted meanwhile,
    // since mapTo needs one.
    explicit PaintLog(QWidget* window)
        : window_(window) {
        qApp->installEventFilter(this);
    }
    ~PaintLog() override { qApp->removeEventFilter(this); }

    // The rectangle is the bounding box of the painted region, moved from the widget's own
    // coordinates to those of the window, so paints of different widgets can be compared with one
    // area.
    struct Paint {
        QWidget* widget;
        QRect inWindow;
    };
    std::vector<Paint> paints;

protected:
    // Both casts rest on the checks before them: a Paint event is a QPaintEvent, and isWidgetType
    // vouches for the widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const QRect area = static_cast<QPaintEvent*>(event)->region().boundingRect();
            paints.push_back({widget, QRect(widget->mapTo(window_, area.topLeft()), area.size())});
        }
        // False lets the event go on to its widget; true would swallow the paint and change what
        // is being observed.
        return false;
    }

private:
    QWidget* window_;
};

} // namespace

// Qt Test calls a slot once for each row its _data partner adds, and QFETCH picks the columns of
// that row by name.
class TestDateStamp : public QObject {
    Q_OBJECT

private slots:
    void localeFormats_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("en_GB") << "en_GB.UTF-8" << kAfternoon << "05/Mar/2015"
                               << "14:03:22";
        // The date stays day, month, year even where the locale puts the month first; only the
        // month name and the separator come from the locale. The time does follow the locale: 14
        // becomes 02 with PM.
        QTest::newRow("en_US afternoon") << "en_US.UTF-8" << kAfternoon << "05/Mar/2015"
                                         << "02:03:22 PM";
        QTest::newRow("en_US morning")
            << "en_US.UTF-8" << QDateTime(QDate(2016, 12, 31), QTime(9, 5, 7)) << "31/Dec/2016"
            << "09:05:07 AM";
        // The two ends of the 12-hour clock: hour 0 reads as 12 AM here and hour 12 as 12 PM in
        // the next row, so neither may come out as 00.
        QTest::newRow("en_US midnight")
            << "en_US.UTF-8" << QDateTime(QDate(2016, 1, 1), QTime(0, 0, 0)) << "01/Jan/2016"
            << "12:00:00 AM";
        QTest::newRow("en_US noon")
            << "en_US.UTF-8" << QDateTime(QDate(2016, 1, 1), QTime(12, 0, 1)) << "01/Jan/2016"
            << "12:00:01 PM";
        QTest::newRow("de_DE") << "de_DE.UTF-8" << kAfternoon << QString::fromUtf8("05.Mär.2015")
                               << "14:03:22";
        QTest::newRow("C") << "C" << kAfternoon << "05/Mar/2015"
                           << "14:03:22";
        // A locale name the system does not know gives the C formats, not empty ones.
        QTest::newRow("not installed reads as C")
            << "xx_NOWHERE.UTF-8" << kAfternoon << "05/Mar/2015"
            << "14:03:22";
    }
    void localeFormats() {
        QFETCH(QString, locale);
        QFETCH(QDateTime, when);
        QFETCH(QString, date);
        QFETCH(QString, time);
        const DateTimeFormats formats = readLocaleFormats(locale);
        // Month names are looked up by position, January at 0, so a short list would leave the
        // last months without a name.
        QCOMPARE(formats.shortMonthNames.size(), 12);
        QCOMPARE(formatShortDate(formats, when.date()), date);
        QCOMPARE(formatLongTime(formats, when.time()), time);
    }

    // Start-up reads the locale the environment names, though nothing called setlocale.
    void readsTheEnvironmentsLocale() {
        // Set before either read, as readLocaleFormats without an argument takes its locale from
        // the environment at the time of the call.
        LocaleEnvironment german("de_DE.UTF-8");
        QCOMPARE(readLocaleFormats().dateSeparator, QStringLiteral("."));
        QCOMPARE(readLocaleFormats().shortMonthNames.at(2), QString::fromUtf8("Mär"));
    }

    void dateSeparator_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("separator");
        QTest::newRow("slash") << "%d/%m/%y"
                               << "/";
        QTest::newRow("dot") << "%d.%m.%Y"
                             << ".";
        QTest::newRow("dash") << "%Y-%m-%d"
                              << "-";
        // The dash in %-d, the O in %Od and the underscore in %_m are part of their fields. Taking
        // the first punctuation mark in the string would give a dash here; the first text between
        // two fields is the dot.
        QTest::newRow("flags and modifiers are part of the field") << "%-d.%Od.%_m"
                                                                   << ".";
        // The text between these fields is made of letters, which are passed over, so the slash is
        // used as the fallback.
        QTest::newRow("letters are no separator") << "%Y\u5e74%m\u6708%d\u65e5"
                                                  << "/";
        // One field alone has nothing between fields, so this too ends at the fallback, as the
        // empty format does.
        QTest::newRow("none") << "%F"
                              << "/";
        QTest::newRow("empty") << ""
                               << "/";
    }
    void dateSeparator() {
        QFETCH(QString, format);
        QFETCH(QString, separator);
        QCOMPARE(dateSeparatorOf(format), separator);
    }

    void timeFormatFields_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        QTest::newRow("padded 12 h") << "%l:%M %P"
                                     << " 9:05 am";
        QTest::newRow("unpadded") << "%-I.%M.%S"
                                  << "9.05.07";
        // %T stands for hours, minutes and seconds together, and a doubled percent sign yields
        // one.
        QTest::newRow("T and percent") << "%T %%"
                                       << "09:05:07 %";
        QTest::newRow("space-padded 24 h") << "%k"
                                           << " 9";
    }
    void timeFormatFields() {
        QFETCH(QString, format);
        QFETCH(QString, shown);
        // No locale is read here: only the time format is filled in, so the result depends on the
        // field handling and not on the machine.
        DateTimeFormats formats;
        formats.longTimeFormat = format;
        QCOMPARE(formatLongTime(formats, QTime(9, 5, 7)), shown);
    }

    void stampFollowsTheClockInTheStartUpLocale_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("later");
        QTest::newRow("en_GB") << QByteArray("en_GB.UTF-8") << "<05/Mar/2015 14:03:22>"
                               << "<01/Oct/2015 09:00:05>";
        QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << "<05/Mar/2015 02:03:22 PM>"
                               << "<01/Oct/2015 09:00:05 AM>";
    }
    void stampFollowsTheClockInTheStartUpLocale() {
        QFETCH(QByteArray, locale);
        QFETCH(QString, first);
        QFETCH(QString, later);
        // Held by pointer so that the window can be built inside the locale's scope and live on
        // after it.
        std::unique_ptr<Window> run;
        {
            // Needed only while the window is built, which is when the formats are read. The old
            // LC_ALL is back before the first tick is awaited, so a label that read the
            // environment at each tick could fail already there.
            LocaleEnvironment pinned(locale);
            run =
                std::make_unique<Window>(testing::firstRunFiles(), Window::Options{.shown = true});
        }
        TForm1* form = run->form.get();
        QCOMPARE(form->TD->caption(), QStringLiteral("Finds"));
        // The window takes its time from this clock, so the caption can be compared exactly. The
        // change shows at the next tick, hence a wait longer than one second.
        run->recorder.clock = kAfternoon;
        QTRY_COMPARE_WITH_TIMEOUT(form->TD->caption(), first, 3000);
        QTRY_COMPARE(form->TD->width(), form->TD->sizeHint().width()); // grown to fit
        // A locale changed while running changes nothing.
        LocaleEnvironment german("de_DE.UTF-8");
        // A day in October tells the locales apart: were the formats read again, German would give
        // dots and its own month name in place of 01/Oct/2015.
        run->recorder.clock = QDateTime(QDate(2015, 10, 1), QTime(9, 0, 5));
        QTRY_COMPARE_WITH_TIMEOUT(form->TD->caption(), later, 3000);
    }

    // The stamp is read whole and clear of the search-term box in every locale: where the date
    // and time fit before the box the label is exactly what it is without a limit (same type,
    // same size); where they do not, smaller type shows all of them in the room, the label as
    // high as before.
    void stampFitsBeforeTheTermBox_data() {
        // The second column says whether the full-size stamp has room before the box, which
        // decides which half of the test runs.
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<bool>("fitsAsItIs");
        QTest::newRow("C") << QByteArray("C.UTF-8") << true;
        QTest::newRow("de_DE") << QByteArray("de_DE.UTF-8") << true;
        QTest::newRow("fr_FR") << QByteArray("fr_FR.UTF-8") << true;
        QTest::newRow("en_US, AM/PM") << QByteArray("en_US.UTF-8") << false;
        QTest::newRow("ja_JP, written units") << QByteArray("ja_JP.UTF-8") << false;
        QTest::newRow("ar_EG, right to left") << QByteArray("ar_EG.UTF-8") << false;
    }
    void stampFitsBeforeTheTermBox() {
        QFETCH(QByteArray, locale);
        QFETCH(bool, fitsAsItIs);
        std::unique_ptr<Window> run;
        {
            LocaleEnvironment pinned(locale);
            run =
                std::make_unique<Window>(testing::firstRunFiles(), Window::Options{.shown = true});
        }
        TForm1* form = run->form.get();
        TLabel* stamp = form->TD;
        // Type and size are taken before the stamp arrives, while the label still has its first
        // caption; they are the measure for what follows.
        const QFont full = stamp->font();
        const QSize before = stamp->size();
        run->recorder.clock = QDateTime(QDate(2015, 9, 28), QTime(10, 58, 37));
        // The first caption, Finds, has no angle bracket, so a leading one shows that a tick has
        // put a stamp in.
        QTRY_VERIFY_WITH_TIMEOUT(stamp->caption().startsWith(QLatin1Char('<')), 3000);
        // The label as it would be with no limit.
        TLabel free(stamp->caption());
        free.setFont(full);
        free.adjustSize();
        QTRY_COMPARE(stamp->height(), before.height());
        if (fitsAsItIs) {
            QCOMPARE(stamp->font(), full);
            QTRY_COMPARE(stamp->size(), free.size());
        } else {
            // Checks the row's own premise: if the stamp had room at full size, the smaller type
            // below would prove nothing. The message then names the caption.
            QVERIFY2(free.width() > form->combo->x() - stamp->x(),
                     qPrintable(QStringLiteral("fits anyway: %1").arg(stamp->caption())));
            QTRY_VERIFY(stamp->font().pixelSize() < full.pixelSize());
            // Shrinking has a floor of 12 pixels, and only the size may change, not the typeface.
            QVERIFY(stamp->font().pixelSize() >= 12);
            QCOMPARE(stamp->font().family(), full.family());
        }
        // Measured in the font now in use: the label must be at least as wide as its text, or the
        // end of the stamp would be cut off even though the label keeps clear of the box.
        const QFontMetrics shown(stamp->font());
        QVERIFY(shown.horizontalAdvance(stamp->caption()) <= stamp->width());
        // QRect's right() is the last column inside the rectangle, so being less than the box's x
        // means no shared pixel.
        QVERIFY2(stamp->geometry().right() < form->combo->x(),
                 qPrintable(QStringLiteral("%1 ends at %2, the box starts at %3")
                                .arg(stamp->caption())
                                .arg(stamp->geometry().right())
                                .arg(form->combo->x())));
    }

    // The clock does no work while its label cannot be seen, and shows the time at once when the
    // label is seen again.
    void clockRestsWhileTheLabelIsUnseen_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("minimised") << "minimised";
        QTest::newRow("folded to the caption bar") << "folded";
        QTest::newRow("hidden") << "hidden";
    }
    void clockRestsWhileTheLabelIsUnseen() {
        QFETCH(QString, how);
        Window run(testing::firstRunFiles(), {.shown = true});
        TForm1* form = run.form.get();
        run.recorder.clock = kAfternoon;
        QTRY_COMPARE_WITH_TIMEOUT(form->TD->caption(), QStringLiteral("<05/Mar/2015 14:03:22>"),
                                  3000);
        // Takes the label out of sight with true and back with false. Folding ignores the
        // argument, because rollUp serves for both ways, so the calls must come in pairs.
        const auto unseen = [&](bool away) {
            if (how == "minimised")
                away ? form->showMinimized() : form->showNormal();
            else if (how == "folded")
                form->rollUp();
            else
                away ? form->hide() : form->show();
        };
        unseen(true);
        // Two separate states: the timer stays active, meaning it is still wanted, but does not
        // tick while the label is out of sight.
        QTRY_VERIFY(!form->Timer1->isTicking());
        QVERIFY(form->Timer1->isActive());
        // Moved on while the label is unseen, so an unwanted tick would show as a changed caption
        // after the wait.
        run.recorder.clock = QDateTime(QDate(2015, 10, 1), QTime(9, 0, 5));
        QTest::qWait(1100); // a tick falls due meanwhile
        QCOMPARE(form->TD->caption(), QStringLiteral("<05/Mar/2015 14:03:22>"));
        unseen(false);
        // At once, well before the next whole second.
        QTRY_COMPARE_WITH_TIMEOUT(form->TD->caption(), QStringLiteral("<01/Oct/2015 09:00:05>"),
                                  500);
        QVERIFY(form->Timer1->isTicking());
    }

    // The stamp takes the focus from the keyboard, yet is drawn and sized as a label that cannot:
    // QLabel lays the caption of one that can out in a text document, several times over each
    // second, and draws it through that.
    void stampDrawnAsAPlainLabel_data() {
        // Captions that take different ways through text layout: plain Latin, an accent, right to
        // left, and signs the main typeface may lack.
        QTest::addColumn<QString>("caption");
        QTest::newRow("C") << "<05/Mar/2015 14:03:22>";
        QTest::newRow("AM/PM") << "<05/Mar/2015 02:03:22 PM>";
        QTest::newRow("accented month") << QString::fromUtf8("<05.Mär.2015 14:03:22>");
        QTest::newRow("right to left") << QString::fromUtf8("<05/مارس/2015 02:03:22 م>");
        QTest::newRow("written units, another typeface")
            << QString::fromUtf8("<05/3月/2015 14時03分22秒>");
        QTest::newRow("before the first tick") << "Finds";
    }
    void stampDrawnAsAPlainLabel() {
        QFETCH(QString, caption);
        installFontSubstitutes();
        QWidget bar;
        // Both labels share this parent, so the background behind them is the same and their
        // images can be compared pixel by pixel.
        setControlColor(&bar, clBtnFace);
        TLabel stamp(caption, &bar);
        QLabel plain(caption, &bar);
        // The caption starts with an angle bracket; fixing the format keeps QLabel from judging
        // whether it is markup.
        plain.setTextFormat(Qt::PlainText);
        for (QLabel* label : {static_cast<QLabel*>(&stamp), &plain}) {
            label->setFont(windowsFont(QStringLiteral("Arial Black"), 19, true, true));
            setControlFontColor(label, clBlack);
        }
        stamp.setPressable(true);
        // Confirms that the two really differ in focus. Without this the comparison could pass
        // with two labels that both refuse it.
        QVERIFY(stamp.focusPolicy() != Qt::NoFocus);
        QCOMPARE(plain.focusPolicy(), Qt::NoFocus);
        QCOMPARE(stamp.sizeHint(), plain.sizeHint());
        stamp.adjustSize();
        plain.adjustSize();
        QCOMPARE(stamp.size(), plain.size());
        QCOMPARE(stamp.grab().toImage(), plain.grab().toImage());
        // Also in a box wider and higher than the caption.
        stamp.resize(stamp.size() + QSize(40, 12));
        plain.resize(stamp.size());
        QCOMPARE(stamp.grab().toImage(), plain.grab().toImage());
    }

    // A tick draws the stamp and nothing else of the window, and lays its caption out in no text
    // document.
    void aTickRedrawsTheStampAlone() {
        Window run(testing::firstRunFiles(), {.shown = true});
        TForm1* form = run.form.get();
        run.clickTab(1);
        run.recorder.clock = kAfternoon;
        // The first stamp must be in place before the area is measured, as the label changes its
        // size to fit a new caption.
        QTRY_COMPARE_WITH_TIMEOUT(form->TD->caption(), QStringLiteral("<05/Mar/2015 14:03:22>"),
                                  3000);
        const QRect stampArea(form->TD->mapTo(form, QPoint(0, 0)), form->TD->size());
        // Started only now, so that the paints of opening the window and of the first stamp are
        // not in the list.
        PaintLog log(form);
        // One second later only the last digit differs, 22 to 23, so the label has no cause to
        // move or grow.
        run.recorder.clock = QDateTime(QDate(2015, 3, 5), QTime(14, 3, 23));
        QTRY_COMPARE_WITH_TIMEOUT(form->TD->caption(), QStringLiteral("<05/Mar/2015 14:03:23>"),
                                  3000);
        const auto stampPainted = [&] {
            return std::any_of(log.paints.begin(), log.paints.end(),
                               [&](const PaintLog::Paint& p) { return p.widget == form->TD; });
        };
        // The caption changes before the paint event arrives. Waiting for that event also keeps
        // the loop below from passing on an empty list.
        QTRY_VERIFY(stampPainted());
        // Parents may appear in the list, since they paint beneath the label, but only within its
        // area.
        for (const PaintLog::Paint& paint : log.paints)
            QVERIFY2(stampArea.contains(paint.inWindow),
                     qPrintable(QStringLiteral("%1 painted at %2,%3 %4x%5")
                                    .arg(paint.widget->objectName())
                                    .arg(paint.inWindow.x())
                                    .arg(paint.inWindow.y())
                                    .arg(paint.inWindow.width())
                                    .arg(paint.inWindow.height())));
        // QLabel keeps such a document among its children, so a search there finds it. Only the
        // new caption counts; a document with other text is allowed.
        for (const QTextDocument* document : form->TD->findChildren<QTextDocument*>())
            QVERIFY2(!document->toPlainText().contains(QStringLiteral("14:03:23")),
                     "the caption was laid out in a text document");
    }

    void stampReplacesTheSelection() {
        Window run(testing::firstRunFiles(), {.shown = true});
        TForm1* form = run.form.get();
        form->TD->setCaption(QStringLiteral("<05/Mar/2015 14:03:22>"));
        run.clickTab(2);
        form->MemB->setText(QStringLiteral("first line\r\nabc def ghi"));
        // A line break counts as two characters: 10 for the first line, 2 for CR LF and 4 for "abc
        // " make 16.
        form->MemB->setSelection(16, 3); // "def"
        // The focus is put outside the memo to show that the stamp goes to the memo of the open
        // page, not to the focused widget, and that the click leaves the focus where it was.
        form->combo->setFocus();
        QTest::mouseClick(form->TD, Qt::LeftButton);
        QCOMPARE(form->MemB->text(),
                 QStringLiteral("first line\r\nabc <05/Mar/2015 14:03:22> ghi"));
        // The stamp is 22 characters long, so the caret ends at 38, right behind it, with nothing
        // selected.
        QCOMPARE(form->MemB->selStart(), 16 + 22);
        QCOMPARE(form->MemB->selLength(), 0);
        QCOMPARE(QApplication::focusWidget(), form->combo);
        // The memo's own undo cannot take the stamp back.
        form->MemB->undo();
        QVERIFY(form->MemB->text().contains(QStringLiteral("<05/Mar/2015 14:03:22>")));
    }

    void stampBeforeTheFirstTickAtTheCaret() {
        Window run(testing::firstRunFiles(), {.shown = true});
        TForm1* form = run.form.get();
        // Stopped so that no tick can replace the first caption before the click.
        form->Timer1->stop();
        run.clickTab(8);
        form->MemH->setText(QStringLiteral("ab"));
        // An empty selection is a caret, here between the two letters. The five characters of
        // Finds go in at 1, which leaves the caret at 6.
        form->MemH->setSelection(1, 0);
        QTest::mouseClick(form->TD, Qt::LeftButton);
        QCOMPARE(form->MemH->text(), QStringLiteral("aFindsb"));
        QCOMPARE(form->MemH->selStart(), 6);
    }

    // Pages 0 and 9 are the two without a memo; pages 1 to 8 each have one.
    void noStampOnConfigOrHelp_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("Config") << 0;
        QTest::newRow("Help") << 9;
    }
    void noStampOnConfigOrHelp() {
        QFETCH(int, page);
        Window run(testing::firstRunFiles(), {.shown = true});
        TForm1* form = run.form.get();
        run.clickTab(1);
        // Page 1 is opened and filled first, so a stamp sent to the memo last in use would show up
        // as a change to this text.
        form->MemA->setText(QStringLiteral("untouched"));
        run.clickTab(page);
        QTest::mouseClick(form->TD, Qt::LeftButton);
        // Looks at all eight memos, as a stamp could land in one that is not on show. The click is
        // also to pass silently, with no box recorded.
        for (int p = 1; p <= 8; ++p)
            QCOMPARE(form->memoOfPage(p)->text(), p == 1 ? QStringLiteral("untouched") : QString());
        QVERIFY(run.recorder.boxes.empty());
    }
};

// Supplies a main that creates the QApplication the widgets need. The class is declared in a
// source file, so its moc output has to be included after it.
QTEST_MAIN(TestDateStamp)
#include "tst_datestamp.moc"
