#pragma once
// The columns of the line grid, shared by the sales and the purchase-order line editors: the
// table of fields, captions and widths the editors declare, and the user fields whose names
// the company gives in its configuration.
#include "platform/ui/grid/GridColumn.h"

#include <span>
#include <vector>

namespace fb {
class Connection;
class Transaction;
} // namespace fb
namespace ui {
class GridView;
}

namespace positionen {

struct Spaltenangabe
{
    const char* feld;
    const char* titel;
    int breite;
    ui::ColumnVisibility sicht;
    bool rechts; // numbers stand on the right
};

// the grid columns of the table, editable, centred vertically
std::vector<ui::GridColumn> spaltenAus(std::span<const Spaltenangabe> angaben);

// the line's user fields INDIVIDUAL1..5 (SYS_INDIVIDUAL_FIELDS 6..10): a used field shows its
// name and is offered, an unused one is never shown; the grid takes the columns again
void benutzerfelderAnwenden(ui::GridView& view, fb::Connection& verbindung, fb::Transaction* t);

} // namespace positionen
