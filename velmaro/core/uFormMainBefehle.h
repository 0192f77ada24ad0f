#pragma once
// The main menu's commands that hand over to dialogs of other subsystems, the backup and
// restore tools and the spreadsheet export of the active list.
#include <QString>

#include <functional>
#include <map>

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
// The file the spreadsheet command writes into the program folder.
inline constexpr const char* kExportDatei = "Export.xlsx";
