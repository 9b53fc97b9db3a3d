// A running main window over a temporary home whose data files let start-up finish, shown as a
// normal window, with helpers that work the tab strip the way a user does.
#pragma once

#include "platform/Fonts.h"
#include "TestSupport.h"
#include "ui/MWform.h"

#include <memory>
#include <QtTest>

namespace testing {

enum class DataSet {
    Complete,     // every data file present: start-up runs to the end
    NoTerms,      // com.tvn missing: start-up stops before any memo is loaded
    NoDataFolder, // com.tvn present, ~/tarvon missing: start-up stops at the first memo
};

inline void writeDataSet(const TempHome& home, DataSet set) {
    if (set != DataSet::NoTerms)
        writeBytes(home.file(QStringLiteral("com.tvn")), QByteArray());
    if (set == DataSet::NoDataFolder)
        return;
    home.makeDataFolder();
    for (int k = 1; k <= 8; ++k)
        writeBytes(home.file(QStringLiteral("tarvon/Tarvon.rb%1").arg(k)), QByteArray());
    writeBytes(home.file(QStringLiteral("tarvon/tarvon.mwt")),
               "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n16777215\r\n0\r\n14\r\n");
}

struct RunningForm {
    explicit RunningForm(DataSet set = DataSet::Complete,
                         std::function<void(platform::Services&)> adjust = {}) {
        platform::installFontSubstitutes();
        writeDataSet(home, set);
        platform::Services services = recorder.services();
        if (adjust)
            adjust(services);
        app = std::make_unique<platform::TApplication>(services);
        form = std::make_unique<TForm1>(*app, false);
        form->showNormal();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    ~RunningForm() {
        form.reset();
        app.reset();
    }

    void clickTab(int page) {
        platform::TTabStrip* strip = form->Tabber->tabStrip();
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(page).center());
    }

    TempHome home;
    Recorder recorder;
    std::unique_ptr<platform::TApplication> app;
    std::unique_ptr<TForm1> form;
};

} // namespace testing
