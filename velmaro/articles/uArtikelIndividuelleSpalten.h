#pragma once
// The five user-defined columns of an article list (INDIVIDUAL1 to INDIVIDUAL5): hidden when
// the list is built, then named after the article's user-defined fields that are in use and
// offered, the others hidden for good.
#include "platform/ui/grid/GridColumn.h"

#include <vector>

namespace ui {
class GridView;
}

// appends the five columns, hidden
void IndividuelleArtikelspaltenAnfuegen(std::vector<ui::GridColumn>& spalten);
// names and offers the columns of the fields in use, hides the others, and applies them
void IndividuelleArtikelspaltenPruefen(ui::GridView& view);
