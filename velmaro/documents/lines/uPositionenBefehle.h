#pragma once
// The commands of a line editor, shared by the sales and the purchase-order line editors:
// the line operations with their shortcuts, the grid's context menu, the menu of the
// "Positionen bearbeiten..." button. The editors give different shortcuts to copying and
// pasting a line and do different work before the column chooser opens.
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/grid/ColumnChooser.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/widgets/MenuButton.h"
#include "velmaro/documents/lines/uPositionenGemeinsam.h"

#include <QAction>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenu>

#include <functional>

namespace positionen {

struct KopierTasten
{
    const char* kopieren; // "Position kopieren"
    const char* einfuegen; // "Position einfügen"
};

// Creates the Action... members and both PopupMenu... members of the editor f and returns the
// "Positionen bearbeiten..." button for the caller's layout. vorSpaltenwahl runs before the
// column chooser opens (may be empty).
template<class Frame>
ui::MenuButton* zeilenBefehleAnlegen(Frame& f, KopierTasten tasten, std::function<void()> vorSpaltenwahl = {})
{
    auto* aktionen = new ui::ActionList(&f);
    f.ActionNeuePosition = aktionen->add(S("ActionNeuePosition"), S("leere Position einfügen"),
        QKeySequence(S("Ctrl+Ins")), [&f] { f.ZeileEinfuegen(); });
    f.ActionPositionLoeschen = aktionen->add(S("ActionPositionLoeschen"), S("Position löschen..."),
        QKeySequence(S("Ctrl+Del")), [&f] { f.PositionLoeschen(); });
    f.ActionZeileKopieren = aktionen->add(S("ActionZeileKopieren"), S("Position kopieren"),
        QKeySequence(S(tasten.kopieren)), [&f] { f.ZeileKopieren(); });
    f.ActionKopierenEinfuegen = aktionen->add(S("ActionKopierenEinfuegen"), S("Position einfügen"),
        QKeySequence(S(tasten.einfuegen)), [&f] { f.KopieEinfuegen(); });
    f.ActionKopierenEinfuegen->setEnabled(false);
    f.ActionZeileNachOben = aktionen->add(S("ActionZeileNachOben"), S("Position nach oben verschieben"),
        QKeySequence(S("Ctrl+O")), [&f] { f.ZeileNachOben(); });
    f.ActionZeileNachUnten = aktionen->add(S("ActionZeileNachUnten"), S("Position nach unten verschieben"),
        QKeySequence(S("Ctrl+U")), [&f] { f.ZeileNachUnten(); });
    f.ActionStapelHolen
        = aktionen->add(S("ActionStapelHolen"), S("Stapel aus Artikelstamm holen..."), {}, [&f] { f.StapelHolen(); });
    f.ActionSpaltenDefinieren = aktionen->add(
        S("ActionSpaltenDefinieren"), S("Spalten definieren..."), {}, [&f, vor = std::move(vorSpaltenwahl)] {
            if (vor)
                vor();
            ui::ColumnChooser::edit(*f.cxGridPositionsBearbeitungDBTableView1);
        });
    f.ActionAutoSpaltenbreite = aktionen->add(S("ActionAutoSpaltenbreite"), S("Automatische Spaltenbreite"), {}, [&f] {
        f.cxGridPositionsBearbeitungDBTableView1->header()->setStretchLastSection(
            f.ActionAutoSpaltenbreite->isChecked());
    });
    f.ActionAutoSpaltenbreite->setCheckable(true);

    f.PopupMenuGrid = ui::make<QMenu>(&f, S("PopupMenuGrid"));
    f.PopupMenuGrid->addActions({ f.ActionSpaltenDefinieren, f.ActionAutoSpaltenbreite });
    f.PopupMenuGrid->addSeparator();
    f.PopupMenuGrid->addActions({ f.ActionNeuePosition, f.ActionPositionLoeschen });
    f.PopupMenuGrid->addSeparator();
    f.PopupMenuGrid->addActions({ f.ActionZeileKopieren, f.ActionKopierenEinfuegen });
    f.PopupMenuGrid->addSeparator();
    f.PopupMenuGrid->addActions({ f.ActionZeileNachOben, f.ActionZeileNachUnten });
    f.PopupMenuGrid->addSeparator();
    f.PopupMenuGrid->addAction(f.ActionStapelHolen);
    f.PopupMenuZeilenFunktionen = ui::make<QMenu>(&f, S("PopupMenuZeilenFunktionen"), S("Positionen bearbeiten..."));
    f.PopupMenuZeilenFunktionen->addActions({ f.ActionNeuePosition, f.ActionPositionLoeschen });
    f.PopupMenuZeilenFunktionen->addSeparator();
    f.PopupMenuZeilenFunktionen->addActions({ f.ActionZeileKopieren, f.ActionKopierenEinfuegen });
    f.PopupMenuZeilenFunktionen->addSeparator();
    f.PopupMenuZeilenFunktionen->addActions({ f.ActionZeileNachOben, f.ActionZeileNachUnten });
    auto* knopf = ui::make<ui::MenuButton>(&f, S("ButtonZeilenFunktionen"), f.PopupMenuZeilenFunktionen);
    knopf->setText(S("Positionen bearbeiten..."));
    return knopf;
}

} // namespace positionen
