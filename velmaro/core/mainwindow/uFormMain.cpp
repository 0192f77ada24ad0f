/*
 * Builds and runs the main window with its header, menu, side bar, frame panel and status bar, and
 * carries its state from one start to the next. The constructor creates widgets, image lists,
 * actions, menus and navigation before FormCreate reads the settings and looks these objects up by
 * name. The first showEvent runs FormShow, which selects the last frame, restores the layout and
 * queues the first idle step with the update check and the assistant. Closing stores the grid
 * switches; the destructor lets the frames store their layout and writes the window's own values.
 * Other modules plug in through the callbacks of HauptfensterDienste, which may be unset.
 */
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/CollapsibleSection.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/ImageList.h"
#include "platform/ui/widgets/Panel.h"
#include "platform/ui/widgets/PropertyStore.h"
#include "platform/ui/widgets/SideBar.h"
#include "platform/ui/widgets/ToolBarPanel.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/login/uFormSplash.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

// Set at the beginning of the constructor and cleared at the end of the destructor. The callbacks
// installed below test it, because they can be called while there is no main window.
TFormMain* FormMain = nullptr;
// Set when FormCreate has caught an exception. The constructor then still returns normally, so
// whoever creates the window has to look at this flag.
bool HauptfensterStartFehler = false;

// Number of the frame shown; FormDestroy writes it as LastFrame and FormShow starts from that
// value.
short AktuelleFrameNummer = 0;
// The QPointer variables become null by themselves when a frame destroys its grid or data source,
// so they have to be tested before each use.
QPointer<ui::DataGrid> AktuellesFrameGrid;
QPointer<ui::GridView> AktuelleFrameGridView;
QPointer<ui::DataSource> AktuellesFrameDataSet;
QString FrameMenueBeschriftung;
unsigned char ArchivAnzeigeModus = 1;
bool FrameWechselGesperrt = false;
bool DetailAktualisierungGesperrt = false;
QPointer<QAction> DoppelklickAktion;
// Date of the program start, taken once in FormCreate; it does not move on here when the program
// runs past midnight.
unsigned short StartDatumJahr = 0, StartDatumMonat = 0, StartDatumTag = 0;
// Numbers of copies per document type; FormCreate replaces them with the values of the settings
// file.
int KopienAngebot = 1, KopienAuftrag = 1, KopienLieferschein = 1, KopienRechnung = 1, KopienBestellung = 1;
QString OberflaechenSprache, FirmenName;
bool ArchivVersion = false, TapiFuehrendeNull = false;
bool AltproduktImport = false;
bool SeitenSchalter[8] = { true, true, true, true, true, true, true, true };
const QString DokumentOrdnerArtikel = QStringLiteral("/Artikel/Art.Nr ");
const QString DokumentOrdnerKunden = QStringLiteral("/Kunden/Kd.Nr. ");
const QString DokumentOrdnerLieferanten = QStringLiteral("/Lieferanten/Lf.Nr. ");
const QString DokumentOrdnerAngebote = QStringLiteral("/Angebote/Ang.Nr. ");
const QString DokumentOrdnerAuftraege = QStringLiteral("/Aufträge/Aft.Nr. ");
const QString DokumentOrdnerLieferscheine = QStringLiteral("/Lieferscheine/Lief.Nr. ");
const QString DokumentOrdnerRechnungen = QStringLiteral("/Rechnungen/Re.Nr. ");
int KomplettRechnungVorgangID = -1000, KomplettRechnungKundenID = -1000;
int StammdatenEditorFarbe = 0xE6ECEE;
QString FrameTopImage, ProductImage;

namespace {

constexpr int kFormFarbe = 0xE6ECEE;
// Starting limits of the side panel, 163 to 200 pixels. seitenleisteBreiteAnpassen raises them
// when the captions need more, so code that needs the current limits asks PanelLeft and not these
// constants.
constexpr int kPanelLeftBreite = 163;
constexpr int kPanelLeftMax = 200;
// Stands in for a missing stored width. It lies below the minimum of 163, so platzierungLaden
// raises it to the minimum in force.
constexpr int kPanelLeftOhneWert = 135;

// an integer of the settings file; a value that is no number gives the default, which is
// written back
int zahlOderStandard(const QString& datei, const QString& schluessel, int standard)
{
    bool ok = false;
    // Blanks around the number are accepted; an empty text fails the conversion just like letters
    // do. The range is not checked, so a negative number is returned as it stands.
    const int wert = ReadINI(datei, kSystemKonfiguration, schluessel).trimmed().toInt(&ok);
    if (ok)
        return wert;
    WriteINI(datei, kSystemKonfiguration, schluessel, QString::number(standard));
    return standard;
}

// Accepts the word true in upper or lower case; any other text, such as "1" or an empty one,
// counts as false.
bool istWahr(const QString& datei, const QString& schluessel)
{
    return ReadINI(datei, kSystemKonfiguration, schluessel).toUpper() == QLatin1String("TRUE");
}

// Also needed by the error message of a start that failed before the layout was loaded, hence the
// built-in name as a fallback.
QString kurzName()
{
    return Global && Global->Anwendungslayout ? Global->Anwendungslayout->AnwendungsnameKurz
                                              : QString::fromLatin1(TAnwendungslayout::StandardNameKurz);
}

// Only reports the error; the consequence is up to the caller. FormCreate sets
// HauptfensterStartFehler, FormShow asks the application to exit.
void startFehlerZeigen(const char* wo, const std::exception& e)
{
    ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler beim Starten..."),
        QStringLiteral("Aufgrund eines internen Fehlers kann die Anwendung nicht gestartet werden!\n\r(")
            + QLatin1String(wo) + QStringLiteral(" Exception: ") + QString::fromUtf8(e.what())
            + QStringLiteral(")\r\n\r\nBitte kontaktieren Sie Ihren ") + kurzName() + QStringLiteral(" - Partner."),
        ui::buttons(ui::Ok) });
}

// the header picture when no file is set: the application name on the header gradient
QPixmap eigenesKopfbild(const QString& name)
{
    QPixmap pm(560, 56);
    // Transparent, so that the gradient of PanelTop shows through around the letters.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f;
    f.setBold(true);
    f.setPixelSize(26);
    p.setFont(f);
    // The name is drawn twice: first in translucent white, 2 pixels to the right and down, as a
    // soft shadow, then in full white on top. In the other order the shadow would lie over the
    // letters.
    p.setPen(QColor(255, 255, 255, 90));
    p.drawText(QRect(2, 2, 560, 56), Qt::AlignVCenter | Qt::AlignLeft, name);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 560, 56), Qt::AlignVCenter | Qt::AlignLeft, name);
    return pm;
}

// the side bar's background: a soft vertical gradient
QPixmap eigenerSeitenleistenHintergrund()
{
    QPixmap pm(200, 600);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 600);
    g.setColorAt(0, QColor(0xF4, 0xF7, 0xFB));
    g.setColorAt(1, QColor(0xC9, 0xD6, 0xE6));
    p.fillRect(pm.rect(), g);
    return pm;
}

} // namespace

TFormMain::TFormMain(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormMain"));
    // Assigned before the building steps, so that code they call can already reach the window
    // through the global pointer.
    FormMain = this;
    resize(1024, 768);
    setMinimumSize(1024, 768);
    // The order counts: this step creates ActionList1, which each call of Aktion uses, and the
    // connections below need the actions and menus of the steps after it.
    komponentenAnlegen();
    bilderAnlegen();
    aktionenAnlegen();
    menueAnlegen();
    connect(Aktion(QStringLiteral("MenueBenutzerWechseln")), &QAction::triggered, this,
        [this] { MenueBenutzerWechselnClick(); });
    connect(Aktion(QStringLiteral("MenuMandantenverwaltung")), &QAction::triggered, this,
        [this] { MenuMandantenverwaltungClick(); });
    navigationAnlegen();
    // Optional hook for the modules that supply the commands. It runs before FormCreate, so
    // handlers bound to a change of a tick would see the ticks FormCreate sets.
    if (HauptfensterDienste().BefehleVerbinden)
        HauptfensterDienste().BefehleVerbinden(*this);
    FormCreate();
}

TFormMain::~TFormMain()
{
    // The child widgets and actions still exist here; Qt deletes them after this body, in the base
    // class destructor. FormDestroy reads them, and code it calls can still use FormMain.
    FormDestroy();
    if (FormMain == this)
        FormMain = nullptr;
}

// Searches the action list first and then the named children of the window, and returns null for
// an unknown name. The text must match the object name exactly, so an action that is renamed has
// to be renamed in each lookup too.
QAction* TFormMain::Aktion(const QString& name) const
{
    if (QAction* a = ActionList1->action(name))
        return a;
    return findChild<QAction*>(name);
}

// Finds a menu by its object name at any depth below the window, or returns null.
QMenu* TFormMain::Menue(const QString& name) const
{
    return findChild<QMenu*>(name);
}

// The window's own file for placement, last frame and side bar style. It is kept apart from the
// general settings file of TPfade.
QString TFormMain::formMainIni() const
{
    return QDir(settingsFolder()).filePath(QStringLiteral("FormMain.ini"));
}

void TFormMain::komponentenAnlegen()
{
    QPalette fp = palette();
    fp.setColor(QPalette::Window, ui::toQColor(kFormFarbe));
    setPalette(fp);

    // The central widget stacks four parts from top to bottom: header, menu bar, a thin line and
    // the client area. The last one takes all spare height.
    auto* mitte = ui::make<QWidget>(this, QStringLiteral("FormMainClient"));
    auto* spalte = new QVBoxLayout(mitte);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);

    // header
    PanelTop = ui::make<ui::GradientPanel>(mitte, QStringLiteral("PanelTop"));
    PanelTop->setFixedHeight(60);
    // eventFilter rearranges the logos and the header label whenever the header changes its size,
    // as no layout manages them.
    PanelTop->installEventFilter(this);
    ImageTop = ui::make<QLabel>(PanelTop, QStringLiteral("ImageTop"));
    ImageTop->move(8, 2);
    ImageLogo = ui::make<QLabel>(PanelTop, QStringLiteral("ImageLogo"));
    ImageHaendlerlogo = ui::make<QLabel>(PanelTop, QStringLiteral("ImageHaendlerlogo"));
    ImageHaendlerlogo->hide();
    ImageLogoTERNOfisbrev = ui::make<QLabel>(PanelTop, QStringLiteral("ImageLogoTERNOfisbrev"));
    ImageLogoTERNOfisbrev->hide();
    LabelKopf = ui::make<QLabel>(PanelTop, QStringLiteral("LabelKopf"));
    QFont kopfSchrift = LabelKopf->font();
    kopfSchrift.setPointSize(14);
    kopfSchrift.setBold(true);
    LabelKopf->setFont(kopfSchrift);
    spalte->addWidget(PanelTop);

    // main menu on its tool bar
    AdvDockPanel1 = ui::make<ui::ToolBarPanel>(mitte, QStringLiteral("AdvDockPanel1"));
    AdvToolBarHauptMenu = ui::make<ui::ToolBarPanel>(AdvDockPanel1, QStringLiteral("AdvToolBarHauptMenu"));
    AdvToolBarHauptMenu->setToolTip(QStringLiteral("Hauptmenü"));
    MainMenuMain = ui::make<QMenuBar>(AdvToolBarHauptMenu, QStringLiteral("MainMenuMain"));
    // Keeps the menu inside its tool bar also on platforms that would otherwise move it to a menu
    // bar of the desktop.
    MainMenuMain->setNativeMenuBar(false);
    MainMenuMain->setAutoFillBackground(false);
    MainMenuMain->setStyleSheet(QStringLiteral("QMenuBar { background: transparent; }"));
    AdvToolBarHauptMenu->addWidget(MainMenuMain, 1);
    AdvDockPanel1->addWidget(AdvToolBarHauptMenu, 1);
    spalte->addWidget(AdvDockPanel1);
    // the line below the tool bar cannot be moved
    Splitter2 = ui::make<QWidget>(mitte, QStringLiteral("Splitter2"));
    Splitter2->setFixedHeight(3);
    Splitter2->setAutoFillBackground(true);
    spalte->addWidget(Splitter2);

    // client area: navigation at the left, the frames' panel
    PanelMain2 = ui::make<QWidget>(mitte, QStringLiteral("PanelMain2"));
    auto* zeile = new QHBoxLayout(PanelMain2);
    zeile->setContentsMargins(0, 0, 0, 0);
    Splitter1 = ui::make<QSplitter>(PanelMain2, QStringLiteral("Splitter1"), Qt::Horizontal);
    // Keeps the user from dragging either side down to nothing.
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setHandleWidth(4);
    zeile->addWidget(Splitter1);
    PanelLeft = ui::make<ui::Panel>(Splitter1, QStringLiteral("PanelLeft"));
    PanelLeft->setMinimumWidth(kPanelLeftBreite);
    PanelLeft->setMaximumWidth(kPanelLeftMax);
    auto* links = new QVBoxLayout(PanelLeft);
    links->setContentsMargins(0, 0, 0, 0);
    // in the smallest window the open groups of the side bar may need more height than there is:
    // the bar then scrolls instead of pressing its buttons into each other
    ScrollBoxSeitenleiste = ui::make<QScrollArea>(PanelLeft, QStringLiteral("ScrollBoxSeitenleiste"));
    ScrollBoxSeitenleiste->setFrameShape(QFrame::NoFrame);
    ScrollBoxSeitenleiste->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxSeitenleiste->setWidgetResizable(true);
    mxSideBarProMain = ui::make<ui::SideBar>(ScrollBoxSeitenleiste, QStringLiteral("mxSideBarProMain"));
    // as high as its buttons with their captions ask for, never pressed lower
    mxSideBarProMain->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    ScrollBoxSeitenleiste->setWidget(mxSideBarProMain);
    mxNavigationBarPro1 = ui::make<ui::NavigationBar>(PanelLeft, QStringLiteral("mxNavigationBarPro1"));
    mxNavigationBarPro1->hide();
    links->addWidget(ScrollBoxSeitenleiste);
    links->addWidget(mxNavigationBarPro1);
    // the panel grows beyond its width where the font's captions need more
    PanelLeft->installEventFilter(this);
    ScrollBoxSeitenleiste->viewport()->installEventFilter(this);
    // A change of the range means that the vertical scroll bar may appear or vanish; it takes
    // width from the captions, so the panel is measured again.
    connect(ScrollBoxSeitenleiste->verticalScrollBar(), &QScrollBar::rangeChanged, this,
        [this] { seitenleisteBreiteAnpassen(); });
    PanelMain = ui::make<ui::Panel>(Splitter1, QStringLiteral("PanelMain"));
    PanelMain->setColor(ui::toQColor(kFormFarbe));
    auto* rahmen = new QVBoxLayout(PanelMain);
    rahmen->setContentsMargins(0, 0, 0, 0);
    ImageFrameFooter = ui::make<QLabel>(PanelMain, QStringLiteral("ImageFrameFooter"));
    // The label stays hidden and serves as a holder for the footer picture, which FormCreate or
    // the layout callback puts into it.
    ImageFrameFooter->hide();
    ImageLeeresArtikelPhoto = ui::make<QLabel>(PanelMain, QStringLiteral("ImageLeeresArtikelPhoto"));
    ImageLeeresArtikelPhoto->hide();
    // The order fixes the indexes: side panel 0, frame panel 1. The stretch factor below refers to
    // index 1, so extra width goes to the frames.
    Splitter1->addWidget(PanelLeft);
    Splitter1->addWidget(PanelMain);
    Splitter1->setStretchFactor(1, 1);
    // For the starting width of 1024 this gives 163 to the side panel and 861 to the frames.
    Splitter1->setSizes({ kPanelLeftBreite, 1024 - kPanelLeftBreite });
    spalte->addWidget(PanelMain2, 1);
    setCentralWidget(mitte);

    StatusBar1 = ui::make<QStatusBar>(this, QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setAutoFillBackground(true);
    StatusBar1Panel0 = ui::make<QLabel>(StatusBar1, QStringLiteral("StatusBar1Panel0"));
    StatusBar1Panel0->setMinimumWidth(600);
    StatusBar1Panel1 = ui::make<QLabel>(StatusBar1, QStringLiteral("StatusBar1Panel1"));
    StatusBar1Panel1->setMinimumWidth(50);
    StatusBar1Panel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StatusBar1Panel1->setContentsMargins(0, 0, 8, 0); // the text keeps off the window's edge
    // A temporary message of the status bar may cover this label, whereas the permanent one with
    // the user's name stays visible at the right.
    StatusBar1->addWidget(StatusBar1Panel0);
    StatusBar1->addPermanentWidget(StatusBar1Panel1);
    setStatusBar(StatusBar1);

    ActionList1 = new ui::ActionList(this);
    PopupMenuFrameGrids = ui::make<QMenu>(this, QStringLiteral("PopupMenuFrameGrids"));
    PopupMenuSidebar = ui::make<QMenu>(this, QStringLiteral("PopupMenuSidebar"));
    JvBalloonHintInfo = ui::make<ui::BalloonHint>(this, QStringLiteral("JvBalloonHintInfo"));
}

void TFormMain::bilderAnlegen()
{
    // Creates an empty list of square pictures that belongs to the window. The object name is set
    // as well, so the list can be found by name.
    auto liste = [this](const char* name, int groesse) {
        auto* l = new ui::ImageList(QSize(groesse, groesse), this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    ImageListOutlookBar = liste("ImageListOutlookBar", 50);
    ImageListOutlookBarGrau = liste("ImageListOutlookBarGrau", 50);
    ImageListOutlookBar25 = liste("ImageListOutlookBar25", 25);
    ImageListOutlookBar25Grau = liste("ImageListOutlookBar25Grau", 25);
    ImageListOutlookBar16 = liste("ImageListOutlookBar16", 16);
    ImageListHeadergrafiken = liste("ImageListHeadergrafiken", 25);
    ImageListOutlookBarVosk = liste("ImageListOutlookBarVosk", 50);
    ImageListOutlookBar16Vosk = liste("ImageListOutlookBar16Vosk", 16);
    ImageListOutlookBarGrauVosk = liste("ImageListOutlookBarGrauVosk", 50);
    ImageListHeadergrafikenVosk = liste("ImageListHeadergrafikenVosk", 25);
}

// Created at the first call, so other units can enter their callbacks without depending on the
// order of static initialisation. An entry may be empty and has to be tested before it is called.
THauptfensterDienste& HauptfensterDienste()
{
    static THauptfensterDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(HauptfensterDienste)

void HauptfensterDiensteEinrichten()
{
    // None of the callbacks captures anything; they look up the global pointers when they are
    // called. They can therefore be installed before the window exists and do nothing after it is
    // gone.
    ui::setActivationHook(ContainerAktionBeiFocuswechsel);
    DataModuleMainDienste().ActionsEnablen = [] {
        if (FormMain)
            FormMain->ActionsEnablen();
    };
    // Both parameters are ignored: what gets refreshed is the data source of the frame shown at
    // that moment, provided it is active.
    DataModuleMainDienste().AktuellesFrameDataSetAktualisieren = [](const QString&, int) {
        if (AktuellesFrameDataSet && AktuellesFrameDataSet->active())
            AktuellesFrameDataSet->source()->refresh();
    };
    // The function returns a reference to the stored callback, so this assignment installs it.
    TAnwendungslayout::HauptfensterKopfbildLaden() = [](const QString& datei) {
        if (FormMain)
            FormMain->ImageTop->setPixmap(QPixmap(datei));
    };
    TAnwendungslayout::HauptfensterFussbildLaden() = [](const QString& datei) {
        if (FormMain)
            FormMain->ImageFrameFooter->setPixmap(QPixmap(datei));
    };
}

void TFormMain::FormCreate()
{
    // The settings are loaded first because the later steps use the parts of Global without
    // testing them. An exception in any step skips all the rest, is shown to the user and sets
    // HauptfensterStartFehler.
    try {
        // settings and branding
        TGlobal::EinstellungenLaden();
        // Consumed by the first call of ApplicationEvents1Idle, which runs the checks that belong
        // to the start.
        ErsterLeerlauf = true;
        EditionAuswerten();
        const QString programm = rtl::programFolder();
        const QString ini = TPfade::EinstellungsDatei();
        const TAnwendungslayout& l = *Global->Anwendungslayout;

        // the manual
        const QString handbuch = QDir(programm).filePath(QStringLiteral("Handbuch/Handbuch.pdf"));
        QAction* handbuchAktion = Aktion(QStringLiteral("ActionFileRunHandbuch"));
        // The path travels in the data of the action; without the file the data is empty and the
        // entry is hidden.
        handbuchAktion->setData(QFileInfo::exists(handbuch) ? handbuch : QString());
        handbuchAktion->setVisible(QFileInfo::exists(handbuch));

        // grid switches: ticked unless the key holds "0"
        for (const char* n :
            { "ActionGroupBoxAnzeigen", "ActionColumnAutoWidth", "ActionFilterAnzeigen", "ActionFooterAnzeigen" })
            Aktion(QLatin1String(n))
                ->setChecked(ReadINI(ini, kSystemKonfiguration, QLatin1String(n)) != QLatin1String("0"));
        // The mode and the tick of ActionAktive below belong together and have to be changed
        // together.
        ArchivAnzeigeModus = 1;
        Aktion(QStringLiteral("ActionAktive"))->setChecked(true);

        // page switches, the earlier product's import, features
        std::fill(std::begin(SeitenSchalter), std::end(SeitenSchalter), true);
        AltproduktImport = false;
        const TAnwendungsparameter& ap = *Global->Anwendungsparameter;
        Aktion(QStringLiteral("ActionSpaltenDefinieren"))->setVisible(ap.Spaltenwaehlen());
        Aktion(QStringLiteral("ActionSpaltenDefinieren"))->setEnabled(ap.Spaltenwaehlen());
        Aktion(QStringLiteral("ActionKontoUmsaetze"))->setVisible(ap.Paydrel());
        Aktion(QStringLiteral("ActionOnlineUpdate"))->setVisible(ap.AutoUpdate());
        Aktion(QStringLiteral("ActionEinstellungenOnlineUpdate"))->setVisible(ap.AutoUpdate());

        // values of "System Configuration"
        TapiFuehrendeNull = istWahr(ini, QStringLiteral("TAPILeadingZero"));
        const QDate heute = QDate::currentDate();
        StartDatumJahr = static_cast<unsigned short>(heute.year());
        StartDatumMonat = static_cast<unsigned short>(heute.month());
        StartDatumTag = static_cast<unsigned short>(heute.day());
        // If the entry holds no number, 1000 is used and also written to the file, so the next
        // start reads it from there.
        Global->Location->ID = zahlOderStandard(ini, QStringLiteral("Location"), 1000);
        OberflaechenSprache = ReadINI(ini, kSystemKonfiguration, QStringLiteral("GUILanguage"));
        // Unlike the numbers around it, this default is kept in memory only and is not written
        // back.
        if (OberflaechenSprache.isEmpty())
            OberflaechenSprache = QStringLiteral("01");
        FirmenName = ReadINI(ini, kSystemKonfiguration, QStringLiteral("CompanyName"));
        SchweizVersion = istWahr(ini, QStringLiteral("SWISS"));
        ArchivVersion = istWahr(ini, QStringLiteral("Archive"));
        KopienAngebot = zahlOderStandard(ini, QStringLiteral("CopiesOffer"), 1);
        KopienAuftrag = zahlOderStandard(ini, QStringLiteral("CopiesOrder"), 1);
        KopienLieferschein = zahlOderStandard(ini, QStringLiteral("CopiesDelivery"), 1);
        KopienRechnung = zahlOderStandard(ini, QStringLiteral("CopiesInvoice"), 1);
        KopienBestellung = zahlOderStandard(ini, QStringLiteral("CopiesPurchase"), 1);

        // layout file, settings folder
        FrameTopImage
            = ReadINI(TAnwendungslayout::LayoutDatei(), QStringLiteral("LAYOUT"), QStringLiteral("FRAMETOPIMAGE"));
        ProductImage
            = ReadINI(TAnwendungslayout::LayoutDatei(), QStringLiteral("LAYOUT"), QStringLiteral("PRODUCTIMAGE"));
        // Creates missing parent folders as well and accepts an existing folder. FormMain.ini is
        // kept in it.
        QDir().mkpath(settingsFolder());

        // caption and status bar
        if (Global->Frontend->Edition == 3)
            setWindowTitle(l.AnwendungsnameLang + QStringLiteral(" Version: 1.0"));
        else
            setWindowTitle(l.AnwendungsnameLang + QStringLiteral(" Edition 2007"));
        StatusleisteAktualisieren();
        KomplettRechnungVorgangID = -1000;
        KomplettRechnungKundenID = -1000;
        StammdatenEditorFarbe = kFormFarbe;

        // footer and header pictures
        if (l.ShowFooterImage && QFileInfo::exists(l.FileFooterImage))
            ImageFrameFooter->setPixmap(QPixmap(l.FileFooterImage));
        // The drawn name also steps in when a picture is configured but its file no longer exists.
        if (!l.FileTopImage.isEmpty() && QFileInfo::exists(l.FileTopImage))
            ImageTop->setPixmap(QPixmap(l.FileTopImage));
        else
            ImageTop->setPixmap(eigenesKopfbild(l.AnwendungsnameLang));
        // The label is in no layout and has to take the size of its picture itself.
        ImageTop->adjustSize();
        QApplication::setApplicationDisplayName(l.AnwendungsnameLang);
        Menue(QStringLiteral("MenuItemParvelin"))->setTitle(l.AnwendungsnameKurz);
        if (l.ZeigeParvelinLogo)
            ImageLogo->setPixmap(ui::ImageList::symbol(QStringLiteral("V"), QColor(0x1F, 0x4E, 0x8C), QSize(44, 44)));
        ImageLogo->adjustSize();
        ImageLogo->setVisible(l.ZeigeParvelinLogo);

        // header label, partner logo
        QPalette p = LabelKopf->palette();
        p.setColor(QPalette::WindowText, ui::toQColor(l.Farbe_FontTop));
        LabelKopf->setPalette(p);
        kopfBeschriften();
        QString partner;
        // The last file found wins: with both a jpg and a bmp in the folder the bmp is shown.
        for (const char* n : { "partner_logo.jpg", "partner_logo.gif", "partner_logo.bmp" })
            if (QFileInfo::exists(QDir(programm).filePath(QLatin1String(n))))
                partner = QDir(programm).filePath(QLatin1String(n));
        if (!partner.isEmpty()) {
            ImageHaendlerlogo->setPixmap(QPixmap(partner));
            ImageHaendlerlogo->adjustSize();
            // Distance from the header's right edge to the left side of the partner logo, read by
            // kopfAnordnen. A logo 120 wide beside the program's own logo gives 180, so in a
            // header of 1024 it starts at 844.
            ImageHaendlerlogo->setProperty("vonRechts", ImageHaendlerlogo->width() + (l.ZeigeParvelinLogo ? 60 : 5));
            ImageHaendlerlogo->show();
        }
        // With no logo at all the label gets a smaller font and a fixed height position.
        // kopfAnordnen keeps a y above 0, so the 10 set here survives later resizing.
        if (!l.ZeigeParvelinLogo && partner.isEmpty()) {
            QFont f = LabelKopf->font();
            f.setPointSize(12);
            LabelKopf->setFont(f);
            LabelKopf->adjustSize();
            LabelKopf->move(LabelKopf->x(), 10);
        }
        kopfAnordnen();

        // postage menu
        QMenu* stampit = Menue(QStringLiteral("STAMPITHauptMenu"));
        // Hidden first and shown again only when the feature is switched on.
        stampit->menuAction()->setVisible(false);
        if (ap.StampIt()) {
            stampit->menuAction()->setVisible(true);
            stampit->clear();
            auto& d = HauptfensterDienste();
            // A result of at least 1 means that the postage program is usable. If not, or if the
            // callback is unset, the menu gets one entry that explains this when clicked.
            if (d.StampItBereitstellen && d.StampItBereitstellen() >= 1) {
                if (d.StampItMenueFuellen)
                    d.StampItMenueFuellen(stampit);
            } else {
                stampit->addAction(QStringLiteral("StampIT nicht installiert"), this, [] {
                    ui::showMessage({ ui::Icon::Information, QStringLiteral("StampIt"),
                        QStringLiteral("StampIt ist nicht oder fehlerhaft auf Ihrem System installiert!"),
                        ui::buttons(ui::Ok) });
                });
            }
        }

        // the grey and small icon lists
        ImageListOutlookBar25->append(*ImageListOutlookBar);
        // Made from the 25 pixel list, which therefore has to be filled in the line before.
        ImageListOutlookBar25Grau->fillGrey(*ImageListOutlookBar25);
        ImageListHeadergrafiken->append(*ImageListOutlookBar);
    } catch (const std::exception& e) {
        startFehlerZeigen("FormMain.Create", e);
        HauptfensterStartFehler = true;
    }
}

void TFormMain::kopfBeschriften()
{
    // The blanks give the text a margin on both sides. The label is resized before it is placed,
    // because its x position is counted back from the right edge by its width.
    LabelKopf->setText(QLatin1Char(' ') + Global->FirmenDaten->Name + QLatin1Char(' '));
    LabelKopf->adjustSize();
    kopfAnordnen();
}

// Used after the assistant has stored new data. Of the window only the header label is updated;
// the values and menus set up in FormCreate are not worked out again here.
void TFormMain::einstellungenNeuLaden()
{
    TGlobal::EinstellungenLaden();
    kopfBeschriften();
}

void TFormMain::kopfAnordnen()
{
    // Can run without loaded settings; the header is then arranged as if there were no logo.
    const TAnwendungslayout* l = Global ? Global->Anwendungslayout.get() : nullptr;
    const bool logo = l && l->ZeigeParvelinLogo;
    const int breite = PanelTop->width();
    // With the 44 pixel logo in a header of 1024 by 60 this gives x = 972 and y = 8. The 60 pixels
    // the label keeps free below cover the logo, its margin of 8 and a gap of 8.
    ImageLogo->move(breite - ImageLogo->width() - 8, (PanelTop->height() - ImageLogo->height()) / 2);
    // isVisibleTo asks whether the logo would show together with its parent. isVisible would be
    // false before the window appears, and the logo would not be placed.
    if (ImageHaendlerlogo->isVisibleTo(PanelTop))
        ImageHaendlerlogo->move(breite - ImageHaendlerlogo->property("vonRechts").toInt(), 4);
    // The first pass centres the label: 24 high in a header of 60 gives y = 18. Later passes keep
    // a y above 0 and change just the x position, for example 1024 - 200 - 60 = 764 beside the
    // logo.
    const int y = LabelKopf->y() > 0 ? LabelKopf->y() : (PanelTop->height() - LabelKopf->height()) / 2;
    LabelKopf->move(breite - LabelKopf->width() - (logo ? 60 : 5), y);
}

// Only watches: each event is passed on to the base class. The filter is already on PanelTop
// before the scroll area of the side bar is created, hence the tests of that pointer.
bool TFormMain::eventFilter(QObject* o, QEvent* e)
{
    // the logos and the header label keep to the header's right edge
    if (o == PanelTop && e->type() == QEvent::Resize)
        kopfAnordnen();
    if ((o == PanelLeft || (ScrollBoxSeitenleiste && o == ScrollBoxSeitenleiste->viewport()))
        && e->type() == QEvent::LayoutRequest)
        seitenleisteBreiteAnpassen();
    // a window made smaller keeps the entry of the frame shown in sight
    if (ScrollBoxSeitenleiste && o == ScrollBoxSeitenleiste->viewport() && e->type() == QEvent::Resize)
        seitenleisteZumAktivenEintrag();
    return QMainWindow::eventFilter(o, e);
}

void TFormMain::seitenleisteBreiteAnpassen()
{
    // Starts from the larger of 163 and what the layout asks for. A scroll area does not report
    // the full width of its content, so the side bar is measured separately below.
    int noetig = std::max(kPanelLeftBreite, PanelLeft->layout()->minimumSize().width());
    // the side bar's captions beside its scroll bar, while that shows
    if (!ScrollBoxSeitenleiste->isHidden()) {
        const QScrollBar* leiste = ScrollBoxSeitenleiste->verticalScrollBar();
        // A range larger than zero means that the scroll bar shows and needs its own width.
        // Captions of 190 with a scroll bar of 14 need 204; the minimum and the maximum both
        // become 204. Captions of 170 without it give limits of 170 and 200.
        noetig = std::max(noetig,
            mxSideBarProMain->minimumSizeHint().width()
                + (leiste->maximum() > leiste->minimum() ? leiste->sizeHint().width() : 0));
    }
    // Ends the cycle: a new minimum causes another layout request, which comes back here through
    // eventFilter and finds nothing left to change.
    if (noetig == PanelLeft->minimumWidth())
        return;
    PanelLeft->setMinimumWidth(noetig);
    PanelLeft->setMaximumWidth(std::max(kPanelLeftMax, noetig));
}

void TFormMain::seitenleisteZumAktivenEintrag()
{
    if (ScrollBoxSeitenleiste->isHidden())
        return;
    ui::SideBarButton* aktiv = nullptr;
    // Buttons hidden within the bar are skipped, as there is nothing to scroll to. If several
    // ticked ones are visible, the last one found is used.
    for (ui::SideBarButton* b : mxSideBarProMain->findChildren<ui::SideBarButton*>())
        if (b->action() && b->action()->isChecked() && b->isVisibleTo(mxSideBarProMain))
            aktiv = b;
    if (!aktiv)
        return;
    // the group just opened is laid out and the bar given its new height before the scroll
    // area measures where the entry lies
    if (QLayout* l = mxSideBarProMain->layout())
        l->activate();
    QEvent anfrage(QEvent::LayoutRequest);
    // sendEvent handles the request at once; a posted event would come after the next line, which
    // would then scroll by the old height.
    QCoreApplication::sendEvent(ScrollBoxSeitenleiste, &anfrage);
    ScrollBoxSeitenleiste->ensureWidgetVisible(aktiv, 0, 0);
}

// Sets colours and entries by edition and needs loaded settings. The two branches are mirror
// images: edition 3 shows the navigation bar and hides the side bar and header label, the others
// do the reverse. A switch added to one branch needs its counterpart in the other.
void TFormMain::EditionAuswerten()
{
    const int edition = Global->Frontend->Edition;
    const bool b3 = edition == 3;
    const TAnwendungslayout& l = *Global->Anwendungslayout;
    const QColor kopfStart = ui::toQColor(l.Farbe_BackgroundFrameHeaderStart);
    const QColor kopfEnde = ui::toQColor(l.Farbe_BackgroundFrameHeaderEnd);
    auto faerben = [](QWidget* w, const QColor& c) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, c);
        w->setPalette(p);
        // A child widget does not paint its Window colour by itself; without this the palette
        // change would not be seen.
        w->setAutoFillBackground(true);
    };

    // side bar
    ui::SideBarLook look;
    // Coloured icons need both the logo setting and a screen of 16 bits or more; otherwise the
    // side bar is drawn in grey.
    const bool farbig
        = l.ZeigeParvelinLogo && QGuiApplication::primaryScreen() && QGuiApplication::primaryScreen()->depth() > 15;
    look.backgroundPicture = eigenerSeitenleistenHintergrund();
    look.greyScale = !farbig;
    if (b3) {
        // Takes back the gradient picture set above, since this edition has a plain white
        // background.
        look.backgroundPicture = QPixmap();
        look.background = Qt::white;
        look.buttonHot = ui::toQColor(0xFFDBC0);
        look.buttonPressed = ui::toQColor(0x7AE1FE);
        look.buttonFont = Qt::black;
        look.headerStart = ui::toQColor(0xFFEFE3);
        look.headerEnd = ui::toQColor(0xFFDBC0);
        look.headerFont = ui::toQColor(0x894D20);
        LabelKopf->hide();
        faerben(StatusBar1, kopfEnde);
        faerben(Splitter2, kopfEnde);
        Splitter1->setStyleSheet(QStringLiteral("QSplitter::handle { background: %1; }").arg(kopfEnde.name()));
        ScrollBoxSeitenleiste->hide();
        mxNavigationBarPro1->show();
        AdvDockPanel1->setGradient(kopfStart, kopfEnde);
        AdvToolBarHauptMenu->setGradient(kopfStart, kopfEnde);
        Aktion(QStringLiteral("ActionListenUmsatz"))->setText(QStringLiteral("Rechnungsstellung"));
    } else {
        if (!farbig)
            look.buttonHot = QColor(Qt::gray);
        else
            look.buttonHot = ui::toQColor(0xF4E6E3);
        look.buttonPressed = ui::toQColor(0xF0DDD9);
        look.headerStart = ui::toQColor(0xEBD0CB);
        look.headerEnd = ui::toQColor(0x7B4C35);
        look.headerFont = Qt::white;
        LabelKopf->show();
        faerben(Splitter2, Qt::white);
        Splitter1->setStyleSheet(QStringLiteral("QSplitter::handle { background: white; }"));
        ScrollBoxSeitenleiste->show();
        mxNavigationBarPro1->hide();
        AdvDockPanel1->setColor(kopfEnde);
        AdvToolBarHauptMenu->setColor(kopfEnde);
        faerben(StatusBar1, kopfEnde);
        Aktion(QStringLiteral("ActionListenUmsatz"))->setText(QStringLiteral("Umsatz"));
    }
    mxSideBarProMain->setLook(look);
    PanelTop->setGradient(kopfStart, kopfEnde, static_cast<ui::GradientDirection>(l.GradientDirection));

    // entries by branding
    auto sichtbar = [this](const char* name, bool an) {
        // Menus are tried before actions. A menu is shown or hidden through its menuAction, the
        // entry that stands for it in the parent menu. A name that matches neither is ignored.
        if (QMenu* m = Menue(QLatin1String(name)))
            m->menuAction()->setVisible(an);
        else if (QAction* a = Aktion(QLatin1String(name)))
            a->setVisible(an);
    };
    const bool webshop = Global->Anwendungsparameter->Webshop() && !b3;
    for (const char* n : { "ActionWebShopBestellungen", "ActionEinstellungenWebshop", "ActionWebShopDatenAbgleich" })
        sichtbar(n, webshop);
    // These entries are hidden in edition 3 and shown in the others; the list further down works
    // the other way round.
    for (const char* n : { "ActionAuftraege", "ActionLieferscheine", "ActionBestellvorschlaege", "ActionLagerbestaende",
             "ActionBankingEinstellungen", "ActionEinstellungenIndividuelleFelder", "ActionZahlungseingaenge",
             "ActionLastschriften", "ActionListenAuftragseingang", "ActionListenRohgewinn", "ActionListenProduktion",
             "ActionListeSteuerberater", "ActionAboVorgaenge", "ActionSerienDruck", "ActionVorlagenDesigner",
             "Produktionsvorgnge1", "Maschinen", "MenuMandantenverwaltung", "N9", "MenuItemDatenbankWechseln",
             "MenuOffice", "MenuVerkauf", "MenuEinkauf" })
        sichtbar(n, !b3);
    Aktion(QStringLiteral("MenuMandantenverwaltung"))->setEnabled(!b3);
    sichtbar("ActionEinstellungenMandant", false);
    sichtbar("ActionVersionsInfos", false);
    sichtbar("MenuNavigationsbereich", !b3);
    for (const char* n : { "MenuItemDBDemodaten", "MenuItemDBMeineFirma", "MenuOfficeVosk", "MenuItemElster",
             "ActionSteuervordrucke", "ActionAusgaben" })
        sichtbar(n, b3);
    // the partner firm's forum has no address in this program: the entry would lead nowhere
    sichtbar("ActionBrowseURLVoskForum", false);
    // the internet access is set up by its own set-up program, where it is installed
    sichtbar("ActionVoskEinstellungenInternetzugang",
        b3 && QFileInfo(rtl::programFile(QStringLiteral("quenbyinet-setup"))).isExecutable());
    // "Erweiterte Funktionalität..." has no function in this program: an entry whose click does
    // nothing is not shown
    sichtbar("ActionVoskErweiterteFunktionen", false);
    const QString helpDesk = Global->Pfade->HelpDeskExe;
    // Needs edition 3, an existing help program and its configuration file in the program folder;
    // if one of them is missing, the entry stays hidden.
    sichtbar("ActionVoskOnlineHilfeFileRun",
        b3 && !helpDesk.isEmpty() && QFileInfo::exists(helpDesk)
            && QFileInfo::exists(QDir(rtl::programFolder()).filePath(QStringLiteral("helpdesk.cfg"))));
}

// Derives entries from the features and the rights of the logged-in user. It runs in FormShow, at
// each menu change and through the callback of the data module, so it has to give the same result
// however often it is called.
void TFormMain::ActionsEnablen()
{
    const TAnwendungsparameter& ap = *Global->Anwendungsparameter;
    // The second argument selects the property: true sets the visibility, false the enabled state.
    // A name is looked up as a menu, then as an action and last as a group of the side bar, which
    // can only be enabled or disabled; an unknown name does nothing.
    auto setze = [this](const char* name, bool sichtbarSetzen, bool wert) {
        QAction* a = nullptr;
        if (QMenu* m = Menue(QLatin1String(name)))
            a = m->menuAction();
        else
            a = Aktion(QLatin1String(name));
        if (!a) {
            if (ui::CollapsibleSection* g = mxSideBarProMain->group(QLatin1String(name)))
                g->setEnabled(wert);
            return;
        }
        if (sichtbarSetzen)
            a->setVisible(wert);
        else
            a->setEnabled(wert);
    };
    for (const char* n : { "MenuEinstellungenFinanzbuchhaltung", "Kontenplanbearbeiten1", "ActionFibuExport",
             "ActionKontenplanBearbeiten", "ActionBuchungsjahrWechseln" })
        setze(n, true, ap.Fibukonten());
    setze("Artikelmerkmale1", true, ap.ArtikelMerkmale());
    // Needs a user group number of 20 or higher; with 19 the entry is greyed out.
    setze("Mitarbeiter1", false, AktuelleBenutzerGruppe >= 20);
    for (const char* n : { "mxHeaderItemFinanzen", "ActionKontoUmsaetze", "ActionKassenbuch", "ActionMahnungen",
             "ActionOPListe", "ActionSteuervordrucke", "MenuFinanzen", "MenuItemElster" })
        setze(n, false, BenutzerRecht01);
    for (const char* n : { "mxHeaderItemStatistik", "ActionListenAllgemeineEntwicklung", "ActionListenUmsatz",
             "ActionListenStammdaten", "ActionAusgaben", "MenuStatistik" })
        setze(n, false, BenutzerRecht02);
    // Changes just the enabled state. An entry that EditionAuswerten has hidden stays hidden, and
    // the finance menu from the first list still depends on the feature for its visibility.
    for (const char* n :
        { "MenuMandantenverwaltung", "MenuEinstellungen", "ActionDatensicherung", "ActionDatenwiederherstellung",
            "ActionDatenbankReorganisieren", "ActionVorlagenDesigner", "ActionMeineFirma", "ActionBriefpapierGestalten",
            "Datenimport1", "BankingEinstellungen1", "MenuEinstellungenFinanzbuchhaltung", "Kontenplanbearbeiten1" })
        setze(n, false, BenutzerRecht03);
    setze("DatenExportQueryBuilder1", true, ap.QueryBuilder() && BenutzerRecht03);
    setze("Preislisten1", true, ap.ArtikelPreislisten());
    // Enabled for everybody; the two accounting entries among them are nevertheless hidden without
    // the feature tested in the first list.
    for (const char* n : { "Produktionsvorgnge1", "Maschinen", "ActionFibuExport", "ActionKontenplanBearbeiten" })
        setze(n, false, true);
}

void TFormMain::MainMenuMainChange()
{
    if (QAction* a = Aktion(QStringLiteral("Auftragsarten1")))
        a->setEnabled(true);
    // Evaluated at each menu change, so a change of user or rights shows the next time a menu is
    // used.
    ActionsEnablen();
}

void TFormMain::MainMenuAnpassen()
{
    // An empty menu is hidden instead of opening without entries.
    QMenu* aktuell = Menue(QStringLiteral("MenuAktuelleAnsicht"));
    aktuell->menuAction()->setVisible(!aktuell->actions().isEmpty());
    const QString berichte = Global ? Global->Pfade->Reports : QString();
    // The files are kept per client database: for number 3 they are looked for in "3/Extern" and
    // "3/ExportDefs" below the reports folder.
    const QString nummer = QString::number(AktuelleDatenbankNummer);
    // workbook reports: the old .xls templates and the .xlsx ones the program fills
    dateiMenueFuellen(QDir(berichte).filePath(nummer + QStringLiteral("/Extern")), QStringLiteral("*.xls*"),
        QStringLiteral("MenuItemMSExcelListen"));
    dateiMenueFuellen(QDir(berichte).filePath(nummer + QStringLiteral("/ExportDefs")), QStringLiteral("*.edd"),
        QStringLiteral("MenuItemDatenExport"));
}

void TFormMain::dateiMenueFuellen(const QString& ordner, const QString& muster, const QString& name)
{
    // The object names follow a pattern: the base name with "0" is the separator, with "1" the
    // menu. The separator may be missing; without the menu nothing is done.
    QAction* trenn = findChild<QAction*>(name + QLatin1Char('0'));
    QMenu* menu = Menue(name + QLatin1Char('1'));
    if (!menu)
        return;
    // Removes the entries of the previous run, so the method can be repeated after a change of
    // database.
    menu->clear();
    if (trenn)
        trenn->setVisible(false);
    // Hidden until the loop finds a file. A missing folder gives an empty list and so leaves the
    // menu hidden.
    menu->menuAction()->setVisible(false);
    const QFileInfoList dateien = QDir(ordner).entryInfoList({ muster }, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& f : dateien) {
        if (trenn)
            trenn->setVisible(true);
        menu->menuAction()->setVisible(true);
        // Cuts off the last extension with its dot: "Umsatz.2007.xls" has 15 characters, less 3
        // and 1 leaves "Umsatz.2007".
        QAction* e = menu->addAction(f.fileName().left(f.fileName().size() - f.suffix().size() - 1));
        // The caption has lost the extension, so the full path is kept in the data of the entry.
        e->setData(f.absoluteFilePath());
    }
}

void TFormMain::FormShow()
{
    try {
        // the last frame
        bool ok = false;
        int letzter = ReadINI(formMainIni(), QStringLiteral("FormMain"), QStringLiteral("LastFrame")).toInt(&ok);
        // A missing entry, a text that is no number, zero and negative values lead to frame 30.
        if (!ok || letzter <= 0)
            letzter = 30;
        SelectFrame(letzter);
        // Keeps the number that RechteUmleitung returns and not the one read from the file. The
        // side bar group opened below and the LastFrame value of the next start follow it.
        AktuelleFrameNummer = static_cast<short>(RechteUmleitung(letzter));

        // stored properties: side-bar style, symbol size, open group, navigation page
        ui::PropertyStore store(this, QDir(settingsFolder()).filePath(QStringLiteral("FormMain.ini")),
            QStringLiteral("cxPropertiesStoreMain"));
        for (const char* n : { "ActionSideBarKlassisch", "ActionSideBarAlsExplorer", "ActionSideBarGrosseSymbole",
                 "ActionSideBarKleineSymbole" })
            store.add(QLatin1String(n), "checked");
        store.restore();
        // restore has only brought back the ticks; these two lines apply them to the side bar.
        // They have to come after it.
        seitenleisteStil(Aktion(QStringLiteral("ActionSideBarAlsExplorer"))->isChecked());
        mxSideBarProMain->setLargeSymbols(!Aktion(QStringLiteral("ActionSideBarKleineSymbole"))->isChecked());
        rahmenGruppeOeffnen(AktuelleFrameNummer);

        mandantenMenueFuellen();

        // developer menu
#ifdef VELMARO_ENTWICKLERMENUE
        const QString projekt = QFileInfo(QDir(rtl::programFolder()).absolutePath()).absolutePath() + QLatin1Char('/')
            + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".dpr");
        if (QMenu* intern = Menue(QStringLiteral("MenuIntern"))) {
            // The project file is expected one folder above the program: a program "app" in
            // "/x/bin" looks for "/x/app.dpr".
            const bool an = QFileInfo::exists(projekt);
            intern->menuAction()->setVisible(an);
            const bool* rechte[] = { &BenutzerRecht01, &BenutzerRecht02, &BenutzerRecht03, &BenutzerRecht04,
                &BenutzerRecht05, &BenutzerRecht06 };
            int i = 0;
            for (QAction* a : intern->actions()) {
                a->setEnabled(an);
                // The counter moves on for entries that can be ticked only, so separators between
                // them do not shift the rights. Entries after the sixth keep their state.
                if (a->isCheckable() && i < 6)
                    a->setChecked(*rechte[i++]);
            }
        }
#endif

        ActionsEnablen();
        // The splash window stays on top of other windows and has to go before the user works with
        // this one.
        SplashFreigeben();

        QPalette p = palette();
        p.setColor(QPalette::Window, ui::toQColor(Global->Anwendungslayout->Farbe_FormHintergrund));
        setPalette(p);
        // Comes after the side bar style is set, because it fits the stored width into the current
        // limits of the side panel.
        platzierungLaden();
        Aktion(QStringLiteral("ActionElsterTestversand"))->setChecked(ElsterTestversandAktiv);
        // Stays until the first idle call, queued below, puts the default cursor back.
        ui::ScreenCursor::set(ui::ScreenCursor::Wait);
        // the first idle moment: once the start-up's events are handled
        QTimer::singleShot(0, this, [this] {
            bool fertig = false;
            ApplicationEvents1Idle(fertig);
        });
    } catch (const std::exception& e) {
        startFehlerZeigen("FormMain.Show", e);
        QCoreApplication::exit(1);
    }
}

void TFormMain::StatusleisteAktualisieren()
{
    StatusBar1Panel0->setText(QStringLiteral(" Mandant: ") + AktuellerMandantenname);
    // Without a data module the old hint text stays. A local database is shown by its name alone,
    // any other with its server in front.
    if (DataModuleMain) {
        const fb::Connection& c = DataModuleMain->IB_ConnectionMain;
        StatusBar1->setToolTip(c.protocol() == fb::Protocol::Local
                ? QStringLiteral(" Datenbank: Lokal: ") + c.databaseName()
                : QStringLiteral(" Datenbank: ") + c.server() + QStringLiteral(": ") + c.databaseName());
    }
    StatusBar1Panel1->setText(QStringLiteral("Angemeldet: ") + AktuellerBenutzerAnzeigename);
}

void TFormMain::platzierungLaden()
{
    const QString datei = formMainIni();
    const QString abschnitt = QStringLiteral("FormMain");
    // A missing or unreadable number becomes 0, which the lines below treat as not set for the
    // window's size.
    auto zahl = [&](const QString& s, const QString& k) { return ReadINI(datei, s, k).toInt(); };
    try {
        const QString zustand = ReadINI(datei, abschnitt, QStringLiteral("WindowState"));
        const int links = zahl(abschnitt, QStringLiteral("Left"));
        const int oben = zahl(abschnitt, QStringLiteral("Top"));
        const int hoehe = zahl(abschnitt, QStringLiteral("Height"));
        const int breite = zahl(abschnitt, QStringLiteral("width"));
        const QString panelText = ReadINI(datei, QStringLiteral("PanelLeft"), QStringLiteral("width"));
        const int panel = panelText.isEmpty() ? kPanelLeftOhneWert : panelText.toInt();
        // Starts with the minimum, which also covers a stored width that is too small. With limits
        // of 163 and 200 a stored 180 stays, 260 becomes 200 and 100 becomes 163.
        int w = PanelLeft->minimumWidth();
        if (panel >= PanelLeft->minimumWidth() && panel <= PanelLeft->maximumWidth())
            w = panel;
        else if (panel > PanelLeft->maximumWidth())
            w = PanelLeft->maximumWidth();
        else if (panel <= 0)
            w = kPanelLeftOhneWert;
        // Needed for the substitute of 135 too: it is raised to the minimum here.
        w = std::clamp(w, PanelLeft->minimumWidth(), PanelLeft->maximumWidth()); // the panel's limits
        // The frames get the rest, for example 844 beside a side panel of 180 in a window of 1024,
        // and at least 1 pixel.
        Splitter1->setSizes({ w, std::max(1, width() - w) });
        PanelLeft->resize(w, PanelLeft->height());
        // An empty entry, as at the first start, maximises the window just as "Max" does; any
        // other text restores a normal window.
        if (zustand != QLatin1String("Max") && !zustand.isEmpty()) {
            setWindowState(windowState() & ~Qt::WindowMaximized);
            // Applied when both sizes are above 0; otherwise the window keeps its present
            // geometry.
            if (hoehe > 0 && breite > 0)
                setGeometry(links, oben, breite, hoehe);
        } else {
            // Moved before maximising, so that the window can fill the screen it was on last, such
            // as a second one to the right.
            if (zustand == QLatin1String("Max") && links != 0)
                move(links, y());
            setWindowState(windowState() | Qt::WindowMaximized);
        }
    } catch (const std::exception&) {
        // If the file cannot be evaluated, the window opens maximised from the left edge.
        move(0, y());
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void TFormMain::ApplicationEvents1Idle(bool& Done)
{
    Done = true;
    // Later calls just reset the cursor; the checks below run once per window.
    if (!ErsterLeerlauf) {
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        return;
    }
    // Cleared before any service is called: their dialogs run their own event loops, and a call
    // arriving meanwhile must not start the checks again.
    ErsterLeerlauf = false;
    struct CursorZurueck
    {
        // Puts the cursor back on each way out of the method, including the early return and an
        // exception.
        ~CursorZurueck() { ui::ScreenCursor::set(ui::ScreenCursor::Default); }
    } zurueck;
    auto& d = HauptfensterDienste();
    if (Global->OnlineUpdate->ErsterStart) {
        const int ergebnis = d.UpdateVerfuegbar ? d.UpdateVerfuegbar(false, true, false, 1) : 0;
        // the update source for the download counter (the counter call itself belongs to
        // the application functions)
        if (ergebnis == 2) {
            // A result of 2 closes the window, as in AutoUpdatePruefen; the assistant is then
            // skipped.
            close();
            return;
        }
    } else {
        AutoUpdatePruefen();
    }
    // The assistant is offered while no company name is stored. The settings are read again only
    // if it reports success.
    if (Global->FirmenDaten->Name.isEmpty() && d.AssistentAnzeigen && d.AssistentAnzeigen())
        einstellungenNeuLaden();
}

void TFormMain::AutoUpdatePruefen()
{
    const TOnlineUpdate& u = *Global->OnlineUpdate;
    // A StartUp value of 0 or less switches the check at start off.
    if (!Global->Anwendungsparameter->AutoUpdate() || u.StartUp <= 0)
        return;
    // With an interval of 7 days a check made on the 1st blocks the next one through the 7th; from
    // the 8th on it runs again. Without a valid last date it runs at once.
    if (u.LetztePruefung.isValid() && QDate::currentDate() < u.LetztePruefung.addDays(u.Tagesintervall))
        return;
    auto& d = HauptfensterDienste();
    int ergebnis = 0;
    // 1 calls the update itself, higher values ask whether one is available. An unset callback
    // counts as 0, so the window stays open.
    if (u.StartUp == 1)
        ergebnis = d.OnlineUpdate ? d.OnlineUpdate(false) : 0;
    else
        ergebnis = d.UpdateVerfuegbar ? d.UpdateVerfuegbar(false, true, true, 0) : 0;
    if (ergebnis == 2)
        close();
}

// Shows the hint text of a control in a balloon. The return value is true in each case, so
// commands other than context help count as handled too.
bool TFormMain::FormHelp(int command)
{
    JvBalloonHintInfo->cancel();
    constexpr int kKontextHilfe = 8;
    if (command != kKontextHilfe)
        return true;
    QWidget* control = nullptr;
    // Help by key refers to the control with the focus, help by mouse to the one under the
    // pointer. The flag is reset, so that the next request counts as a mouse request unless F1
    // sets it again.
    if (HilfeUeberTastatur) {
        control = QApplication::focusWidget();
        HilfeUeberTastatur = false;
    } else {
        control = QApplication::widgetAt(QCursor::pos());
    }
    // May give another widget than the one found or none at all, hence the test before its text is
    // used.
    control = ui::HelpBalloon::helpTarget(control);
    if (control && !control->toolTip().isEmpty()) {
        const QString text = ui::HelpBalloon::hintText(control->toolTip());
        JvBalloonHintInfo->showFor(control, QStringLiteral("Eingabe-Hilfe"), text, ui::Icon::Information);
    }
    return true;
}

void TFormMain::keyPressEvent(QKeyEvent* e)
{
    // Any key that reaches the window closes an open balloon, even one that has no other effect
    // here.
    JvBalloonHintInfo->cancel();
    if (e->key() == Qt::Key_F1) {
        // Has to be set before the call, which reads and clears it. F1 ends here and is not passed
        // to the base class.
        HilfeUeberTastatur = true;
        FormHelp(8);
        return;
    }
    QMainWindow::keyPressEvent(e);
}

void TFormMain::wheelEvent(QWheelEvent* e)
{
    // the wheel scrolls the active list when it does not have the focus yet
    if (AktuelleFrameGridView && AktuelleFrameGridView->isEnabled() && !AktuelleFrameGridView->hasFocus()) {
        // The focus is set before the event is sent. If the list lets the event travel up to this
        // window again, the focus test above then leads to the base class instead of sending it
        // round once more.
        AktuelleFrameGridView->setFocus();
        QCoreApplication::sendEvent(AktuelleFrameGridView->viewport(), e);
        return;
    }
    QMainWindow::wheelEvent(e);
}

void TFormMain::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; they must not run the start a second time.
    if (!e->spontaneous() && !gezeigt_) {
        // Set before the call, because FormShow changes the window state and could bring another
        // show event. FormDestroy also uses it to see whether the window was ever shown.
        gezeigt_ = true;
        FormShow();
    }
}

void TFormMain::closeEvent(QCloseEvent* e)
{
    // Runs on each close request, which is then accepted without a question.
    FormClose();
    e->accept();
}

void TFormMain::FormClose()
{
    // the grid switches for the next start
    const QString ini = TPfade::EinstellungsDatei();
    // FormCreate reads these keys and takes any value but "0" as ticked, so "-1" comes back as a
    // tick.
    for (const char* n :
        { "ActionGroupBoxAnzeigen", "ActionColumnAutoWidth", "ActionFilterAnzeigen", "ActionFooterAnzeigen" })
        WriteINI(ini, kSystemKonfiguration, QLatin1String(n),
            Aktion(QLatin1String(n))->isChecked() ? QStringLiteral("-1") : QStringLiteral("0"));
    // the documents frame belongs to the customer, supplier and article screens
    if (auto* dokumente = FrameEintrag(kFrameDokumente)) {
        try {
            if (dokumente->Deaktivieren)
                dokumente->Deaktivieren();
        } catch (...) {
            // the window closes in any case; the documents list has nothing unsaved
        }
    }
}

void TFormMain::FormDestroy()
{
    // A window that was never shown has not loaded its stored values either; writing now would
    // replace them with starting values, such as 0 for the last frame.
    if (zerstoert_ || !gezeigt_)
        return;
    zerstoert_ = true;
    // every frame stores its layout: first in the closing order, then the frames that order
    // leaves out (so the layout of the frame shown last is not lost)
    auto deaktivieren = [](int nummer) {
        // Skips numbers without a registered frame and frames that have nothing to do on leaving.
        if (const TFrameEintrag* e = FrameEintrag(nummer); e && e->Deaktivieren)
            e->Deaktivieren();
    };
    for (int n : HauptfensterSchliessenReihenfolge())
        deaktivieren(n);
    // Calls only the frames that the first order did not contain, so the second loop repeats none
    // of them. With a closing order of 10, 20 and a change order of 10, 20, 30 just 30 is left.
    for (int n : FrameWechselDeaktivierReihenfolge())
        if (std::find(HauptfensterSchliessenReihenfolge().begin(), HauptfensterSchliessenReihenfolge().end(), n)
            == HauptfensterSchliessenReihenfolge().end())
            deaktivieren(n);

    // File, section and action names have to match those in FormShow, otherwise the ticks are
    // stored but not restored.
    ui::PropertyStore store(this, formMainIni(), QStringLiteral("cxPropertiesStoreMain"));
    for (const char* n : { "ActionSideBarKlassisch", "ActionSideBarAlsExplorer", "ActionSideBarGrosseSymbole",
             "ActionSideBarKleineSymbole" })
        store.add(QLatin1String(n), "checked");
    store.store();

    const QString datei = formMainIni();
    const QString abschnitt = QStringLiteral("FormMain");
    // Read back by platzierungLaden, which fits it into the limits that hold at the next start.
    WriteINI(datei, QStringLiteral("PanelLeft"), QStringLiteral("width"), QString::number(PanelLeft->width()));
    WriteINI(datei, abschnitt, QStringLiteral("LastFrame"), QString::number(AktuelleFrameNummer));
    FensterPlatzSchreiben(datei, abschnitt, isMaximized(), x(), geometry());
    // the process then ends normally: the program entry closes the connection and returns 0
}
