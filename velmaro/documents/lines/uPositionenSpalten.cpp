/*
 * Turns an editor's table of column definitions into grid columns and fits the five user-field
 * columns to the configuration. spaltenAus builds the list, while benutzerfelderAnwenden changes
 * columns the view already holds, so the view must have received them first. The settings are read
 * through the caller's connection and transaction.
 */
#include "velmaro/documents/lines/uPositionenSpalten.h"

#include "platform/fb/Statement.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/documents/lines/uPositionenGemeinsam.h"

namespace positionen {

std::vector<ui::GridColumn> spaltenAus(std::span<const Spaltenangabe> angaben)
{
    std::vector<ui::GridColumn> spalten;
    spalten.reserve(angaben.size());
    for (const Spaltenangabe& a : angaben) {
        ui::GridColumn c;
        c.field = S(a.feld);
        c.caption = S(a.titel);
        c.width = a.breite;
        c.visibility = a.sicht;
        c.alignment = (a.rechts ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        c.readOnly = false;
        spalten.push_back(std::move(c));
    }
    return spalten;
}

void benutzerfelderAnwenden(ui::GridView& view, fb::Connection& verbindung, fb::Transaction* t)
{
    fb::Cursor c(verbindung, t);
    c.setSql(S("select ID, USED, NAME from SYS_INDIVIDUAL_FIELDS where (ID >= 6) and (ID <= 10) order by ID"));
    for (c.open(); !c.eof(); c.next()) {
        // The configuration numbers these fields from 6, so ID 8 belongs to INDIVIDUAL3. A grid
        // without that column skips the row.
        ui::GridColumn* sp = view.column(S("INDIVIDUAL%1").arg(c.fieldByName(S("ID")).asInteger() - 5));
        if (!sp)
            continue;
        const bool benutzt = !c.fieldByName(S("USED")).isNull() && c.fieldByName(S("USED")).asInteger() == 1;
        if (benutzt) {
            sp->caption = c.fieldByName(S("NAME")).asString();
            // Only a hidden column is raised to offered; one the editor declared with another
            // visibility keeps it.
            if (sp->visibility == ui::ColumnVisibility::Never)
                sp->visibility = ui::ColumnVisibility::Offered;
        } else {
            sp->visibility = ui::ColumnVisibility::Never;
        }
    }
    c.close();
    view.applyColumns();
}

} // namespace positionen
