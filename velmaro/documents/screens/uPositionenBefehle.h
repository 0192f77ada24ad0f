#pragma once
// The commands of a line editor, shared by the sales and the purchase-order line editors:
// the line operations with their shortcuts, the grid's context menu, the menu of the
// "Positionen bearbeiten..." button and the moving, copying and pasting of the current line. The editors give different
// shortcuts to copying and pasting a line and do different work before the column chooser opens.
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/grid/ColumnChooser.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/widgets/MenuButton.h"
#include "velmaro/documents/screens/uPositionenGemeinsam.h"
#include "velmaro/documents/screens/uPositionenTabelle.h"

#include <QAction>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenu>
#include <QScrollBar>
#include <QVariant>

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

// What the line commands need of the editor besides its public members: whether it is
// active, its busy flag (held while lines move), the copied line's ID and its renumbering of
// the open document.
template<class Frame> struct ZeilenZustand
{
    bool aktiv;
    bool& beschaeftigt;
    QVariant& kopierteZeile;
    void (Frame::*nummerieren)();
};

// "Position nach oben/unten verschieben": the current line of q one place up (schritt -1) or
// down (+1), renumbered; then up is offered from the second line on and down for a line with
// an article or a text, both only once the line has its total (summenFeld)
template<class Frame>
void zeileUmEinsVerschieben(Frame& f, fb::Query& q, int schritt, const ZeilenZustand<Frame>& z, const char* summenFeld)
{
    if (!z.aktiv || !q.active() || q.recNo() < 0 || q.recNo() + schritt < 0 || q.recNo() + schritt >= q.rowCount())
        return;
    buchen(q);
    const int ziel = q.value(q.recNo() + schritt, q.fieldIndex(S("POSID"))).toInt();
    const int quelle = ganzzahl(q, "ID");
    {
        Schalter still(z.beschaeftigt);
        f.ZeileVerschieben(ziel, quelle, schritt < 0, false);
        (f.*z.nummerieren)();
    }
    const bool summe = !feld(q, summenFeld).isNull();
    f.ActionZeileNachOben->setEnabled(ganzzahl(q, "POSID") >= 2 && summe);
    f.ActionZeileNachUnten->setEnabled((!text(q, "ARTNO").isEmpty() || !text(q, "ARTDESCR").isEmpty()) && summe);
}

// "Position kopieren": remembers the current line for one paste
template<class Frame> void zeileKopieren(Frame& f, fb::Query& q, const ZeilenZustand<Frame>& z)
{
    if (!z.aktiv || !q.active() || q.recNo() < 0)
        return;
    buchen(q);
    z.kopierteZeile = feld(q, "ID").value();
    f.ActionKopierenEinfuegen->setEnabled(true);
}

// "Position einfügen": the copied line before the current one, renumbered; one paste per copy
template<class Frame> void kopieEinfuegen(Frame& f, fb::Query& q, const ZeilenZustand<Frame>& z)
{
    if (!z.aktiv || !q.active() || !z.kopierteZeile.isValid() || q.recNo() < 0)
        return;
    buchen(q);
    {
        Schalter still(z.beschaeftigt);
        f.ZeileVerschieben(ganzzahl(q, "POSID"), z.kopierteZeile.toInt(), true, true);
        (f.*z.nummerieren)();
    }
    z.kopierteZeile = QVariant();
    f.ActionKopierenEinfuegen->setEnabled(false);
}

// the grid scrolled down to its end: one more blank line below the lines, the current line
// and the scroll position kept
template<class Frame> void leerzeileAmEnde(Frame& f, fb::Query& q, ui::GridView& view, const ZeilenZustand<Frame>& z)
{
    if (!z.aktiv || z.beschaeftigt || !q.active() || !amUnterenEnde(view))
        return;
    const int scroll = view.verticalScrollBar()->value();
    const QVariant aktuell = q.recNo() >= 0 ? feld(q, "ID").value() : QVariant();
    {
        Schalter still(z.beschaeftigt);
        buchen(q);
        f.LeereZeilenAnfuegen(1);
        q.refresh();
        if (aktuell.isValid())
            q.locate(S("ID"), aktuell);
    }
    view.verticalScrollBar()->setValue(scroll);
}

} // namespace positionen
