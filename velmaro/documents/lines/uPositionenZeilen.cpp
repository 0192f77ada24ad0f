// The line operations of the line-item editor: insert, delete, move, copy and paste, drag
// and drop within the grid, renumbering, the batch pick and the regeneration of the lines of
// a 1:1 invoice.
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/lines/uFormArtikelAuswahlFuerVorgaenge.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"
#include "velmaro/documents/lines/uPositionenBefehle.h"
#include "velmaro/documents/lines/uPositionenGemeinsam.h"
#include "velmaro/documents/lines/uPositionenTabelle.h"

#include <QDateTime>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

using namespace positionen;

namespace {

// The two mime types let rowDrag tell a dragged grid line from an article of the list, which
// follow different rules about where they may be dropped.
const char* const kPositionMime = "application/x-velmaro-auftragsposition";
const char* const kArtikelMime = "application/x-velmaro-artikel"; // a row of the article list
constexpr int kZiehSchwelle = 5; // pixels the mouse moves before a line is dragged

} // namespace

void TFrameVorgangsPositionenBearbeiten::AuftragspositionenNummerieren(int auftragID, fb::Transaction& transaktion)
{
    positionenNummerieren(transaktion, kAuftragspositionen, auftragID);
}

void TFrameVorgangsPositionenBearbeiten::AktuelleAuftragspositionenNummerieren()
{
    offeneNummerieren();
}

void TFrameVorgangsPositionenBearbeiten::PositionLoeschen()
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    if (!aktiv_ || !q.active() || q.isEmpty())
        return;
    // any delivered part keeps the line: delivery lines point to it
    if (angebotAuftragModus_ && zahl(q, "DELAMOUNT") != 0) {
        geliefertMelden();
        return;
    }
    QString frage;
    // Mode 0 only looks. The other modes would delete an open proposal before the user has
    // answered the question.
    if (bestellvorschlagPruefen(0) == 1)
        frage = S("Basierend auf dieser Position wurde ein Bestellvorschlag erzeugt, aus dem bereits eine Bestellung "
                  "erstellt wurde.\n\rSie müssen ggf. die Bestellung anpassen.\n\r\n\r");
    zeileLoeschenNachFrage(frage + S("Soll der ausgewählte Datensatz wirklich gelöscht werden?"));
}

void TFrameVorgangsPositionenBearbeiten::StapelHolen()
{
    if (!aktiv_)
        return;
    ui::WaitCursor sanduhr;
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    // The line being edited is posted before the picker opens, so the batch starts from a stored
    // line.
    buchen(q);
    const int ergebnis = uFormArtikelAuswahlFuerVorgaenge::AuswahlAnzeigen(0);
    {
        // the list again as it is now, all categories
        const QSignalBlocker still(ComboBoxArtikelKategorien);
        // Signals are blocked while the category changes, so the filter is set once, after the
        // refresh. This happens before the result is tested, because the list has to be restored
        // after a cancelled pick too.
        ComboBoxArtikelKategorien->setCurrentIndex(0);
        IBOQueryArtikelnummerLookup->refresh();
        ArtikelListenFilterSetzen();
    }
    if (ergebnis != 1)
        return;
    // The article numbers are copied into a list of their own, so inserting the lines does not
    // depend on the picker's list.
    QStringList nummern;
    for (const TArtikel& a : uFormArtikelAuswahlFuerVorgaenge::ArtikellisteVerkauf())
        nummern.append(a.ARTNO);
    if (nummern.isEmpty())
        return;
    fb::Query& auftrag = auftragskopf();
    stapelEinfuegen(nummern, [&](const QString& nummer) {
        // The quantity is set before the article number, because the take-over of an article
        // computes AMOUNT from INPUTAMOUNT and fetches the price for that quantity.
        setzen(q, "INPUTAMOUNT", 1);
        setzen(q, "ARTNO", nummer);
        // Delivered quantities start at 0 instead of null, and the order's delivery date fills in
        // only where the line has none; values already present stay.
        if (feld(q, "DELAMOUNT").isNull())
            setzen(q, "DELAMOUNT", 0);
        if (feld(q, "DELINPUTAMOUNT").isNull())
            setzen(q, "DELINPUTAMOUNT", 0);
        if (feld(q, "DELDATE").isNull() && !feld(auftrag, "DELDATE").isNull())
            setzen(q, "DELDATE", feld(auftrag, "DELDATE").value());
    });
}

// ------------------------------------------------------------------------------ 1:1 invoice

void TFrameVorgangsPositionenBearbeiten::rechnungPositionenErzeugen()
{
    // Rebuilds the delivery and invoice lines from the order: the old ones are deleted, then each
    // order line yields one delivery line and one invoice line and is marked as fully delivered.
    // Stock movements come last. All of it runs in the document's transaction, and an exception
    // leaves the method with the work half done, so the caller has to roll back.
    TDataModuleVorgaenge& e = engine();
    fb::Transaction& t = transaktion();
    fb::Connection& c = t.connection();
    const auto anweisung = [&](const char* sql) {
        auto s = std::make_unique<fb::Statement>(c, &t);
        s->setSql(S(sql));
        return s;
    };
    QDateTime lieferdatum;
    {
        auto s = anweisung("select ID, DELDATE FROM MOV_DELIVERIES where (ID=:ID)");
        s->paramByName(S("ID")).setInteger(e.LieferscheinID);
        s->execute();
        if (s->hasRow() && !s->fieldByName(S("DELDATE")).isNull())
            lieferdatum = s->fieldByName(S("DELDATE")).asDateTime();
    }
    // the note's stock issues go with its lines, so that they are booked once
    {
        // This must come before the delivery lines are deleted, because the movements are found
        // through those lines; afterwards the subselect would return nothing and the old movements
        // would remain.
        auto s = anweisung("delete from MOV_STOCKMOVEMENTS where DELPOSID in (select ID from MOV_DELIVERIES_POSITIONS "
                           "where DELID = :DELID)");
        s->paramByName(S("DELID")).setInteger(e.LieferscheinID);
        s->execute();
    }
    {
        auto s = anweisung("DELETE FROM MOV_DELIVERIES_POSITIONS where (DELID=:DELID)");
        s->paramByName(S("DELID")).setInteger(e.LieferscheinID);
        s->execute();
        auto r = anweisung("DELETE FROM MOV_INVOICES_POSITIONS where (INVID=:INVID)");
        r->paramByName(S("INVID")).setInteger(e.RechnungID);
        r->execute();
    }
    // INPUTAMOUNT and AMOUNT each appear twice among the values, so the invoiced quantities equal
    // the delivered ones and the line is complete from the start (INVCOMPLETE 1). A delivery of 5
    // is entered as 5 invoiced.
    auto lieferposition = anweisung(
        "insert into MOV_DELIVERIES_POSITIONS (ID, LOCATION, DELID, POSID, ORDERNO, ORDPOSID, AMOUNT, INPUTAMOUNT, "
        "INVINPUTAMOUNT, INVAMOUNT, INVCOMPLETE, TMPSELECT, TMPAMOUNT, EDITUSER, EDITDATE) values (:ID, :LOCATION, "
        ":DELID, :POSID, :ORDERNO, :ORDPOSID, :AMOUNT, :INPUTAMOUNT, :INPUTAMOUNT, :AMOUNT, 1, 0, 0, :EDITUSER, "
        ":EDITDATE)");
    auto rechnungsposition = anweisung(
        "insert into MOV_INVOICES_POSITIONS (ID, LOCATION, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO, DELDATE, "
        "AMOUNT, INPUTAMOUNT, ARTID, VATCODE, TOTAL, TOTALGROSSPROFIT, TMPSELECT, EDITUSER, EDITDATE) values (:ID, "
        ":LOCATION, :INVID, :POSID, :ORDPOSID, :ORDERNO, :DELPOSID, :DELNO, :DELDATE, :AMOUNT, :INPUTAMOUNT, :ARTID, "
        ":VATCODE, :TOTAL, :TOTALGROSSPROFIT, 0, :EDITUSER, :EDITDATE)");
    // The delivered quantities are taken from the row's own ordered ones inside the statement, so
    // nothing stays open: TMPAMOUNT becomes 0 and DELCOMPLETE 1.
    auto auftragsposition
        = anweisung("update MOV_ORDERS_POSITIONS set DELINPUTAMOUNT = INPUTAMOUNT, DELAMOUNT = AMOUNT, "
                    "TMPAMOUNT = 0, DELCOMPLETE = 1 where ID = :ID");
    fb::Query zeilen(c, &t);
    zeilen.setSql(S("SELECT * FROM MOV_ORDERS_POSITIONS where (ORDERNO=:ORDERNO) and (ORDERID=:ORDERID)"));
    zeilen.paramByName(S("ORDERNO")).setInteger(e.AuftragNr);
    zeilen.paramByName(S("ORDERID")).setInteger(e.AuftragID);
    zeilen.setFetchWholeRows(true);
    zeilen.open();
    // One time for the whole run, so that the lines written together carry the same EDITDATE.
    const QDateTime jetzt = QDateTime::currentDateTime();
    for (zeilen.first(); !zeilen.eof(); zeilen.next()) {
        // The id is drawn beforehand and not left to the insert, because the invoice line written
        // next refers to this delivery line in DELPOSID.
        const int lieferId = int(c.genId(S("MOV_DELP_PRIMARYKEY")));
        fb::Statement& l = *lieferposition;
        l.paramByName(S("ID")).setInteger(lieferId);
        l.paramByName(S("LOCATION")).setValue(feld(zeilen, "LOCATION").value());
        l.paramByName(S("DELID")).setInteger(e.LieferscheinID);
        // Both new lines take over the order line's position, so the three documents number their
        // lines alike, whatever order the query returns them in.
        l.paramByName(S("POSID")).setValue(feld(zeilen, "POSID").value());
        l.paramByName(S("ORDERNO")).setValue(feld(zeilen, "ORDERNO").value());
        l.paramByName(S("ORDPOSID")).setValue(feld(zeilen, "ID").value());
        l.paramByName(S("AMOUNT")).setValue(feld(zeilen, "AMOUNT").value());
        l.paramByName(S("INPUTAMOUNT")).setValue(feld(zeilen, "INPUTAMOUNT").value());
        l.paramByName(S("EDITUSER")).setInteger(Global->User->ID);
        l.paramByName(S("EDITDATE")).setDateTime(jetzt);
        l.execute();
        fb::Statement& r = *rechnungsposition;
        r.paramByName(S("ID")).setInteger(int(c.genId(S("MOV_INVP_PRIMARYKEY"))));
        r.paramByName(S("LOCATION")).setValue(feld(zeilen, "LOCATION").value());
        r.paramByName(S("INVID")).setInteger(e.RechnungID);
        r.paramByName(S("POSID")).setValue(feld(zeilen, "POSID").value());
        r.paramByName(S("ORDPOSID")).setValue(feld(zeilen, "ID").value());
        r.paramByName(S("ORDERNO")).setValue(feld(zeilen, "ORDERNO").value());
        r.paramByName(S("DELPOSID")).setInteger(lieferId);
        r.paramByName(S("DELNO")).setInteger(e.LieferscheinNr);
        // A note without a delivery date leaves the column null on the invoice line.
        r.paramByName(S("DELDATE")).setValue(lieferdatum.isValid() ? QVariant(lieferdatum) : QVariant());
        r.paramByName(S("AMOUNT")).setValue(feld(zeilen, "AMOUNT").value());
        r.paramByName(S("INPUTAMOUNT")).setValue(feld(zeilen, "INPUTAMOUNT").value());
        r.paramByName(S("ARTID")).setValue(feld(zeilen, "ARTID").value());
        r.paramByName(S("VATCODE")).setValue(feld(zeilen, "VATCODE").value());
        // The invoice line's total is the order line's TOTALNET_AD, also in a document entered
        // gross.
        r.paramByName(S("TOTAL")).setValue(feld(zeilen, "TOTALNET_AD").value());
        r.paramByName(S("TOTALGROSSPROFIT")).setValue(feld(zeilen, "TOTALGROSSPROFIT").value());
        r.paramByName(S("EDITUSER")).setInteger(Global->User->ID);
        r.paramByName(S("EDITDATE")).setDateTime(jetzt);
        r.execute();
        auftragsposition->paramByName(S("ID")).setValue(feld(zeilen, "ID").value());
        auftragsposition->execute();
    }
    zeilen.close();
    // The service receives only the note's id, number and date, so the delivery lines must already
    // be in the transaction when it is called. If no service is set, no movements are written and
    // that is not an error; a result of -1 ends the method with an exception.
    if (const auto& lager = VorgaengeDienste().LagerbewegungenAusLieferscheinErzeugen;
        lager && lager(t, e.LieferscheinID, e.LieferscheinNr, lieferdatum) == -1)
        throw std::runtime_error("Die Lagerbewegungen des Lieferscheins konnten nicht geschrieben werden.");
}

// ------------------------------------------------------------------------------ drag and drop

bool TFrameVorgangsPositionenBearbeiten::ArtikelFallenLassen(int zielZeile)
{
    // Refuses a drop outside the rows or on a line other than the focused one. The result decides
    // in rowDrag whether the drop event is accepted.
    if (!aktiv_ || zielZeile < 0 || zielZeile != cxGridPositionsBearbeitungDBTableView1->focusedRow())
        return false;
    // the list's article into the line, without moving on
    ArtikelAusListeUebernehmen();
    return true;
}

void TFrameVorgangsPositionenBearbeiten::artikelZiehen(QEvent* e)
{
    ui::GridView* liste = cxGridArtikelDBTableView1;
    fb::Query& a = *IBOQueryArtikelnummerLookup;
    if (e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        // A start point of (-1, -1) means that no drag is prepared; the move branch tests x for
        // this. A press of another button therefore also cancels an earlier start.
        listeZiehStart_ = m->button() == Qt::LeftButton ? m->position().toPoint() : QPoint(-1, -1);
        return;
    }
    if (e->type() != QEvent::MouseMove || listeZiehStart_.x() < 0)
        return;
    auto* m = static_cast<QMouseEvent*>(e);
    // Besides the held button and the distance, the list needs a current row, because the article
    // number is read from that row and not from the point under the mouse.
    if (!(m->buttons() & Qt::LeftButton) || !aktiv_ || a.recNo() < 0
        || (m->position().toPoint() - listeZiehStart_).manhattanLength() < kZiehSchwelle)
        return;
    // Cleared before exec, which processes events until the drop, so that further moves do not
    // begin another drag.
    listeZiehStart_ = QPoint(-1, -1);
    auto* daten = new QMimeData;
    // The drop checks just for the presence of this type; the article itself comes from the list's
    // current row, not from the text sent here.
    daten->setData(S(kArtikelMime), text(a, "ARTNO").toUtf8());
    auto* drag = new QDrag(liste);
    drag->setMimeData(daten);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void TFrameVorgangsPositionenBearbeiten::rowDrag(QObject*, QEvent* e)
{
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
        // aktiv_ goes in as the permission to drag, and dragStart_ and dragZeile_ carry the press
        // over to the later move events.
        zeileZiehen(*view, q, e, kPositionMime, aktiv_, dragStart_, dragZeile_);
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // grid lines go on another line, articles of the list on the current one only
        auto* d = static_cast<QDropEvent*>(e);
        const int zeile = view->viewRowOf(view->indexAt(d->position().toPoint()));
        // A grid line dropped on the focused row would go back to where it is, so it is refused
        // there, while an article is accepted on that row alone.
        const bool zeileGezogen = d->mimeData()->hasFormat(S(kPositionMime)) && zeile != view->focusedRow();
        const bool artikelGezogen = d->mimeData()->hasFormat(S(kArtikelMime)) && zeile == view->focusedRow();
        // Below the last line there is no row, and the drop is refused there. Ignoring the event
        // also gives the user the forbidden cursor.
        if (aktiv_ && zeile >= 0 && (zeileGezogen || artikelGezogen))
            d->acceptProposedAction();
        else
            d->ignore();
        break;
    }
    case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        // An article drop ends here whether it was taken or not, so it does not reach
        // zeileAbgelegt, which is given the mime type of the grid lines.
        if (d->mimeData()->hasFormat(S(kArtikelMime))) {
            if (ArtikelFallenLassen(view->viewRowOf(view->indexAt(d->position().toPoint()))))
                d->acceptProposedAction();
            break;
        }
        zeileAbgelegt(d, kPositionMime);
        break;
    }
    default:
        break;
    }
}
