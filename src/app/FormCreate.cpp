#include "app/DataFileControls.h"
#include "base/FreedMemory.h"
#include "config/SettingsMemo.h"
#include "store/Journal.h"
#include "ui/MWform.h"

using namespace platform;
using app::loadMemo;
using app::loadMemos;
using app::loadTerms;

namespace {

constexpr TColor kPanel = rgbColor(219, 226, 166);

int centredLeft(int outerWidth, const QWidget* control) {
    return outerWidth / 2 - control->width() / 2;
}

} // namespace

void TForm1::FormCreate() {
    // Every version read or written from here on is kept, and each save tells the other machines
    // what it was made from.
    files_.keepHistory(std::make_shared<store::VersionHistory>(store::Journal::defaultFolder()));
    // Their waits for other machines' records and conflict copies go by the program's clock.
    files_.setClock(app_.services().now);
    // Before anything is read, what saves cut off by a kill left beside the data files goes; only
    // the first copy gets here.
    files_.removeStaleSaves(store::kTermFileName);
    for (int k = 1; k <= 8; ++k)
        files_.removeStaleSaves(store::memoFileName(k));
    files_.removeStaleSaves(store::kSettingsFileName);
    // 1-2: the date and time formats are read from the locale once and kept.
    dateFormats_ = readLocaleFormats();
    // 3: the search terms fill the term box.
    loadTerms(files_, *combo, store::kTermFileName);
    // 4-7: the Config page is shown and named in the caption; the Help page's scroller takes
    // the memos' colour; no letter is chosen for renaming.
    Tabber->setCurrentIndex(kConfigPage);
    setCaption(QStringLiteral("Tarvoner Config"));
    setControlColor(scroller, kMemoDefault);
    hoax->setChecked(true);
    // 8: the eight memos are loaded from their files, in that order; a long one is laid out only
    // once the window is up, and takes no typing until then.
    std::vector<platform::TMemo*> memos;
    for (int k = 1; k <= 8; ++k)
        memos.push_back(memoOfPage(k));
    loadMemos(files_, memos, store::memoFileNames(), pendingTexts_);
    // The files' bytes and decoded texts are freed by now (but for the long texts still to go in).
    base::returnFreedMemory();
    // Every data file read: the other machines sharing the folder may learn of this one now, and
    // keep their history from the start of this run.
    files_.announceHistory();
    // 9-11: the letter panel and the scroller take their colours; the scroller fills the notebook.
    setControlColor(radio, kPanel);
    setControlColor(scroller, kMemoDefault);
    scroller->setGeometry(Tabber->x(), Tabber->y(), Tabber->width(), Tabber->height());
    // 12: the Config page's controls take the panel colour.
    shaper->setBrushColor(kPanel);
    setControlColor(back, kPanel);
    setControlColor(front, kPanel);
    dcol->setFaceColor(kPanel);
    setControlColor(colours, kPanel);
    setControlColor(NAMETABS, kPanel);
    unlode->setFaceColor(kPanel);
    setControlColor(esteem, kPanel);
    setControlColor(fonting, kPanel);
    Addit->setFaceColor(kPanel);
    setControlColor(combo, kPanel);
    setControlColor(Fonsize, kPanel);
    // 13-20: the settings memo is loaded; its first eight lines name the tabs, the next three give
    // memo A's background, text colour and font size, and memos B-H take memo A's.
    loadMemo(files_, *secret, store::kSettingsFileName);
    config::takeSettings(*this);
    // 21-22: hints wait 30 ms, and the program is called "Tarvoner".
    app_.setHintPause(30);
    app_.setTitle(QStringLiteral("Tarvoner"));
    // 23-24: the Config page's controls are centred on the window; the outer width is used as it
    // stands, borders included.
    for (QWidget* control : std::initializer_list<QWidget*>{Grad, NAMETABS, colours, radio})
        control->move(centredLeft(width(), control), control->y());
    back->move(radio->x() + 10, back->y());
    front->move(back->x(), front->y());
    // 25: the window starts minimised.
    setWindowState(Qt::WindowMinimized);
}
