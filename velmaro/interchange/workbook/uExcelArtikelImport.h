#pragma once
// The article mode of the workbook import: the 16 data columns of a row read and checked,
// and the article written with its quantity prices for all customers and its category.
#include "velmaro/interchange/workbook/uExcelImportRahmen.h"

#include <memory>

namespace excelimport {

inline constexpr int kArtikelnummerLaenge = 20;

std::unique_ptr<TImportSchritte> ArtikelImportSchritte();

} // namespace excelimport
