// The states that summarise the lines of the chain: how far an order is delivered, how far a
// delivery note is invoiced, and whether an invoice is the 1:1 invoice of one order.
#include "velmaro/core/routines/MyMathRoutines.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"

namespace {

// 0 nothing moved yet, 2 every entered quantity moved, 1 otherwise (also beyond the entry).
// The sums are compared in cents: they add doubles against numeric(18,2) columns, so an
// entered 0.333 would never count as moved completely.
int zustand(fb::Connection& v, fb::Transaction& t, const QString& summen, const char* schluessel, int id)
{
    // The select must give the moved sum as its first column and the entered sum as its second. A
    // document without lines gives null sums, which count as 0.
    fb::Statement s(v, &t);
    s.setSql(summen);
    s.paramByName(QString::fromLatin1(schluessel)).setInteger(id);
    s.execute();
    auto summe = [&s](int i) { return s.hasRow() && !s.fields(i).isNull() ? s.fields(i).asDouble() : 0.0; };
    const double bewegt = mySimpleRoundTo(summe(0), -2);
    const double eingegeben = mySimpleRoundTo(summe(1), -2);
    // Tested before the comparison so that 0 moved of 0 entered is state 0 and not 2.
    if (bewegt == 0)
        return 0;
    // Both sides went through the same rounding, so they can be compared exactly. 10 of 10 gives
    // 2; 4 of 10 gives 1, and so does 12 of 10.
    return bewegt == eingegeben ? 2 : 1;
}

// The statement must have the parameters STATE and ID. It runs in the caller's transaction and no
// commit is issued here.
void speichern(fb::Connection& v, fb::Transaction& t, const QString& sql, int zustand, int id)
{
    fb::Statement s(v, &t);
    s.setSql(sql);
    s.paramByName(QStringLiteral("STATE")).setInteger(zustand);
    s.paramByName(QStringLiteral("ID")).setInteger(id);
    s.execute();
}

} // namespace

// Recomputes the state from the order's lines instead of adjusting the stored one, so it can be
// repeated at will, but has to run after the lines were changed. Sums and update use the same
// transaction and so see its own uncommitted changes. An order without lines is set to 0. Errors
// go to the caller.
unsigned char TDataModuleVorgaenge::LieferstatusAktualisieren(int auftragID, fb::Transaction* transaktion)
{
    fb::Transaction& t = transaktionOder(transaktion);
    const int neu = zustand(verbindung_, t,
        QStringLiteral("select sum(DELINPUTAMOUNT) as GelieferteAnzahl, sum(INPUTAMOUNT) as EingegebeneAnzahl from "
                       "MOV_ORDERS_POSITIONS where ORDERID = :ORDERID"),
        "ORDERID", auftragID);
    speichern(
        verbindung_, t, QStringLiteral("update MOV_ORDERS set ORDERDELSTATE = :STATE where ID = :ID"), neu, auftragID);
    return static_cast<unsigned char>(neu);
}

// The same path for a delivery note, with the invoiced quantities of its lines as the moved sum;
// the new state is only stored, not returned.
void TDataModuleVorgaenge::RechnungsstatusAktualisieren(int lieferscheinID, fb::Transaction* transaktion)
{
    fb::Transaction& t = transaktionOder(transaktion);
    const int neu = zustand(verbindung_, t,
        QStringLiteral("select sum(INVINPUTAMOUNT) as AbgerechneteAnzahl, sum(INPUTAMOUNT) as EingegebeneAnzahl from "
                       "MOV_DELIVERIES_POSITIONS where DELID = :DELID"),
        "DELID", lieferscheinID);
    speichern(verbindung_, t, QStringLiteral("update MOV_DELIVERIES set DELINVSTATE = :STATE where ID = :ID"), neu,
        lieferscheinID);
}

// Narrows down in three steps: the invoice's lines must form a single pair of order and delivery
// note, their total must equal the order's total, and only then is the order's ID looked up. An
// invoice for 6 of 10 pieces fails at the second step. auftragID is 0 for every answer but Ja, and
// stays 0 even then if no order row matches.
unsigned char TDataModuleVorgaenge::IstRechnung1zu1(int rechnungID, int& auftragID, fb::Transaction* transaktion)
{
    constexpr unsigned char Ja = 1, Nein = 0, Fehler = 254;
    auftragID = 0;
    try {
        fb::Transaction& t = transaktion ? *transaktion : verbindung_.defaultTransaction();
        fb::Cursor c(verbindung_, &t);
        // one order and one delivery note
        c.setSql(QStringLiteral("select ORDERNO, DELNO, sum(AMOUNT) as GesamtAnzahlRechn from MOV_INVOICES_POSITIONS "
                                "where INVID = :INVID group by ORDERNO, DELNO"));
        c.paramByName(QStringLiteral("INVID")).setInteger(rechnungID);
        c.open();
        if (c.eof())
            return Nein;
        // Number and total are taken before next(), which moves the cursor off this row.
        const QVariant auftragsnummer = c.fields(0).value();
        const double rechnung = c.fields(2).isNull() ? 0.0 : c.fields(2).asDouble();
        // A second row means another order or delivery note. Lines without an order number form a
        // group of their own, so one of them beside order lines is enough for Nein.
        if (c.next())
            return Nein;
        c.close();

        // everything of that order at once
        c.setSql(QStringLiteral("select sum(AMOUNT) as GesamtAnzahlAuftr from MOV_ORDERS_POSITIONS left join "
                                "MOV_ORDERS on MOV_ORDERS_POSITIONS.ORDERID=MOV_ORDERS.ID where "
                                "(MOV_ORDERS_POSITIONS.ORDERNO=:ORDERNO) and (MOV_ORDERS.ORDERTYPE=2)"));
        c.paramByName(QStringLiteral("ORDERNO")).setValue(auftragsnummer);
        c.open();
        // The condition on ORDERTYPE drops lines whose order is not found, despite the left join.
        // With no line left the sum is null and counts as 0.
        const double auftrag = c.eof() || c.fields(0).isNull() ? 0.0 : c.fields(0).asDouble();
        c.close();
        if (mySimpleRoundTo(rechnung, -2) != mySimpleRoundTo(auftrag, -2))
            return Nein;

        c.setSql(QStringLiteral("select MOV_ORDERS.ID as AFTID from MOV_ORDERS_POSITIONS left join MOV_ORDERS on "
                                "MOV_ORDERS_POSITIONS.ORDERID=MOV_ORDERS.ID where "
                                "(MOV_ORDERS_POSITIONS.ORDERNO=:ORDERNO) and (MOV_ORDERS.ORDERTYPE=2)"));
        c.paramByName(QStringLiteral("ORDERNO")).setValue(auftragsnummer);
        c.open();
        // The select gives one row per order line; the first is enough for the ID.
        if (!c.eof() && !c.fields(0).isNull())
            auftragID = c.fields(0).asInteger();
        c.close();
        return Ja;
    } catch (const std::exception&) {
        // The error may come after the ID was set, so it is cleared again; 254 keeps a failed
        // check apart from a plain Nein.
        auftragID = 0;
        return Fehler;
    }
}
