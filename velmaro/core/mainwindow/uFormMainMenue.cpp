// The main window's actions, main menu, grid context menu, side bar and
// navigation bar.
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/grid/ColumnChooser.h"
#include "platform/ui/print/GridPrint.h"
#include "platform/ui/widgets/CollapsibleSection.h"
#include "platform/ui/widgets/ImageList.h"
#include "platform/ui/widgets/SideBar.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/login/uFormKennwortAendern.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFormMainTabellen.h"
#include "velmaro/core/routines/uKontenplanDienste.h"

#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include <map>
#include <span>

namespace {

// radio groups of the action list
constexpr int kGruppeFrames = 1;
// Pairs ActionSideBarGrosseSymbole with ActionSideBarKleineSymbole. The group numbers have to
// differ from one another, since setGroup is told nothing but the number, and two groups sharing
// one would become a single group.
constexpr int kGruppeSymbole = 3;
// Pairs the classic style of the side bar with the Explorer style; it is kept apart from the
// symbol size so that both choices can be combined.
constexpr int kGruppeAnsicht = 4;
// Pairs "active only" with "active and archived", which archivModusSetzen receives as mode 1 and
// 2.
constexpr int kGruppeArchiv = 5;

// how a row of the main menu enters its menu
enum class Zeile {
    // The new menu can be named as `menue` by the rows after it, not by those before it.
    Menue, // a submenu: name and title
    // The shared QAction itself is put into the menu, so `text`, `sichtbar`, `aktiv` and `tag` of
    // such a row have no effect: the state belongs to the action, not to one menu.
    Aktion, // an action of the action list, by its name
    Eintrag, // an entry of its own: name and caption
    // Use this instead of Aktion when the entry needs an object name or a caption that differs
    // from the action's, as "DATEVExport1" does for ActionFibuExport.
    Stellvertreter, // an entry of its own that stands for the action `aktion`
    // `sichtbar`, `aktiv` and `tag` are not applied to separators either.
    Trenner, // a separator, named when the row names it
};

// One row of the tables that menueAnlegen walks from top to bottom. The order of the rows is the
// order of the entries on screen, and a menu's own row has to come before the first row that goes
// into it, because the menu is looked up among those already built.
struct MenueZeile
{
    // nullptr is allowed for Zeile::Menue only; every other kind adds to the menu directly and
    // would dereference a null pointer.
    const char* menue; // the menu the row goes into, by its name; nullptr: the menu bar
    Zeile art;
    // Becomes the object name of what the row creates, by which other methods find it, such as
    // MandantHaken with "MenuItemDBDemodaten". In a Zeile::Aktion row it names an existing action
    // instead.
    const char* name = nullptr;
    // UTF-8, as the captions contain umlauts; Zeile::Aktion and Zeile::Trenner do not read it.
    const char* text = nullptr;
    // Has to be filled in for Zeile::Stellvertreter; the other kinds leave it at nullptr, also
    // where later fields of the row are given.
    const char* aktion = nullptr; // the action a stand-in follows
    // Only the starting state. An entry hidden here can be shown later through its QAction.
    bool sichtbar = true;
    bool aktiv = true;
    // 0 is a real tag, so "none" has to be negative: "MenuItemDBDemodaten" carries 0 and
    // "MenuItemDBMeineFirma" carries 1, the numbers mandantenMenueFuellen compares with the
    // database number n to put the database's name on the entry.
    int tag = -1; // the entry's tag; -1: none
};

// the main menu from "Velmaro" to "Extras", the two context menus of the side
// bar and the grids, in the order of their entries
constexpr MenueZeile kHauptmenue[] = {
    { nullptr, Zeile::Menue, "MenuItemParvelin", "Velmaro" },
    { "MenuItemParvelin", Zeile::Menue, "MenuItemDatenbankWechseln", "Mandant" },
    { "MenuItemDatenbankWechseln", Zeile::Eintrag, "MenuMandantenverwaltung", "Mandantenverwaltung..." },
    { "MenuItemDatenbankWechseln", Zeile::Trenner, "N9" },
    { "MenuItemParvelin", Zeile::Eintrag, "MenuItemDBDemodaten", "Demodaten", nullptr, true, true, 0 },
    { "MenuItemParvelin", Zeile::Eintrag, "MenuItemDBMeineFirma", "Meine Firma", nullptr, true, true, 1 },
    { "MenuItemParvelin", Zeile::Eintrag, "MenueBenutzerWechseln", "Benutzer wechseln..." },
    { "MenuItemParvelin", Zeile::Trenner },
    { "MenuItemParvelin", Zeile::Eintrag, "Beenden1", "Beenden" },

    { nullptr, Zeile::Menue, "MenuAktuelleAnsicht", "Aktuell", nullptr, false },

    { nullptr, Zeile::Menue, "Ansicht1", "Ansicht" },
    { "Ansicht1", Zeile::Menue, "MenuNavigationsbereich", "Navigationsbereich" },
    { "MenuNavigationsbereich", Zeile::Aktion, "ActionSideBarKlassisch" },
    { "MenuNavigationsbereich", Zeile::Aktion, "ActionSideBarAlsExplorer" },
    { "MenuNavigationsbereich", Zeile::Aktion, "ActionSideBarGrosseSymbole" },
    { "MenuNavigationsbereich", Zeile::Aktion, "ActionSideBarKleineSymbole" },
    { "Ansicht1", Zeile::Trenner },
    { "Ansicht1", Zeile::Aktion, "ActionAktive" },
    { "Ansicht1", Zeile::Aktion, "ActionAktiveUndArchivierte" },
    { "Ansicht1", Zeile::Trenner },
    { "Ansicht1", Zeile::Aktion, "ActionGroupBoxAnzeigen" },
    { "Ansicht1", Zeile::Aktion, "ActionColumnAutoWidth" },
    { "Ansicht1", Zeile::Aktion, "ActionFilterAnzeigen" },
    { "Ansicht1", Zeile::Aktion, "ActionFooterAnzeigen" },
    { "Ansicht1", Zeile::Aktion, "ActionSpaltenDefinieren" },
    { "Ansicht1", Zeile::Trenner },
    { "Ansicht1", Zeile::Aktion, "ActionAnsichtDrucken" },
    { "Ansicht1", Zeile::Aktion, "ActionExcelExport" },
    { "Ansicht1", Zeile::Aktion, "ActionGridExport" },
    // the side bar's context menu: its styles and symbols
    { "PopupMenuSidebar", Zeile::Aktion, "ActionSideBarKlassisch" },
    { "PopupMenuSidebar", Zeile::Aktion, "ActionSideBarAlsExplorer" },
    { "PopupMenuSidebar", Zeile::Aktion, "ActionSideBarGrosseSymbole" },
    { "PopupMenuSidebar", Zeile::Aktion, "ActionSideBarKleineSymbole" },
    // the grid context menu: the grid commands of "Ansicht"
    { "PopupMenuFrameGrids", Zeile::Aktion, "ActionAktive" },
    { "PopupMenuFrameGrids", Zeile::Aktion, "ActionAktiveUndArchivierte" },
    { "PopupMenuFrameGrids", Zeile::Trenner },
    { "PopupMenuFrameGrids", Zeile::Aktion, "ActionGroupBoxAnzeigen" },
    { "PopupMenuFrameGrids", Zeile::Aktion, "ActionColumnAutoWidth" },
    { "PopupMenuFrameGrids", Zeile::Aktion, "ActionFilterAnzeigen" },
    { "PopupMenuFrameGrids", Zeile::Aktion, "ActionFooterAnzeigen" },
    { "PopupMenuFrameGrids", Zeile::Aktion, "ActionSpaltenDefinieren" },
    { "PopupMenuFrameGrids", Zeile::Trenner },
    { "PopupMenuFrameGrids", Zeile::Aktion, "ActionAnsichtDrucken" },
    { "PopupMenuFrameGrids", Zeile::Aktion, "ActionExcelExport" },
    { "PopupMenuFrameGrids", Zeile::Aktion, "ActionGridExport" },

    { nullptr, Zeile::Menue, "Stammdaten1", "Stammdaten" },
    { "Stammdaten1", Zeile::Aktion, "ActionKunden" },
    { "Stammdaten1", Zeile::Aktion, "ActionLieferanten" },
    { "Stammdaten1", Zeile::Aktion, "ActionArtikel" },
    { "Stammdaten1", Zeile::Trenner },
    { "Stammdaten1", Zeile::Aktion, "ActionMeineFirma" },
    { "Stammdaten1", Zeile::Eintrag, "Mitarbeiter1", "Mitarbeiter...", nullptr, true, false },
    { "Stammdaten1", Zeile::Trenner },
    { "Stammdaten1", Zeile::Aktion, "ActionLieferbedingungen" },
    { "Stammdaten1", Zeile::Aktion, "ActionZahlungsbedingungen" },
    { "Stammdaten1", Zeile::Aktion, "ActionTextbausteine" },
    { "Stammdaten1", Zeile::Eintrag, "Produktionsvorgnge1", "Produktionsvorgänge..." },
    { "Stammdaten1", Zeile::Eintrag, "Maschinen", "Maschinen..." },
    { "Stammdaten1", Zeile::Stellvertreter, "Kontenplanbearbeiten1", "Fibu-Kontenplan bearbeiten...",
        "ActionKontenplanBearbeiten" },
    { "Stammdaten1", Zeile::Menue, "Weitere1", "Weitere" },
    { "Weitere1", Zeile::Eintrag, "Kundenkategorien1", "Kundenkategorien..." },
    { "Weitere1", Zeile::Eintrag, "Artikelkategorien1", "Artikelkategorien..." },
    { "Weitere1", Zeile::Eintrag, "Artikelmerkmale1", "Artikelmerkmale..." },
    { "Weitere1", Zeile::Eintrag, "Preislisten1", "Preislisten..." },
    { "Weitere1", Zeile::Eintrag, "Auftragsarten1", "Auftragsarten..." },
    { "Weitere1", Zeile::Aktion, "ActionAnreden" },
    { "Weitere1", Zeile::Aktion, "ActionTitel" },
    { "Weitere1", Zeile::Aktion, "ActionEinheiten" },
    { "Weitere1", Zeile::Aktion, "ActionLaender" },
    { "Stammdaten1", Zeile::Menue, "Datenimport1", "Datenimport" },
    { "Datenimport1", Zeile::Eintrag, "Artikelimport", "Artikel..." },
    { "Datenimport1", Zeile::Eintrag, "Kundenimport", "Kunden..." },
    { "Datenimport1", Zeile::Eintrag, "OutlookKontakte1", "Kunden aus Outlook-Kontakten..." },
    { "Stammdaten1", Zeile::Aktion, "ActionSerienDruck" },

    { nullptr, Zeile::Menue, "MenuOffice", "Office" },
    { "MenuOffice", Zeile::Aktion, "ActionHeute" },
    { "MenuOffice", Zeile::Aktion, "ActionBriefe" },
    { "MenuOffice", Zeile::Aktion, "ActionKalender" },
    { nullptr, Zeile::Menue, "MenuOfficeVosk", "Office" },
    { "MenuOfficeVosk", Zeile::Aktion, "ActionHeute" },
    { "MenuOfficeVosk", Zeile::Aktion, "ActionKalender" },
    { "MenuOfficeVosk", Zeile::Aktion, "ActionBriefe" },
    { "MenuOfficeVosk", Zeile::Aktion, "ActionAngebote" },
    { "MenuOfficeVosk", Zeile::Aktion, "ActionRechnungen" },
    { "MenuOfficeVosk", Zeile::Aktion, "ActionBestellungen" },
    { nullptr, Zeile::Menue, "MenuVerkauf", "Verkauf" },
    { "MenuVerkauf", Zeile::Aktion, "ActionAngebote" },
    { "MenuVerkauf", Zeile::Aktion, "ActionWebShopBestellungen" },
    { "MenuVerkauf", Zeile::Aktion, "ActionAuftraege" },
    { "MenuVerkauf", Zeile::Aktion, "ActionLieferscheine" },
    { "MenuVerkauf", Zeile::Aktion, "ActionRechnungen" },
    { "MenuVerkauf", Zeile::Aktion, "ActionAboVorgaenge" },
    { "MenuVerkauf", Zeile::Trenner },
    { "MenuVerkauf", Zeile::Aktion, "ActionWebShopDatenAbgleich" },
    { nullptr, Zeile::Menue, "MenuEinkauf", "Einkauf" },
    { "MenuEinkauf", Zeile::Aktion, "ActionBestellvorschlaege" },
    { "MenuEinkauf", Zeile::Aktion, "ActionBestellungen" },
    { "MenuEinkauf", Zeile::Aktion, "ActionLagerbestaende" },
    { nullptr, Zeile::Menue, "MenuFinanzen", "Finanzen" },
    { "MenuFinanzen", Zeile::Aktion, "ActionKontoUmsaetze" },
    { "MenuFinanzen", Zeile::Aktion, "ActionZahlungseingaenge" },
    { "MenuFinanzen", Zeile::Aktion, "ActionKassenbuch" },
    { "MenuFinanzen", Zeile::Aktion, "ActionMahnungen" },
    { "MenuFinanzen", Zeile::Aktion, "ActionListeSteuerberater" },
    { "MenuFinanzen", Zeile::Aktion, "ActionOPListe" },
    { "MenuFinanzen", Zeile::Aktion, "ActionLastschriften" },
    { "MenuFinanzen", Zeile::Aktion, "ActionSteuervordrucke" },
    { "MenuFinanzen", Zeile::Trenner },
    { "MenuFinanzen", Zeile::Aktion, "ActionBuchungsjahrWechseln" },
    { "MenuFinanzen", Zeile::Stellvertreter, "DATEVExport1", "Fibu-Export...", "ActionFibuExport" },

    { nullptr, Zeile::Menue, "MenuStatistik", "Auswertungen" },
    { "MenuStatistik", Zeile::Aktion, "ActionListenAllgemeineEntwicklung" },
    { "MenuStatistik", Zeile::Aktion, "ActionListenUmsatz" },
    { "MenuStatistik", Zeile::Aktion, "ActionListenAuftragseingang" },
    { "MenuStatistik", Zeile::Aktion, "ActionListenRohgewinn" },
    { "MenuStatistik", Zeile::Aktion, "ActionListenProduktion" },
    { "MenuStatistik", Zeile::Aktion, "ActionAusgaben" },
    { "MenuStatistik", Zeile::Aktion, "ActionListenStammdaten" },
    { "MenuStatistik", Zeile::Trenner, "MenuItemMSExcelListen0" },
    { "MenuStatistik", Zeile::Menue, "MenuItemMSExcelListen1", "MS-Excel-Listen" },

    { nullptr, Zeile::Menue, "Extras1", "Extras" },
    { "Extras1", Zeile::Stellvertreter, "ErweiterteFunktionalitt1", "Erweiterte Funktionalität...",
        "ActionVoskErweiterteFunktionen" },
    { "Extras1", Zeile::Eintrag, "KennwortAendern", "Kennwort ändern..." },
    { "Extras1", Zeile::Trenner },
    { "Extras1", Zeile::Aktion, "ActionDatensicherung" },
    { "Extras1", Zeile::Aktion, "ActionDatenwiederherstellung" },
    { "Extras1", Zeile::Aktion, "ActionDatenbankReorganisieren" },
    { "Extras1", Zeile::Trenner },
    { "Extras1", Zeile::Aktion, "ActionBriefpapierGestalten" },
    { "Extras1", Zeile::Aktion, "ActionVorlagenDesigner" },
    { "Extras1", Zeile::Menue, "MenuItemElster", "Elsterversand" },
    { "MenuItemElster", Zeile::Aktion, "ActionElsterTestversand" },
    { "MenuItemElster", Zeile::Aktion, "ActionElsterTeilnahmeErklaerung" },
    { "Extras1", Zeile::Menue, "MenuEinstellungen", "Einstellungen" },
    { "MenuEinstellungen", Zeile::Aktion, "ActionEinstellungen" },
    { "MenuEinstellungen", Zeile::Aktion, "ActionEinstellungenOnlineUpdate" },
    { "MenuEinstellungen", Zeile::Aktion, "ActionVoskEinstellungenInternetzugang" },
    { "MenuEinstellungen", Zeile::Aktion, "ActionEinstellungenMandant" },
    { "MenuEinstellungen", Zeile::Stellvertreter, "BankingEinstellungen1", "Banking...", "ActionBankingEinstellungen" },
    { "MenuEinstellungen", Zeile::Menue, "MenuEinstellungenFinanzbuchhaltung", "Finanzbuchhaltung" },
    { "MenuEinstellungenFinanzbuchhaltung", Zeile::Aktion, "ActionFibukonten" },
    { "MenuEinstellungenFinanzbuchhaltung", Zeile::Aktion, "ActionDatevEinstellungen" },
    { "MenuEinstellungenFinanzbuchhaltung", Zeile::Aktion, "ActionKontenplanUebernehmen" },
    { "MenuEinstellungen", Zeile::Aktion, "ActionEinstellungenWebshop" },
    { "MenuEinstellungen", Zeile::Aktion, "ActionEinstellungenIndividuelleFelder" },
    { "Extras1", Zeile::Trenner, "MenuItemDatenExport0" },
    { "Extras1", Zeile::Menue, "MenuItemDatenExport1", "Daten-Export" },
    { "Extras1", Zeile::Eintrag, "DatenExportQueryBuilder1", "Daten-Export verwalten", nullptr, false },
};

// the menus right of the developer menu: the postage module's and "Hilfe"
constexpr MenueZeile kHilfemenue[] = {
    { nullptr, Zeile::Menue, "STAMPITHauptMenu", "&STAMPIT", nullptr, false },
    { nullptr, Zeile::Menue, "Info2", "Hilfe" },
    { "Info2", Zeile::Aktion, "ActionFileRunHandbuch" },
    { "Info2", Zeile::Aktion, "ActionVoskOnlineHilfeFileRun" },
    { "Info2", Zeile::Aktion, "ActionBrowseURLVoskForum" },
    { "Info2", Zeile::Trenner },
    { "Info2", Zeile::Stellvertreter, "Fernsteuerung", "Fernsteuerung Supportteam...", "ActionFernsteuerung" },
    { "Info2", Zeile::Stellvertreter, "Versionsinfo1", "Versions-Informationen...", "ActionVersionsInfos" },
    { "Info2", Zeile::Stellvertreter, "OnlineUpdate1", "Online-Update...", "ActionOnlineUpdate" },
    { "Info2", Zeile::Stellvertreter, "Info1", "Info...", "ActionInfo" },
};

// Picks the symbol colour by the name of a side bar group, spelled as in navigationAnlegen. A name
// not tested here, the empty one included, gets the last colour; "mxHeaderItemStatistik" is
// coloured that way. A renamed group would therefore change colour without any error.
QColor gruppenFarbe(const QString& gruppe)
{
    if (gruppe == QLatin1String("mxHeaderItemStammdaten"))
        return QColor(0x2E, 0x6D, 0xB4);
    if (gruppe == QLatin1String("mxHeaderItemOffice"))
        return QColor(0x3C, 0x8D, 0x40);
    if (gruppe == QLatin1String("mxHeaderItemVerkauf"))
        return QColor(0xD0, 0x7A, 0x12);
    if (gruppe == QLatin1String("mxHeaderItemEinkaufLager"))
        return QColor(0x8E, 0x5A, 0x2B);
    if (gruppe == QLatin1String("mxHeaderItemFinanzen"))
        return QColor(0xA8, 0x32, 0x32);
    return QColor(0x6A, 0x4C, 0x9C);
}

// a menu entry of its own name that stands for an action: it triggers the
// action and follows its state; its caption may differ from the action's
QAction* stellvertreter(QMenu* menu, const QString& name, const QString& caption, QAction* aktion)
{
    // The menu is the parent and deletes the entry along with itself.
    auto* e = new QAction(caption, menu);
    e->setObjectName(name);
    menu->addAction(e);
    auto folgen = [e, aktion] {
        e->setEnabled(aktion->isEnabled());
        e->setVisible(aktion->isVisible());
        // Copied before the tick, since a tick needs a checkable action to show.
        e->setCheckable(aktion->isCheckable());
        e->setChecked(aktion->isChecked());
        e->setIcon(aktion->icon());
    };
    // With `e` as the context object the connection ends when the entry is deleted, so `folgen`
    // does not run on a dead entry while the action lives on.
    QObject::connect(aktion, &QAction::changed, e, folgen);
    // Here the action is the context, so the connection ends with the action and the captured
    // pointer is not used after its deletion.
    QObject::connect(e, &QAction::triggered, aktion, [aktion] {
        if (aktion->isEnabled())
            aktion->trigger();
    });
    // The changed signal reports later changes only; without this first call an entry for an
    // action that is already hidden or disabled would start visible and enabled.
    folgen();
    return e;
}

// Creates an entry that is not backed by the action list. Without `fn` a click has no effect until
// someone connects the returned action, as menueAnlegen does for "Beenden1" and "KennwortAendern".
QAction* eintrag(QMenu* menu, const QString& name, const QString& caption, std::function<void()> fn = {})
{
    auto* e = new QAction(caption, menu);
    e->setObjectName(name);
    menu->addAction(e);
    // Calling an empty std::function would throw on the click, so nothing is connected in that
    // case. The function is moved into the connection, which lasts as long as the menu and the
    // entry.
    if (fn)
        QObject::connect(e, &QAction::triggered, menu, [fn = std::move(fn)] { fn(); });
    return e;
}

// The name makes the separator findable, so that it can be hidden together with the entries it
// divides off. Separators without a name are added by menueAnlegen directly.
QAction* trenner(QMenu* menu, const QString& name)
{
    QAction* t = menu->addSeparator();
    t->setObjectName(name);
    return t;
}

// Creates a menu and hangs it into its parent, which may be a menu or the menu bar. With another
// kind of widget the menu would be owned by it but appear nowhere.
QMenu* untermenue(QWidget* eltern, const QString& name, const QString& titel)
{
    auto* m = new QMenu(titel, eltern);
    m->setObjectName(name);
    // The menu and the action that represents it in the parent share one name; a search by name
    // tells them apart by type, QMenu or QAction.
    m->menuAction()->setObjectName(name);
    if (auto* menu = qobject_cast<QMenu*>(eltern))
        menu->addMenu(m);
    else if (auto* leiste = qobject_cast<QMenuBar*>(eltern))
        leiste->addMenu(m);
    return m;
}

} // namespace

// Fills ActionList1 and has to run before menueAnlegen and navigationAnlegen, which fetch the
// actions by name. Inside, the order matters as well: first the frame actions and the command
// table create the actions, then groups, ticks, visibility and the remaining connections are set
// on them through Aktion.
void TFormMain::aktionenAnlegen()
{
    ui::ActionList& al = *ActionList1;
    // frame commands (radio group 1)
    for (const TFrameZeile& z : FrameTabelle()) {
        QAction* a = al.add(QLatin1String(z.aktion), QString::fromUtf8(z.caption));
        al.setGroup(a, kGruppeFrames);
        // A copy for the lambda, which runs long after the loop variable `z` is gone.
        const int nummer = z.nummer;
        // The action is passed along with the number, so FrameBefehl knows which entry was used.
        connect(a, &QAction::triggered, this, [this, nummer, a] { FrameBefehl(nummer, a); });
        // The symbol is drawn from the first two letters of the caption in the colour of the
        // frame's group. The caption is decoded before it is cut, so an umlaut counts as one
        // letter: "Länder" would give "Lä", while cutting the bytes would split the character.
        a->setIcon(ui::ImageList::symbol(
            QString::fromUtf8(z.caption).left(2), gruppenFarbe(QLatin1String(z.gruppe)), QSize(32, 32)));
        // Both lists receive the icon in the same step and thus in the order of the frame table.
        // Adding to only one of them would shift the positions of the two lists against each
        // other.
        ImageListOutlookBar->add(a->icon());
        ImageListOutlookBar16->add(a->icon());
    }
    // Takes the coloured list as its source, so it has to wait until the loop has added the last
    // icon.
    ImageListOutlookBarGrau->fillGrey(*ImageListOutlookBar);

    // the window's own commands, then those whose dialogs belong to other subsystems (their
    // slot HauptfensterDienste().BefehleVerbinden connects them)
    using B = ui::Command<TFormMain>;
    // The handlers capture nothing and reach the window through their parameter `f`. A row without
    // a handler only creates the action; a click is connected further down in this method or by
    // the subsystem that owns the dialog. The names have to match those in the menu tables and in
    // navigationAnlegen letter by letter.
    static constexpr B kBefehle[] = {
        // side-bar style and symbols
        { nullptr, "ActionSideBarKlassisch", "Ansicht Klassisch", 0, [](TFormMain& f) { f.seitenleisteStil(false); } },
        { nullptr, "ActionSideBarAlsExplorer", "Ansicht Explorer", 0, [](TFormMain& f) { f.seitenleisteStil(true); } },
        { nullptr, "ActionSideBarGrosseSymbole", "Große Symbole", 0,
            [](TFormMain& f) {
                // The size of the symbols and the tick on the action are two separate states and
                // are set together here, so that the menus show what the side bar does.
                f.mxSideBarProMain->setLargeSymbols(true);
                f.Aktion(QStringLiteral("ActionSideBarGrosseSymbole"))->setChecked(true);
            } },
        { nullptr, "ActionSideBarKleineSymbole", "Kleine Symbole", 0,
            [](TFormMain& f) {
                f.mxSideBarProMain->setLargeSymbols(false);
                f.Aktion(QStringLiteral("ActionSideBarKleineSymbole"))->setChecked(true);
            } },
        // grid commands; the switches of the view follow below
        { nullptr, "ActionAktive", "Nur aktive Daten zeigen", 0, [](TFormMain& f) { f.archivModusSetzen(1); } },
        { nullptr, "ActionAktiveUndArchivierte", "Aktive und archivierte Daten zeigen", 0,
            [](TFormMain& f) { f.archivModusSetzen(2); } },
        { nullptr, "ActionGroupBoxAnzeigen", "Gruppierungsbereich anzeigen" },
        { nullptr, "ActionColumnAutoWidth", "Automatische Spaltenbreite" },
        { nullptr, "ActionFilterAnzeigen", "Datenfilter anzeigen" },
        { nullptr, "ActionFooterAnzeigen", "Summenbereich anzeigen" },
        { nullptr, "ActionSpaltenDefinieren", "Spalten definieren...", 0,
            [](TFormMain&) {
                // While no grid view is current the command does nothing; the chooser takes the
                // view by reference and needs a real one.
                if (AktuelleFrameGridView)
                    ui::ColumnChooser::edit(*AktuelleFrameGridView);
            } },
        { nullptr, "ActionAnsichtDrucken", "Ansicht drucken...", 0,
            [](TFormMain& f) {
                // The same rule for printing: without a print link there is nothing to hand over.
                // FrameMenueBeschriftung is read at the moment of the click, so it is the caption
                // valid then.
                if (f.ansichtDruckLink_)
                    ui::printGrid(*f.ansichtDruckLink_, FrameMenueBeschriftung, true);
            } },
        // the ELSTER test mode, a switch below
        { nullptr, "ActionElsterTestversand", "Testversand" },
        { nullptr, "ActionFileRunHandbuch", "PDF-Handbuch öffnen...", 0,
            [](TFormMain& f) {
                // The path of the manual is kept in the action's data, not in the table. As long
                // as it is empty the click has no effect.
                const QString datei = f.Aktion(QStringLiteral("ActionFileRunHandbuch"))->data().toString();
                if (!datei.isEmpty())
                    QDesktopServices::openUrl(QUrl::fromLocalFile(datei));
            } },
        // the dialogs of other subsystems
        { nullptr, "ActionMeineFirma", "Meine Firma" },
        { nullptr, "ActionLieferbedingungen", "Lieferbedingungen..." },
        { nullptr, "ActionZahlungsbedingungen", "Zahlungsbedingungen..." },
        { nullptr, "ActionTextbausteine", "Textbausteine u. Vorlagen..." },
        { nullptr, "ActionKontenplanBearbeiten", "Fibu-Kontenplan bearbeiten..." },
        { nullptr, "ActionAnreden", "Anreden..." },
        { nullptr, "ActionTitel", "Titel..." },
        { nullptr, "ActionEinheiten", "Einheiten..." },
        { nullptr, "ActionLaender", "Länder..." },
        { nullptr, "ActionSerienDruck", "MS-Word Seriendruck an Kunden..." },
        { nullptr, "ActionBuchungsjahrWechseln", "Buchungsjahr wechseln..." },
        { nullptr, "ActionFibuExport", "Fibu-Export..." },
        { nullptr, "ActionVoskErweiterteFunktionen", "Erweiterte Funktionalität..." },
        { nullptr, "ActionDatensicherung", "Daten sichern..." },
        { nullptr, "ActionDatenwiederherstellung", "Daten wiederherstellen..." },
        { nullptr, "ActionDatenbankReorganisieren", "Datenbank reorganisieren..." },
        { nullptr, "ActionBriefpapierGestalten", "Briefpapier gestalten..." },
        { nullptr, "ActionVorlagenDesigner", "Vorlagen-Designer..." },
        { nullptr, "ActionElsterTeilnahmeErklaerung", "Teilnahmeerklärung drucken..." },
        { nullptr, "ActionEinstellungen", "Allgemein..." },
        { nullptr, "ActionEinstellungenOnlineUpdate", "Prüfung Online-Update..." },
        { nullptr, "ActionVoskEinstellungenInternetzugang", "Internetzugang..." },
        { nullptr, "ActionEinstellungenMandant", "Mandant..." },
        { nullptr, "ActionBankingEinstellungen", "Banking..." },
        { nullptr, "ActionFibukonten", "Standard-Fibu-Konten..." },
        { nullptr, "ActionDatevEinstellungen", "DATEV-Einstellungen..." },
        { nullptr, "ActionKontenplanUebernehmen", "Kontenplan übernehmen..." },
        { nullptr, "ActionEinstellungenWebshop", "Webshop..." },
        { nullptr, "ActionEinstellungenIndividuelleFelder", "Individuelle Felder..." },
        { nullptr, "ActionWebShopDatenAbgleich", "Daten mit Webshop synchronisieren..." },
        { nullptr, "ActionVoskOnlineHilfeFileRun", "Online-Hilfe (FAQ)" },
        { nullptr, "ActionBrowseURLVoskForum", "Online-Forum" },
        { nullptr, "ActionFernsteuerung", "Fernsteuerung Parvelin-Supportteam..." },
        { nullptr, "ActionVersionsInfos", "Versions-Informationen..." },
        { nullptr, "ActionOnlineUpdate", "Online-Update..." },
        { nullptr, "ActionInfo", "Info..." },
        { nullptr, "ActionExcelExport", "Tabelle in MS-Excel bearbeiten" },
        { nullptr, "ActionGridExport", "Tabelle exportieren..." },
    };
    // From here on the actions of the table exist; the lookups by name below depend on it.
    ui::addCommands(al, *this, kBefehle);
    // Shortens the grouping below. It holds `al` by reference and must not be kept beyond this
    // method.
    const auto gruppe = [&al, this](const char* name, int index) { al.setGroup(Aktion(QLatin1String(name)), index); };
    gruppe("ActionSideBarKlassisch", kGruppeAnsicht);
    gruppe("ActionSideBarAlsExplorer", kGruppeAnsicht);
    // setChecked does not emit triggered, so seitenleisteStil is not called here. The tick merely
    // states the starting style, and changing it means changing the side bar's starting style as
    // well.
    Aktion(QStringLiteral("ActionSideBarKlassisch"))->setChecked(true);
    gruppe("ActionSideBarGrosseSymbole", kGruppeSymbole);
    gruppe("ActionSideBarKleineSymbole", kGruppeSymbole);
    // Again only the tick; setLargeSymbols does not run.
    Aktion(QStringLiteral("ActionSideBarGrosseSymbole"))->setChecked(true);
    gruppe("ActionAktive", kGruppeArchiv);
    gruppe("ActionAktiveUndArchivierte", kGruppeArchiv);
    // The four switches are independent of each other and so belong to no group: each can be on or
    // off whatever the others show.
    for (const char* name :
        { "ActionGroupBoxAnzeigen", "ActionColumnAutoWidth", "ActionFilterAnzeigen", "ActionFooterAnzeigen" }) {
        QAction* a = Aktion(QLatin1String(name));
        a->setCheckable(true);
        // Connected to triggered rather than toggled: a click runs ansichtSchalter, whereas code
        // that sets a tick with setChecked, for instance to match another grid, does not. The
        // action is passed on because all four share this handler.
        connect(a, &QAction::triggered, this, [this, a] { ansichtSchalter(a); });
    }

    // ELSTER test mode: only the test mode on the sample data
    QAction* elster = Aktion(QStringLiteral("ActionElsterTestversand"));
    // The tick leads here and the flag ElsterTestversandAktiv follows it. After a change of
    // database it is the other way round: DatenbankWechselDurchfuehren sets the tick from the
    // flag.
    elster->setCheckable(true);
    // `an` is the state after the click. The lambda reads the number of the database in use at
    // that moment, so the rule follows a change of client without a new connection.
    connect(elster, &QAction::triggered, this, [elster](bool an) {
        // Number 0 is the entry "Demodaten". Only switching off is refused there; switching on
        // passes in any database.
        if (AktuelleDatenbankNummer == 0 && !an) {
            HinweisAnzeigen(QStringLiteral("In den Demodaten ist nur der Testbetrieb möglich!"));
            // Puts back the tick the click has just removed. It emits no triggered signal, so this
            // handler is not entered a second time.
            elster->setChecked(true);
        }
        // Read from the action and not from `an`, because the two can differ by now: a click that
        // switches off in database 0 arrives with `an` false, the tick is restored, and the flag
        // is set to true. In database 1 the same click leaves both false.
        ElsterTestversandAktiv = elster->isChecked();
    });
    Aktion(QStringLiteral("ActionBrowseURLVoskForum"))->setToolTip(QStringLiteral("Online-Forum im Web besuchen..."));
    // Hides the action in every menu that holds it, since Zeile::Aktion rows share the one
    // QAction. The connection below stays in place for when it is made visible.
    Aktion(QStringLiteral("ActionKontenplanUebernehmen"))->setVisible(false);
    // the chart windows of the bookkeeping, through the slots it fills when it is
    // linked in
    connect(Aktion(QStringLiteral("ActionKontenplanBearbeiten")), &QAction::triggered, this, [] {
        // Only a starting value for the call; what stands in it afterwards is not read.
        int konto = 0;
        // The slot is looked up on the click and not when connecting, so the bookkeeping may fill
        // it after this method has run. While it is empty the click does nothing.
        if (KontenplanDienste().KontenplanAnzeigen)
            KontenplanDienste().KontenplanAnzeigen(nullptr, 1, konto);
    });
    connect(Aktion(QStringLiteral("ActionKontenplanUebernehmen")), &QAction::triggered, this, [] {
        // An empty slot is skipped here too, as calling it would fail.
        if (KontenplanDienste().KontenplanUebernehmen)
            KontenplanDienste().KontenplanUebernehmen(nullptr);
    });
    connect(Aktion(QStringLiteral("ActionBuchungsjahrWechseln")), &QAction::triggered, this, [] {
        // Tested on each click like the two above.
        if (KontenplanDienste().BuchungsjahrWechseln)
            KontenplanDienste().BuchungsjahrWechseln(nullptr);
    });
}

// Builds the menu bar from the tables and needs the actions of aktionenAnlegen as well as the two
// popup menus with their object names set. The two maps live only during this method, so entries
// of the tables that are connected through them have to be connected here. The order of the calls
// is the order in the bar: main menu, developer menu if compiled in, then help.
void TFormMain::menueAnlegen()
{
    // the menus by their names as the rows name them, the entries of their own by
    // theirs
    std::map<QString, QMenu*> menues { { PopupMenuSidebar->objectName(), PopupMenuSidebar },
        { PopupMenuFrameGrids->objectName(), PopupMenuFrameGrids } };
    std::map<QString, QAction*> eintraege;
    // Takes a span so that the two tables, which differ in length, go through the same code; the
    // maps are captured by reference and carry over from one call to the next.
    auto anlegen = [&](std::span<const MenueZeile> zeilen) {
        for (const MenueZeile& z : zeilen) {
            // at() throws std::out_of_range for a menu that has no row above this one or is
            // misspelled, so a mistake in a table shows up as soon as the menus are built.
            QMenu* menu = z.menue ? menues.at(QLatin1String(z.menue)) : nullptr;
            // An unnamed separator has nullptr here, which yields an empty name.
            const QString name = QLatin1String(z.name);
            // Stays null for shared actions and separators, which are thereby excluded from the
            // settings at the end of the loop.
            QAction* e = nullptr;
            switch (z.art) {
            case Zeile::Menue: {
                // Without a parent menu the row goes into the menu bar. The cast gives both
                // branches of the condition the common type QWidget*.
                QMenu* m
                    = untermenue(menu ? static_cast<QWidget*>(menu) : MainMenuMain, name, QString::fromUtf8(z.text));
                // Registered at once because the next row may already need it: "MenuItemParvelin"
                // is followed by "MenuItemDatenbankWechseln" inside it, and that by
                // "MenuMandantenverwaltung" one level deeper.
                menues[name] = m;
                // Whether a submenu appears in its parent is decided by this action, not by the
                // QMenu, whose own visibility means being popped up. Hiding "MenuAktuelleAnsicht"
                // therefore works through it.
                e = m->menuAction();
                break;
            }
            case Zeile::Aktion:
                // The same action may go into several menus: "ActionAktive" is in "Ansicht1" and
                // in the grid context menu, and its tick changes in both at once.
                menu->addAction(Aktion(name));
                break;
            case Zeile::Eintrag:
                e = eintrag(menu, name, QString::fromUtf8(z.text));
                break;
            case Zeile::Stellvertreter:
                // The action has to exist already, since its state is copied right away.
                e = stellvertreter(menu, name, QString::fromUtf8(z.text), Aktion(QLatin1String(z.aktion)));
                break;
            case Zeile::Trenner:
                if (z.name)
                    trenner(menu, name);
                else
                    menu->addSeparator();
                break;
            }
            if (!e)
                continue;
            eintraege[name] = e;
            if (!z.sichtbar)
                e->setVisible(false);
            if (!z.aktiv)
                e->setEnabled(false);
            if (z.tag >= 0)
                ui::setTag(e, z.tag);
        }
    };

    // The entries "MandantDB0" to "MandantDB9" are not in the table. mandantenMenueFuellen appends
    // them to "MenuItemDatenbankWechseln" afterwards, behind the separator "N9", and looks up the
    // two fixed database entries by name, so it has to run after this call.
    anlegen(kHauptmenue);
    connect(eintraege.at(QStringLiteral("Beenden1")), &QAction::triggered,
        menues.at(QStringLiteral("MenuItemParvelin")), [this] { close(); });
    // The loop at the end connects the same signal to MainMenuMainChange. Qt runs slots in the
    // order of their connection, so MainMenuAnpassen comes first when this menu opens.
    connect(menues.at(QStringLiteral("MenuStatistik")), &QMenu::aboutToShow, this, &TFormMain::MainMenuAnpassen);
    connect(eintraege.at(QStringLiteral("KennwortAendern")), &QAction::triggered, menues.at(QStringLiteral("Extras1")),
        [] { KennwortAendernAnzeigen(); });
    // As with "MenuStatistik", this runs ahead of MainMenuMainChange when the menu opens.
    connect(menues.at(QStringLiteral("Extras1")), &QMenu::aboutToShow, this, &TFormMain::MainMenuAnpassen);

#ifdef VELMARO_ENTWICKLERMENUE
    // developer menu: branding and rights switches for trying the program out
    auto A = [this](const char* name) { return Aktion(QLatin1String(name)); };
    QMenu* intern = untermenue(MainMenuMain, QStringLiteral("MenuIntern"), QStringLiteral("Intern"));
    struct Recht
    {
        const char* aktion;
        const char* caption;
        // Points at the program-wide flag itself, so a tick takes effect without any copying; the
        // flag has to outlive the action.
        bool* wert;
    };
    for (const Recht& r : { Recht { "ActionRechtFinanzen", "Recht Finanzen", &BenutzerRecht01 },
             Recht { "ActionRechtStatistik", "Recht Statistik", &BenutzerRecht02 },
             Recht { "ActionRechtEinstellungen", "Recht Einstellungen", &BenutzerRecht03 },
             Recht { "ActionRechtFremdeKalender", "Recht FremdeKalender", &BenutzerRecht04 },
             Recht { "ActionRechtArtikelstammdaten", "Recht Artikelstammdaten bearbeiten", &BenutzerRecht05 },
             Recht { "ActionRechtWebbestellungenVerarbeiten", "Webbestellungen verarbeiten", &BenutzerRecht06 } }) {
        QAction* a = ActionList1->add(QLatin1String(r.aktion), QString::fromUtf8(r.caption));
        a->setCheckable(true);
        // The pointer is copied because the row `r` lies in a list that exists only during the
        // loop.
        bool* wert = r.wert;
        // Writes the flag and nothing more. Menu entries that depend on it follow when a menu is
        // next opened.
        connect(a, &QAction::triggered, this, [wert](bool an) { *wert = an; });
        intern->addAction(a);
    }
    intern->addSeparator();
    eintrag(intern, QStringLiteral("KundennummernSetzen1"), QStringLiteral("KundennummernSetzen"));
    eintrag(intern, QStringLiteral("Umsatzimport1"), QStringLiteral("Umsatzimport"));
    eintrag(intern, QStringLiteral("Firmendaten1"), QStringLiteral("Firmendaten"));
    eintrag(intern, QStringLiteral("resorAdmin1"), QStringLiteral("TresorAdmin"));
    stellvertreter(intern, QStringLiteral("Ausdruckvorlagen1"), QStringLiteral("Vorlagen-Designer..."),
        A("ActionVorlagenDesigner"));
    eintrag(intern, QStringLiteral("EinrichtungsAssistent1"), QStringLiteral("EinrichtungsAssistent"));
    QMenu* vosk = untermenue(intern, QStringLiteral("VoskDataServiceInternetFunktionen1"),
        QStringLiteral("VoskDataService Internet Funktionen"));
    eintrag(vosk, QStringLiteral("InternetVerbindung1"), QStringLiteral("InternetVerbindung"));
    eintrag(vosk, QStringLiteral("InternetZugangKonfiguriert1"), QStringLiteral("InternetZugangKonfiguriert"));
    eintrag(vosk, QStringLiteral("HoleProxy1"), QStringLiteral("HoleProxy"));
    eintrag(intern, QStringLiteral("Lastschriften2"), QStringLiteral("Lastschriften"));
    // Hides the title in the bar only; the menu with its entries stays built and appears when this
    // action is made visible.
    intern->menuAction()->setVisible(false);
#endif

    // Has to come after the developer menu to stand to its right, and before the loop below: that
    // loop connects the menus present in the bar at that moment, so a menu added to the bar later
    // would not update its entries on opening.
    anlegen(kHilfemenue);
    // the states of the entries follow rights changed meanwhile when a menu opens
    for (QAction* oben : MainMenuMain->actions())
        if (QMenu* m = oben->menu())
            connect(m, &QMenu::aboutToShow, this, &TFormMain::MainMenuMainChange);
}

// Fills the side bar with groups and the navigation bar with pages, both from small tables of
// action names. The two bars hold the same QAction objects as the menus, so a state or icon set on
// an action applies to all of them. Needs the actions of aktionenAnlegen.
void TFormMain::navigationAnlegen()
{
    struct Gruppe
    {
        const char* name;
        const char* caption;
        // An initializer_list does not own its elements. They live as long as the local arrays
        // below, so a Gruppe must not be stored beyond this method.
        std::initializer_list<const char*> aktionen;
    };
    // The names are also the keys of gruppenFarbe. The doubled ampersand in the last caption is
    // Qt's way of writing a visible one, as a single one would mark a shortcut letter.
    const Gruppe gruppen[] = {
        { "mxHeaderItemStammdaten", "Stammdaten",
            { "ActionKunden", "ActionLieferanten", "ActionArtikel", "ActionMeineFirma" } },
        { "mxHeaderItemOffice", "Office", { "ActionHeute", "ActionBriefe", "ActionKalender" } },
        { "mxHeaderItemVerkauf", "Verkauf",
            { "ActionAngebote", "ActionWebShopBestellungen", "ActionAuftraege", "ActionLieferscheine",
                "ActionRechnungen", "ActionAboVorgaenge" } },
        { "mxHeaderItemEinkaufLager", "Einkauf",
            { "ActionBestellvorschlaege", "ActionBestellungen", "ActionLagerbestaende" } },
        { "mxHeaderItemFinanzen", "Finanzen",
            { "ActionKontoUmsaetze", "ActionZahlungseingaenge", "ActionKassenbuch", "ActionMahnungen",
                "ActionListeSteuerberater", "ActionOPListe", "ActionLastschriften", "ActionSteuervordrucke" } },
        { "mxHeaderItemStatistik", "Listen && Statistiken",
            { "ActionListenAllgemeineEntwicklung", "ActionListenUmsatz", "ActionListenAuftragseingang",
                "ActionAusgaben", "ActionListenRohgewinn", "ActionListenProduktion", "ActionListenStammdaten" } },
    };
    // The group is created before its items, because addItem refers to it by name.
    for (const Gruppe& g : gruppen) {
        mxSideBarProMain->addGroup(QLatin1String(g.name), QString::fromUtf8(g.caption));
        for (const char* a : g.aktionen)
            mxSideBarProMain->addItem(QLatin1String(g.name), Aktion(QLatin1String(a)));
    }
    // This action comes from the command table and not from the frame table, so the loop that
    // draws the frame symbols does not cover it. The empty group name selects the last colour of
    // gruppenFarbe.
    Aktion(QStringLiteral("ActionMeineFirma"))
        ->setIcon(ui::ImageList::symbol(QStringLiteral("MF"), gruppenFarbe(QString()), QSize(32, 32)));
    // With this policy Qt emits customContextMenuRequested on a right click; without it the
    // connection below would not be triggered. The position arrives in the side bar's own
    // coordinates and has to be converted to screen coordinates for popup.
    mxSideBarProMain->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mxSideBarProMain, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& p) { PopupMenuSidebar->popup(mxSideBarProMain->mapToGlobal(p)); });

    // A separate selection with its own order, not derived from the side bar groups:
    // "ActionBestellungen", for example, is under "Einkauf" there and under "Office" here.
    const Gruppe seiten[] = {
        { "mxNavigationBarPageStammdaten", "Stammdaten",
            { "ActionMeineFirma", "ActionKunden", "ActionLieferanten", "ActionArtikel" } },
        { "mxNavigationBarPageOffice", "Office",
            { "ActionBestellungen", "ActionHeute", "ActionKalender", "ActionBriefe", "ActionAngebote",
                "ActionRechnungen" } },
        { "mxNavigationBarPageFinanzen", "Finanzen",
            { "ActionSteuervordrucke", "ActionKassenbuch", "ActionMahnungen", "ActionOPListe",
                "ActionKontoUmsaetze" } },
        { "mxNavigationBarPageAuswertungen", "Auswertungen",
            { "ActionAusgaben", "ActionListenAllgemeineEntwicklung", "ActionListenUmsatz", "ActionListenStammdaten" } },
    };
    for (const Gruppe& s : seiten) {
        // As with the groups, the page comes first because addButton names it.
        mxNavigationBarPro1->addPage(QLatin1String(s.name), QString::fromUtf8(s.caption));
        // Only "ActionListenAllgemeineEntwicklung" is given a button caption of its own; for the
        // other actions an empty one is passed.
        for (const char* a : s.aktionen)
            mxNavigationBarPro1->addButton(QLatin1String(s.name), Aktion(QLatin1String(a)),
                QLatin1String(a) == QLatin1String("ActionListenAllgemeineEntwicklung")
                    ? QStringLiteral("Allg. Geschäftsentwicklung")
                    : QString());
    }
}
