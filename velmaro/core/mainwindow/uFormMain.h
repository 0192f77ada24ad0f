#pragma once
// The main window of the business program: header, main menu with its tool bar, side bar
// or navigation bar, the panel PanelMain that shows one list frame at a time, status bar.
// It builds and brands itself, restores and stores its placement and last frame, switches
// frames, fits the grid menu "Aktuell" and the grid commands to the active frame and
// offers the branding walker and the grid helpers the whole program uses. The program-wide
// values of the window's unit stand below the class.
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/lists/FrameHost.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <initializer_list>

class QAction;
class QColor;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollArea;
class QSplitter;
class QStatusBar;
namespace ui {
class ActionList;
class BalloonHint;
class CollapsibleSection;
class GradientPanel;
class ImageList;
class NavigationBar;
class Panel;
class PropertyStore;
class SideBar;
class ToolBarPanel;
} // namespace ui

class TFormMain : public QMainWindow, public ui::FrameHost
{
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // ---- components
    ui::GradientPanel* PanelTop;
    QLabel* ImageTop;
    QLabel* LabelKopf;
    QLabel* ImageLogo;
    QLabel* ImageHaendlerlogo;
    QLabel* ImageLogoTERNOfisbrev;
    ui::ToolBarPanel* AdvDockPanel1;
    ui::ToolBarPanel* AdvToolBarHauptMenu;
    QMenuBar* MainMenuMain;
    QWidget* Splitter2;
    QWidget* PanelMain2;
    QSplitter* Splitter1;
    ui::Panel* PanelLeft = nullptr;
    // the side bar scrolls where its open groups are higher than the window has room for
    QScrollArea* ScrollBoxSeitenleiste = nullptr;
    ui::SideBar* mxSideBarProMain;
    ui::NavigationBar* mxNavigationBarPro1;
    ui::Panel* PanelMain;
    QLabel* ImageFrameFooter;
    QLabel* ImageLeeresArtikelPhoto;
    QStatusBar* StatusBar1;
    QLabel* StatusBar1Panel0; // " Mandant: " + client name
    QLabel* StatusBar1Panel1; // "Angemeldet: " + the user's display name
    ui::ActionList* ActionList1;
    QMenu* PopupMenuFrameGrids;
    QMenu* PopupMenuSidebar;
    ui::BalloonHint* JvBalloonHintInfo;
    ui::ImageList *ImageListOutlookBar, *ImageListOutlookBarGrau, *ImageListOutlookBar25, *ImageListOutlookBar25Grau,
        *ImageListOutlookBar16, *ImageListHeadergrafiken, *ImageListOutlookBarVosk, *ImageListOutlookBar16Vosk,
        *ImageListOutlookBarGrauVosk, *ImageListHeadergrafikenVosk;

    // an action of ActionList1 or a menu entry by its component name (nullptr when there is none)
    QAction* Aktion(const QString& name) const;
    QMenu* Menue(const QString& name) const;

    // ---- life cycle
    void EditionAuswerten();
    void ActionsEnablen();
    void MainMenuAnpassen();
    void MainMenuMainChange();
    void AutoUpdatePruefen();
    // the first idle moment's work (once), later only the cursor; Done is always set
    void ApplicationEvents1Idle(bool& Done);
    // the input help for the focused control (F1) or the control under the mouse
    bool FormHelp(int command);
    bool ersterLeerlauf() const { return ErsterLeerlauf; }

    // ---- frame switching
    void SelectFrame(int Nummer);
    void Select(int Nummer);
    void GridViewSpeichern(ui::GridView& View, const QString& Name);
    // the frame command of an entry: tick, switch, remember the number, open its group and page
    void FrameBefehl(int Nummer, QAction* aktion = nullptr);
    static int RechteUmleitung(int Nummer);

    // ---- grid helpers
    void FrameGridMenusAnpassen();
    void AnsichtDruckVorbereiten(ui::DataGrid* grid);
    ui::GridView* AnsichtDruckLink() const { return ansichtDruckLink_; }
    static int GetDateValueIndex(const QDateTime& d);
    static void GetGroupDateDisplayText(const QDateTime& d, QString& text);
    static int DaysBetween(const QDateTime& a, const QDateTime& b);
    // the date-column handlers a frame may attach: order by recency group, group texts
    static int cxFrameGridDBTableViewDataControllerCompare(const QVariant& a, const QVariant& b);
    static QString cxFrameGridDBTableViewColumnGetDisplayText(const QVariant& v);

    // ---- ui::FrameHost
    QWidget* mainPanel() override;
    void publish(const ui::PublishedList& list) override;
    void setTitle(const QString& title) override;
    ui::GridSwitches gridSwitches() const override;
    bool archiveMode() const override;
    int optimizeRecordCount() const override;
    void refreshEvents() override;
    void registerEvent(const QString& name) override;
    void storeGridView(ui::GridView& view, const QString& iniFile) override;
    QString settingsFolder() const override;
    void brand(QWidget* widget, bool active) override;

    // the files of the window
    QString formMainIni() const; // <settings>/FormMain.ini

    // ---- for the menu's commands (velmaro/core/commands)
    // the settings loaded anew (after the company data or the wizard changed them); the header
    // follows the company name at once
    void einstellungenNeuLaden();
    // logs the same user in to the client database of the item's tag; on failure back to
    // the database in use
    void DatenbankWechselDurchfuehren(QAction* Sender);

protected:
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void komponentenAnlegen();
    void kopfAnordnen();
    // the client firm's company name in the header label, placed at the header's right edge
    void kopfBeschriften();
    void aktionenAnlegen();
    void menueAnlegen();
    void navigationAnlegen();
    void bilderAnlegen();
    void platzierungLaden();
    void mandantenMenueFuellen();
    // the status bar: client name, database and logged-in user
    void StatusleisteAktualisieren();
    // the tick of the client menu moves to `gewaehlt`
    void MandantHaken(QAction* gewaehlt);
    // another user (and possibly another client database) through the login dialog; on
    // cancel back to the user and database in use
    void MenueBenutzerWechselnClick();
    // the client-database dialog; after a change the client menu is built anew and the
    // client in use connected again
    void MenuMandantenverwaltungClick();
    void dateiMenueFuellen(const QString& muster, const QString& name0, const QString& name1);
    void rahmenGruppeOeffnen(int nummer);
    void navigationsSeiteZeigen(int nummer);
    void archivModusSetzen(int modus);
    void ansichtSchalter(QAction* a);
    void seitenleisteStil(bool explorer);
    // the left panel at least as wide as the side or navigation bar's captions need
    void seitenleisteBreiteAnpassen();
    // the side bar scrolled so far that the entry of the frame shown is in sight
    void seitenleisteZumAktivenEintrag();
    void gridHandlerAnhaengen();
    void gridHandlerLoesen();
    // the standard grid commands as the context menu of the frame's grid that asks for it
    void frameGridMenueZeigen(const QPoint& p);
    void dbFeldDoppelklick(const QModelIndex& index);

    bool ErsterLeerlauf = false;
    bool HilfeUeberTastatur = false;
    bool zerstoert_ = false;
    bool gezeigt_ = false;
    QPointer<ui::GridView> ansichtDruckLink_;
    QPointer<ui::GridView> gridHandlerView_;
    QStringList ereignisse_;
    QString kopfBildDatei_;
};

// Services of later subsystems the main window calls. Each is filled by its subsystem when
// that is linked into the program; the comment says what an empty slot means.
struct THauptfensterDienste
{
    // the update check: 2 when the program must end for the update. Empty: 0 (no update).
    std::function<int(bool fragen, bool fortfahren, bool nurFreigabe, int modus)> UpdateVerfuegbar;
    // the update wizard: 2 when the program must end. Empty: 0.
    std::function<int(bool internetVerbunden)> OnlineUpdate;
    // the company set-up wizard: true when saved. Empty: false.
    std::function<bool()> AssistentAnzeigen;
    // the client-database dialog: 1 when the entries were written. Empty: 0.
    std::function<int()> Mandantenverwaltung;
    // the postage module: >= 1 when provided (it then fills the menu). Empty: 0 (not installed).
    std::function<int()> StampItBereitstellen;
    std::function<void(QMenu* menu)> StampItMenueFuellen;
    // connects the menu's commands (dialogs of other subsystems, tools, exports) to the
    // window's actions while the window is made. Empty: the entries do nothing.
    std::function<void(TFormMain& fenster)> BefehleVerbinden;
};
THauptfensterDienste& HauptfensterDienste();

// The one main window, or nullptr.
extern TFormMain* FormMain;
// Fills the hooks through which the rest of the program reaches the main window: branding
// on activation, re-enabling its actions, refresh of the active list on database events,
// header and footer pictures.
void HauptfensterDiensteEinrichten();

// ---- the branding walker and the field focus of the whole program
// brands a form or frame (captions, colours, buttons) when it becomes active or loses activation
void ContainerAktionBeiFocuswechsel(QWidget* container, bool Aktiv);
// how well a text colour reads on a ground: the ratio of their relative luminances (1 to 21;
// 4.5 and more reads well)
double Lesbarkeit(const QColor& schrift, const QColor& grund);
// the first of the wished text colours that reads on the ground (4.5 : 1 or more), else black or
// white, whichever reads better there
QColor LesbareSchrift(const QColor& grund, std::initializer_list<QColor> wunsch);
// a title on a gradient band in the caption colour where that reads on the band's colour at
// the title's middle, else in the band's start or end colour, else in black or white; again
// whenever the band changes its width
void TitelFarbeSetzen(QLabel* label, ui::GradientPanel& band, const QColor& schrift);
// brings the edit bound to the field to the front (tab pages), colours and focuses it
QWidget* SetzeFokusBeiDBFeld(QWidget* container, const QString& feld);
// the main window unit's own twin of the standard message: the field name as given
namespace uFormMain {
int MeldungDatensatzUnvollstaendig(const QString& feld);
}

// ---- program-wide values of the main window's unit
extern short AktuelleFrameNummer;
extern QPointer<ui::DataGrid> AktuellesFrameGrid;
extern QPointer<ui::GridView> AktuelleFrameGridView;
extern QPointer<ui::DataSource> AktuellesFrameDataSet;
extern QString FrameMenueBeschriftung;
extern unsigned char ArchivAnzeigeModus; // 1 active records, 2 active and archived
extern bool FrameWechselGesperrt;
extern bool DetailAktualisierungGesperrt;
extern QPointer<QAction> DoppelklickAktion;
// set when the creation of the main window failed; the program entry then ends the program
extern bool HauptfensterStartFehler;
// today when the window was created
extern unsigned short StartDatumJahr, StartDatumMonat, StartDatumTag;
// default copies of quotes, orders, delivery notes, invoices and purchase orders
extern int KopienAngebot, KopienAuftrag, KopienLieferschein, KopienRechnung, KopienBestellung;
extern QString OberflaechenSprache, FirmenName;
extern bool SchweizVersion, ArchivVersion, TapiFuehrendeNull;
extern bool AltproduktImport; // always off
extern bool SeitenSchalter[8]; // all on
// document-folder prefixes of articles, customers, suppliers and the sales documents
extern const QString DokumentOrdnerArtikel, DokumentOrdnerKunden, DokumentOrdnerLieferanten, DokumentOrdnerAngebote,
    DokumentOrdnerAuftraege, DokumentOrdnerLieferscheine, DokumentOrdnerRechnungen;
// read by the complete invoicing of a delivery note (-1000 at start)
extern int KomplettRechnungVorgangID, KomplettRechnungKundenID;
extern int StammdatenEditorFarbe; // $E6ECEE
// "FRAMETOPIMAGE" and "PRODUCTIMAGE" of the layout file
extern QString FrameTopImage, ProductImage;
