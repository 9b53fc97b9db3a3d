/*
 * Brings the window's title, item count, find counter and scroller in line with the page now
 * current, with separate steps for the config page, memo pages and the help page.
 */
#include "ui/MWform.h"

void TForm1::TabberClick() {
    const int p = Tabber->currentIndex();
    if (p == kConfigPage) {
        setCaption(QStringLiteral("Tarvoner Config  "));
        MC->setCaption(QStringLiteral("00"));
        FindCount = 0;
        bollow->setCaption(QStringLiteral("0"));
    }
    if (platform::TMemo* memo = memoOfPage(p)) {
        setCaption(QStringLiteral("Tarvoner   ") + Tabber->pageCaption(p) + QStringLiteral("   ") +
                   memo->fontName() + QStringLiteral("  Font"));
        // A memo still waiting for its text says so, and gets it next.
        if (pendingTexts_.holds(*memo)) {
            pendingTexts_.putFirst(*memo);
            MC->setCaption(QStringLiteral("Loading"));
        } else {
            MC->setCaption(QStringLiteral("Items ") + QString::number(memo->lineCount()));
        }
        // finddialog1Find adds one per hit, so the number shown counts hits since this page was
        // last chosen.
        FindCount = 0;
        bollow->setCaption(QStringLiteral("0"));
        // An empty box leaves the dialog's find text as it was, so the previous search can go on
        // in this memo.
        if (!combo->currentText().isEmpty())
            finddialog1->setFindText(combo->currentText());
    }
    if (p == kHelpPage) {
        setCaption(QStringLiteral("Tarvoner   ") + Tabber->pageCaption(kHelpPage));
        MC->setCaption(QStringLiteral("00"));
        FindCount = 0;
        bollow->setCaption(QStringLiteral("0"));
        scroller->setAnimated(true);
        scroller->setVisible(true);
    }
    if (p != kHelpPage)
        scroller->setVisible(false);
}
