// The operations on purchase orders: new, edit with the goods receipt the window asks for,
// delete, print, the delivered quantities and state from the goods receipts, and the delete
// of a purchase proposal.
#include "platform/fb/Statement.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uOperationsRahmen.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"

#include <QDateTime>

using namespace vorgangsrahmen;

namespace {

// Results of the order window that also ask for a goods receipt. They are not the values of
// PURCHASESTATE, where 20 is partly and 30 completely delivered.
constexpr int Teillieferung = 20, Komplettlieferung = 21;

void bestellungArt(TDataModuleVorgaenge& e)
{
    e.Vorgangsart = vaBestellung;
    e.AktuelleTextbausteinArt = tbBestellung;
}

// One empty line in the new purchase order, so that the window opens on a line.
void leerePositionAnhaengen(TDataModuleVorgaenge& e)
{
    fb::Query pos(e.Verbindung(), &e.IB_TransactionVorgang);
    pos.setSql(QStringLiteral("select * from MOV_PURCHASE_POSITIONS where PURCHASEID = :PURCHASEID"));
    pos.setRequestLive(true);
    pos.setGeneratorLinks({ QStringLiteral("ID=MOV_PURP_PRIMARYKEY") });
    pos.paramByName(QStringLiteral("PURCHASEID")).setInteger(e.BestellungID);
    pos.open();
    pos.append();
    pos.fieldByName(QStringLiteral("LOCATION")).setInteger(Global->Location->ID);
    pos.fieldByName(QStringLiteral("PURCHASEID")).setInteger(e.BestellungID);
    pos.fieldByName(QStringLiteral("POSID")).setInteger(0);
    pos.fieldByName(QStringLiteral("ARTDESCR")).setString(QString());
    pos.post();
}

// The goods receipt the window asked for (20 partial, 21 complete), in a unit of work of its
// own that it commits when the receipt succeeded.
void wareneingang(TDataModuleVorgaenge& e, int id, int art)
{
    // The same transaction object as the editor's, but abschliessen has committed the order
    // before, so a rollback here undoes the receipt only.
    fb::Transaction& t = e.IB_TransactionVorgang;
    const int status
        = feldwerte::Zeile(e.Verbindung(), t, QStringLiteral("select PURCHASESTATE from MOV_PURCHASE where ID = :ID"),
            QStringLiteral("ID"), id)["PURCHASESTATE"]
              .toInt();
    // The state is read from the database again, not taken from the window. A completely delivered
    // order gets a notice instead of another receipt, and the reading transaction is ended before
    // the message waits for the user.
    if (status == bsKomplettGeliefert) {
        Zuruecknehmen(t);
        VorgangFragen({ .art = TVorgangsFrage::Art::Hinweis,
            .titel = QStringLiteral("Lieferung zur Bestellung..."),
            .text = QStringLiteral("Diese Bestellung ist bereits komplett geliefert worden!"),
            .normalerCursor = true });
        return;
    }
    const TVorgaengeDienste& d = VorgaengeDienste();
    // Stays 0 when the service for the chosen receipt is not registered, which leads to the
    // rollback below like a cancelled or failed receipt.
    int ergebnis = 0;
    if (art == Teillieferung && d.LagerbewegungenNeu)
        ergebnis = d.LagerbewegungenNeu(0, id, t);
    else if (art == Komplettlieferung && d.BestellungKomplettlieferung)
        ergebnis = d.BestellungKomplettlieferung(id, true, t);
    // Only exactly 1 counts as success; the services themselves work in t without this routine
    // relying on a commit of theirs.
    if (ergebnis == 1)
        t.commit();
    else
        Zuruecknehmen(t);
}

// Saves and commits after OK and the goods-receipt buttons, else drops the window's work;
// then runs the goods receipt. id (when given) takes the saved order.
int abschliessen(TDataModuleVorgaenge& e, int fenster, int* id)
{
    fb::Query& kopf = e.IBOQueryMOV_PURCHASE;
    if (!Gespeichert(fenster)) {
        // The pending edit in the header is dropped first, then the transaction that holds the
        // rows already posted.
        AenderungVerwerfen(kopf);
        Zuruecknehmen(e.IB_TransactionVorgang);
        if (id)
            *id = 0;
        // Normally 0. The engine's flag turns it into 1 when something of the document was
        // committed while the window was open, although the last changes were dropped; id is 0 in
        // both cases.
        return e.VorgangFestgeschrieben ? 1 : 0;
    }
    e.VorgangSpeichern();
    e.IB_TransactionVorgang.commit();
    // Copied from the engine before the goods receipt runs, which may use the engine's shared
    // state itself.
    const int bestellung = e.BestellungID;
    if (id)
        *id = bestellung;
    if (fenster == Teillieferung || fenster == Komplettlieferung) {
        // The receipt changes the order's row in the database, so the header must not stay open on
        // the old values.
        kopf.close();
        wareneingang(e, bestellung, fenster);
    }
    // The window's result is returned however the receipt ended: the order itself is saved by
    // then.
    return fenster;
}

// Puts the engine on one existing order. Print, edit and abschliessen take the order from this
// shared state, so it must run before Report_DatenFuellen and the window. The header is closed
// before its key changes, so that open reads the new row.
void bestellungOeffnen(TDataModuleVorgaenge& e, int id)
{
    bestellungArt(e);
    e.BestellungID = id;
    fb::Query& kopf = e.IBOQueryMOV_PURCHASE;
    kopf.close();
    e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&kopf);
    kopf.paramByName(QStringLiteral("ID")).setInteger(id);
    kopf.open();
    e.BestellungNr = feldwerte::ganz(kopf, "PURCHASENO");
}

} // namespace

// Builds the order in the document transaction first and then shows it: defaults and number, one
// empty line, report data, window, and last abschliessen, which saves or drops everything. id is 0
// unless the order was saved.
int BestellungNeu(int& id, int lieferantID)
{
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    id = 0;
    e.IB_TransactionVorgang.refresh(true);
    Zustand zustand(e);
    fb::Query& kopf = e.IBOQueryMOV_PURCHASE;
    const int ergebnis = MitRuecknahme(e, { &kopf }, [&] {
        bestellungArt(e);
        kopf.close();
        e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&kopf);
        // a full number range has been reported: no window, as after a cancel
        int fenster = EditorAbgebrochen;
        // With a result other than 1 the window is skipped and fenster keeps the cancel value, so
        // abschliessen drops what was begun.
        if (e.StandardwerteSetzen_Bestellung(lieferantID) == 1) {
            leerePositionAnhaengen(e);
            e.PositionenBearbeitbar = true;
            e.DatenEinfaerben = true;
            e.Report_DatenFuellen();
            fenster = Editor(VorgaengeDienste().BestellungZeigen);
            e.Report_DatenSchliessen();
        }
        return abschliessen(e, fenster, &id);
    });
    // After MitRuecknahme, so that the header is closed on the failing path as well.
    kopf.close();
    return ergebnis;
}

// ungespeichert says that the document transaction already holds uncommitted work on this order,
// for instance one just created; the editor's outcome then decides about that work too. Returns
// InBenutzung without opening anything when the order is being edited elsewhere.
int BestellungBearbeiten(int id, bool ungespeichert)
{
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    Zustand zustand(e);
    // the probe's refresh would commit what is still to be decided in the editor
    if (InBenutzungGemeldet(e, e.BestellungDatenSatzInBearbeitung(id, &e.IB_TransactionVorgang, !ungespeichert)))
        return InBenutzung;
    zustand.leeren();
    fb::Query& kopf = e.IBOQueryMOV_PURCHASE;
    const int ergebnis = MitRuecknahme(e, { &kopf }, [&] {
        bestellungOeffnen(e, id);
        const int lieferant = feldwerte::ganz(kopf, "SUPPLIERID");
        // An order without a supplier has nothing to look up; the supplier fields then stay as
        // they are after zustand.leeren.
        if (lieferant >= 1) {
            feldwerte::Zeile l(e.Verbindung(), e.IB_TransactionVorgang,
                QStringLiteral("select ID, DISCOUNT, VATFREE from BAS_SUPPLIER where (ID=:ID)"), QStringLiteral("ID"),
                lieferant);
            e.LieferantID = lieferant;
            e.LieferantRabatt = l["DISCOUNT"].toDouble();
            e.LieferantMwstFrei = l["VATFREE"].toInt() == 1;
        }
        e.DatenEinfaerben = true;
        // Passed to abschliessen in place of a window result when the order has no lines to show,
        // so both cases share one way out.
        int fenster = KeinePositionen;
        if (e.Report_DatenFuellen() < 1) {
            KeinePositionenMelden(true, QStringLiteral("\"Vorgang\"Bearbeiten"));
        } else {
            e.PositionenBearbeitbar = true;
            fenster = Editor(VorgaengeDienste().BestellungZeigen);
        }
        e.Report_DatenSchliessen();
        // The caller already knows the order's ID, so none is handed back.
        return abschliessen(e, fenster, nullptr);
    });
    kopf.close();
    return ergebnis;
}

// Works in the given transaction or in one chosen by Loescheinheit. fragen switches both the
// confirmation and the error message, so false suits a delete that is one step of a larger
// operation.
bool BestellungLoeschen(int id, fb::Transaction* transaktion, bool fragen)
{
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    Loescheinheit einheit(e, transaktion, QStringLiteral("BESTELLUNG_LOESCHEN"));
    fb::Transaction& t = einheit.transaktion();
    // The frame gets three steps: the check whether the order is in use, the delete itself, and
    // the message for a failure. The delete step returns false when the user declines, before
    // anything was changed.
    return LoeschenImRahmen(
        einheit, [&] { return e.BestellungDatenSatzInBearbeitung(id, &t, true); },
        [&] {
            if (fragen
                && !JaGewaehlt(QStringLiteral("Löschbestätigung..."),
                    QStringLiteral("Soll der ausgewählte Datensatz wirklich gelöscht werden?")))
                return false;
            // the proposals the order was made from are proposed again; order, lines and proposals
            // change in one unit of work
            fb::Statement s(e.Verbindung(), &t);
            // The order matters: the first statement finds the proposals through the lines, so it
            // must run while the lines still exist, and the lines go before the header they belong
            // to.
            for (const char* sql :
                { "update MOV_PURCHASE_ADVICES set PURCHASEPOSID = null, REALPURCHASEDATE = null where "
                  "PURCHASEPOSID in (select ID from MOV_PURCHASE_POSITIONS where PURCHASEID = :ID)",
                    "delete from MOV_PURCHASE_POSITIONS WHERE PURCHASEID = :ID",
                    "delete from MOV_PURCHASE WHERE ID = :ID" }) {
                s.setSql(QString::fromLatin1(sql));
                s.paramByName(QStringLiteral("ID")).setInteger(id);
                s.execute();
            }
            return true;
        },
        [&] {
            if (fragen)
                VorgangMelden({ .titel = QStringLiteral("Bestellung löschen..."),
                    .text
                    = QStringLiteral("In der Funktion \"BestellungLoeschen\" ist ein Fehler aufgetreten.\n\r\n\rDie "
                                     "Bestellung konnte nicht gelöscht werden!") });
        });
}

int BestellungDrucken(int id, bool vorschau, bool dialog, bool festschreiben)
{
    constexpr int Fehlgeschlagen = -1;
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    Zustand zustand(e);
    fb::Query& kopf = e.IBOQueryMOV_PURCHASE;
    const int ergebnis = MitRuecknahme(e, { &kopf }, [&] {
        bestellungOeffnen(e, id);
        // The supplier table is opened only for an order that has a supplier; its VAT exemption
        // must be known before the report data is filled.
        if (feldwerte::ganz(kopf, "SUPPLIERID") > 0) {
            e.IBOTableBAS_SUPPLIER.open();
            e.LieferantMwstFrei = feldwerte::ganz(e.IBOTableBAS_SUPPLIER, "VATFREE") == 1;
        }
        // Fewer than 1 means there are no lines to print.
        if (e.Report_DatenFuellen() < 1) {
            KeinePositionenMelden(false, QStringLiteral("\"Vorgang\"Drucken"));
            return Fehlgeschlagen;
        }
        const auto& fenster = VorgaengeDienste().Vorgangsdruck_Bestellung;
        // A print window that is not registered counts as a failed output.
        if ((fenster ? fenster(vorschau, dialog) : 0) != 1) {
            // a failed output leaves neither its changes nor its row locks behind
            Zuruecknehmen(e.IB_TransactionVorgang);
            return Fehlgeschlagen;
        }
        // Without festschreiben the changes made while printing stay open in the document
        // transaction, and the caller commits or discards them.
        if (festschreiben)
            e.IB_TransactionVorgang.commit();
        return 1;
    });
    // Outside the guarded part, so report data and header are closed after a failure too.
    e.Report_DatenSchliessen();
    kopf.close();
    return ergebnis;
}

// Recalculates one order line from its stock movements and then the state of its order. It starts
// from the stored sums instead of adding a difference, so it can be repeated and also fits after a
// movement was deleted. It must run in the transaction that holds the movement, as it would miss
// the uncommitted row otherwise. Exceptions do not leave it, and it neither commits nor rolls
// back.
void Bestellung_PositionenUndStatusAktualisieren(int positionID, bool meldungen, fb::Transaction& t)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Connection& v = e.Verbindung();
    try {
        const QDateTime heute(e.Heute(), QTime(0, 0));
        fb::Statement s(v, &t);
        s.setSql(QStringLiteral("select sum(AMOUNT) as SUMMELAGERBEWEGUNGEN from MOV_STOCKMOVEMENTS where "
                                "PURCHASEPOSID = :PURCHASEPOSID"));
        s.paramByName(QStringLiteral("PURCHASEPOSID")).setInteger(positionID);
        s.execute();
        // A line without movements gives a null sum, which counts as 0.
        const double geliefert = s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asDouble() : 0.0;
        s.setSql(QStringLiteral("update MOV_PURCHASE_POSITIONS set DELAMOUNT=:DELAMOUNT where ID = :ID"));
        s.paramByName(QStringLiteral("DELAMOUNT")).setDouble(geliefert);
        s.paramByName(QStringLiteral("ID")).setInteger(positionID);
        s.execute();

        // the line is complete once its quantity is received (or more)
        feldwerte::Zeile zeile(v, t,
            QStringLiteral("select ID, PURCHASEID, AMOUNT, DELAMOUNT from MOV_PURCHASE_POSITIONS where ID = :ID"),
            QStringLiteral("ID"), positionID);
        const int bestellung = zeile["PURCHASEID"].toInt();
        // With 10 ordered and 4 received, 6 are open and the line is reset to incomplete; with 10
        // or 12 received nothing is open and it is complete. The real delivery date is cleared in
        // the first case, so that a returned receipt leaves no old date behind.
        if (zeile["AMOUNT"].toDouble() - zeile["DELAMOUNT"].toDouble() > 0) {
            s.setSql(
                QStringLiteral("update MOV_PURCHASE_POSITIONS set DELCOMPLETE=0, DELDATE_REAL = null where ID = :ID"));
        } else {
            s.setSql(QStringLiteral(
                "update MOV_PURCHASE_POSITIONS set DELCOMPLETE=1, DELDATE_REAL=:DELDATE_REAL where ID = :ID"));
            s.paramByName(QStringLiteral("DELDATE_REAL")).setDateTime(heute);
        }
        s.paramByName(QStringLiteral("ID")).setInteger(positionID);
        s.execute();

        // the order's state; nothing received counts as not delivered, also when nothing was ordered
        s.setSql(QStringLiteral("select sum(AMOUNT) as ANZAHL, sum(DELAMOUNT) as GELIEFERT from MOV_PURCHASE_POSITIONS "
                                "where PURCHASEID = :PURCHASEID"));
        s.paramByName(QStringLiteral("PURCHASEID")).setInteger(bestellung);
        s.execute();
        // These sums already include the DELAMOUNT written above, as the statement runs in the
        // same transaction.
        const double anzahl = s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asDouble() : 0.0;
        const double gesamt = s.hasRow() && !s.fields(1).isNull() ? s.fields(1).asDouble() : 0.0;
        // Lines of 10 and 5 with 10 and 0 received give 15 against 10, hence state 20; with 15
        // received the state is 30. The test for 0 must come first, since 0 ordered against 0
        // received would otherwise end as complete.
        if (gesamt == 0) {
            s.setSql(QStringLiteral("update MOV_PURCHASE set PURCHASESTATE=10, DELDATE_REAL=null where ID = :ID"));
        } else if (anzahl > gesamt) {
            s.setSql(QStringLiteral("update MOV_PURCHASE set PURCHASESTATE=20, DELDATE_REAL=null where ID = :ID"));
        } else {
            s.setSql(
                QStringLiteral("update MOV_PURCHASE set PURCHASESTATE=30, DELDATE_REAL=:DELDATE_REAL where ID = :ID"));
            // The text chosen above decides which parameters exist: only the completing update has
            // a date, while ID is set for all three below.
            s.paramByName(QStringLiteral("DELDATE_REAL")).setDateTime(heute);
        }
        s.paramByName(QStringLiteral("ID")).setInteger(bestellung);
        s.execute();
    } catch (const std::exception&) {
        // the caller's transaction is left to the caller
        if (meldungen)
            VorgangMelden({ .titel = QStringLiteral("Fehler..."),
                .text = QStringLiteral("Beim Aktualisieren der Bestellung bzw. der Bestellpositionen ist ein Fehler "
                                       "aufgetreten!\n\rAktualisierung nicht erfolgreich!") });
    }
}

// Removes a single proposal without touching a purchase order. It does not commit, neither in the
// given transaction nor in the main one it falls back to.
unsigned char BestellVorschlagLoeschen(int id, fb::Transaction* transaktion, bool fragen)
{
    constexpr unsigned char Geloescht = 1, Abgelehnt = 0, Fehler = 255;
    try {
        fb::Transaction& t = transaktion ? *transaktion : DataModuleMain->IB_TransactionMain();
        if (fragen
            && !JaGewaehlt(QStringLiteral("Löschbestätigung"),
                QStringLiteral("Soll dieser Bestellvorschlag wirklich gelöscht werden?")))
            return Abgelehnt;
        // The connection comes from the chosen transaction, so the statement fits whichever of the
        // two is used.
        fb::Statement s(t.connection(), &t);
        s.setSql(QStringLiteral("delete from MOV_PURCHASE_ADVICES where ID = :ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(id);
        s.execute();
        // The number of deleted rows is not checked: a proposal that no longer exists gives 1 too.
        return Geloescht;
    } catch (const std::exception& e) {
        // Without the question the caller learns of the failure only through the result 255.
        if (fragen)
            VorgangMelden({ .titel = QStringLiteral("Fehler..."),
                .text = QStringLiteral("Fehler in der Funktion \"BestellVorschlagLoeschen\"!\r\n(%1)")
                            .arg(QString::fromUtf8(e.what())) });
        return Fehler;
    }
}
