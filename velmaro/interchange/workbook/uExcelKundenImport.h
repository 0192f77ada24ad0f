#pragma once
// The customer mode of the workbook import: the 81 data columns of a row read and checked,
// and the customer written with its addresses, up to three contacts and a bank account.
#include "velmaro/interchange/workbook/uExcelImportRahmen.h"

#include <memory>

namespace excelimport {

// sheet columns of the customer rows that other units name
namespace kundenspalte {
inline constexpr int Nummer = 1; // A
inline constexpr int Name1 = 5; // E
inline constexpr int Strasse = 8; // H
inline constexpr int Rabatt = 19; // S
inline constexpr int LieferName1 = 22; // V
inline constexpr int RechnungName1 = 34; // AH
inline constexpr int Kontakt1 = 44; // AR, each contact has 8 columns
inline constexpr int Hauptkontakt = 68; // BP
inline constexpr int LieferKontakt = 69; // BQ
inline constexpr int RechnungKontakt = 70; // BR
inline constexpr int Kontonummer = 71; // BS
inline constexpr int Bankname = 72; // BT
inline constexpr int Bankleitzahl = 73; // BU
inline constexpr int Notizen = 76; // BX
} // namespace kundenspalte

std::unique_ptr<TImportSchritte> KundenImportSchritte();

} // namespace excelimport
