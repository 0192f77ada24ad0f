#pragma once
// Export of a grid snapshot: text (each value in double quotes, ";" between them, a
// caption line first, Windows-1252, CR LF) and XML.
#include "platform/ui/grid/GridSnapshot.h"

#include <QString>

#include <functional>

namespace ui {

// false when the file cannot be written
bool exportText(const GridSnapshot& s, const QString& path);
bool exportXml(const GridSnapshot& s, const QString& path);

namespace hooks {
// writes a spreadsheet file; filled by the desktop layer where one is linked in
inline std::function<bool(const GridSnapshot&, const QString& path)> exportSpreadsheet;
} // namespace hooks

} // namespace ui
