/*
 * Fills a new grid column from the four arguments; its other members keep their defaults.
 */
#include "velmaro/documents/screens/uGridSpalten.h"

ui::GridColumn ListenSpalte(const char* feld, const QString& caption, int breite, ui::ColumnVisibility sichtbar)
{
    ui::GridColumn c;
    c.field = QLatin1String(feld);
    c.caption = caption;
    c.width = breite;
    c.visibility = sichtbar;
    return c;
}
