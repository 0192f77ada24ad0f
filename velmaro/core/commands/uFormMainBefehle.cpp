// The main window's commands that open dialogs of other subsystems, run the backup and
// restore tools, export the active list and open spreadsheet lists and data exports. The
// window reaches them through its slot HauptfensterDienste().BefehleVerbinden.
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridExport.h"
#include "platform/ui/grid/GridSnapshot.h"
#include "velmaro/core/commands/uFormDatenbankReorganisieren.h"
#include "velmaro/core/commands/uFormFernsteuerung.h"
#include "velmaro/core/commands/uFormInfo.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/data/uWindowsSystem.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uAnwendungStarten.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>

// The one instance lives in a function-local static, made at the first call, so a subsystem can
// fill its slots even during static initialisation in another source without depending on the
// order. Callers get a reference and read the slots when a command runs, which lets a slot be
// filled after the actions were connected.
TMenueDienste& MenueDienste()
{
    static TMenueDienste dienste;
    return dienste;
}
VELMARO_DIENSTE_VERZEICHNEN(MenueDienste)

namespace {

// what the window does after a dialog of another subsystem
enum class Nachher {
    Nichts,
    DatensatzAktualisieren, // refresh the active list's data set
    GespeichertAktualisierenUndRahmen, // saved (> 0): refresh the list, rebuild the frame
    ImmerAktualisierenUndRahmen, // in any case: refresh the list, rebuild the frame
    GespeichertEinstellungenUndRahmen, // saved: reload the settings, rebuild the frame
    GespeichertEinstellungen, // saved: reload the settings
    GespeichertFibuParameter, // saved: reload the bookkeeping values
    GespeichertBriefpapier, // 1: reload the letterhead
    FehlerIgnorieren, // errors of the dialog are dropped
};

// One row per menu entry: the component name, the wait cursor and the follow-up. The name serves
// twice, as the object name of the action in Verbinden and as the key into MenueDienste().Dialoge,
// so both have to be spelled exactly as here.
struct DialogEintrag
{
    const char* name;
    // true shows the wait cursor from before the dialog's call until the follow-up has ended.
    bool sanduhr;
    Nachher nachher;
};

// A row alone opens nothing: the window needs an action of that name and the subsystem a slot in
// Dialoge. For instance "Artikelimport" runs its slot without the wait cursor and then refreshes
// the active list whatever the dialog returned, while "ActionEinstellungen" shows the wait cursor
// and refreshes only when the result is above 0.
constexpr DialogEintrag kDialogEintraege[] = {
    { "ActionMeineFirma", false, Nachher::GespeichertEinstellungenUndRahmen },
    { "Mitarbeiter1", false, Nachher::Nichts },
    { "ActionLieferbedingungen", true, Nachher::Nichts },
    { "ActionZahlungsbedingungen", true, Nachher::Nichts },
    { "ActionTextbausteine", true, Nachher::Nichts },
    { "Produktionsvorgnge1", false, Nachher::Nichts },
    { "Maschinen", false, Nachher::Nichts },
    { "ActionKontenplanBearbeiten", false, Nachher::Nichts },
    { "Kundenkategorien1", false, Nachher::Nichts },
    { "Artikelkategorien1", false, Nachher::Nichts },
    { "Artikelmerkmale1", false, Nachher::Nichts },
    { "Preislisten1", false, Nachher::Nichts },
    { "Auftragsarten1", false, Nachher::Nichts },
    { "ActionAnreden", true, Nachher::Nichts },
    { "ActionTitel", true, Nachher::Nichts },
    { "ActionEinheiten", true, Nachher::Nichts },
    { "ActionLaender", true, Nachher::Nichts },
    { "Artikelimport", false, Nachher::DatensatzAktualisieren },
    { "Kundenimport", false, Nachher::DatensatzAktualisieren },
    { "OutlookKontakte1", false, Nachher::DatensatzAktualisieren },
    { "ActionSerienDruck", false, Nachher::Nichts },
    { "ActionBuchungsjahrWechseln", false, Nachher::Nichts },
    { "ActionFibuExport", false, Nachher::Nichts },
    { "ActionBriefpapierGestalten", false, Nachher::GespeichertBriefpapier },
    { "ActionVorlagenDesigner", true, Nachher::Nichts },
    { "ActionElsterTeilnahmeErklaerung", false, Nachher::Nichts },
    { "ActionEinstellungen", true, Nachher::GespeichertAktualisierenUndRahmen },
    { "ActionEinstellungenOnlineUpdate", false, Nachher::Nichts },
    { "ActionVoskEinstellungenInternetzugang", false, Nachher::Nichts },
    { "ActionEinstellungenMandant", true, Nachher::ImmerAktualisierenUndRahmen },
    { "ActionBankingEinstellungen", false, Nachher::Nichts },
    { "ActionFibukonten", false, Nachher::GespeichertFibuParameter },
    { "ActionDatevEinstellungen", false, Nachher::Nichts },
    { "ActionKontenplanUebernehmen", false, Nachher::Nichts },
    { "ActionEinstellungenWebshop", true, Nachher::Nichts },
    { "ActionEinstellungenIndividuelleFelder", false, Nachher::Nichts },
    { "ActionWebShopDatenAbgleich", false, Nachher::FehlerIgnorieren },
    { "ActionVoskOnlineHilfeFileRun", false, Nachher::Nichts },
    { "ActionBrowseURLVoskForum", false, Nachher::Nichts },
    { "EinrichtungsAssistent1", false, Nachher::GespeichertEinstellungen },
    { "KundennummernSetzen1", true, Nachher::Nichts },
    { "Umsatzimport1", false, Nachher::Nichts },
};

// Does nothing when no list is active or its data set is closed, so it may be called after a
// dialog regardless of the frame on show.
void datensatzAktualisieren()
{
    if (AktuellesFrameDataSet && AktuellesFrameDataSet->active())
        AktuellesFrameDataSet->source()->refresh();
}

void fehlerMelden(const QString& caption, const QString& text)
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Error;
    r.caption = caption;
    r.text = text;
    ui::showMessage(r);
}

void hinweis(const QString& text)
{
    ui::MessageRequest r;
    r.text = text;
    ui::showMessage(r);
}

// Runs one entry of kDialogEintraege in three steps: find the row and the slot, call the dialog,
// then do the follow-up the row names. An exception of the dialog skips the follow-up and passes
// on to the caller, except for FehlerIgnorieren.
void dialogBefehl(TFormMain& fenster, const QString& name)
{
    const DialogEintrag* eintrag = nullptr;
    for (const DialogEintrag& e : kDialogEintraege)
        if (name == QLatin1String(e.name))
            eintrag = &e;
    // The slot is looked up at each click and not at connecting, so a dialog registered later
    // still works. A missing key and an empty function are treated alike: the entry does nothing.
    const auto it = MenueDienste().Dialoge.find(name);
    if (!eintrag || it == MenueDienste().Dialoge.end() || !it->second)
        return;
    // The optional makes the cursor conditional and still ties it to this function's scope: it is
    // released on every way out, also when the dialog throws.
    std::optional<ui::WaitCursor> sanduhr;
    if (eintrag->sanduhr)
        sanduhr.emplace();
    int ergebnis = 0;
    // This kind has a path of its own because its call needs the catch around it. It returns here,
    // so its result is not read and its case in the switch below just completes the enumeration.
    if (eintrag->nachher == Nachher::FehlerIgnorieren) {
        try {
            it->second();
        } catch (...) {
            // the synchronisation reports its own problems; the window goes on
        }
        return;
    }
    ergebnis = it->second();
    switch (eintrag->nachher) {
    case Nachher::Nichts:
    case Nachher::FehlerIgnorieren:
        break;
    case Nachher::DatensatzAktualisieren:
        datensatzAktualisieren();
        break;
    case Nachher::GespeichertAktualisierenUndRahmen:
        // The follow-ups for saved data read the result as a number above 0, which also fits a
        // slot that returns bool, as true converts to 1. With 0 the list and the frame stay as
        // they were.
        if (ergebnis > 0) {
            datensatzAktualisieren();
            fenster.SelectFrame(AktuelleFrameNummer);
        }
        break;
    case Nachher::ImmerAktualisierenUndRahmen:
        // The result plays no part here: the list is refreshed and the frame rebuilt even after a
        // cancelled dialog.
        datensatzAktualisieren();
        fenster.SelectFrame(AktuelleFrameNummer);
        break;
    case Nachher::GespeichertEinstellungenUndRahmen:
        if (ergebnis > 0) {
            // The settings are reloaded before the frame is rebuilt, so that the new frame is
            // built with the new values.
            fenster.einstellungenNeuLaden();
            fenster.SelectFrame(AktuelleFrameNummer);
        }
        break;
    case Nachher::GespeichertEinstellungen:
        if (ergebnis > 0)
            fenster.einstellungenNeuLaden();
        break;
    case Nachher::GespeichertFibuParameter:
        if (ergebnis > 0 && Global && Global->Anwendungsparameter)
            Global->Anwendungsparameter->HoleAlleFibuParameter();
        break;
    case Nachher::GespeichertBriefpapier:
        // The letterhead is compared with exactly 1, unlike the other follow-ups: a result of 2
        // would reload nothing.
        if (ergebnis == 1 && Global && Global->Briefpapier)
            Global->Briefpapier->HoleDaten();
        break;
    }
}

// Connects the developer entries. They are searched among the window's child objects by name, and
// an entry the window does not have is passed over. The window is the context object of each
// connection, so Qt drops them when it is destroyed.
void entwicklerBefehleVerbinden(TFormMain& fenster)
{
    auto verbinde = [&fenster](const char* name, std::function<void()> fn) {
        if (QAction* a = fenster.findChild<QAction*>(QLatin1String(name)))
            QObject::connect(a, &QAction::triggered, &fenster, [fn = std::move(fn)] { fn(); });
    };
    // Asks for the page and, for page 1, also for an index, then opens the company configuration
    // there. Input " 3 " is trimmed and gives the call (3, -1); page 1 with index 2 gives (1, 2).
    // Empty text is no number either and throws. The settings are reloaded when the slot reports a
    // save.
    verbinde("Firmendaten1", [&fenster] {
        // a page text that is no number ends here, before any dialog
        const QString seiteText
            = ui::inputBox(QStringLiteral("Auswahl"), QStringLiteral("Einstellungsart angeben"), QStringLiteral("0"));
        bool ok = false;
        const int seite = seiteText.trimmed().toInt(&ok);
        if (!ok)
            throw std::invalid_argument(
                QStringLiteral("'%1' ist kein gültiger Integerwert").arg(seiteText).toStdString());
        // -1 stands for "no index" and is what every page other than 1 passes on.
        int index = -1;
        if (seite == 1) {
            const QString indexText = ui::inputBox(
                QStringLiteral("Auswahl"), QStringLiteral("Index der IndivFelder angeben"), QStringLiteral("0"));
            index = indexText.trimmed().toInt(&ok);
            if (!ok)
                throw std::invalid_argument(
                    QStringLiteral("'%1' ist kein gültiger Integerwert").arg(indexText).toStdString());
        }
        if (MenueDienste().FirmendatenAnzeigen && MenueDienste().FirmendatenAnzeigen(seite, index))
            fenster.einstellungenNeuLaden();
    });
    verbinde("resorAdmin1", [] {
        if (!MenueDienste().KontenTresorAdministrieren)
            return;
        // The folder is composed per signed-in system user below the program folder and ends with
        // a slash.
        const QString ordner = rtl::programFolder() + QStringLiteral("WinUserData/") + TWindowsSystem::GetCurrentUser()
            + QLatin1Char('/');
        MenueDienste().KontenTresorAdministrieren(AktuellerMandantenname, ordner, TresorKennwort());
    });
    // Shows one of two texts as an information box. A failed check is a normal answer for the
    // developer and not an error message. An empty slot counts as a failed check.
    auto ergebnis = [](bool ja, const QString& gut, const QString& schlecht) {
        ui::showMessage({ ui::Icon::Information, QString(), ja ? gut : schlecht, ui::buttons(ui::Ok) });
    };
    verbinde("InternetVerbindung1", [ergebnis] {
        const auto& f = MenueDienste().VoskInternetVerbindung;
        ergebnis(f && f(), QStringLiteral("InternetVerbindung"), QStringLiteral("not InternetVerbindung!"));
    });
    verbinde("InternetZugangKonfiguriert1", [ergebnis] {
        const auto& f = MenueDienste().VoskInternetZugangKonfiguriert;
        ergebnis(
            f && f(), QStringLiteral("InternetZugangKonfiguriert"), QStringLiteral("not InternetZugangKonfiguriert!"));
    });
    verbinde("HoleProxy1", [ergebnis] {
        QString proxy, port;
        const auto& f = MenueDienste().VoskHoleProxy;
        // The call stands in a statement of its own because it fills proxy and port, which the
        // text below reads. Inside the argument list the order of evaluation is not fixed, and the
        // text could be built from the still empty strings.
        const bool ja = f && f(proxy, port);
        ergebnis(ja, QStringLiteral("HoleProxy : ") + proxy + QStringLiteral("\r\nProxyPort: ") + port,
            QStringLiteral("not HoleProxy!"));
    });
}

// closes the database, disables the window and runs the tool until it has ended; false when
// it could not be started
bool werkzeugStartenUndWarten(TFormMain& fenster, const QString& werkzeug)
{
    // the window stays painted but takes no input; the database stays closed meanwhile, also
    // the program's further attachments (a local database is opened by one engine at a time,
    // and the tool's backup and restore open it themselves)
    if (DataModuleMain)
        DataModuleMain->IB_ConnectionMain.disconnect();
    // The further attachments are closed after the main connection and before the tool starts.
    // This function reopens neither; that is left to the callers.
    if (DataModuleMainDienste().WeitereVerbindungenTrennen)
        DataModuleMainDienste().WeitereVerbindungenTrennen();
    // Paints at once and not through the event loop, so the window is complete on screen before
    // the wait for the tool begins.
    fenster.repaint();
    fenster.setEnabled(false);
    bool gestartet = true;
    // The failed start is caught here so that the window is enabled again below; otherwise it
    // would go on without taking any input.
    try {
        StarteAnwendungUndWarte(werkzeug);
    } catch (const std::exception&) {
        gestartet = false; // nothing ran: the window goes on as after the tool
    }
    fenster.setEnabled(true);
    return gestartet;
}

// opens the file in the spreadsheet program; false when anything fails
bool ExcelVorlageOeffnen(const QString& datei)
{
    try {
        return MenueDienste().DateiOeffnen && MenueDienste().DateiOeffnen(datei);
    } catch (...) {
        return false; // the spreadsheet program reports its own trouble
    }
}

} // namespace

// Only stores the function; nothing is connected until the window calls the slot with itself as
// argument.
void MenueBefehleEinrichten()
{
    HauptfensterDienste().BefehleVerbinden = uFormMainBefehle::Verbinden;
}

QString TresorKennwort()
{
    return ReadINIPassword(
        TPfade::EinstellungsDatei(), QStringLiteral("Database Server"), QStringLiteral("VaultPassword"), QString());
}

namespace uFormMainBefehle {

// Connects the table's dialogs first, then the single commands, the two list menus, the developer
// entries and the debit entry. Actions the window lacks are skipped without a message. It is meant
// to run once per window: Qt does not recognise equal lambdas as duplicates, so a second run would
// make each command execute twice per click.
void Verbinden(TFormMain& fenster)
{
    for (const DialogEintrag& e : kDialogEintraege) {
        const QString name = QLatin1String(e.name);
        // The window's own action list is asked first; an entry that is not in it may still be a
        // child object with that name.
        QAction* a = fenster.Aktion(name);
        if (!a)
            a = fenster.findChild<QAction*>(name);
        if (a)
            QObject::connect(a, &QAction::triggered, &fenster, [&fenster, name] { dialogBefehl(fenster, name); });
    }
    auto verbinde = [&fenster](const char* name, std::function<void()> fn) {
        if (QAction* a = fenster.Aktion(QLatin1String(name)))
            QObject::connect(a, &QAction::triggered, &fenster, [fn = std::move(fn)] { fn(); });
    };
    verbinde("ActionDatensicherung", [&fenster] { ActionDatensicherungExecute(fenster); });
    verbinde("ActionDatenwiederherstellung", [&fenster] { ActionDatenwiederherstellungExecute(fenster); });
    verbinde("ActionExcelExport", [] { ActionExcelExportExecute(); });
    verbinde("ActionGridExport", [] { ActionGridExportExecute(); });
    // A result above 0 means the list may show old rows, so it is refreshed and the frame rebuilt.
    // Any other result leaves both untouched.
    verbinde("ActionDatenbankReorganisieren", [&fenster] {
        ui::WaitCursor sanduhr;
        if (DatenbankReorganisieren() > 0) {
            datensatzAktualisieren();
            fenster.SelectFrame(AktuelleFrameNummer);
        }
    });
    verbinde("ActionInfo", [] { ShowInfo(); });
    verbinde("ActionVersionsInfos", [] { ShowVersionsInfo(); });
    verbinde("ActionFernsteuerung", [] { ZeigeFernsteuerung(); });
    // The slot is told whether there is an internet connection. Only a result of 2 closes the
    // window; with every other result the program goes on.
    verbinde("ActionOnlineUpdate", [&fenster] {
        if (HauptfensterDienste().OnlineUpdate
            && HauptfensterDienste().OnlineUpdate(TWindowsSystem::InternetConnected()) == 2)
            fenster.close(); // the update needs the program ended
    });
    // One connection to the menu serves all its entries: Qt passes the chosen action along, so
    // entries added to the menu later work without being connected themselves.
    if (QMenu* m = fenster.Menue(QStringLiteral("MenuItemMSExcelListen1")))
        QObject::connect(m, &QMenu::triggered, &fenster, [](QAction* a) { MSExcelListeOeffnen(a); });
    if (QMenu* m = fenster.Menue(QStringLiteral("MenuItemDatenExport1")))
        QObject::connect(m, &QMenu::triggered, &fenster, [](QAction* a) { DatenExportStarten(a); });
    entwicklerBefehleVerbinden(fenster);
    if (QAction* a = fenster.findChild<QAction*>(QStringLiteral("Lastschriften2")))
        QObject::connect(a, &QAction::triggered, &fenster, [&fenster] {
            // The number is set again after the selection because the follow-ups of the other
            // commands rebuild the frame from AktuelleFrameNummer and must return to frame 24.
            fenster.SelectFrame(24);
            AktuelleFrameNummer = 24;
        });
}

// ---- backup and restore ------------------------------------------------------------

void ActionDatensicherungExecute(TFormMain& fenster)
{
    const QString werkzeug = rtl::programFile(QLatin1String(kSicherungsWerkzeug));
    // Checked before anything is closed. With the tool missing, the message appears and the
    // connection and the frame stay as they are.
    if (!QFileInfo(werkzeug).isFile()) {
        fehlerMelden(QStringLiteral("Fehler beim Starten der Datensicherung..."),
            QStringLiteral(
                "Die Datensicherung kann nicht gestartet werden, weil die Datei \"%1\" nicht gefunden wurde!")
                .arg(QLatin1String(kSicherungsWerkzeug)));
        return;
    }
    werkzeugStartenUndWarten(fenster, werkzeug);
    // The connection is opened again whether or not the tool could be started, since it was closed
    // before the attempt.
    if (DataModuleMain)
        DataModuleMain->IB_ConnectionMain.connect();
    fenster.Select(AktuelleFrameNummer);
}

// Starts like the backup, with the same check and the same wait, but does not simply connect again
// afterwards: the log-in goes through the window's change of database.
void ActionDatenwiederherstellungExecute(TFormMain& fenster)
{
    const QString werkzeug = rtl::programFile(QLatin1String(kWiederherstellungsWerkzeug));
    if (!QFileInfo(werkzeug).isFile()) {
        fehlerMelden(QStringLiteral("Fehler beim Starten der Datenwiederherstellung..."),
            QStringLiteral(
                "Die Datenwiederherstellung kann nicht gestartet werden, weil die Datei \"%1\" nicht gefunden wurde!")
                .arg(QLatin1String(kWiederherstellungsWerkzeug)));
        return;
    }
    werkzeugStartenUndWarten(fenster, werkzeug);
    // the restored database may be another file or need the schema update: log in anew
    if (QMenu* m = fenster.Menue(QStringLiteral("MenuItemDatenbankWechseln")))
        for (QAction* e : m->actions())
            if (e->isCheckable() && e->isChecked())
                fenster.DatenbankWechselDurchfuehren(e);
}

// ---- spreadsheets ------------------------------------------------------------------

void ActionExcelExportExecute()
{
    ui::WaitCursor sanduhr;
    if (!AktuelleFrameGridView)
        return;
    const QString datei = rtl::programFile(QLatin1String(kExportDatei));
    const ui::GridSnapshot s = ui::snapshot(*AktuelleFrameGridView, { true, true });
    // An empty hook counts as a failed write. The exception also keeps the lines below from
    // opening a file left over from an earlier export.
    if (!ui::hooks::exportSpreadsheet || !ui::hooks::exportSpreadsheet(s, datei))
        throw std::runtime_error(
            QStringLiteral("Die Datei %1 konnte nicht geschrieben werden.").arg(datei).toStdString());
    // with a spreadsheet program in it, else with whatever the desktop opens it
    if (TWindowsSystem::GetMSExcelInstalliert())
        ExcelVorlageOeffnen(datei);
    else if (MenueDienste().DateiOeffnen)
        MenueDienste().DateiOeffnen(datei);
}

// Asks for a file, writes the active list in the format its extension names and reports the
// outcome in one message. No active grid, an unsuccessful writer and an exception all lead to the
// same text, because ok starts as false.
void ActionGridExportExecute()
{
    ui::FileRequest r;
    r.folder = TWindowsSystem::GetSpecialFolderPath();
    r.fileName = QStringLiteral("Export");
    r.filters = { QStringLiteral("MS-Exceldatei (*.xlsx)"), QStringLiteral("Text-Datei (*.txt)"),
        QStringLiteral("XML-Datei (*.xml)") };
    r.defaultSuffix = QStringLiteral("xlsx");
    const QString datei = ui::saveFileName(r);
    // An empty name means the user cancelled; the command ends without a message.
    if (datei.isEmpty())
        return;
    ui::WaitCursor sanduhr;
    bool ok = false;
    try {
        if (AktuelleFrameGridView) {
            const ui::GridSnapshot s = ui::snapshot(*AktuelleFrameGridView, { true, true });
            // The extension of the final name decides, not the filter picked in the dialog, and
            // case does not matter: "Liste.TXT" is written as text, "Liste.xml" as XML. Anything
            // else, "Liste.csv" included, goes to the spreadsheet writer.
            const QString endung = QFileInfo(datei).suffix().toLower();
            if (endung == QLatin1String("txt"))
                ok = ui::exportText(s, datei);
            else if (endung == QLatin1String("xml"))
                ok = ui::exportXml(s, datei);
            else
                ok = ui::hooks::exportSpreadsheet && ui::hooks::exportSpreadsheet(s, datei);
        }
    } catch (const std::exception&) {
        ok = false;
    }
    hinweis(ok ? QStringLiteral("Die Tabelle wurde exportiert!")
               : QStringLiteral("Die Tabelle konnte nicht exportiert werden!"));
}

// Opens a prepared list for the article and customer of the current row. What cannot be found
// keeps its start value, an empty article number or customer number 0, and the report is still
// called.
void MSExcelListeOeffnen(QAction* eintrag)
{
    if (!eintrag)
        return;
    ui::WaitCursor sanduhr;
    QString artikelNummer;
    int kundenNummer = 0;
    if (AktuellesFrameDataSet && AktuellesFrameDataSet->active()) {
        ui::RowSource* q = AktuellesFrameDataSet->source();
        const int art = q->fieldIndex(QStringLiteral("ARTNO"));
        if (art >= 0)
            artikelNummer = q->currentValue(art).toString();
        const int kunde = q->fieldIndex(QStringLiteral("CUSTNO"));
        const int kundeId = q->fieldIndex(QStringLiteral("CUSTID"));
        // The customer's number is taken from the row when it has the field. Otherwise the id
        // leads to it: a row with just CUSTID 57 looks up CUSTNO where ID is 57. An id of 0 or
        // less starts no query and leaves the number at 0.
        if (kunde >= 0) {
            kundenNummer = q->currentValue(kunde).toInt();
        } else if (kundeId >= 0 && q->currentValue(kundeId).toInt() > 0 && DataModuleMain) {
            // the customer's number, the id bound as a value
            kundenNummer = DataModuleMain->ErmittleWert_Integer(nullptr, QStringLiteral("CUSTNO"),
                QStringLiteral("BAS_CUSTOMERS"), QStringLiteral("ID=:ID"),
                { { QStringLiteral("ID"), q->currentValue(kundeId).toInt() } });
        }
    }
    // The entry's visible text is the name of the list, so renaming a menu entry changes which
    // list is asked for.
    if (MenueDienste().ExcelReportZeigen)
        MenueDienste().ExcelReportZeigen(true, eintrag->text(), artikelNummer, kundenNummer);
}

void DatenExportStarten(QAction* eintrag)
{
    if (!eintrag)
        return;
    ui::WaitCursor sanduhr;
    // Without the application parameters this is false and the plain DatenExport slot is used.
    // Both slots get the entry's text as the export's name, and an empty one does nothing.
    const bool ibo = Global && Global->Anwendungsparameter && Global->Anwendungsparameter->DatenExport_IBO();
    const auto& export_ = ibo ? MenueDienste().DatenExportIBO : MenueDienste().DatenExport;
    if (export_)
        export_(eintrag->text());
}

} // namespace uFormMainBefehle
