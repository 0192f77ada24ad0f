// The main window's actions, main menu, grid context menu, side bar and navigation bar.
#include "platform/ui/core/ActionList.h"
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

namespace {

// radio groups of the action list
constexpr int kGruppeFrames = 1;
constexpr int kGruppeSymbole = 3;
constexpr int kGruppeAnsicht = 4;
constexpr int kGruppeArchiv = 5;

struct Befehl
{
    const char* name;
    const char* caption;
};

// commands whose dialogs belong to other subsystems
constexpr Befehl kDialogBefehle[] = {
    { "ActionMeineFirma", "Meine Firma" },
    { "ActionLieferbedingungen", "Lieferbedingungen..." },
    { "ActionZahlungsbedingungen", "Zahlungsbedingungen..." },
    { "ActionTextbausteine", "Textbausteine u. Vorlagen..." },
    { "ActionKontenplanBearbeiten", "Fibu-Kontenplan bearbeiten..." },
    { "ActionAnreden", "Anreden..." },
    { "ActionTitel", "Titel..." },
    { "ActionEinheiten", "Einheiten..." },
    { "ActionLaender", "Länder..." },
    { "ActionSerienDruck", "MS-Word Seriendruck an Kunden..." },
    { "ActionBuchungsjahrWechseln", "Buchungsjahr wechseln..." },
    { "ActionFibuExport", "Fibu-Export..." },
    { "ActionVoskErweiterteFunktionen", "Erweiterte Funktionalität..." },
    { "ActionDatensicherung", "Daten sichern..." },
    { "ActionDatenwiederherstellung", "Daten wiederherstellen..." },
    { "ActionDatenbankReorganisieren", "Datenbank reorganisieren..." },
    { "ActionBriefpapierGestalten", "Briefpapier gestalten..." },
    { "ActionVorlagenDesigner", "Vorlagen-Designer..." },
    { "ActionElsterTeilnahmeErklaerung", "Teilnahmeerklärung drucken..." },
    { "ActionEinstellungen", "Allgemein..." },
    { "ActionEinstellungenOnlineUpdate", "Prüfung Online-Update..." },
    { "ActionVoskEinstellungenInternetzugang", "Internetzugang..." },
    { "ActionEinstellungenMandant", "Mandant..." },
    { "ActionBankingEinstellungen", "Banking..." },
    { "ActionFibukonten", "Standard-Fibu-Konten..." },
    { "ActionDatevEinstellungen", "DATEV-Einstellungen..." },
    { "ActionKontenplanUebernehmen", "Kontenplan übernehmen..." },
    { "ActionEinstellungenWebshop", "Webshop..." },
    { "ActionEinstellungenIndividuelleFelder", "Individuelle Felder..." },
    { "ActionWebShopDatenAbgleich", "Daten mit Webshop synchronisieren..." },
    { "ActionVoskOnlineHilfeFileRun", "Online-Hilfe (FAQ)" },
    { "ActionBrowseURLVoskForum", "Online-Forum" },
    { "ActionFernsteuerung", "Fernsteuerung Parvelin-Supportteam..." },
    { "ActionVersionsInfos", "Versions-Informationen..." },
    { "ActionOnlineUpdate", "Online-Update..." },
    { "ActionInfo", "Info..." },
    { "ActionExcelExport", "Tabelle in MS-Excel bearbeiten" },
    { "ActionGridExport", "Tabelle exportieren..." },
};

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

// a menu entry of its own name that stands for an action: it triggers the action and
// follows its state; its caption may differ from the action's
QAction* stellvertreter(QMenu* menu, const QString& name, const QString& caption, QAction* aktion)
{
    auto* e = new QAction(caption, menu);
    e->setObjectName(name);
    menu->addAction(e);
    auto folgen = [e, aktion] {
        e->setEnabled(aktion->isEnabled());
        e->setVisible(aktion->isVisible());
        e->setCheckable(aktion->isCheckable());
        e->setChecked(aktion->isChecked());
        e->setIcon(aktion->icon());
    };
    QObject::connect(aktion, &QAction::changed, e, folgen);
    QObject::connect(e, &QAction::triggered, aktion, [aktion] {
        if (aktion->isEnabled())
            aktion->trigger();
    });
    folgen();
    return e;
}

QAction* eintrag(QMenu* menu, const QString& name, const QString& caption, std::function<void()> fn = {})
{
    auto* e = new QAction(caption, menu);
    e->setObjectName(name);
    menu->addAction(e);
    if (fn)
        QObject::connect(e, &QAction::triggered, menu, [fn = std::move(fn)] { fn(); });
    return e;
}

QAction* trenner(QMenu* menu, const QString& name)
{
    QAction* t = menu->addSeparator();
    t->setObjectName(name);
    return t;
}

QMenu* untermenue(QWidget* eltern, const QString& name, const QString& titel)
{
    auto* m = new QMenu(titel, eltern);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    if (auto* menu = qobject_cast<QMenu*>(eltern))
        menu->addMenu(m);
    else if (auto* leiste = qobject_cast<QMenuBar*>(eltern))
        leiste->addMenu(m);
    return m;
}

} // namespace

void TFormMain::aktionenAnlegen()
{
    ui::ActionList& al = *ActionList1;
    // frame commands (radio group 1)
    for (const TFrameZeile& z : FrameTabelle()) {
        QAction* a = al.add(QLatin1String(z.aktion), QString::fromUtf8(z.caption));
        al.setGroup(a, kGruppeFrames);
        const int nummer = z.nummer;
        connect(a, &QAction::triggered, this, [this, nummer, a] { FrameBefehl(nummer, a); });
        a->setIcon(ui::ImageList::symbol(
            QString::fromUtf8(z.caption).left(2), gruppenFarbe(QLatin1String(z.gruppe)), QSize(32, 32)));
        ImageListOutlookBar->add(a->icon());
        ImageListOutlookBar16->add(a->icon());
    }
    ImageListOutlookBarGrau->fillGrey(*ImageListOutlookBar);

    // side-bar style and symbols
    QAction* klassisch = al.add(QStringLiteral("ActionSideBarKlassisch"), QStringLiteral("Ansicht Klassisch"), {},
        [this] { seitenleisteStil(false); });
    QAction* explorer = al.add(QStringLiteral("ActionSideBarAlsExplorer"), QStringLiteral("Ansicht Explorer"), {},
        [this] { seitenleisteStil(true); });
    al.setGroup(klassisch, kGruppeAnsicht);
    al.setGroup(explorer, kGruppeAnsicht);
    klassisch->setChecked(true);
    QAction* gross = al.add(QStringLiteral("ActionSideBarGrosseSymbole"), QStringLiteral("Große Symbole"), {}, [this] {
        mxSideBarProMain->setLargeSymbols(true);
        Aktion(QStringLiteral("ActionSideBarGrosseSymbole"))->setChecked(true);
    });
    QAction* klein = al.add(QStringLiteral("ActionSideBarKleineSymbole"), QStringLiteral("Kleine Symbole"), {}, [this] {
        mxSideBarProMain->setLargeSymbols(false);
        Aktion(QStringLiteral("ActionSideBarKleineSymbole"))->setChecked(true);
    });
    al.setGroup(gross, kGruppeSymbole);
    al.setGroup(klein, kGruppeSymbole);
    gross->setChecked(true);

    // grid commands
    QAction* aktive = al.add(QStringLiteral("ActionAktive"), QStringLiteral("Nur aktive Daten zeigen"), {},
        [this] { archivModusSetzen(1); });
    QAction* archiv = al.add(QStringLiteral("ActionAktiveUndArchivierte"),
        QStringLiteral("Aktive und archivierte Daten zeigen"), {}, [this] { archivModusSetzen(2); });
    al.setGroup(aktive, kGruppeArchiv);
    al.setGroup(archiv, kGruppeArchiv);
    for (const Befehl& b : { Befehl { "ActionGroupBoxAnzeigen", "Gruppierungsbereich anzeigen" },
             Befehl { "ActionColumnAutoWidth", "Automatische Spaltenbreite" },
             Befehl { "ActionFilterAnzeigen", "Datenfilter anzeigen" },
             Befehl { "ActionFooterAnzeigen", "Summenbereich anzeigen" } }) {
        QAction* a = al.add(QLatin1String(b.name), QString::fromUtf8(b.caption));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, a] { ansichtSchalter(a); });
    }
    al.add(QStringLiteral("ActionSpaltenDefinieren"), QStringLiteral("Spalten definieren..."), {}, [] {
        if (AktuelleFrameGridView)
            ui::ColumnChooser::edit(*AktuelleFrameGridView);
    });
    al.add(QStringLiteral("ActionAnsichtDrucken"), QStringLiteral("Ansicht drucken..."), {}, [this] {
        if (ansichtDruckLink_)
            ui::printGrid(*ansichtDruckLink_, FrameMenueBeschriftung, true);
    });

    // ELSTER test mode: only the test mode on the sample data
    QAction* elster = al.add(QStringLiteral("ActionElsterTestversand"), QStringLiteral("Testversand"));
    elster->setCheckable(true);
    connect(elster, &QAction::triggered, this, [elster](bool an) {
        if (AktuelleDatenbankNummer == 0 && !an) {
            HinweisAnzeigen(QStringLiteral("In den Demodaten ist nur der Testbetrieb möglich!"));
            elster->setChecked(true);
        }
        ElsterTestversandAktiv = elster->isChecked();
    });

    al.add(QStringLiteral("ActionFileRunHandbuch"), QStringLiteral("PDF-Handbuch öffnen..."), {}, [this] {
        const QString datei = Aktion(QStringLiteral("ActionFileRunHandbuch"))->data().toString();
        if (!datei.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(datei));
    });
    for (const Befehl& b : kDialogBefehle)
        al.add(QLatin1String(b.name), QString::fromUtf8(b.caption));
    Aktion(QStringLiteral("ActionBrowseURLVoskForum"))->setToolTip(QStringLiteral("Online-Forum im Web besuchen..."));
    Aktion(QStringLiteral("ActionKontenplanUebernehmen"))->setVisible(false);
    // the chart windows of the bookkeeping, through the slots it fills when it is linked in
    connect(Aktion(QStringLiteral("ActionKontenplanBearbeiten")), &QAction::triggered, this, [] {
        int konto = 0;
        if (KontenplanDienste().KontenplanAnzeigen)
            KontenplanDienste().KontenplanAnzeigen(nullptr, 1, konto);
    });
    connect(Aktion(QStringLiteral("ActionKontenplanUebernehmen")), &QAction::triggered, this, [] {
        if (KontenplanDienste().KontenplanUebernehmen)
            KontenplanDienste().KontenplanUebernehmen(nullptr);
    });
    connect(Aktion(QStringLiteral("ActionBuchungsjahrWechseln")), &QAction::triggered, this, [] {
        if (KontenplanDienste().BuchungsjahrWechseln)
            KontenplanDienste().BuchungsjahrWechseln(nullptr);
    });
}

void TFormMain::menueAnlegen()
{
    auto A = [this](const char* name) { return Aktion(QLatin1String(name)); };
    auto add = [&](QMenu* m, std::initializer_list<const char*> namen) {
        for (const char* n : namen)
            m->addAction(A(n));
    };

    QMenu* programm = untermenue(MainMenuMain, QStringLiteral("MenuItemParvelin"), QStringLiteral("Velmaro"));
    QMenu* mandant = untermenue(programm, QStringLiteral("MenuItemDatenbankWechseln"), QStringLiteral("Mandant"));
    eintrag(mandant, QStringLiteral("MenuMandantenverwaltung"), QStringLiteral("Mandantenverwaltung..."));
    trenner(mandant, QStringLiteral("N9"));
    ui::setTag(eintrag(programm, QStringLiteral("MenuItemDBDemodaten"), QStringLiteral("Demodaten")), 0);
    ui::setTag(eintrag(programm, QStringLiteral("MenuItemDBMeineFirma"), QStringLiteral("Meine Firma")), 1);
    eintrag(programm, QStringLiteral("MenueBenutzerWechseln"), QStringLiteral("Benutzer wechseln..."));
    programm->addSeparator();
    eintrag(programm, QStringLiteral("Beenden1"), QStringLiteral("Beenden"), [this] { close(); });

    QMenu* aktuell = untermenue(MainMenuMain, QStringLiteral("MenuAktuelleAnsicht"), QStringLiteral("Aktuell"));
    aktuell->menuAction()->setVisible(false);

    QMenu* ansicht = untermenue(MainMenuMain, QStringLiteral("Ansicht1"), QStringLiteral("Ansicht"));
    QMenu* nav = untermenue(ansicht, QStringLiteral("MenuNavigationsbereich"), QStringLiteral("Navigationsbereich"));
    for (const char* n : { "ActionSideBarKlassisch", "ActionSideBarAlsExplorer", "ActionSideBarGrosseSymbole",
             "ActionSideBarKleineSymbole" }) {
        nav->addAction(A(n));
        PopupMenuSidebar->addAction(A(n));
    }
    ansicht->addSeparator();
    add(ansicht, { "ActionAktive", "ActionAktiveUndArchivierte" });
    ansicht->addSeparator();
    add(ansicht,
        { "ActionGroupBoxAnzeigen", "ActionColumnAutoWidth", "ActionFilterAnzeigen", "ActionFooterAnzeigen",
            "ActionSpaltenDefinieren" });
    ansicht->addSeparator();
    add(ansicht, { "ActionAnsichtDrucken", "ActionExcelExport", "ActionGridExport" });
    // the grid context menu: the same grid commands
    add(PopupMenuFrameGrids, { "ActionAktive", "ActionAktiveUndArchivierte" });
    PopupMenuFrameGrids->addSeparator();
    add(PopupMenuFrameGrids,
        { "ActionGroupBoxAnzeigen", "ActionColumnAutoWidth", "ActionFilterAnzeigen", "ActionFooterAnzeigen",
            "ActionSpaltenDefinieren" });
    PopupMenuFrameGrids->addSeparator();
    add(PopupMenuFrameGrids, { "ActionAnsichtDrucken", "ActionExcelExport", "ActionGridExport" });

    QMenu* stamm = untermenue(MainMenuMain, QStringLiteral("Stammdaten1"), QStringLiteral("Stammdaten"));
    add(stamm, { "ActionKunden", "ActionLieferanten", "ActionArtikel" });
    stamm->addSeparator();
    add(stamm, { "ActionMeineFirma" });
    eintrag(stamm, QStringLiteral("Mitarbeiter1"), QStringLiteral("Mitarbeiter..."))->setEnabled(false);
    stamm->addSeparator();
    add(stamm, { "ActionLieferbedingungen", "ActionZahlungsbedingungen", "ActionTextbausteine" });
    eintrag(stamm, QStringLiteral("Produktionsvorgnge1"), QStringLiteral("Produktionsvorgänge..."));
    eintrag(stamm, QStringLiteral("Maschinen"), QStringLiteral("Maschinen..."));
    stellvertreter(stamm, QStringLiteral("Kontenplanbearbeiten1"), QStringLiteral("Fibu-Kontenplan bearbeiten..."),
        A("ActionKontenplanBearbeiten"));
    QMenu* weitere = untermenue(stamm, QStringLiteral("Weitere1"), QStringLiteral("Weitere"));
    eintrag(weitere, QStringLiteral("Kundenkategorien1"), QStringLiteral("Kundenkategorien..."));
    eintrag(weitere, QStringLiteral("Artikelkategorien1"), QStringLiteral("Artikelkategorien..."));
    eintrag(weitere, QStringLiteral("Artikelmerkmale1"), QStringLiteral("Artikelmerkmale..."));
    eintrag(weitere, QStringLiteral("Preislisten1"), QStringLiteral("Preislisten..."));
    eintrag(weitere, QStringLiteral("Auftragsarten1"), QStringLiteral("Auftragsarten..."));
    add(weitere, { "ActionAnreden", "ActionTitel", "ActionEinheiten", "ActionLaender" });
    QMenu* import = untermenue(stamm, QStringLiteral("Datenimport1"), QStringLiteral("Datenimport"));
    eintrag(import, QStringLiteral("Artikelimport"), QStringLiteral("Artikel..."));
    eintrag(import, QStringLiteral("Kundenimport"), QStringLiteral("Kunden..."));
    eintrag(import, QStringLiteral("OutlookKontakte1"), QStringLiteral("Kunden aus Outlook-Kontakten..."));
    add(stamm, { "ActionSerienDruck" });

    QMenu* office = untermenue(MainMenuMain, QStringLiteral("MenuOffice"), QStringLiteral("Office"));
    add(office, { "ActionHeute", "ActionBriefe", "ActionKalender" });
    QMenu* officeVosk = untermenue(MainMenuMain, QStringLiteral("MenuOfficeVosk"), QStringLiteral("Office"));
    add(officeVosk,
        { "ActionHeute", "ActionKalender", "ActionBriefe", "ActionAngebote", "ActionRechnungen",
            "ActionBestellungen" });
    QMenu* verkauf = untermenue(MainMenuMain, QStringLiteral("MenuVerkauf"), QStringLiteral("Verkauf"));
    add(verkauf,
        { "ActionAngebote", "ActionWebShopBestellungen", "ActionAuftraege", "ActionLieferscheine", "ActionRechnungen",
            "ActionAboVorgaenge" });
    verkauf->addSeparator();
    add(verkauf, { "ActionWebShopDatenAbgleich" });
    QMenu* einkauf = untermenue(MainMenuMain, QStringLiteral("MenuEinkauf"), QStringLiteral("Einkauf"));
    add(einkauf, { "ActionBestellvorschlaege", "ActionBestellungen", "ActionLagerbestaende" });
    QMenu* finanzen = untermenue(MainMenuMain, QStringLiteral("MenuFinanzen"), QStringLiteral("Finanzen"));
    add(finanzen,
        { "ActionKontoUmsaetze", "ActionZahlungseingaenge", "ActionKassenbuch", "ActionMahnungen",
            "ActionListeSteuerberater", "ActionOPListe", "ActionLastschriften", "ActionSteuervordrucke" });
    finanzen->addSeparator();
    add(finanzen, { "ActionBuchungsjahrWechseln" });
    stellvertreter(finanzen, QStringLiteral("DATEVExport1"), QStringLiteral("Fibu-Export..."), A("ActionFibuExport"));

    QMenu* statistik = untermenue(MainMenuMain, QStringLiteral("MenuStatistik"), QStringLiteral("Auswertungen"));
    add(statistik,
        { "ActionListenAllgemeineEntwicklung", "ActionListenUmsatz", "ActionListenAuftragseingang",
            "ActionListenRohgewinn", "ActionListenProduktion", "ActionAusgaben", "ActionListenStammdaten" });
    trenner(statistik, QStringLiteral("MenuItemMSExcelListen0"));
    untermenue(statistik, QStringLiteral("MenuItemMSExcelListen1"), QStringLiteral("MS-Excel-Listen"));
    connect(statistik, &QMenu::aboutToShow, this, &TFormMain::MainMenuAnpassen);

    QMenu* extras = untermenue(MainMenuMain, QStringLiteral("Extras1"), QStringLiteral("Extras"));
    stellvertreter(extras, QStringLiteral("ErweiterteFunktionalitt1"), QStringLiteral("Erweiterte Funktionalität..."),
        A("ActionVoskErweiterteFunktionen"));
    eintrag(extras, QStringLiteral("KennwortAendern"), QStringLiteral("Kennwort ändern..."),
        [] { KennwortAendernAnzeigen(); });
    extras->addSeparator();
    add(extras, { "ActionDatensicherung", "ActionDatenwiederherstellung", "ActionDatenbankReorganisieren" });
    extras->addSeparator();
    add(extras, { "ActionBriefpapierGestalten", "ActionVorlagenDesigner" });
    QMenu* elster = untermenue(extras, QStringLiteral("MenuItemElster"), QStringLiteral("Elsterversand"));
    add(elster, { "ActionElsterTestversand", "ActionElsterTeilnahmeErklaerung" });
    QMenu* einst = untermenue(extras, QStringLiteral("MenuEinstellungen"), QStringLiteral("Einstellungen"));
    add(einst,
        { "ActionEinstellungen", "ActionEinstellungenOnlineUpdate", "ActionVoskEinstellungenInternetzugang",
            "ActionEinstellungenMandant" });
    stellvertreter(
        einst, QStringLiteral("BankingEinstellungen1"), QStringLiteral("Banking..."), A("ActionBankingEinstellungen"));
    QMenu* fibu
        = untermenue(einst, QStringLiteral("MenuEinstellungenFinanzbuchhaltung"), QStringLiteral("Finanzbuchhaltung"));
    add(fibu, { "ActionFibukonten", "ActionDatevEinstellungen", "ActionKontenplanUebernehmen" });
    add(einst, { "ActionEinstellungenWebshop", "ActionEinstellungenIndividuelleFelder" });
    trenner(extras, QStringLiteral("MenuItemDatenExport0"));
    untermenue(extras, QStringLiteral("MenuItemDatenExport1"), QStringLiteral("Daten-Export"));
    eintrag(extras, QStringLiteral("DatenExportQueryBuilder1"), QStringLiteral("Daten-Export verwalten"))
        ->setVisible(false);
    connect(extras, &QMenu::aboutToShow, this, &TFormMain::MainMenuAnpassen);

#ifdef VELMARO_ENTWICKLERMENUE
    // developer menu: branding and rights switches for trying the program out
    QMenu* intern = untermenue(MainMenuMain, QStringLiteral("MenuIntern"), QStringLiteral("Intern"));
    struct Recht
    {
        const char* aktion;
        const char* caption;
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
        bool* wert = r.wert;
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
    intern->menuAction()->setVisible(false);
#endif

    QMenu* stampit = untermenue(MainMenuMain, QStringLiteral("STAMPITHauptMenu"), QStringLiteral("&STAMPIT"));
    stampit->menuAction()->setVisible(false);

    QMenu* hilfe = untermenue(MainMenuMain, QStringLiteral("Info2"), QStringLiteral("Hilfe"));
    // the states of the entries follow rights changed meanwhile when a menu opens
    for (QAction* oben : MainMenuMain->actions())
        if (QMenu* m = oben->menu())
            connect(m, &QMenu::aboutToShow, this, &TFormMain::MainMenuMainChange);
    add(hilfe, { "ActionFileRunHandbuch", "ActionVoskOnlineHilfeFileRun", "ActionBrowseURLVoskForum" });
    hilfe->addSeparator();
    stellvertreter(hilfe, QStringLiteral("Fernsteuerung"), QStringLiteral("Fernsteuerung Supportteam..."),
        A("ActionFernsteuerung"));
    stellvertreter(
        hilfe, QStringLiteral("Versionsinfo1"), QStringLiteral("Versions-Informationen..."), A("ActionVersionsInfos"));
    stellvertreter(hilfe, QStringLiteral("OnlineUpdate1"), QStringLiteral("Online-Update..."), A("ActionOnlineUpdate"));
    stellvertreter(hilfe, QStringLiteral("Info1"), QStringLiteral("Info..."), A("ActionInfo"));
}

void TFormMain::navigationAnlegen()
{
    struct Gruppe
    {
        const char* name;
        const char* caption;
        std::initializer_list<const char*> aktionen;
    };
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
    for (const Gruppe& g : gruppen) {
        mxSideBarProMain->addGroup(QLatin1String(g.name), QString::fromUtf8(g.caption));
        for (const char* a : g.aktionen)
            mxSideBarProMain->addItem(QLatin1String(g.name), Aktion(QLatin1String(a)));
    }
    Aktion(QStringLiteral("ActionMeineFirma"))
        ->setIcon(ui::ImageList::symbol(QStringLiteral("MF"), gruppenFarbe(QString()), QSize(32, 32)));
    mxSideBarProMain->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mxSideBarProMain, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& p) { PopupMenuSidebar->popup(mxSideBarProMain->mapToGlobal(p)); });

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
        mxNavigationBarPro1->addPage(QLatin1String(s.name), QString::fromUtf8(s.caption));
        for (const char* a : s.aktionen)
            mxNavigationBarPro1->addButton(QLatin1String(s.name), Aktion(QLatin1String(a)),
                QLatin1String(a) == QLatin1String("ActionListenAllgemeineEntwicklung")
                    ? QStringLiteral("Allg. Geschäftsentwicklung")
                    : QString());
    }
}
