// The operations on the list of purchase-order lines: insert, delete, move, copy and paste,
// drag and drop within the grid, renumbering, more blank lines while scrolling and the
// stack fetch from the article master.
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/lines/uFormArtikelAuswahlFuerVorgaenge.h"
#include "velmaro/documents/lines/uPositionenBefehle.h"
#include "velmaro/documents/lines/uPositionenGemeinsam.h"
#include "velmaro/documents/lines/uPositionenTabelle.h"
#include "velmaro/purchasing/screens/uFrameBestellungPositionenBearbeiten.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

#include <cmath>

using namespace positionen;

namespace {

// Written by the drag started in rowDrag and asked for again on DragEnter and DragMove, so drags
// carrying some other format are refused there.
const char* const kPositionMime = "application/x-velmaro-bestellposition";

} // namespace

void TFrameBestellungPositionenBearbeiten::BestellpositionenNummerieren(int bestellungID, fb::Transaction& transaktion)
{
    positionenNummerieren(transaktion, kBestellpositionen, bestellungID);
}

void TFrameBestellungPositionenBearbeiten::AktuelleBestellpositionenNummerieren()
{
    offeneNummerieren();
}

void TFrameBestellungPositionenBearbeiten::PositionLoeschen()
{
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    if (!aktiv_ || !q.active() || q.isEmpty())
        return;
    // The delivered amount is rounded before the test: 0.4 becomes 0 and the question follows, 0.5
    // becomes 1 and the line stays, with a message instead.
    if (std::round(zahl(q, "DELAMOUNT")) > 0) {
        geliefertMelden();
        return;
    }
    zeileLoeschenNachFrage(S("Soll der ausgewählte Datensatz wirklich gelöscht werden?"));
}

void TFrameBestellungPositionenBearbeiten::StapelHolen()
{
    if (!aktiv_)
        return;
    ui::WaitCursor sanduhr;
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    buchen(q);
    const int ergebnis = uFormArtikelAuswahlFuerVorgaenge::AuswahlAnzeigen(1);
    kategorienLesen();
    // Stands before the result check on purpose: the article list loses its filter even when the
    // selection was cancelled.
    IBOQueryArtikelliste->setFilter(QString());
    IBOQueryArtikelliste->setFiltered(false);
    if (ergebnis != 1)
        return;
    QStringList nummern;
    for (const TArtikel& a : uFormArtikelAuswahlFuerVorgaenge::ArtikellisteEinkauf())
        nummern.append(a.ARTNO);
    if (nummern.isEmpty())
        return;
    fb::Query& k = kopf();
    // the typed number takes the article's data; the rest is set and saved under the guard
    stapelEinfuegen(
        nummern,
        [&](const QString& nummer) {
            {
                // The inner block ends this guard before ARTNO is set. Setting the number under
                // the guard as well would hold back the reaction that fetches the article's data.
                Schalter sperre(rechenSperre_);
                setzen(q, "AMOUNT", 1);
            }
            setzen(q, "ARTNO", nummer);
            Schalter sperre(rechenSperre_);
            // Only empty fields get a default, so what setting ARTNO has already filled in is
            // kept. The planned date comes from the order's header and stays empty when no header
            // record is open.
            if (feld(q, "DELAMOUNT").isNull())
                setzen(q, "DELAMOUNT", 0);
            if (feld(q, "DELDATE_PLANNED").isNull() && k.active() && !k.isEmpty())
                setzen(q, "DELDATE_PLANNED", feld(k, "DELDATE_PLANNED").value());
        },
        true);
}

// ------------------------------------------------------------------------------ drag and drop

void TFrameBestellungPositionenBearbeiten::rowDrag(QEvent* e)
{
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove: {
        // no drag while a cell is being edited
        QWidget* fokus = QApplication::focusWidget();
        // A cell editor is a child widget of the grid. Focus on the grid itself is therefore no
        // editing, while focus on a child blocks the drag, so that selecting text with the mouse
        // does not move the line.
        const bool bearbeitet = fokus && fokus != view && view->isAncestorOf(fokus);
        zeileZiehen(*view, q, e, kPositionMime, aktiv_ && !bearbeitet, dragStart_, dragZeile_);
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* d = static_cast<QDropEvent*>(e);
        // Positions outside the rows give a negative row and are ignored, as is the focused row,
        // where a drop would move nothing.
        const int zeile = view->viewRowOf(view->indexAt(d->position().toPoint()));
        if (aktiv_ && zeile >= 0 && d->mimeData()->hasFormat(S(kPositionMime)) && zeile != view->focusedRow())
            d->acceptProposedAction();
        else
            d->ignore();
        break;
    }
    case QEvent::Drop:
        zeileAbgelegt(static_cast<QDropEvent*>(e), kPositionMime);
        break;
    default:
        break;
    }
}

bool TFrameBestellungPositionenBearbeiten::eventFilter(QObject* o, QEvent* e)
{
    // Mouse and drag events of the viewport are only looked at here and still go on to the base
    // class. A key is swallowed only when listenTaste has handled it, otherwise the article list
    // treats it as usual.
    if (o == cxGridPositionsBearbeitungDBTableView1->viewport())
        rowDrag(e);
    else if (o == cxGridArtikelDBTableView1 && e->type() == QEvent::KeyPress && aktiv_ && IBOQueryArtikelliste->active()
        && listenTaste(static_cast<QKeyEvent*>(e)->key()))
        return true;
    return ui::Frame::eventFilter(o, e);
}
