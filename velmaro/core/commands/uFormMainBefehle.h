#pragma once
// The main menu's commands that hand over to dialogs of other subsystems, the backup and
// restore tools and the spreadsheet export of the active list.
#include <QString>

#include <functional>
#include <map>

class QAction;
class TFormMain;

// Services of later subsystems the menu commands call. Each is filled by its subsystem when
// that is linked into the program; the comment says what an empty slot means.
struct TMenueDienste
{
    // the dialog behind a menu entry, by the entry's component name ("ActionEinstellungen",
    // "Artikelimport", ...): its result as the entry reads it (above 0 or true: saved).
    // No slot: the entry does nothing.
    std::map<QString, std::function<int()>> Dialoge;
    // opens a file with the program the desktop associates with it. Empty: nothing opens.
    std::function<bool(const QString& datei)> DateiOeffnen;
    // opens a web or mail address in the desktop's program for it. Empty: nothing opens.
    std::function<bool(const QString& adresse)> AdresseOeffnen;
    // the company configuration at a page (and an index of the individual fields): true
    // when saved. Empty: nothing opens.
    std::function<bool(int seite, int index)> FirmendatenAnzeigen;
    // the bank-access vault of the client in the folder, opened with the vault password.
    // Empty: nothing opens.
    std::function<void(const QString& mandant, const QString& ordner, const QString& kennwort)>
        KontenTresorAdministrieren;
    // the partner firm's internet library, tried out by the developer menu. Empty: false.
    std::function<bool()> VoskInternetVerbindung;
    std::function<bool()> VoskInternetZugangKonfiguriert;
    std::function<bool(QString& proxy, QString& port)> VoskHoleProxy;
    // fills and opens a prepared spreadsheet list. Empty: nothing happens.
    std::function<void(bool inExcel, const QString& liste, const QString& artikelNummer, int kundenNummer)>
        ExcelReportZeigen;
    // runs a stored data export by its name. Empty: nothing happens.
    std::function<void(const QString& name)> DatenExportIBO;
    std::function<void(const QString& name)> DatenExport;
};
TMenueDienste& MenueDienste();

// The backup and restore tools of the program folder.
inline constexpr const char* kSicherungsWerkzeug = "savrow";
inline constexpr const char* kWiederherstellungsWerkzeug = "pellwick";
// The vault password of the developer menu: "VaultPassword" of "Database Server" in the
// settings file (sealed, or plain from an older set-up); empty when unset.
QString TresorKennwort();

// The file the spreadsheet command writes into the program folder.
inline constexpr const char* kExportDatei = "Export.xlsx";

// Fills the main window's slot HauptfensterDienste().BefehleVerbinden with the commands
// below; the program's assembly calls it before the window is made.
void MenueBefehleEinrichten();

namespace uFormMainBefehle {
// connects the commands to the window's actions and menus
void Verbinden(TFormMain& fenster);
// backup and restore with the tools of the program folder
void ActionDatensicherungExecute(TFormMain& fenster);
void ActionDatenwiederherstellungExecute(TFormMain& fenster);
// the active list into the spreadsheet program, or into a file of the user's choice
void ActionExcelExportExecute();
void ActionGridExportExecute();
// a prepared spreadsheet list, a stored data export by the entry's text
void MSExcelListeOeffnen(QAction* eintrag);
void DatenExportStarten(QAction* eintrag);
} // namespace uFormMainBefehle
