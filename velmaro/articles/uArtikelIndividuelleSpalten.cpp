/*
 * Gives an article list five columns for user-defined fields and later fits them to the field
 * definitions. Appending has to come first, because the check finds the columns by name and skips
 * those the view lacks.
 */
#include "velmaro/articles/uArtikelIndividuelleSpalten.h"

#include "platform/ui/grid/GridView.h"
#include "velmaro/core/data/uDataModuleMain.h"

namespace {

// the article's user-defined fields are fields 6 to 10 of the field definitions
constexpr int kErstesIndividuellesArtikelfeld = 6;

} // namespace

void IndividuelleArtikelspaltenAnfuegen(std::vector<ui::GridColumn>& spalten)
{
    for (int n = 1; n <= 5; ++n)
        spalten.push_back(ui::gridColumn(QStringLiteral("INDIVIDUAL%1").arg(n), {}, 100, ui::ColumnVisibility::Never));
}

void IndividuelleArtikelspaltenPruefen(ui::GridView& view)
{
    for (int n = 1; n <= 5; ++n) {
        ui::GridColumn* c = view.column(QStringLiteral("INDIVIDUAL%1").arg(n));
        if (!c)
            continue;
        QString name;
        bool benutzt = false;
        try {
            // Column n belongs to definition n + 5, so INDIVIDUAL3 reads field 8.
            DataModuleMain->HoleIndividuellesFeld(kErstesIndividuellesArtikelfeld + n - 1, name, benutzt);
        } catch (const std::exception&) {
            // without the definitions no user-defined field is offered
            benutzt = false;
        }
        if (benutzt) {
            c->caption = name;
            // Only a column still at Never is raised; one that already has another visibility
            // keeps it.
            if (c->visibility == ui::ColumnVisibility::Never)
                c->visibility = ui::ColumnVisibility::Offered;
        } else {
            c->visibility = ui::ColumnVisibility::Never;
        }
    }
    view.applyColumns();
}
