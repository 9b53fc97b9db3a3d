// One fixed look whatever the desktop's theme: a dark palette, given before the window is made or
// while it runs, leaves every text readable; the A-H buttons show their circle and check.
#include "WindowFixture.h"

#include <cmath>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QStyleOptionButton>

using namespace testing;

namespace {

// Every role in all three colour groups first gets the window colour, then the bases and the text
// roles are set over it, so a role not named here, such as Button or Highlight, is dark as well. A
// control that took only its background from this palette and kept black text would reach a
// contrast of about 1.7.
QPalette darkPalette() {
    QPalette p;
    const QColor window(49, 54, 59), base(35, 38, 41), text(239, 240, 241);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            p.setColor(group, QPalette::ColorRole(role), window);
        for (const auto role : {QPalette::Base, QPalette::AlternateBase, QPalette::ToolTipBase})
            p.setColor(group, role, base);
        for (const auto role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText,
              QPalette::BrightText, QPalette::HighlightedText, QPalette::PlaceholderText})
            p.setColor(group, role, text);
    }
    return p;
}

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted, giving 0
// for black and 1 for white.
double luminance(QRgb rgb) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

// The order of the arguments doesn't matter. The result runs from 1 for equal luminance to 21 for
// black on white, (1 + 0.05) / (0 + 0.05); the added 0.05 also keeps black from dividing by zero.
double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far a control's text stands out: the pixel furthest from the commonest colour (the
// background), inside a margin that leaves frames and bevels out.
double textContrast(QWidget* control, int inset) {
    // RGB32 has no varying alpha, so pixels of one colour share one key in the count below.
    const QImage image = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area = image.rect().adjusted(inset, inset, -inset, -inset);
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), background = it.key();
    // A control drawn in a single colour, or one with no area left inside the margin, stays at 1
    // and so counts as unreadable.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(background, it.key()));
    return best;
}

// Returns one entry for each control that falls short, with its ratio, and an empty list when all
// pass. The three fields are filled first because an empty one would show no text to measure.
QStringList unreadable(TForm1* form) {
    form->NAMETABS->setText(QStringLiteral("Work"));
    form->combo->setEditText(QStringLiteral("bread"));
    form->finddialog1->field()->setText(QStringLiteral("bread"));
    const struct {
        const char* what;
        QWidget* control;
        int inset;
    } controls[] = {
        {"Search menu", form->MainMenu1, 2},
        {"Find and Print", form->Search1, 3},
        {"tab names", form->Tabber->tabStrip(), 3},
        {"Background Colour", form->back, 1},
        {"Text Colour", form->front, 1},
        {"Font Size", form->fonting, 1},
        {"Finds", form->Label1, 0},
        {"find count", form->bollow, 0},
        {"line count", form->MC, 0},
        {"date stamp", form->TD, 0},
        {"Add", form->Addit, 4},
        {"E", form->unlode, 4},
        {"size box", form->Fonsize->lineEdit(), 1},
        {"search term box", form->combo->lineEdit(), 1},
        {"tab name box", form->NAMETABS, 3},
        {"letter A", form->RB1, 1},
        {"find text", form->finddialog1->field(), 2},
        {"Find Next", form->finddialog1->findNextButton(), 4},
    };
    QStringList problems;
    for (const auto& [what, control, inset] : controls) {
        const double ratio = textContrast(control, inset);
        // The ratio is rounded only for the message: 4.46 fails, yet prints as 4.5.
        if (ratio < 4.5)
            problems << QStringLiteral("%1: %2").arg(QLatin1String(what)).arg(ratio, 0, 'f', 1);
    }
    return problems;
}

} // namespace

class TestLook : public QObject {
    Q_OBJECT

private slots:
    void darkPaletteBeforeTheWindowChangesNothing() {
        QApplication::setPalette(darkPalette());
        Window run(firstRunFiles(), {.shown = true});
        const QStringList problems = unreadable(run.form.get());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral(", "))));
    }

    void darkPaletteWhileRunningChangesNothing() {
        Window run(firstRunFiles(), {.shown = true});
        QApplication::setPalette(darkPalette());
        // Lets events queued by the palette change reach the widgets before they are grabbed.
        QCoreApplication::processEvents();
        const QStringList problems = unreadable(run.form.get());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral(", "))));
    }

    // "A" to "H": a light circle plain to see on the black face, and a check that stands out of it.
    void letterButtonsShowCircleAndCheck() {
        Window run(firstRunFiles(), {.shown = true});
        QRadioButton* button = run.form->RB3;
        QStyleOptionButton option;
        option.initFrom(button);
        // The style itself says where it puts the indicator, so the sampled centre follows the
        // button's real layout.
        const QRect indicator =
            button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
        const auto centreOf = [&](bool checked) {
            button->setChecked(checked);
            // Qt refuses to uncheck the checked button of an exclusive group, so the check has to
            // be moved to another button, here the hidden one.
            if (!checked)
                run.form->hoax->setChecked(true);
            return button->grab().toImage().pixel(indicator.center());
        };
        // Unchecked is sampled first, so the button is left checked for the face and caption
        // measurements that follow.
        const QRgb unchecked = centreOf(false);
        const QRgb checked = centreOf(true);
        // A point just inside the top right corner, clear of circle and caption, stands for the
        // face.
        const QRgb face = button->grab().toImage().pixel(button->width() - 2, 1);
        QVERIFY2(
            contrast(unchecked, face) >= 7,
            qPrintable(QStringLiteral("circle against face %1").arg(contrast(unchecked, face))));
        QVERIFY2(contrast(checked, unchecked) >= 7,
                 qPrintable(
                     QStringLiteral("check against circle %1").arg(contrast(checked, unchecked))));
        // The caption stays white on black.
        QVERIFY(luminance(face) < 0.05);
        // This looks at the whole button inside a margin of one pixel, with the commonest colour
        // taken as the background.
        QVERIFY(textContrast(button, 1) >= 7);
    }
};

QTEST_MAIN(TestLook)
#include "tst_look.moc"
