/*
 * Moves quantities along the chain of order position, delivery-note position and invoice position,
 * and back again, by SQL in the caller's transaction. The user's choice is read from the rows
 * themselves: TMPSELECT marks a position and TMPAMOUNT holds its open or proposed quantity. A move
 * writes the target row, then the counters of the source row through erledigtSchreiben or
 * zurueckSchreiben, and has the engine recompute the document's state afterwards. The functions
 * neither commit nor roll back, so the caller decides what happens to marks and rows already
 * written when a result other than Erledigt comes back.
 */
#include "velmaro/documents/partial/uTeilmengen.h"

#include "platform/fb/Statement.h"
#include "platform/rtl/Money.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uPositionsBetraege.h"

#include <QDateTime>
#include <QList>
#include <QVariantMap>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace teilmengen {

namespace {

using Parameter = std::initializer_list<std::pair<const char*, QVariant>>;

// Runs one statement with its values bound by name; each name in the list must occur in the SQL
// text. Errors leave as exceptions.
void ausfuehren(fb::Transaction& t, const QString& sql, Parameter parameter)
{
    fb::Statement s(DataModuleVorgaenge->Verbindung(), &t);
    s.setSql(sql);
    for (const auto& [name, wert] : parameter)
        s.paramByName(QString::fromLatin1(name)).setValue(wert);
    s.execute();
}

// every row of a select with the columns named, in the order returned
QList<QVariantMap> zeilen(
    fb::Transaction& t, const QString& sql, Parameter parameter, std::initializer_list<const char*> spalten)
{
    // The result is copied completely before returning, so callers can update the same table while
    // they walk through the list.
    fb::Cursor c(DataModuleVorgaenge->Verbindung(), &t);
    c.setSql(sql);
    for (const auto& [name, wert] : parameter)
        c.paramByName(QString::fromLatin1(name)).setValue(wert);
    QList<QVariantMap> ergebnis;
    for (c.open(); !c.eof(); c.next()) {
        QVariantMap z;
        // The names are those of the result set, so a column renamed in the select is listed under
        // its alias, such as AKTPREIS.
        for (const char* s : spalten)
            z.insert(QString::fromLatin1(s), feldwerte::wert(c, s));
        ergebnis.append(z);
    }
    return ergebnis;
}

// A null or absent column gives 0, and so does an empty map, which stands for a position that was
// not found.
double d(const QVariantMap& z, const char* spalte)
{
    return z.value(QString::fromLatin1(spalte)).toDouble();
}
// a quantity of a column, exact; quantities are compared and kept to two decimals, as they are
// entered
rtl::Money m(const QVariantMap& z, const char* spalte)
{
    return rtl::Money::fromDouble(d(z, spalte));
}
int i(const QVariantMap& z, const char* spalte)
{
    return z.value(QString::fromLatin1(spalte)).toInt();
}

// the quantity formula of the order position applied to a quantity
double menge(const QVariantMap& auftragsposition, double eingabe)
{
    // Turns the entered quantity (the INPUTAMOUNT columns) into the calculated one (the AMOUNT
    // columns). The factors come from the order position even when a delivery note or invoice row
    // is written, so the whole chain uses the same formula.
    return DataModuleVorgaenge->MengenVerechnen(i(auftragsposition, "ARTID"), eingabe,
        d(auftragsposition, "INPUTVALUE1"), d(auftragsposition, "INPUTVALUE2"), d(auftragsposition, "INPUTVALUE3"),
        d(auftragsposition, "INPUTVALUE4"), d(auftragsposition, "INPUTVALUE5"));
}

// Reads one order position with its price, counters and formula values; the map is empty when the
// ID is null or no longer exists, and callers either test for that or go on with zeros.
QVariantMap auftragsposition(fb::Transaction& t, const QVariant& id)
{
    const auto z = zeilen(t,
        QStringLiteral("select ID, ORDERID, ORDERNO, ARTID, VATCODE, PRICENET_AD as AKTPREIS, PURCHASEPRICE, "
                       "INPUTAMOUNT, DELINPUTAMOUNT, TMPAMOUNT, INPUTVALUE1, INPUTVALUE2, INPUTVALUE3, "
                       "INPUTVALUE4, INPUTVALUE5 from MOV_ORDERS_POSITIONS where ID = :ID"),
        { { "ID", id } },
        { "ID", "ORDERID", "ORDERNO", "ARTID", "VATCODE", "AKTPREIS", "PURCHASEPRICE", "INPUTAMOUNT", "DELINPUTAMOUNT",
            "TMPAMOUNT", "INPUTVALUE1", "INPUTVALUE2", "INPUTVALUE3", "INPUTVALUE4", "INPUTVALUE5" });
    return z.isEmpty() ? QVariantMap() : z.first();
}

// Draws the next value of a Firebird generator. Generators work outside transaction control: a
// rollback leaves a gap, but two users never get the same ID. RDB$DATABASE serves as a table with
// exactly one row.
int generator(fb::Transaction& t, const char* name)
{
    fb::Cursor c(DataModuleVorgaenge->Verbindung(), &t);
    c.setSql(QStringLiteral("select gen_id(%1, 1) as ID from RDB$DATABASE").arg(QLatin1String(name)));
    c.open();
    return feldwerte::ganz(c, "ID");
}

// Gives the position number after the highest one: 4 gives 5. A document without positions returns
// null for max, which reads as 0 and gives 1.
int naechsteNummer(fb::Transaction& t, const QString& sql, const char* parameter, int id)
{
    const auto z = zeilen(t, sql, { { parameter, id } }, { "MAXID" });
    const int hoechste = z.isEmpty() ? 0 : i(z.first(), "MAXID");
    return hoechste < 1 ? 1 : hoechste + 1;
}

// the order's delivery state is counted under the hourglass (the engine sets no cursor)
void lieferstatus(TDataModuleVorgaenge& e, fb::Transaction& t, int auftragID)
{
    // The hourglass lasts as long as this object, so it ends with the function, also when the
    // engine throws.
    const ui::WaitCursor warten;
    e.LieferstatusAktualisieren(auftragID, &t);
}

void keineAuswahl()
{
    ui::showMessage({ ui::Icon::Information, QStringLiteral("Fehlende Angaben..."),
        QStringLiteral("Sie haben keine Positionen ausgewählt!"), ui::buttons(ui::Ok) });
}

void inBearbeitung()
{
    MeldungAnzeigen(QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"));
}

// Has to match the columns of both selects that read delivery-note positions with it.
const std::initializer_list<const char*> LieferSpalten
    = { "ID", "DELID", "ORDPOSID", "ORDERNO", "INPUTAMOUNT", "INVINPUTAMOUNT", "TMPAMOUNT", "INVCOMPLETE", "POSID" };

// the ticked positions of a delivery note not completely invoiced (alle: every such one is
// ticked first); empty after telling the user
QList<QVariantMap> gewaehlteLieferpositionen(fb::Transaction& t, int lieferscheinID, bool alle)
{
    // Only the mark is set; the quantity in TMPAMOUNT stays as it is and is what the callers go
    // by.
    if (alle)
        ausfuehren(t,
            QStringLiteral("update MOV_DELIVERIES_POSITIONS set TMPSELECT=1 where (DELID=:ID) and (INVCOMPLETE = 0)"),
            { { "ID", lieferscheinID } });
    // a completely invoiced position cannot move, also not through a leftover mark
    const auto auswahl = zeilen(t,
        QStringLiteral("select ID, DELID, ORDPOSID, ORDERNO, INPUTAMOUNT, INVINPUTAMOUNT, TMPAMOUNT, INVCOMPLETE, "
                       "POSID from MOV_DELIVERIES_POSITIONS where (DELID = :ID) and (TMPSELECT = 1) and "
                       "(INVCOMPLETE = 0) order by POSID"),
        { { "ID", lieferscheinID } }, LieferSpalten);
    // The message is shown here, so callers return KeineAuswahl without telling the user again.
    if (auswahl.isEmpty())
        keineAuswahl();
    return auswahl;
}

// the columns of a position that count what the next document took of it: the delivered
// quantity of an order position, the invoiced quantity of a delivery-note position
struct Folgespalten
{
    // The table whose rows carry the counters; its rows also need INPUTAMOUNT, TMPAMOUNT and
    // TMPSELECT.
    const char* tabelle;
    // The quantity taken so far, in entered units and comparable with INPUTAMOUNT.
    const char* menge;
    // The same quantity after the position's formula; it is not a sum of money.
    const char* betrag;
    // Set to 1 once the whole quantity is taken, else 0.
    const char* komplett;
};
const Folgespalten Geliefert { "MOV_ORDERS_POSITIONS", "DELINPUTAMOUNT", "DELAMOUNT", "DELCOMPLETE" };
const Folgespalten Abgerechnet { "MOV_DELIVERIES_POSITIONS", "INVINPUTAMOUNT", "INVAMOUNT", "INVCOMPLETE" };

// Fills a pattern: %1 is the table, %2 the quantity taken, %3 its calculated form and %4 the
// completion flag.
QString folgeSql(const char* muster, const Folgespalten& s)
{
    return QString::fromLatin1(muster).arg(
        QLatin1String(s.tabelle), QLatin1String(s.menge), QLatin1String(s.betrag), QLatin1String(s.komplett));
}

// the position (zeile) of which erledigt is taken in all: complete when that is its whole
// quantity, else the rest stays open; the amount by the formula of the order position; the
// mark is cleared
void erledigtSchreiben(fb::Transaction& t, const Folgespalten& s, const QVariantMap& zeile,
    const QVariantMap& auftragsposition, double erledigt)
{
    // The value erledigt is the new total, not the step just taken. With a quantity of 10, a total
    // of 4 writes an open rest of 6 and leaves the position incomplete; a total of 10 writes 0 and
    // completes it. Comparing as Money avoids misses from binary fractions, where 0.1 + 0.2 is not
    // equal to 0.3.
    const bool komplett = m(zeile, "INPUTAMOUNT").rounded() == rtl::Money::fromAmount(erledigt);
    ausfuehren(t,
        folgeSql("update %1 set %2 = :MENGE, %3 = :AMOUNT, %4 = :KOMPLETT, TMPAMOUNT = :OFFEN, TMPSELECT = 0 where "
                 "ID = :ID",
            s),
        { { "MENGE", erledigt }, { "AMOUNT", menge(auftragsposition, erledigt) }, { "KOMPLETT", komplett ? 1 : 0 },
            { "OFFEN",
                komplett ? 0.0 : (m(zeile, "INPUTAMOUNT") - rtl::Money::fromDouble(erledigt)).rounded().toDouble() },
            { "ID", zeile.value(QStringLiteral("ID")) } });
}

// a quantity given back to the position (zeile): its open rest grows by it and what stays
// taken is the rest (none when the whole quantity is open again); the mark is cleared
void zurueckSchreiben(fb::Transaction& t, const Folgespalten& s, const QVariantMap& zeile,
    const QVariantMap& auftragsposition, double zurueck)
{
    // Works from the open rest in TMPAMOUNT, not from the taken counter. With a quantity of 10 and
    // 6 open, giving back 1 makes 7 open and leaves 3 taken; giving back 4 opens all 10 and leaves
    // 0.
    const rtl::Money offen = (m(zeile, "TMPAMOUNT") + rtl::Money::fromDouble(zurueck)).rounded();
    const rtl::Money ganz = m(zeile, "INPUTAMOUNT");
    const double erledigt = ganz.rounded() == offen ? 0.0 : (ganz - offen).rounded().toDouble();
    // The completion flag is cleared without a test, and a taken quantity of 0 is written as 0
    // without asking the formula.
    ausfuehren(t,
        folgeSql(
            "update %1 set TMPAMOUNT = :OFFEN, %2 = :MENGE, %3 = :AMOUNT, %4 = 0, TMPSELECT = 0 where ID = :ID", s),
        { { "OFFEN", offen.toDouble() }, { "MENGE", erledigt },
            { "AMOUNT", erledigt == 0 ? 0.0 : menge(auftragsposition, erledigt) },
            { "ID", zeile.value(QStringLiteral("ID")) } });
}

// the positions of a document (kopfSpalte: the column of its id) numbered 1..n in the order of
// their numbers
void nummerieren(fb::Transaction& t, const char* tabelle, const char* kopfSpalte, int id)
{
    // The ID breaks ties between equal numbers, so the order stays stable; positions 1, 3 and 7
    // become 1, 2 and 3.
    const auto z = zeilen(t,
        QStringLiteral("select ID from %1 where %2 = :KOPF order by POSID, ID")
            .arg(QLatin1String(tabelle), QLatin1String(kopfSpalte)),
        { { "KOPF", id } }, { "ID" });
    for (qsizetype n = 0; n < z.size(); ++n)
        ausfuehren(t, QStringLiteral("update %1 set POSID = :POSID where ID = :ID").arg(QLatin1String(tabelle)),
            { { "POSID", int(n + 1) }, { "ID", z[n].value(QStringLiteral("ID")) } });
}

} // namespace

// Limits a proposed quantity to the open rest, whose sign it must share, since quantities may be
// negative. With 3 open, 5 becomes 3; with -5 open, -2 stays -2 and 2 is refused. An input or rest
// of 0 gives no value.
std::optional<double> MengeBegrenzen(double eingabe, double offen)
{
    // Both values are converted before the tests, so the zero test, the comparison and the
    // returned quantity all use the same figures.
    eingabe = rtl::Money::fromAmount(eingabe).toDouble();
    offen = rtl::Money::fromAmount(offen).toDouble();
    if (eingabe == 0 || offen == 0 || (eingabe < 0) != (offen < 0))
        return std::nullopt;
    return std::fabs(eingabe) > std::fabs(offen) ? offen : eingabe;
}

// Explains a refusal by MengeBegrenzen and uses the same conversion for its zero test. Every
// refused quantity other than 0 gets the text about the sign.
void MengeAbgelehnt(double eingabe)
{
    ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlende Daten..."),
        rtl::Money::fromAmount(eingabe).isZero()
            ? QStringLiteral("Die Anzahl darf nicht 0 sein!")
            : QStringLiteral("Die Anzahl muss das Vorzeichen der offenen Menge haben!"),
        ui::buttons(ui::Ok) });
}

// Clears the marks of up to three documents; an ID of 0 or less skips that kind. The condition on
// TMPSELECT keeps unmarked rows from being written, and so from being locked by this transaction.
void AuswahlAufheben(fb::Transaction& t, int auftragID, int lieferscheinID, int rechnungID)
{
    if (auftragID > 0)
        ausfuehren(t,
            QStringLiteral("update MOV_ORDERS_POSITIONS set TMPSELECT = 0 where (ORDERID = :ID) and (TMPSELECT <> 0)"),
            { { "ID", auftragID } });
    if (lieferscheinID > 0)
        ausfuehren(t,
            QStringLiteral(
                "update MOV_DELIVERIES_POSITIONS set TMPSELECT = 0 where (DELID = :ID) and (TMPSELECT <> 0)"),
            { { "ID", lieferscheinID } });
    if (rechnungID > 0)
        ausfuehren(t,
            QStringLiteral("update MOV_INVOICES_POSITIONS set TMPSELECT = 0 where (INVID = :ID) and (TMPSELECT <> 0)"),
            { { "ID", rechnungID } });
}

// Moves the marked order positions into the delivery note in two passes: the first checks each
// quantity, the second writes.
Ergebnis GewaehltePositionenLiefern(fb::Transaction& t, int auftragID, int lieferscheinID, bool alle)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    // Probed before the marks are touched, so an order in use elsewhere is left entirely
    // unchanged.
    if (e.AuftragDatenSatzInBearbeitung(auftragID, &t, false)) {
        inBearbeitung();
        return Ergebnis::InBearbeitung;
    }
    if (alle)
        ausfuehren(t,
            QStringLiteral("update MOV_ORDERS_POSITIONS set TMPSELECT=1 where (ORDERID=:ID) and (DELCOMPLETE = 0)"),
            { { "ID", auftragID } });
    const auto auswahl = zeilen(t,
        QStringLiteral("select ID from MOV_ORDERS_POSITIONS where (ORDERID = :ID) and (TMPSELECT = 1) order by POSID"),
        { { "ID", auftragID } }, { "ID" });
    if (auswahl.isEmpty()) {
        keineAuswahl();
        return Ergebnis::KeineAuswahl;
    }
    QList<QVariantMap> positionen;
    // One refused position ends the run before any quantity has moved. With 10 ordered, 4
    // delivered and 8 proposed, the rest is 6 and 6 are delivered. A marked position that is
    // already fully delivered has a rest of 0 and is refused too.
    for (const QVariantMap& gewaehlt : auswahl) {
        QVariantMap p = auftragsposition(t, gewaehlt.value(QStringLiteral("ID")));
        const auto menge_ = MengeBegrenzen(d(p, "TMPAMOUNT"), d(p, "INPUTAMOUNT") - d(p, "DELINPUTAMOUNT"));
        if (!menge_) {
            MengeAbgelehnt(d(p, "TMPAMOUNT"));
            return Ergebnis::Abgelehnt;
        }
        // The limited quantity travels with the row under a key that is no database column, so the
        // second pass need not compute it again.
        p.insert(QStringLiteral("ZULIEFERN"), *menge_);
        positionen.append(p);
    }
    for (const QVariantMap& p : positionen) {
        const double zuLiefern = d(p, "ZULIEFERN");
        // An order position has one row per note: if the note already contains it, that row grows
        // instead of a second one being added.
        const auto vorhanden = zeilen(t,
            QStringLiteral("select ID, INPUTAMOUNT, INVINPUTAMOUNT, TMPAMOUNT from MOV_DELIVERIES_POSITIONS where "
                           "(DELID = :DELID) and (ORDPOSID = :ORDPOSID)"),
            { { "DELID", lieferscheinID }, { "ORDPOSID", p.value(QStringLiteral("ID")) } },
            { "ID", "INPUTAMOUNT", "INVINPUTAMOUNT", "TMPAMOUNT" });
        if (vorhanden.isEmpty()) {
            const int posid = naechsteNummer(t,
                QStringLiteral("select max(POSID) as MAXID from MOV_DELIVERIES_POSITIONS where DELID = :DELID"),
                "DELID", lieferscheinID);
            // The new row is entirely open for invoicing, so TMPAMOUNT starts with the full
            // quantity and the invoiced counters start at 0.
            ausfuehren(t,
                QStringLiteral(
                    "insert into MOV_DELIVERIES_POSITIONS (ID, LOCATION, DELID, POSID, ORDPOSID, ORDERNO, INPUTAMOUNT, "
                    "AMOUNT, INVINPUTAMOUNT, INVAMOUNT, INVCOMPLETE, TMPSELECT, TMPAMOUNT, EDITUSER, EDITDATE) values "
                    "(:ID, :LOCATION, :DELID, :POSID, :ORDPOSID, :ORDERNO, :MENGE, :AMOUNT, 0, 0, 0, 0, :MENGE2, "
                    ":EDITUSER, :EDITDATE)"),
                { { "ID", generator(t, "MOV_DELP_PRIMARYKEY") }, { "LOCATION", Global->Location->ID },
                    { "DELID", lieferscheinID }, { "POSID", posid }, { "ORDPOSID", p.value(QStringLiteral("ID")) },
                    { "ORDERNO", p.value(QStringLiteral("ORDERNO")) }, { "MENGE", zuLiefern },
                    { "AMOUNT", menge(p, zuLiefern) }, { "MENGE2", zuLiefern }, { "EDITUSER", Global->User->ID },
                    { "EDITDATE", QDateTime::currentDateTime() } });
        } else {
            const QVariantMap& dz = vorhanden.first();
            // Quantity and open rest grow by the same step. A row of 4 with 3 still open that
            // receives 2 more becomes 6 with 5 open.
            const rtl::Money dazu = rtl::Money::fromDouble(zuLiefern);
            const rtl::Money neu = (m(dz, "INPUTAMOUNT") + dazu).rounded();
            const double offen = (m(dz, "TMPAMOUNT") + dazu).rounded().toDouble();
            ausfuehren(t,
                QStringLiteral("update MOV_DELIVERIES_POSITIONS set INPUTAMOUNT = :MENGE, AMOUNT = :AMOUNT, "
                               "TMPAMOUNT = :OFFEN, INVCOMPLETE = :KOMPLETT, TMPSELECT = 0 where ID = :ID"),
                { { "MENGE", neu.toDouble() }, { "AMOUNT", menge(p, neu.toDouble()) }, { "OFFEN", offen },
                    { "KOMPLETT", neu == m(dz, "INVINPUTAMOUNT").rounded() ? 1 : 0 },
                    { "ID", dz.value(QStringLiteral("ID")) } });
        }
        // The order position is passed twice because it is both the row being counted and the
        // source of the formula. Its counters from the first pass are still current, as each
        // position is selected once.
        erledigtSchreiben(
            t, Geliefert, p, p, (m(p, "DELINPUTAMOUNT") + rtl::Money::fromDouble(zuLiefern)).rounded().toDouble());
    }
    // Both states are counted from the stored rows and therefore come after the loop. The note's
    // invoicing state is included because its quantities have grown.
    lieferstatus(e, t, auftragID);
    e.RechnungsstatusAktualisieren(lieferscheinID, &t);
    return Ergebnis::Erledigt;
}

// Gives marked delivery-note quantities back to their orders; a row given back completely is
// deleted, otherwise it shrinks.
Ergebnis LieferpositionenRueckgaengig(fb::Transaction& t, int lieferscheinID, bool alle)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    const auto auswahl = gewaehlteLieferpositionen(t, lieferscheinID, alle);
    if (auswahl.isEmpty())
        return Ergebnis::KeineAuswahl;
    // the note and every order touched are probed before anything changes
    if (e.LieferscheinDatenSatzInBearbeitung(lieferscheinID, &t, false)) {
        inBearbeitung();
        return Ergebnis::InBearbeitung;
    }
    QList<QVariantMap> positionen;
    for (const QVariantMap& dz : auswahl) {
        const QVariantMap p = auftragsposition(t, dz.value(QStringLiteral("ORDPOSID")));
        // A note position whose order position no longer exists has no order to probe and does not
        // stop the run.
        if (!p.isEmpty() && e.AuftragDatenSatzInBearbeitung(i(p, "ORDERID"), &t, false)) {
            inBearbeitung();
            return Ergebnis::InBearbeitung;
        }
        positionen.append(p);
    }
    for (qsizetype n = 0; n < auswahl.size(); ++n) {
        const QVariantMap& dz = auswahl[n];
        // Read again in each round, because an earlier round may have changed the counters of the
        // same order position.
        QVariantMap p = auftragsposition(t, dz.value(QStringLiteral("ORDPOSID")));
        const rtl::Money zurueck = m(dz, "TMPAMOUNT").rounded();
        // Without an order position there is nothing to give back to, and only the delivery-note
        // row is changed.
        if (!p.isEmpty()) {
            zurueckSchreiben(t, Geliefert, p, p, zurueck.toDouble());
            lieferstatus(e, t, i(p, "ORDERID"));
        }
        // A partial return keeps the row. With 10 delivered, 4 invoiced and 6 given back, 4
        // remain, all invoiced, so the row is complete with a rest of 0. Giving back 2 leaves 8,
        // of which 4 stay open.
        if (zurueck != m(dz, "INPUTAMOUNT").rounded()) {
            const rtl::Money bleibt = (m(dz, "INPUTAMOUNT") - zurueck).rounded();
            const bool komplett = bleibt == m(dz, "INVINPUTAMOUNT").rounded();
            ausfuehren(t,
                QStringLiteral("update MOV_DELIVERIES_POSITIONS set INPUTAMOUNT = :MENGE, AMOUNT = :AMOUNT, "
                               "INVCOMPLETE = :KOMPLETT, TMPAMOUNT = :OFFEN, TMPSELECT = 0 where ID = :ID"),
                { { "MENGE", bleibt.toDouble() }, { "AMOUNT", menge(p, bleibt.toDouble()) },
                    { "KOMPLETT", komplett ? 1 : 0 },
                    { "OFFEN", komplett ? 0.0 : (bleibt - m(dz, "INVINPUTAMOUNT")).rounded().toDouble() },
                    { "ID", dz.value(QStringLiteral("ID")) } });
        } else {
            // The whole quantity goes back, so no row with a quantity of 0 is left behind.
            ausfuehren(t, QStringLiteral("delete from MOV_DELIVERIES_POSITIONS where ID = :ID"),
                { { "ID", dz.value(QStringLiteral("ID")) } });
        }
    }
    // also after a deletion: the note's invoicing state follows its remaining positions
    e.RechnungsstatusAktualisieren(lieferscheinID, &t);
    // Renumbered last, once the deletions are done, so the gaps they leave are closed.
    LieferscheinpositionenNummerieren(t, lieferscheinID);
    return Ergebnis::Erledigt;
}

void LieferscheinpositionenNummerieren(fb::Transaction& t, int lieferscheinID)
{
    nummerieren(t, "MOV_DELIVERIES_POSITIONS", "DELID", lieferscheinID);
}

// Puts the marked delivery-note positions on an invoice, priced from their order positions, and
// counts them as invoiced.
Ergebnis GewaehltePositionenAbrechnen(fb::Transaction& t, int lieferscheinID, int rechnungID, bool alle)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    if (e.LieferscheinDatenSatzInBearbeitung(lieferscheinID, &t, false)) {
        inBearbeitung();
        return Ergebnis::InBearbeitung;
    }
    const auto auswahl = gewaehlteLieferpositionen(t, lieferscheinID, alle);
    if (auswahl.isEmpty())
        return Ergebnis::KeineAuswahl;
    // Number and date of the note are copied into each new invoice row; without a header both stay
    // null.
    const auto kopf = zeilen(t, QStringLiteral("select DELNO, DELDATE from MOV_DELIVERIES where ID = :ID"),
        { { "ID", lieferscheinID } }, { "DELNO", "DELDATE" });
    const QVariant lieferscheinNr = kopf.isEmpty() ? QVariant() : kopf.first().value(QStringLiteral("DELNO"));
    const QVariant lieferdatum = kopf.isEmpty() ? QVariant() : kopf.first().value(QStringLiteral("DELDATE"));
    for (const QVariantMap& dz : auswahl) {
        const QVariantMap p = auftragsposition(t, dz.value(QStringLiteral("ORDPOSID")));
        // the proposal never exceeds the open rest and keeps its sign
        const double offenVorher = (m(dz, "INPUTAMOUNT") - m(dz, "INVINPUTAMOUNT")).rounded().toDouble();
        // Unlike a delivery, an unusable proposal is not refused but replaced by the whole rest.
        // With 10 delivered and 4 invoiced, a proposal of 8 or 0 gives 6, and a proposal of 2
        // stays 2.
        const double menge_ = MengeBegrenzen(d(dz, "TMPAMOUNT"), offenVorher).value_or(offenVorher);
        double preis = d(p, "AKTPREIS");
        // A note position invoiced earlier on the same invoice is extended, so it keeps a single
        // row there.
        const auto vorhanden = zeilen(t,
            QStringLiteral("select ID, INPUTAMOUNT from MOV_INVOICES_POSITIONS where (INVID = :INVID) and (DELPOSID "
                           "= :DELPOSID)"),
            { { "INVID", rechnungID }, { "DELPOSID", dz.value(QStringLiteral("ID")) } }, { "ID", "INPUTAMOUNT" });
        // The row's new total quantity, not just the step. Formula, total and gross profit are
        // computed from it afresh, so the update below can overwrite the old values instead of
        // adding to them.
        const double eingabe = ((vorhanden.isEmpty() ? rtl::Money() : m(vorhanden.first(), "INPUTAMOUNT"))
            + rtl::Money::fromDouble(menge_))
                                   .rounded()
                                   .toDouble();
        const double berechnet = menge(p, eingabe);
        // Swiss rounding belongs to the gross total of a document, never to a net unit price
        const double summe = MengeMalPreisAufCent(berechnet, preis);
        // Both products are rounded to the cent before subtracting, so the profit agrees with the
        // stored total: 3 pieces sold at 10.00 and bought at 6.50 give 30.00 - 19.50 = 10.50.
        const double rohgewinn = (rtl::Money::fromDouble(summe)
            - rtl::Money::fromDouble(MengeMalPreisAufCent(berechnet, d(p, "PURCHASEPRICE"))))
                                     .toDouble();
        if (vorhanden.isEmpty()) {
            const int posid = naechsteNummer(t,
                QStringLiteral("select max(POSID) as MAXID from MOV_INVOICES_POSITIONS where INVID = :INVID"), "INVID",
                rechnungID);
            // The links to order and note come from the delivery-note row; article and VAT code
            // come from the order position and stay null when that is gone.
            ausfuehren(t,
                QStringLiteral("insert into MOV_INVOICES_POSITIONS (ID, LOCATION, INVID, POSID, ORDPOSID, ORDERNO, "
                               "DELPOSID, DELNO, DELDATE, INPUTAMOUNT, AMOUNT, ARTID, VATCODE, TOTAL, "
                               "TOTALGROSSPROFIT, TMPSELECT, EDITUSER, EDITDATE) values (:ID, :LOCATION, :INVID, "
                               ":POSID, :ORDPOSID, :ORDERNO, :DELPOSID, :DELNO, :DELDATE, :MENGE, :AMOUNT, :ARTID, "
                               ":VATCODE, :TOTAL, :ROHGEWINN, 0, :EDITUSER, :EDITDATE)"),
                { { "ID", generator(t, "MOV_INVP_PRIMARYKEY") }, { "LOCATION", Global->Location->ID },
                    { "INVID", rechnungID }, { "POSID", posid }, { "ORDPOSID", dz.value(QStringLiteral("ORDPOSID")) },
                    { "ORDERNO", dz.value(QStringLiteral("ORDERNO")) }, { "DELPOSID", dz.value(QStringLiteral("ID")) },
                    { "DELNO", lieferscheinNr }, { "DELDATE", lieferdatum }, { "MENGE", eingabe },
                    { "AMOUNT", berechnet }, { "ARTID", p.value(QStringLiteral("ARTID")) },
                    { "VATCODE", p.value(QStringLiteral("VATCODE")) }, { "TOTAL", summe }, { "ROHGEWINN", rohgewinn },
                    { "EDITUSER", Global->User->ID }, { "EDITDATE", QDateTime::currentDateTime() } });
        } else {
            // The VAT code is renewed together with the amounts, while article, delivery number
            // and date keep their first values.
            ausfuehren(t,
                QStringLiteral("update MOV_INVOICES_POSITIONS set INPUTAMOUNT = :MENGE, AMOUNT = :AMOUNT, VATCODE = "
                               ":VATCODE, TOTAL = :TOTAL, TOTALGROSSPROFIT = :ROHGEWINN where ID = :ID"),
                { { "MENGE", eingabe }, { "AMOUNT", berechnet }, { "VATCODE", p.value(QStringLiteral("VATCODE")) },
                    { "TOTAL", summe }, { "ROHGEWINN", rohgewinn },
                    { "ID", vorhanden.first().value(QStringLiteral("ID")) } });
        }
        // Here the two rows differ: the delivery-note row is counted, the order position supplies
        // the formula. Only this step's quantity is added to what was invoiced before.
        erledigtSchreiben(
            t, Abgerechnet, dz, p, (m(dz, "INVINPUTAMOUNT") + rtl::Money::fromDouble(menge_)).rounded().toDouble());
    }
    e.RechnungsstatusAktualisieren(lieferscheinID, &t);
    return Ergebnis::Erledigt;
}

// Removes marked invoice positions and reopens their quantities on the delivery notes. Returns the
// ID of the delivery note handled last, or 0 when nothing was marked or no note position was
// found. The outcome is written to ergebnis only if the caller passes a pointer.
int RechnungspositionenRueckgaengig(fb::Transaction& t, int rechnungID, bool alle, Ergebnis* ergebnis)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    if (alle)
        ausfuehren(t, QStringLiteral("update MOV_INVOICES_POSITIONS set TMPSELECT=1 where INVID=:ID"),
            { { "ID", rechnungID } });
    const auto auswahl = zeilen(t,
        QStringLiteral("select ID, DELPOSID, INPUTAMOUNT from MOV_INVOICES_POSITIONS where (INVID = :ID) and "
                       "(TMPSELECT = 1) order by POSID"),
        { { "ID", rechnungID } }, { "ID", "DELPOSID", "INPUTAMOUNT" });
    if (auswahl.isEmpty()) {
        keineAuswahl();
        if (ergebnis)
            *ergebnis = Ergebnis::KeineAuswahl;
        return 0;
    }
    int lieferscheinID = 0;
    for (const QVariantMap& r : auswahl) {
        // Read inside the loop, so that a second invoice row for the same note position starts
        // from the updated open rest.
        const auto dl = zeilen(t,
            QStringLiteral("select ID, DELID, ORDPOSID, ORDERNO, INPUTAMOUNT, INVINPUTAMOUNT, TMPAMOUNT, INVCOMPLETE, "
                           "POSID from MOV_DELIVERIES_POSITIONS where ID = :ID"),
            { { "ID", r.value(QStringLiteral("DELPOSID")) } }, LieferSpalten);
        if (!dl.isEmpty()) {
            const QVariantMap& dz = dl.first();
            const QVariantMap p = auftragsposition(t, dz.value(QStringLiteral("ORDPOSID")));
            // An invoice position is given back with its full quantity; there is no partial return
            // as there is for delivery notes.
            zurueckSchreiben(t, Abgerechnet, dz, p, d(r, "INPUTAMOUNT"));
            lieferscheinID = i(dz, "DELID");
            // Updated in each round, because the positions of one invoice can belong to different
            // delivery notes.
            e.RechnungsstatusAktualisieren(lieferscheinID, &t);
        }
        // Deleted even when its delivery-note position no longer exists; then there is simply no
        // quantity to reopen.
        ausfuehren(t, QStringLiteral("delete from MOV_INVOICES_POSITIONS where ID = :ID"),
            { { "ID", r.value(QStringLiteral("ID")) } });
    }
    RechnungspositionenNummerieren(t, rechnungID);
    if (ergebnis)
        *ergebnis = Ergebnis::Erledigt;
    return lieferscheinID;
}

void RechnungspositionenNummerieren(fb::Transaction& t, int rechnungID)
{
    nummerieren(t, "MOV_INVOICES_POSITIONS", "INVID", rechnungID);
}

// Only informs the user, so the new number should already be stored, as in Teillieferung, which
// calls this after its commit. The text puts the article \"Die\" before art, so art must be a
// feminine singular noun such as Lieferscheinnummer.
void NummerNeuVergebenMelden(const QString& art, int alt, int neu)
{
    ui::showMessage({ ui::Icon::Information, QStringLiteral("Information"),
        QStringLiteral("Die ") + art + QStringLiteral(" ") + QString::number(alt)
            + QStringLiteral(" wurde inzwischen bereits anderweitig vergeben.") + QStringLiteral("\r\n\r\n")
            + QStringLiteral("Es wurde die ") + art + QStringLiteral(" ") + QString::number(neu)
            + QStringLiteral(" zugewiesen."),
        ui::buttons(ui::Ok) });
}

} // namespace teilmengen
