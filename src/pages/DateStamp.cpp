/*
 * A timer call puts the current date and time between angle brackets in a caption; a click
 * replaces the memo's selection with that caption, not a fresh time.
 */
#include "ui/MWform.h"

void TForm1::Timer1Timer() {
    const QDateTime now = app_.services().now();
    TD->setCaption(QStringLiteral("<") + platform::formatShortDate(dateFormats_, now.date()) +
                   QStringLiteral(" ") + platform::formatLongTime(dateFormats_, now.time()) +
                   QStringLiteral(">"));
}

void TForm1::TDClick() {
    if (platform::TMemo* memo = memoOfPage(Tabber->currentIndex())) {
        pendingTexts_.finish(*memo); // a stamp in a memo still waiting would be lost
        memo->replaceSelection(TD->caption(), false);
    }
}
