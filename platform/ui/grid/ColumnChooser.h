#pragma once
// The column chooser of a grid view ("Spalten definieren"): every column the user may see
// in the order shown, ticked when it shows; OK applies visibility and order. Columns that
// are never offered do not appear. Modal, through the dialog seam.
#include "platform/ui/core/DialogBase.h"

class QListWidget;

namespace ui {

class GridView;

class ColumnChooser : public DialogBase
{
    Q_OBJECT
public:
    explicit ColumnChooser(GridView& view, QWidget* parent = nullptr);
    QListWidget* ListColumns;
    QAction *ActionOK, *ActionAbbrechen, *ActionNachOben, *ActionNachUnten;

    void ActionOKExecute();
    void ActionNachObenExecute() { moveCurrent(-1); }
    void ActionNachUntenExecute() { moveCurrent(1); }
    // writes ticks and order into the view
    void apply();

    // shows the chooser for view; true when the user confirmed it
    static bool edit(GridView& view);

private:
    void moveCurrent(int by);
    GridView& view_;
};

} // namespace ui
