#pragma once
// The stored data exports of the client firm: files "<name>.edd" in the folder "ExportDefs"
// of the client database's reports folder, each holding one SQL query that may ask for
// parameters (":NAME"). The main menu lists them under "Daten-Export". A definition runs only
// as a query, in a read-only transaction: a statement that is no SELECT is refused.
#include "velmaro/interchange/export/uExportTabelle.h"

#include <QString>

#include <functional>

// the folder of the definitions of the open client database, ending with '/'
QString ExportDefinitionsOrdner();

// What the exports ask of the desktop; a test fills its own.
struct TDatenExportDienste
{
    // the folder the first variant proposes. Empty: the user's desktop folder.
    std::function<QString()> DesktopOrdner;
    // the folder the second variant proposes without options file. Empty: the documents folder.
    std::function<QString()> DokumenteOrdner;
};
TDatenExportDienste& DatenExportDienste();

// The file formats of the first variant, in the order of the save dialog's filters.
enum class TExportDateiformat { Getrennt = 1, FesteLaenge = 2, DBase = 3 };

// Runs the definition named by the menu ("&" marks removed), asks for its parameters and
// writes the result into a file chosen in the save dialog (delimited text, fixed-length
// text or dBase). 1 written; 0 when a parameter or the save dialog was cancelled; -1 after
// any failure (shown).
int DatenExportIBO(const QString& name);

// The same with the export dialog (CSV or spreadsheet); its options are read from and
// saved to "<name>.cfg" of the definition folder when that file exists. 1 after the dialog
// was shown, 0 when a parameter was cancelled, -1 after a failure (shown).
int DatenExport(const QString& name);
