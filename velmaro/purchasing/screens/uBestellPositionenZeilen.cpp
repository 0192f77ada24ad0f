// The operations on the list of purchase-order lines: insert, delete, move, copy and paste,
// drag and drop within the grid, renumbering, more blank lines while scrolling and the
// stack fetch from the article master.
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/core/uDataModuleMain.h"
#include "velmaro/core/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/screens/uFormArtikelAuswahlFuerVorgaenge.h"
#include "velmaro/documents/screens/uPositionenBefehle.h"
#include "velmaro/documents/screens/uPositionenGemeinsam.h"
#include "velmaro/documents/screens/uPositionenTabelle.h"
#include "velmaro/purchasing/screens/uFrameBestellungPositionenBearbeiten.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>

#include <cmath>

using namespace positionen;

namespace {

const char* const kPositionMime = "application/x-velmaro-bestellposition";

} // namespace

void TFrameBestellungPositionenBearbeiten::BestellpositionenNummerieren(int bestellungID, fb::Transaction& transaktion)
{
    positionenNummerieren(transaktion, kBestellpositionen, bestellungID);
}

void TFrameBestellungPositionenBearbeiten::AktuelleBestellpositionenNummerieren()
{
    offeneZeilenNummerieren(
        *IBOQueryMOV_PURCHASE_POSITIONS, transaktion(), kBestellpositionen, bestellungID_, beschaeftigt_);
}

void TFrameBestellungPositionenBearbeiten::GridGescrollt()
{
    leerzeileAmEnde(*this, *IBOQueryMOV_PURCHASE_POSITIONS, *cxGridPositionsBearbeitungDBTableView1, zeilenZustand());
}

void TFrameBestellungPositionenBearbeiten::ZeileEinfuegen()
{
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    if (!aktiv_ || !q.active())
        return;
    buchen(q);
    int neueId = 0;
    {
        Schalter still(beschaeftigt_);
        const int n = q.recNo() >= 0 ? ganzzahl(q, "POSID") : 1;
        positionenNachruecken(transaktion(), kBestellpositionen, bestellungID_, n);
        neueId = int(DataModuleMain->IB_ConnectionMain.genId(S("MOV_PURP_PRIMARYKEY")));
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &transaktion());
        s.setSql(S("insert into MOV_PURCHASE_POSITIONS (ID, LOCATION, PURCHASEID, PURCHASENO, POSID, DELCOMPLETE, "
                   "DELAMOUNTDIFF, EDITUSER, EDITDATE) values (:ID, :LOCATION, :PURCHASEID, :PURCHASENO, :POSID, 0, 1, "
                   ":EDITUSER, :EDITDATE)"));
        s.paramByName(S("ID")).setInteger(neueId);
        s.paramByName(S("LOCATION")).setInteger(Global->Location->ID);
        s.paramByName(S("PURCHASEID")).setInteger(bestellungID_);
        s.paramByName(S("PURCHASENO")).setInteger(engine().BestellungNr);
        s.paramByName(S("POSID")).setInteger(n);
        s.paramByName(S("EDITUSER")).setInteger(Global->User->ID);
        s.paramByName(S("EDITDATE")).setDateTime(QDateTime::currentDateTime());
        s.execute();
        geaendert_ = true;
        q.refresh();
    }
    q.locate(S("ID"), neueId);
    zeileInitialisieren();
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    if (view->focusedRow() >= 0)
        view->setCurrentIndex(view->viewIndex(view->focusedRow(), view->columnIndex(S("AMOUNT"))));
    bearbeiten(q);
    if (q.state() != fb::DataSetState::Browse) {
        Schalter sperre(rechenSperre_);
        setzen(q, "AMOUNT", 1);
    }
    view->setFocus();
}

void TFrameBestellungPositionenBearbeiten::PositionLoeschen()
{
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    if (!aktiv_ || !q.active() || q.isEmpty())
        return;
    if (std::round(zahl(q, "DELAMOUNT")) > 0) {
        ui::showMessage({ ui::Icon::Information, S("Löschbestätigung..."),
            S("Diese Position wurde bereits geliefert und kann nicht mehr gelöscht werden!"), ui::buttons(ui::Ok) });
        return;
    }
    if (ui::showMessage({ ui::Icon::Question, S("Löschbestätigung..."),
            S("Soll der ausgewählte Datensatz wirklich gelöscht werden?"), ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return;
    ui::WaitCursor sanduhr;
    {
        Schalter still(beschaeftigt_);
        if (q.state() != fb::DataSetState::Browse)
            q.cancel();
        q.remove();
        geaendert_ = true;
    }
    AktuelleBestellpositionenNummerieren();
    GesamtwertBerechnen();
}

void TFrameBestellungPositionenBearbeiten::ZeileVerschieben(int ziel, int quellId, bool vor, bool kopieren)
{
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    // an open cell editor is closed keeping its value
    if (QWidget* fokus = QApplication::focusWidget(); fokus && fokus != cxGridPositionsBearbeitungDBTableView1
        && cxGridPositionsBearbeitungDBTableView1->isAncestorOf(fokus))
        cxGridPositionsBearbeitungDBTableView1->setFocus();
    buchen(q);
    aktiv_ = false;
    q.close();
    if (!vor)
        ++ziel;
    positionVerschieben(transaktion(), kBestellpositionen, bestellungID_, ziel, quellId, kopieren);
    q.open();
    q.locate(S("POSID"), ziel);
    aktiv_ = true;
    geaendert_ = true;
    if (kopieren)
        GesamtwertBerechnen();
}

void TFrameBestellungPositionenBearbeiten::ZeileFallenLassen(int zielZeile, int quellId, bool kopieren)
{
    fb::Query& q = *IBOQueryMOV_PURCHASE_POSITIONS;
    if (!aktiv_ || !q.active() || zielZeile < 0 || zielZeile >= q.rowCount())
        return;
    if (q.value(zielZeile, q.fieldIndex(S("ID"))).toInt() == quellId)
        return; // a line dropped on itself
    const int ziel = q.value(zielZeile, q.fieldIndex(S("POSID"))).toInt();
    Schalter still(beschaeftigt_);
    ZeileVerschieben(ziel, quellId, true, kopieren);
    AktuelleBestellpositionenNummerieren();
}

void TFrameBestellungPositionenBearbeiten::ZeileNachOben()
{
    zeileUmEinsVerschieben(*this, *IBOQueryMOV_PURCHASE_POSITIONS, -1, zeilenZustand(), "TOTAL");
}

void TFrameBestellungPositionenBearbeiten::ZeileNachUnten()
{
    zeileUmEinsVerschieben(*this, *IBOQueryMOV_PURCHASE_POSITIONS, 1, zeilenZustand(), "TOTAL");
}

void TFrameBestellungPositionenBearbeiten::ZeileKopieren()
{
    zeileKopieren(*this, *IBOQueryMOV_PURCHASE_POSITIONS, zeilenZustand());
}

void TFrameBestellungPositionenBearbeiten::KopieEinfuegen()
{
    kopieEinfuegen(*this, *IBOQueryMOV_PURCHASE_POSITIONS, zeilenZustand());
}

ZeilenZustand<TFrameBestellungPositionenBearbeiten> TFrameBestellungPositionenBearbeiten::zeilenZustand()
{
    return { aktiv_, beschaeftigt_, kopierteZeile_,
        &TFrameBestellungPositionenBearbeiten::AktuelleBestellpositionenNummerieren };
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
    IBOQueryArtikelliste->setFilter(QString());
    IBOQueryArtikelliste->setFiltered(false);
    if (ergebnis != 1)
        return;
    const QList<TArtikel> gewaehlt = uFormArtikelAuswahlFuerVorgaenge::ArtikellisteEinkauf();
    if (gewaehlt.isEmpty())
        return;
    {
        Schalter still(beschaeftigt_);
        LeereZeilenAnfuegen(int(gewaehlt.size()));
        q.refresh();
        // the first blank line after the last filled one
        q.last();
        while (q.recNo() > 0 && text(q, "ARTNO").isEmpty() && text(q, "ARTDESCR").isEmpty())
            q.prior();
        if (!text(q, "ARTNO").isEmpty() || !text(q, "ARTDESCR").isEmpty())
            q.next();
        fb::Query& k = kopf();
        for (qsizetype i = 0; i < gewaehlt.size(); ++i) {
            ArtikellistePositionieren(gewaehlt[i].ARTNO);
            q.edit();
            {
                Schalter sperre(rechenSperre_);
                setzen(q, "AMOUNT", 1);
            }
            setzen(q, "ARTNO", gewaehlt[i].ARTNO);
            Schalter sperre(rechenSperre_);
            if (feld(q, "DELAMOUNT").isNull())
                setzen(q, "DELAMOUNT", 0);
            if (feld(q, "DELDATE_PLANNED").isNull() && k.active() && !k.isEmpty())
                setzen(q, "DELDATE_PLANNED", feld(k, "DELDATE_PLANNED").value());
            q.post();
            if (i + 1 < gewaehlt.size())
                q.next();
        }
    }
    GesamtwertBerechnen();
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
        const bool bearbeitet = fokus && fokus != view && view->isAncestorOf(fokus);
        zeileZiehen(*view, q, e, kPositionMime, aktiv_ && !bearbeitet, dragStart_, dragZeile_);
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* d = static_cast<QDropEvent*>(e);
        const int zeile = view->viewRowOf(view->indexAt(d->position().toPoint()));
        if (aktiv_ && zeile >= 0 && d->mimeData()->hasFormat(S(kPositionMime)) && zeile != view->focusedRow())
            d->acceptProposedAction();
        else
            d->ignore();
        break;
    }
    case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        const int zeile = view->viewRowOf(view->indexAt(d->position().toPoint()));
        if (!d->mimeData()->hasFormat(S(kPositionMime)) || zeile < 0)
            break;
        ZeileFallenLassen(view->sourceRowOf(zeile), d->mimeData()->data(S(kPositionMime)).toInt(),
            d->modifiers() & Qt::ControlModifier);
        d->acceptProposedAction();
        break;
    }
    default:
        break;
    }
}

bool TFrameBestellungPositionenBearbeiten::eventFilter(QObject* o, QEvent* e)
{
    if (o == cxGridPositionsBearbeitungDBTableView1->viewport())
        rowDrag(e);
    else if (o == cxGridArtikelDBTableView1 && e->type() == QEvent::KeyPress
        && listenTaste(static_cast<QKeyEvent*>(e)->key()))
        return true;
    return ui::Frame::eventFilter(o, e);
}
