#pragma once

#include "base/TError.h"
#include "platform/logic/LocaleFormats.h"
#include "platform/services/CaretRest.h"
#include "platform/services/TTimer.h"
#include "platform/widgets/ControlColor.h"
#include "platform/widgets/PendingTexts.h"
#include "platform/widgets/TApplication.h"
#include "platform/widgets/TBevel.h"
#include "platform/widgets/TColorButton.h"
#include "platform/widgets/TColourPicker.h"
#include "platform/widgets/TComboBox.h"
#include "platform/widgets/TDaruzForm.h"
#include "platform/widgets/TEditLine.h"
#include "platform/widgets/TFindDialog.h"
#include "platform/widgets/TGradientShape.h"
#include "platform/widgets/THotLink.h"
#include "platform/widgets/TLabel.h"
#include "platform/widgets/TMemo.h"
#include "platform/widgets/TNotebook.h"
#include "platform/widgets/TRadioGroup.h"
#include "platform/widgets/TScroller.h"
#include "platform/widgets/TSpeedButton.h"
#include "platform/widgets/TTextureLabel.h"
#include "store/DataFiles.h"

#include <array>
#include <memory>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

// The one window of the program. Its controls are created in the constructor (MWform.cpp); its
// event handlers live with the subsystem they belong to:
//   src/app     FormCreate, FormDestroy, LMDOneInstance1Custom, SaveNow1Click
//   src/pages   TabberClick, Find1Click, finddialog1Find, AdditClick, Timer1Timer, TDClick,
//               Print1Click
//   src/config  NAMETABSChange, unlodeClick, backClick, frontClick, coloursClick, dcolClick,
//               FonsizeClick, GradMouseMove
//   src/ui      LinkmeClick
class TForm1 : public platform::TDaruzForm {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 826;
    static constexpr int kClientHeight = 418;
    static constexpr int kConfigPage = 0;
    static constexpr int kHelpPage = 9;
    // The memos' default background, which "D" restores; also the credits' background.
    static constexpr platform::TColor kMemoDefault = platform::rgbColor(238, 209, 99);

    // Creates every control; a second copy (another copy already holds the instance lock) is told
    // so by the guard and ends before start-up runs. Otherwise start-up (FormCreate) runs.
    // `memoReads`: the memos' files, read as the program started (DataFiles::readAhead).
    TForm1(platform::TApplication& application, bool anotherCopyRunning,
           store::DataFiles::ReadsAhead memoReads = {});
    ~TForm1() override;

    // True when the single-instance guard ended this copy: show nothing, save nothing.
    bool isTerminated() const { return terminated_; }
    // Runs the shut-down sequence once, while the controls still hold their contents. True when
    // every step of it succeeded (a later call gives the first one's answer).
    bool shutDown();

    // The memo of page 1..8, nullptr for any other page.
    platform::TMemo* memoOfPage(int page) const;

    platform::TApplication& application() { return app_; }

    // A save while the program runs, for a sync tool to carry the files elsewhere: Ctrl+S's
    // saves (the journal learns the files' new stamps from it), except that a file that cannot be
    // written stops none of the others and shows no box. Returns a line for each file that could
    // not be written, naming it and why; the caller tells the user and tries again.
    QStringList saveWhileRunning();
    // The data files as this run read and wrote them.
    store::DataFiles& dataFiles() { return files_; }
    // The texts that memos get a turn of the event loop at a time: the long memos start-up read,
    // once the window is up, and those Restore puts back. Whatever reads or changes a memo's text
    // has the memo take its text first.
    platform::PendingTexts& pendingTexts() { return pendingTexts_; }

    // ---- what code outside the window's own handlers may touch ----
    // The memo of page 1..8.
    platform::TMemo& memo(int page) const { return *memoOfPage(page); }
    // The settings lines, in a memo that is never shown (see SettingsMemo.h); memo(1) holds the
    // colours and the font size until shut-down writes them there.
    platform::TMemo& settingsMemo() const { return *secret; }
    // The search terms, in the status bar's box.
    platform::TComboBox& termBox() const { return *combo; }
    // A page's tab caption, and the page in view (kConfigPage, 1..8, kHelpPage).
    QString tabName(int page) const { return Tabber->pageCaption(page); }
    void setTabName(int page, const QString& name) { Tabber->setPageCaption(page, name); }
    int pageInView() const { return Tabber->currentIndex(); }
    // The status bar's "Items" line count of the memo in view.
    platform::TLabel& itemCount() const { return *MC; }
    // The config page's controls that change a setting other than by typing.
    platform::TColourPicker& colourPicker() const { return *colours; }
    platform::TColorButton& defaultColourButton() const { return *dcol; }
    platform::TComboBox& fontSizeBox() const { return *Fonsize; }
    // The menu's commands that save the data files: Print saves before it prints.
    QAction& printAction() const { return *Print1; }
    QAction& saveAction() const { return *SaveNow1; }

    // ---- controls, by the names the window's handlers use ----
    platform::TNotebook* Tabber;
    platform::TMemo *MemA, *MemB, *MemC, *MemD, *MemE, *MemF, *MemG, *MemH;

    // Config page, in creation (and stacking) order.
    platform::TBevel* Bevel1;
    platform::TTextureLabel* Grad;
    platform::TSpeedButton* unload;
    platform::TSpeedButton* Dcolor;
    platform::TGradientShape* shaper;
    platform::THotLink* Linkme;
    QGroupBox* radio;
    platform::TRadioButton *RB1, *RB2, *RB3, *RB4, *RB5, *RB6, *RB7, *RB8;
    platform::TEditLine* NAMETABS;
    platform::TMemo* secret;
    QListWidget* Lister;
    platform::TRadioButton* back;
    platform::TRadioButton* front;
    platform::TColourPicker* colours;
    platform::TRadioButton* hoax;
    platform::TColorButton* dcol;
    platform::TColorButton* unlode;
    platform::TRadioButton* fonting;
    platform::TComboBox* Fonsize;

    // Help page.
    platform::TScroller* scroller;

    // Status bar.
    QWidget* esteem;
    platform::TLabel* MC;
    platform::TLabel* Label1;
    platform::TLabel* bollow;
    platform::TLabel* TD;
    platform::TComboBox* combo;
    platform::TColorButton* Addit;

    // Menu and components without a place.
    QMenuBar* MainMenu1;
    QMenu* Search1;
    QAction* Find1;
    QAction* Print1;
    QAction* FindNext1; // F3
    QAction* MenuKey1;  // F10
    QAction* SaveNow1;  // Ctrl+S
    platform::TFindDialog* finddialog1;
    platform::TTimer* Timer1;

    // The number of successful finds since the tabs were last used.
    qint32 FindCount = 0;

    // ---- event handlers ----
    void FormCreate();
    void FormDestroy();
    void LMDOneInstance1Custom();
    void SaveNow1Click();

    void TabberClick();
    void Find1Click();
    void finddialog1Find();
    void AdditClick();
    void Timer1Timer();
    void TDClick();
    void Print1Click();

    void NAMETABSChange();
    void unlodeClick();
    void backClick();
    void frontClick();
    void coloursClick();
    void dcolClick();
    void FonsizeClick();
    void GradMouseMove();
    void LinkmeClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createConfigPage(QWidget* page);
    void createStatusBar(QWidget* client);
    void createMenu();
    void bindHandlers();
    void nameControlsForAccessibility();
    // What the close writes, in its order: the term list, the eight memos, the settings.
    std::vector<store::DataFiles::EndFile> endFiles();
    // Gives the close's saves their merges with what another machine saved meanwhile; what they
    // have to tell goes to `notices`.
    void mergeAtClose(std::vector<store::DataFiles::EndFile>& saves, QStringList& notices);
    void saveQuietly(QStringList& failures);

    // Every handler runs through this guard: an error ends the handler and shows the error box.
    template <class Handler> auto guarded(Handler handler) {
        return [this, handler] { runGuarded(handler); };
    }
    template <class Handler> bool runGuarded(Handler handler) {
        try {
            (this->*handler)();
            return true;
        } catch (const base::TError& error) {
            app_.showError(this, error.message());
        } catch (const std::exception& error) {
            app_.showError(this, QString::fromLocal8Bit(error.what()));
        }
        return false;
    }

    platform::TApplication& app_;
    // The carets stop blinking a while after the last key or click (see CaretRest).
    std::unique_ptr<platform::CaretRest> caretRest_;
    platform::TRadioGroup* radioGroup_;
    // Holds the controls the program keeps but never shows (the settings lines, the unused list,
    // the button that stands for "none checked"): a window that is never shown, so that they
    // are neither in the tab order nor among what a screen reader is told of the page.
    QWidget* neverShown_;

    // How this run read its data files (stored data).
    store::DataFiles files_;
    platform::PendingTexts pendingTexts_;
    // "Items" of a memo that has just been handed its text, shown once its lines are counted.
    QTimer itemsWait_;
    void showItemsWhenCounted();
    // Date and time formats, fixed at start-up (date stamp).
    platform::DateTimeFormats dateFormats_;
    // Set while saveWhileRunning runs Ctrl+S: where its failures go.
    QStringList* runningSave_ = nullptr;
    bool terminated_ = false;
    bool shutDownDone_ = false;
    bool shutDownSucceeded_ = false;
};
