/*
 * Builds the program's one window in code, ties its signals to handlers and runs start-up and
 * shut-down around its life. The constructor creates the controls, consults the single-instance
 * guard, and only then binds the handlers and runs FormCreate; shutDown runs FormDestroy a single
 * time, whoever asks first. Pages are added in a fixed order, so that page 0 is Config, 1 to 8 are
 * the memos and 9 is Help, and memoOfPage relies on that numbering. The "Items" count in the
 * status bar is filled in late, by a timer and by the signal that a memo has received its text.
 */
#include "ui/MWform.h"

#include "platform/services/Fonts.h"
#include "platform/widgets/Look.h"
#include "ui/Credits.h"

#include <QCloseEvent>
#include <QCoreApplication>

using namespace platform;

namespace {

// Sizes are in pixels here, unlike TMemo::setFontSize, which is given points.
QFont winFont(const char* family, int pixels, bool bold = false, bool underline = false) {
    return windowsFont(QString::fromLatin1(family), pixels, bold, underline);
}

// Returns the control with its own type, so that creation, naming and placing fit in one
// assignment to a typed member. The geometry is relative to the parent the control was created
// with.
template <class Control> Control* place(Control* control, const char* name, QRect geometry) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

TRadioButton* radioButton(QWidget* page, const char* name, const QString& caption, QRect geometry,
                          const QFont& f) {
    auto* button = place(new TRadioButton(caption, page), name, geometry);
    button->setFont(f);
    return button;
}

} // namespace

TForm1::TForm1(TApplication& application, bool anotherCopyRunning,
               store::DataFiles::ReadsAhead memoReads)
    : TDaruzForm(QSize(kClientWidth, kClientHeight))
    , app_(application) {
    // The texts read ahead are handed over before FormCreate runs, so that start-up finds them in
    // files_.
    files_.takeReadsAhead(std::move(memoReads));
    createControls();
    // The single-instance guard, consulted once the controls exist and before start-up.
    if (anotherCopyRunning) {
        runGuarded(&TForm1::LMDOneInstance1Custom);
        // Returning here leaves the signals unbound, caretRest_ empty and FormCreate not run.
        // terminated_ then makes shutDown skip FormDestroy, so a copy that never loaded the data
        // does not go on to save it.
        terminated_ = true;
        return;
    }
    // Binding comes before start-up, so a bound signal that FormCreate causes, such as a changed
    // text in NAMETABS, already runs its handler.
    bindHandlers();
    caretRest_ = std::make_unique<CaretRest>(app_.services().timer);
    // Run through the guard: a TError or std::exception from start-up ends in the error box and
    // the constructor still completes, instead of the window being torn down half built.
    runGuarded(&TForm1::FormCreate);
}

// Covers the case where nobody called shutDown before. It has to happen in this body, while the
// members and child controls that FormDestroy reads still exist.
TForm1::~TForm1() {
    shutDown();
}

bool TForm1::shutDown() {
    // A second call gets the stored answer. For a terminated copy that answer is false, since
    // FormDestroy never ran.
    if (terminated_ || shutDownDone_)
        return shutDownSucceeded_;
    // Set before FormDestroy runs, not after: a call that arrives while it is still working, for
    // example from the event loop of an error box, returns at once (with false) and does not start
    // a second shut-down.
    shutDownDone_ = true;
    // No tick of the clock should reach Timer1Timer while the window is being shut down.
    Timer1->stop();
    shutDownSucceeded_ = runGuarded(&TForm1::FormDestroy);
    return shutDownSucceeded_;
}

// Closing only ends the event loop. The saving is left to shutDown, called explicitly or by the
// destructor.
void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    QCoreApplication::quit();
}

// Called by the itemsWait_ timer and when the memo in view is handed its text. It acts only while
// the label still reads "Loading", so once "Items 12" is shown, a further call changes nothing and
// just stops the timer.
void TForm1::showItemsWhenCounted() {
    TMemo* memo = memoOfPage(Tabber->currentIndex());
    // Three cases need no more polling: the Config or Help page is in view, the memo's text is
    // still pending (handedOver will call again), or the label shows something other than
    // "Loading".
    if (!memo || pendingTexts_.holds(*memo) || MC->caption() != QStringLiteral("Loading")) {
        itemsWait_.stop();
        return;
    }
    if (!memo->linesCounted()) {
        // The text is in but its lines are not counted yet, so look again after the interval set
        // in bindHandlers.
        itemsWait_.start();
        return;
    }
    itemsWait_.stop();
    MC->setCaption(QStringLiteral("Items ") + QString::number(memo->lineCount()));
}

// Page 1 gives memos[0], which is MemA, and page 8 gives memos[7], MemH; pages 0 and 9 give
// nullptr. The array is built from the members on each call, so it is valid only once
// createControls has assigned them.
TMemo* TForm1::memoOfPage(int page) const {
    const std::array<TMemo*, 8> memos{MemA, MemB, MemC, MemD, MemE, MemF, MemG, MemH};
    return page >= 1 && page <= 8 ? memos[std::size_t(page - 1)] : nullptr;
}

// The order matters in places: the Config page must be added first and Help last to match
// kConfigPage and kHelpPage, Timer1 needs TD from the status bar, and the accessibility names are
// derived from hints and captions, so they come after every control is made.
void TForm1::createControls() {
    setObjectName(QStringLiteral("Form1"));
    useFixedLook(this);
    setProperty(kCarriesApplicationTitle, true);
    setWindowTitle(app_.title());
    setCaption(QStringLiteral("Tarvoner 1.3"));
    setControlColor(this, clSilver);
    setFont(winFont("Courier New", 19));

    createMenu();
    QWidget* client = clientArea();

    Tabber = place(new TNotebook(QSize(826, 384), QSize(818, 351), client), "Tabber",
                   QRect(0, 0, 826, 384));
    Tabber->setFont(winFont("Courier New", 16, true));
    Tabber->tabStrip()->setFont(winFont("Arial Narrow", 16, true));

    createConfigPage(Tabber->addPage(QStringLiteral("TabSheet1"), QStringLiteral("Config")));

    // One row for each memo, in page order; the third value asks for bold.
    const struct {
        const char* name;
        const char* typeface;
        bool bold;
    } memos[] = {
        {"MemA", "Comic Sans MS", true},  {"MemB", "Arial Black", false},
        {"MemC", "Courier New", true},    {"MemD", "Times New Roman", true},
        {"MemE", "Georgia", true},        {"MemF", "Tahoma", true},
        {"MemG", "Lucida Console", true}, {"MemH", "Trebuchet MS", true},
    };
    std::array<TMemo*, 8> created{};
    for (std::size_t k = 0; k < 8; ++k) {
        // For k = 0 this gives caption "A" on TabSheet2, as TabSheet1 is Config; for k = 7 it
        // gives "H" on TabSheet9.
        const QString caption(QChar(char16_t(u'A' + k)));
        QWidget* page = Tabber->addPage(QStringLiteral("TabSheet%1").arg(k + 2), caption);
        auto* memo = place(new TMemo(page), memos[k].name, QRect(0, 0, 818, 351));
        memo->setTypeface(QString::fromLatin1(memos[k].typeface), memos[k].bold);
        memo->setFontSize(pointsFromPixels(19));
        created[k] = memo;
    }
    // The assignment must keep the creation order, or memoOfPage would return a memo that sits on
    // another page.
    MemA = created[0], MemB = created[1], MemC = created[2], MemD = created[3];
    MemE = created[4], MemF = created[5], MemG = created[6], MemH = created[7];

    QWidget* help = Tabber->addPage(QStringLiteral("TabSheet10"), QStringLiteral("Help"));
    scroller = place(new TScroller(help), "scroller", QRect(24, 8, 770, 280));
    scroller->setFont(winFont("Arial", 16, true));
    scroller->setLines(creditLines());
    setControlColor(scroller, clWhite);
    scroller->hide();

    createStatusBar(client);

    finddialog1 = new TFindDialog(this);
    finddialog1->setObjectName(QStringLiteral("finddialog1"));

    // The date label's clock ticks only while the label can be seen.
    Timer1 = new TTimer(TD, 1000, this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Started here but connected only in bindHandlers; a tick before that reaches no handler.
    Timer1->start();

    nameControlsForAccessibility();
    centreOnDesktop();
}

void TForm1::createMenu() {
    MainMenu1 = new QMenuBar;
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setFont(winFont("Tahoma", 13));
    // The underlined letters make the menu reachable with Alt; a screen reader reads the
    // captions without the "&".
    Search1 = MainMenu1->addMenu(QStringLiteral("&Search"));
    Search1->setObjectName(QStringLiteral("Search1"));
    Find1 = Search1->addAction(QStringLiteral("&Find"));
    Find1->setObjectName(QStringLiteral("Find1"));
    Find1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    Print1 = Search1->addAction(QStringLiteral("&Print"));
    Print1->setObjectName(QStringLiteral("Print1"));
    Print1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    setMenuBar(MainMenu1);

    // Find Next without the dialog in front, as in any editor; also from the dialog itself.
    FindNext1 = new QAction(QStringLiteral("Find Next"), this);
    FindNext1->setObjectName(QStringLiteral("FindNext1"));
    FindNext1->setShortcut(QKeySequence(Qt::Key_F3));
    // With application scope F3 also works while the find dialog is the active window; the default
    // scope would limit it to this one.
    FindNext1->setShortcutContext(Qt::ApplicationShortcut);
    // An action that is in no menu has to be added to a widget, or its shortcut would not fire.
    // The same holds for the two actions below.
    addAction(FindNext1);
    // F10 opens the menu, as on every desktop.
    MenuKey1 = new QAction(this);
    MenuKey1->setObjectName(QStringLiteral("MenuKey1"));
    MenuKey1->setShortcut(QKeySequence(Qt::Key_F10));
    addAction(MenuKey1);
    // Ctrl+S writes the data files at once, as the close would; no menu item, as the design has
    // none.
    SaveNow1 = new QAction(this);
    SaveNow1->setObjectName(QStringLiteral("SaveNow1"));
    SaveNow1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveNow1->setShortcutContext(Qt::ApplicationShortcut);
    addAction(SaveNow1);
    connect(MenuKey1, &QAction::triggered, MainMenu1,
            [this] { MainMenu1->setActiveAction(Search1->menuAction()); });
}

void TForm1::createConfigPage(QWidget* page) {
    // Drawn elements first, in stacking order: each lies over the ones before it, and every
    // window control lies above them all.
    Bevel1 = place(new TBevel(page), "Bevel1", QRect(0, 8, 65, 321));
    Bevel1->setToolTip(QStringLiteral("Check Tab\nto Change"));
    Grad =
        place(new TTextureLabel(QStringLiteral("Tarvoner"), page), "Grad", QRect(248, -8, 365, 81));
    Grad->setFont(winFont("Arial", 80, true));
    unload = place(new TSpeedButton(page), "unload", QRect(320, 88, 23, 26));
    unload->setToolTip(QStringLiteral("Clear Text"));
    Dcolor = place(new TSpeedButton(page), "Dcolor", QRect(492, 88, 23, 26));
    Dcolor->setToolTip(QStringLiteral("Default\nBackground Colour"));
    // The shape fills the page, covering the four before it and taking their mouse events.
    shaper = place(new TGradientShape(page), "shaper", QRect(0, 0, 818, 351));
    Linkme = place(new THotLink(QStringLiteral("tarvoner.example.org"),
                                QStringLiteral("https://tarvoner.example.org/"), page),
                   "Linkme", QRect(160, 285, 526, 45));
    Linkme->setFont(winFont("Arial Black", 32, false, true));
    Linkme->setToolTip(QStringLiteral("Author's WebSite"));

    // The group box is only a frame: the buttons seen inside it are children of the page, created
    // later so that they lie above it, and their positions are counted from the page's corner.
    radio = place(new QGroupBox(page), "radio", QRect(296, 80, 233, 177));
    radio->setToolTip(QStringLiteral("Change Memo Colours\nFont Size"));

    // The Qt::Window flag makes this a window of its own, so showing the form does not show it as
    // it would an ordinary child. The parent still owns and deletes it.
    neverShown_ = new QWidget(this, Qt::Window);
    neverShown_->setObjectName(QStringLiteral("neverShown"));
    radioGroup_ = new TRadioGroup(this);
    const QFont rbFont = winFont("Arial", 16, true);
    std::array<TRadioButton*, 8> rbs{};
    for (int k = 0; k < 8; ++k) {
        // The name must outlive the radioButton call below, which takes a bare pointer into it and
        // copies the characters.
        const QByteArray name = "RB" + QByteArray::number(k + 1);
        rbs[std::size_t(k)] =
            radioButton(page, name.constData(), QString(QChar(char16_t(u'A' + k))),
                        QRect(8, 16 + 40 * k, 41, 17), rbFont);
        setControlColor(rbs[std::size_t(k)], clBlack);
        setControlFontColor(rbs[std::size_t(k)], clWhite);
        // A white circle with a black check: plain to see on the black face.
        setIndicatorColours(rbs[std::size_t(k)], Qt::white, Qt::black);
        radioGroup_->addButton(rbs[std::size_t(k)]);
    }
    RB1 = rbs[0], RB2 = rbs[1], RB3 = rbs[2], RB4 = rbs[3];
    RB5 = rbs[4], RB6 = rbs[5], RB7 = rbs[6], RB8 = rbs[7];

    NAMETABS = place(new TEditLine(page), "NAMETABS", QRect(338, 32, 150, 26));
    // Limits a tab name to ten characters, for typing and for text set by code alike.
    NAMETABS->setMaxLength(10);
    NAMETABS->setFont(winFont("Verdana", 16, true));
    setControlColor(NAMETABS, clSilver);
    setControlFontColor(NAMETABS, clBlack);
    NAMETABS->setToolTip(QStringLiteral("Change\nTab Name"));
    NAMETABS->setAccessibleName(QStringLiteral("Change Tab Name"));

    secret = place(new TMemo(neverShown_), "secret", QRect(568, 192, 185, 225));
    secret->setText(QStringLiteral("secret"));
    secret->hide();
    Lister = place(new QListWidget(neverShown_), "Lister", QRect(528, 132, 257, 97));
    Lister->setSortingEnabled(true);
    Lister->hide();

    const QFont underlined = winFont("Arial", 16, true, true);
    back = radioButton(page, "back", QStringLiteral("Background Colour"), QRect(312, 104, 193, 17),
                       underlined);
    front = radioButton(page, "front", QStringLiteral("Text Colour"), QRect(312, 157, 193, 17),
                        underlined);
    colours = place(new TColourPicker(page), "colours", QRect(296, 64, 233, 26));
    colours->setMaxVisibleItems(12);
    setControlColor(colours, clSilver);
    colours->setToolTip(QStringLiteral("Colour Chart"));
    colours->setAccessibleName(QStringLiteral("Colour Chart"));
    hoax =
        radioButton(neverShown_, "hoax", QStringLiteral("hoax"), QRect(624, 16, 113, 17), font());
    hoax->hide();

    const QFont buttonFont = winFont("Arial Black", 16, true);
    dcol = place(new TColorButton(QStringLiteral("D"), page), "dcol", QRect(493, 32, 41, 27));
    dcol->setFont(buttonFont);
    dcol->setToolTip(QStringLiteral("Default\nBackground"));
    unlode = place(new TColorButton(QStringLiteral("E"), page), "unlode", QRect(300, 32, 41, 27));
    unlode->setFont(buttonFont);
    unlode->setToolTip(QStringLiteral("Erase Text"));
    fonting = radioButton(page, "fonting", QStringLiteral("Font Size"), QRect(312, 213, 113, 17),
                          underlined);
    Fonsize = place(new TComboBox(page), "Fonsize", QRect(424, 208, 49, 27));
    Fonsize->setFont(winFont("Arial", 16, true));
    for (int size = 8; size <= 24; ++size)
        Fonsize->addItem(QString::number(size));
    // Qt selects the first item added to an empty box, so the selection is cleared before "14" is
    // put in as plain text. No row is current afterwards, although 14 is also in the list, at
    // index 6.
    Fonsize->setCurrentIndex(-1);
    Fonsize->setEditText(QStringLiteral("14"));
    Fonsize->setAccessibleName(QStringLiteral("Font Size"));

    // These join the eight letters, which makes twelve buttons in one group. hoax has a different
    // parent, so Qt's own grouping by parent would not include it.
    for (TRadioButton* button : {back, front, hoax, fonting})
        radioGroup_->addButton(button);

    // Tab goes through the controls as they stand: the column of letters, then the panel from
    // top to bottom, left to right, and the web link below it.
    const std::initializer_list<QWidget*> standing{RB1,  RB2,   RB3,     RB4,      RB5,   RB6,
                                                   RB7,  RB8,   unlode,  NAMETABS, dcol,  colours,
                                                   back, front, fonting, Fonsize,  Linkme};
    // Links each control to its neighbour: 17 controls give 16 calls, and the loop ends at the
    // last one, which has no successor. hoax is left out because tab order works only within one
    // window. A new control on this page needs its place in the list above.
    for (auto it = standing.begin(); it + 1 != standing.end(); ++it)
        QWidget::setTabOrder(*it, *(it + 1));
}

void TForm1::createStatusBar(QWidget* client) {
    // The strip starts where the notebook ends: 384 + 34 = 418, the client height. Positions below
    // are relative to the strip.
    esteem = place(new QWidget(client), "esteem", QRect(0, 384, 826, 34));
    setControlColor(esteem, clBtnFace);

    const QFont status = winFont("Arial Black", 16);
    MC = place(new TLabel(QStringLiteral("00"), esteem), "MC", QRect(8, 8, 22, 23));
    MC->setFont(status);
    setControlFontColor(MC, clBlack);
    MC->setToolTip(QStringLiteral("Number of Lines\nin Memo"));
    Label1 = place(new TLabel(QStringLiteral("Finds"), esteem), "Label1", QRect(136, 8, 48, 23));
    Label1->setFont(status);
    Label1->setToolTip(QStringLiteral("Number of Finds\nin Search"));
    bollow = place(new TLabel(QStringLiteral("00"), esteem), "bollow", QRect(192, 8, 22, 23));
    bollow->setFont(status);
    TD = place(new TLabel(QStringLiteral("Finds"), esteem), "TD", QRect(256, 5, 57, 27));
    TD->setFont(winFont("Arial Black", 19, true, true));
    setControlFontColor(TD, clBlack);
    TD->setToolTip(QStringLiteral("Click to insert at\nCursor in Memo"));
    TD->setCursor(Qt::PointingHandCursor);
    TD->setPressable(true);
    // Fits each label to its caption and font, so the sizes passed to place are only starting
    // values and the fonts must be set before this.
    for (TLabel* label : {MC, Label1, bollow, TD})
        label->adjustSize();

    combo = place(new TComboBox(esteem), "combo", QRect(544, 6, 209, 27));
    combo->setFont(winFont("Arial", 16, true));
    setControlColor(combo, clInfoBk);
    combo->setToolTip(QStringLiteral("Search Term\nList"));
    combo->setAccessibleName(QStringLiteral("Search Term List"));
    // The stamp grows to fit its text, but never under the search-term box: where the locale's
    // date and time are longer than the room before it, they are shown in smaller type.
    constexpr int kStampGap = 4;
    // With the box at 544 and the stamp at 256 this allows 544 - 4 - 256 = 284 pixels. It reads
    // both positions, so both controls must be placed by now.
    TD->setWidestWidth(combo->x() - kStampGap - TD->x());
    Addit = place(new TColorButton(QStringLiteral("&Add"), esteem), "Addit", QRect(755, 7, 62, 27));
    Addit->setFont(winFont("Arial Black", 16, true));
    Addit->setToolTip(QStringLiteral("Add Search Term\nto List"));
}

// The guarded handlers take no arguments: whatever a signal carries, such as the new text or the
// chosen index, is dropped, and a handler has to read the control itself.
void TForm1::bindHandlers() {
    connect(Tabber, &TNotebook::clicked, this, guarded(&TForm1::TabberClick));
    // The memo in view that was "Loading" shows its "Items" once its text is in and counted.
    itemsWait_.setInterval(50);
    // The timer repeats until showItemsWhenCounted stops it, so the count appears at most about
    // one interval after it is ready.
    connect(&itemsWait_, &QTimer::timeout, this, &TForm1::showItemsWhenCounted);
    connect(&pendingTexts_, &PendingTexts::handedOver, this, [this](TMemo* memo) {
        if (memo == memoOfPage(Tabber->currentIndex()))
            showItemsWhenCounted();
    });
    connect(Find1, &QAction::triggered, this, guarded(&TForm1::Find1Click));
    connect(Print1, &QAction::triggered, this, guarded(&TForm1::Print1Click));
    connect(finddialog1, &TFindDialog::find, this, guarded(&TForm1::finddialog1Find));
    // F3 runs the same handler as the dialog's find signal, so both carry on the same search.
    connect(FindNext1, &QAction::triggered, this, guarded(&TForm1::finddialog1Find));
    connect(SaveNow1, &QAction::triggered, this, guarded(&TForm1::SaveNow1Click));
    connect(Addit, &QPushButton::clicked, this, guarded(&TForm1::AdditClick));
    connect(Timer1, &TTimer::timeout, this, guarded(&TForm1::Timer1Timer));
    connect(TD, &TLabel::clicked, this, guarded(&TForm1::TDClick));
    // Qt emits textChanged for text set by code too, so filling this field from the program also
    // runs the handler.
    connect(NAMETABS, &QLineEdit::textChanged, this, guarded(&TForm1::NAMETABSChange));
    connect(unlode, &QPushButton::clicked, this, guarded(&TForm1::unlodeClick));
    connect(back, &QRadioButton::clicked, this, guarded(&TForm1::backClick));
    connect(front, &QRadioButton::clicked, this, guarded(&TForm1::frontClick));
    connect(colours, &TColourPicker::picked, this, guarded(&TForm1::coloursClick));
    connect(dcol, &QPushButton::clicked, this, guarded(&TForm1::dcolClick));
    // activated comes only from a choice by the user; setting the index or text from code does not
    // run FonsizeClick.
    connect(Fonsize, &QComboBox::activated, this, guarded(&TForm1::FonsizeClick));
    connect(Grad, &TTextureLabel::mouseMoved, this, guarded(&TForm1::GradMouseMove));
    connect(Linkme, &THotLink::clicked, this, guarded(&TForm1::LinkmeClick));
}
