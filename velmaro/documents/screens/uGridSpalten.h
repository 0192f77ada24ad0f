#pragma once
// The plain grid column the document dialogs and lists build their grids from.
#include "platform/ui/grid/GridColumn.h"

// a column of a field with its caption and width, shown or not
ui::GridColumn ListenSpalte(
    const char* feld, const QString& caption, int breite, ui::ColumnVisibility sichtbar = ui::ColumnVisibility::Shown);
