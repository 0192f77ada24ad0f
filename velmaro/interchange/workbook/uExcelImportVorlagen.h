#pragma once
// The import templates shipped in the folder Import of the program folder ("CUSTTEMP.VLG",
// "ARTICLETEMP.VLG"): an .xlsx workbook with the sheet "Importdaten" (group headings in row 1,
// column headings in row 2, data from row 3) and a sheet "Hinweise" with the rules.
#include "velmaro/interchange/workbook/uExcelImportRahmen.h"

namespace excelimport {

// writes the template of the mode; false when the file cannot be written
bool ImportVorlageSchreiben(TImportModus modus, const QString& datei);

} // namespace excelimport
