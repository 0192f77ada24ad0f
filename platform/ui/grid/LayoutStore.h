#pragma once
// Grid layouts in the grid's INI file, one section per view (the view's object name):
//   Version=1
//   Column0=CUSTNO;70;1;A;0;-1      field;width;visible;sort A/D/-;sort index;group index
//   AutoWidth=0
// Key order is visual order. Unknown fields are skipped, missing columns keep their
// defaults, "Never" columns stay hidden; filters and summaries are not stored. Other
// sections and keys of the file stay as they are.
#include <QString>

namespace rtl {
class IniFile;
}

namespace ui {

class GridView;

struct StoreOptions
{
    bool gridModeReset = false; // grid mode: only the sorting of tag-1 columns is kept
    bool autoWidth = false;
};

namespace LayoutStore {

void store(const GridView& view, rtl::IniFile& ini, StoreOptions options = {});
// false when the file has no layout of the view (defaults stay)
bool restore(GridView& view, const rtl::IniFile& ini);
// the same on a file path (read, change, save); store returns false when it cannot write
bool store(const GridView& view, const QString& iniPath, StoreOptions options = {});
bool restore(GridView& view, const QString& iniPath);

} // namespace LayoutStore

} // namespace ui
