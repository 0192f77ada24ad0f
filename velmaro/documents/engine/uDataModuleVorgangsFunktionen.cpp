/*
 * Works out the totals of quotes, orders, invoices and purchase orders, a customer's free credit,
 * default delivery and payment terms, and the delivery code of an order on a delivery note. The
 * totals routines share the cursors of one lazily created module and rebind them to the caller's
 * transaction on each call, while the other lookups build their own short-lived statements.
 * Quotes, orders and invoices run through one common routine that takes a reader for the sums per
 * VAT code; purchase orders derive their VAT from rates instead. Exceptions do not leave the
 * calculation and lookup routines: they end as 255, as -1000 or as the code "FE".
 */
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"

#include "platform/rtl/Money.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uPositionsBetraege.h"
#include "velmaro/documents/engine/uSqlZeilen.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"

#include <array>
#include <functional>
#include <optional>

// Null until the first successful creation and null again after the release, so a null test is
// enough to tell whether the module exists.
TDataModuleVorgangsFunktionen* DataModuleVorgangsFunktionen = nullptr;

namespace {

const QString CRLF = QStringLiteral("\r\n");

} // namespace

TDataModuleVorgangsFunktionen::TDataModuleVorgangsFunktionen(fb::Connection& verbindung)
    : IB_TransactionVorgangsfunktionen(verbindung)
    , IBOQueryAuftragsSummenJeMwst(verbindung)
    , IBOQueryRechnungsSummenJeMwst(verbindung)
    , IBOQueryRechnungSummeRohgewinn(verbindung)
    , IBOQueryBestellungSummenJeMwst(verbindung)
{
    IB_TransactionVorgangsfunktionen.setIsolation(fb::Isolation::Concurrency);
    // the stored totals of every line (part 0), added up exactly here rather than as doubles on
    // the server, and the unrounded gross profit of all lines (part 1: one row)
    IBOQueryAuftragsSummenJeMwst.setSql(QStringLiteral(
        "select 0 as TEIL, VATCODE, TOTALNET_AD, TOTALGROSS_AD, cast(null as double precision) as Rohgewinn from "
        "MOV_ORDERS_POSITIONS where (ORDERID = :ORDERID) union all select 1, null, null, null, sum(TOTALGROSSPROFIT) "
        "from MOV_ORDERS_POSITIONS where (ORDERID = :ORDERID)"));
    // the invoiced quantity, the invoice line's stored net total and the unit prices of its order line
    IBOQueryRechnungsSummenJeMwst.setSql(
        SqlZeilen({ "SELECT MOV_INVOICES_POSITIONS.ID, MOV_INVOICES_POSITIONS.AMOUNT, MOV_INVOICES_POSITIONS.TOTAL, "
                    "MOV_ORDERS_POSITIONS.PRICENET_AD, MOV_ORDERS_POSITIONS.PRICEGROSS_AD",
            "FROM MOV_INVOICES_POSITIONS INNER JOIN MOV_ORDERS_POSITIONS ON MOV_INVOICES_POSITIONS.ORDPOSID = "
            "MOV_ORDERS_POSITIONS.ID",
            "  where ((MOV_INVOICES_POSITIONS.INVID=:INVID) AND (MOV_ORDERS_POSITIONS.VATCODE=:VTC))" }));
    // sum() is NULL when no line has a gross profit, which rohgewinn() answers with the net total.
    IBOQueryRechnungSummeRohgewinn.setSql(QStringLiteral(
        "select sum(TOTALGROSSPROFIT) as Positionssumme from MOV_INVOICES_POSITIONS where (INVID = :INVID)"));
    // For a VAT code without lines this still yields one row, holding NULL, which later counts as
    // 0.
    IBOQueryBestellungSummenJeMwst.setSql(
        QStringLiteral("select sum(TOTAL_AD) as Positionssumme from MOV_PURCHASE_POSITIONS where ((PURCHASEID = "
                       ":PURCHASEID) and (VATCODE=:VTC))"));
}

// Cheap to call before every use: an existing instance is kept. After a failure the pointer is
// still null, so the next call tries again and shows the message again if it fails.
bool DataModuleVorgangsFunktionenBereitstellen()
{
    if (DataModuleVorgangsFunktionen)
        return true;
    try {
        // The main module supplies the connection and has to exist first; the throw leads into the
        // same message as a failing constructor.
        if (!DataModuleMain)
            throw std::runtime_error("Das Hauptdatenmodul ist nicht vorhanden.");
        DataModuleVorgangsFunktionen = new TDataModuleVorgangsFunktionen(DataModuleMain->IB_ConnectionMain);
        return true;
    } catch (const std::exception& e) {
        VorgangFragen({ .art = TVorgangsFrage::Art::Ohne,
            .titel = StandardmeldungenAnwendungsname(),
            .text = QStringLiteral("Fehler beim Erzeugen von DataModuleVorgangsFunktionen!") + CRLF
                + QStringLiteral("Meldung: ") + QString::fromUtf8(e.what()) });
        return false;
    }
}

void DataModuleVorgangsFunktionenFreigeben()
{
    delete DataModuleVorgangsFunktionen;
    // Resetting the pointer lets a later call create a new module. References obtained through
    // modul() are invalid from here on.
    DataModuleVorgangsFunktionen = nullptr;
}

// ---------------------------------------------------------------- totals

namespace {

using rtl::Money;

// the field of the current row, NULL as 0
double wert(fb::Cursor& c, const char* feld)
{
    // A result without rows counts like a NULL, so a document without lines totals 0 instead of
    // failing.
    if (c.eof())
        return 0;
    fb::Field f = c.fieldByName(QString::fromUtf8(feld));
    return f.isNull() ? 0 : f.asDouble();
}

// the amount in the field of the current row, NULL as 0
Money betrag(fb::Cursor& c, const char* feld)
{
    // Converting each value before adding keeps the sums in Money rather than in double. Rounding
    // to cents is left to the callers, because orders round per VAT code and invoices per line.
    return Money::fromDouble(wert(c, feld));
}

// Used by the totals and the credit limit. The term lookups and the delivery code do not call it
// and report a failure only through their result.
void fehler(const char* routine, const std::exception& e)
{
    VorgangMelden(QStringLiteral("In der Funktion uDataModuleVorgangsFunktionen.") + QString::fromUtf8(routine)
        + QStringLiteral(" ist ein Fehler aufgetreten!") + CRLF + QStringLiteral("Meldung: ")
        + QString::fromUtf8(e.what()));
}

// Throws instead of handing out null, so callers that ignore the answer of the creation still end
// in their own catch block.
TDataModuleVorgangsFunktionen& modul()
{
    if (!DataModuleVorgangsFunktionen)
        throw std::runtime_error("DataModuleVorgangsFunktionen ist nicht vorhanden.");
    return *DataModuleVorgangsFunktionen;
}

// gross profit of the lines, the net total when none is stored
double rohgewinn(fb::Cursor& c, fb::Transaction& t, const char* parameter, int id, double netto)
{
    c.setTransaction(&t);
    c.paramByName(QString::fromUtf8(parameter)).setInteger(id);
    c.open();
    // Both values have to be taken from the row before the cursor is closed.
    const bool leer = c.eof() || c.fields(0).isNull();
    const double summe = leer ? netto : c.fields(0).asDouble();
    c.close();
    return summe;
}

// totals per VAT code into net and gross, both rounded to cents; the gross profit of the lines
// when the statement of the totals reads it too (null when no line has one)
struct JeMwst
{
    // The index is the VAT code, 0 to 2; VAT amounts are derived for codes 1 and 2 only.
    std::array<Money, 3> netto {}, brutto {};
    // Separates "read, but no line has one" (true with a null rohgewinn: the net total is used)
    // from "not read yet" (false: the separate statement runs).
    bool mitRohgewinn = false;
    QVariant rohgewinn; // unrounded, as the server adds it
};

// Example: net 10, 100 and 50 with gross 10, 119 and 53.50 for the codes 0, 1 and 2 give net 160,
// gross 182.50, mwst1 19 and mwst2 3.50. With mwstFrei the gross is 160 and both VAT amounts are
// 0.
void bruttoUndMwst(const JeMwst& s, bool mwstFrei, double& mwst1, double& mwst2, double& netto, double& brutto)
{
    const Money n = s.netto[0] + s.netto[1] + s.netto[2];
    netto = n.toDouble();
    if (mwstFrei) {
        brutto = netto;
        mwst1 = 0;
        mwst2 = 0;
    } else {
        brutto = (s.brutto[0] + s.brutto[1] + s.brutto[2]).toDouble();
        // VAT is the difference of two sums already rounded, not a rate applied again, so net plus
        // VAT meets the gross of that code to the cent.
        mwst1 = (s.brutto[1] - s.netto[1]).toDouble();
        mwst2 = (s.brutto[2] - s.netto[2]).toDouble();
    }
    // Comes last, so it changes only the gross, also for VAT-free documents. With the Swiss
    // setting, net plus VAT can therefore differ from the gross by a few cents.
    SchweizerRundungAnwenden(brutto, SchweizerRundungEingeschaltet());
}

} // namespace

namespace {

// Totals of quotes, orders and invoices: the net and gross sums per VAT code (filled by
// jeMwstLesen for codes 0 to 2 from the cursor jeMwst, its key parameter set, rounded to
// cents), then gross, VAT and gross profit (from rohgewinnSumme unless jeMwstLesen read it)
int summenJeMwst(const char* routine, fb::Transaction& t, int id, bool mwstFrei,
    fb::Cursor TDataModuleVorgangsFunktionen::*jeMwst, fb::Cursor TDataModuleVorgangsFunktionen::*rohgewinnSumme,
    const char* parameter, const std::function<void(fb::Cursor&, JeMwst&)>& jeMwstLesen, double& mwst1, double& mwst2,
    double& netto, double& brutto, double& rohgewinnAus)
{
    // The result can be ignored here, as modul() throws when the instance is missing and the catch
    // block then returns 255.
    DataModuleVorgangsFunktionenBereitstellen();
    try {
        TDataModuleVorgangsFunktionen& m = modul();
        fb::Cursor& c = m.*jeMwst;
        // Lives until the try block is left, on the error path too. The readers leave the cursor
        // open after their last row, so closing it is up to this guard.
        const fb::CloseAtEnd schliessen(c);
        std::optional<fb::CloseAtEnd> rohgewinnSchliessen;
        // Null for quotes and orders, whose statement delivers the gross profit along with the
        // lines.
        if (rohgewinnSumme)
            rohgewinnSchliessen.emplace(m.*rohgewinnSumme);
        c.setTransaction(&t);
        // The cursor belongs to the module and is reused by each call, so it is closed before it
        // gets a new key.
        c.close();
        c.paramByName(QString::fromUtf8(parameter)).setInteger(id);
        JeMwst s;
        jeMwstLesen(c, s);
        double n = 0, b = 0, v1 = 0, v2 = 0;
        bruttoUndMwst(s, mwstFrei, v1, v2, n, b);
        double r = n;
        // A caller passing no rohgewinnSumme must have its reader set mitRohgewinn, since the
        // other branch dereferences that member pointer.
        if (s.mitRohgewinn) {
            if (!s.rohgewinn.isNull())
                r = s.rohgewinn.toDouble();
        } else {
            r = rohgewinn(m.*rohgewinnSumme, t, parameter, id, n);
        }
        // The results are handed over only after the last database access, so a failure on the way
        // leaves the caller's values as they were.
        mwst1 = v1;
        mwst2 = v2;
        netto = n;
        brutto = b;
        rohgewinnAus = r;
        return 1;
    } catch (const std::exception& e) {
        fehler(routine, e);
        return 255;
    }
}

} // namespace

int SummenBerechnen_AngebotAuftrag(fb::Transaction& transaktion, int auftragID, bool mwstFrei, double& mwst1,
    double& mwst2, double& netto, double& brutto, double& rohgewinnSumme)
{
    return summenJeMwst(
        "SummenBerechnen_AngebotAuftrag", transaktion, auftragID, mwstFrei,
        &TDataModuleVorgangsFunktionen::IBOQueryAuftragsSummenJeMwst, nullptr, "ORDERID",
        [](fb::Cursor& c, JeMwst& s) {
            // One pass reads both parts of the union. The row with the gross profit may come at
            // any position, as the statement has no order by.
            for (c.open(); !c.eof(); c.next()) {
                // Part, VAT code and gross profit are read by position (0, 1 and 4), so the select
                // list must keep its column order. The aggregate part returns a row even without
                // lines, which guarantees that mitRohgewinn gets set.
                if (c.fields(0).asInteger() == 1) {
                    s.mitRohgewinn = true;
                    if (!c.fields(4).isNull())
                        s.rohgewinn = c.fields(4).asDouble();
                    continue;
                }
                // lines of another or no VAT code count in none of the three
                const fb::Field code = c.fields(1);
                // Also protects the array access below, which has room for the codes 0 to 2 only.
                if (code.isNull() || code.asInteger() < 0 || code.asInteger() > 2)
                    continue;
                s.netto[size_t(code.asInteger())] += betrag(c, "TOTALNET_AD");
                s.brutto[size_t(code.asInteger())] += betrag(c, "TOTALGROSS_AD");
            }
            // Rounded after adding, not per line: two lines of 1.004 make 2.008 and so 2.01, where
            // rounding each line first would give 2.00.
            for (size_t code = 0; code <= 2; ++code) {
                s.netto[code] = s.netto[code].rounded();
                s.brutto[code] = s.brutto[code].rounded();
            }
        },
        mwst1, mwst2, netto, brutto, rohgewinnSumme);
}

int SummenBerechnen_Rechnung(fb::Transaction& transaktion, int rechnungID, bool mwstFrei, double& mwst1, double& mwst2,
    double& netto, double& brutto, double& rohgewinnSumme)
{
    return summenJeMwst(
        "SummenBerechnen_Rechnung", transaktion, rechnungID, mwstFrei,
        &TDataModuleVorgangsFunktionen::IBOQueryRechnungsSummenJeMwst,
        &TDataModuleVorgangsFunktionen::IBOQueryRechnungSummeRohgewinn, "INVID",
        [](fb::Cursor& c, JeMwst& s) {
            // The statement runs once per VAT code. The invoice key was set by summenJeMwst and
            // stays valid for all three runs; only VTC changes.
            for (size_t code = 0; code <= 2; ++code) {
                c.close();
                c.paramByName(QStringLiteral("VTC")).setInteger(int(code));
                // each line to cents before it is added: the net total the invoice line stores,
                // else, as the gross, the invoiced quantity times the order line's unit price
                for (c.open(); !c.eof(); c.next()) {
                    const double menge = wert(c, "AMOUNT");
                    // Example: quantity 3 at a net price of 1.99 counts 5.97 when TOTAL is NULL; a
                    // stored TOTAL of 5.50 counts as 5.50 whatever the unit price. A stored 0 is a
                    // value too and does not lead to the calculation.
                    s.netto[code] += c.fieldByName(QStringLiteral("TOTAL")).isNull()
                        ? Money::fromDouble(MengeMalPreisAufCent(menge, wert(c, "PRICENET_AD")))
                        : betrag(c, "TOTAL").rounded();
                    // The gross is calculated for every line, as the statement reads no stored
                    // gross of the invoice line.
                    s.brutto[code] += Money::fromDouble(MengeMalPreisAufCent(menge, wert(c, "PRICEGROSS_AD")));
                }
            }
        },
        mwst1, mwst2, netto, brutto, rohgewinnSumme);
}

// Only net totals are read here, so VAT comes from the rates passed in, as percentages. Example:
// 33.33 under code 1 at 19 gives 6.3327, rounded to 6.33, and a gross of 39.66, or 39.65 with the
// Swiss setting. Code 0 carries no VAT.
int SummenBerechnen_Bestellung(fb::Transaction& transaktion, int bestellungID, bool mwstFrei, double mwstSatz1,
    double mwstSatz2, double& mwst1, double& mwst2, double& netto, double& brutto)
{
    DataModuleVorgangsFunktionenBereitstellen();
    try {
        TDataModuleVorgangsFunktionen& m = modul();
        const fb::CloseAtEnd schliessen(m.IBOQueryBestellungSummenJeMwst);
        fb::Cursor& c = m.IBOQueryBestellungSummenJeMwst;
        c.setTransaction(&transaktion);
        std::array<Money, 3> summe {};
        for (int code = 0; code <= 2; ++code) {
            // The one cursor serves all three codes and has to be closed before its parameters
            // change.
            c.close();
            c.paramByName(QStringLiteral("PURCHASEID")).setInteger(bestellungID);
            c.paramByName(QStringLiteral("VTC")).setInteger(code);
            c.open();
            summe[size_t(code)] = betrag(c, "Positionssumme").rounded();
        }
        // the VAT is rounded to cents like every other total
        const auto mwst = [&](size_t code, double satz) {
            // The rate applies to the rounded sum of the code, not to single lines.
            return mwstFrei ? Money() : (summe[code] * Money::fromDouble(satz) / Money::fromInteger(100)).rounded();
        };
        const Money v1 = mwst(1, mwstSatz1), v2 = mwst(2, mwstSatz2);
        const Money n = summe[0] + summe[1] + summe[2];
        double b = (n + v1 + v2).toDouble();
        SchweizerRundungAnwenden(b, SchweizerRundungEingeschaltet());
        mwst1 = v1.toDouble();
        mwst2 = v2.toDouble();
        netto = n.toDouble();
        brutto = b;
        return 1;
    } catch (const std::exception& e) {
        fehler("SummenBerechnen_Bestellung", e);
        return 255;
    }
}

// ---------------------------------------------------------------- credit limit

int KundeFreierBetrag(fb::Transaction* transaktion, int kundeID, int ausgenommeneRechnung, double& limit, double& frei)
{
    // The creation has already shown its own message, so nothing more is reported here.
    if (!DataModuleVorgangsFunktionenBereitstellen())
        return 255;
    try {
        if (!DataModuleMain)
            throw std::runtime_error("Das Hauptdatenmodul ist nicht vorhanden.");
        fb::Transaction& haupt = DataModuleMain->IB_TransactionMain();
        fb::Transaction& t = transaktion ? *transaktion : haupt;
        // Runs a query for a single number; no row and NULL both give 0. An unknown customer thus
        // has a limit of 0, not a negative one, and goes on to the sums.
        const auto summe = [&](fb::Transaction& in, const char* sql) {
            fb::Statement q(in.connection(), &in);
            q.setSql(QString::fromUtf8(sql));
            q.paramByName(QStringLiteral("CUSTID")).setInteger(kundeID);
            // The limit query has no such parameter, the two sums do.
            if (q.hasParam(QStringLiteral("INVID")))
                q.paramByName(QStringLiteral("INVID")).setInteger(ausgenommeneRechnung);
            q.execute();
            return q.hasRow() && !q.fields(0).isNull() ? q.fields(0).asDouble() : 0.0;
        };
        // Read in the main transaction even when the caller passes one; only invoices and payments
        // follow the caller's transaction and see its uncommitted changes.
        limit = summe(haupt, "select LIMIT from BAS_CUSTOMERS where  (ID =:CUSTID)");
        // For a negative limit frei is left untouched, so callers must look at limit before using
        // it.
        if (limit >= 0) {
            const double offen = summe(
                t, "select sum(TOTALGROSS) as RGSUMME from MOV_INVOICES where (ID<>:INVID) AND (CUSTID =:CUSTID)");
            const double gezahlt = summe(
                t, "select sum(AMOUNT) as ZAHLSUMME from MOV_PAYMENTS where (CUSTID=:CUSTID) and (INVID<>:INVID)");
            // Example: limit 1000, invoices 800 and payments 300 leave 500 free. Invoices of 1500
            // with the same payments give -200: a negative result means the limit is exceeded.
            frei = limit - (offen - gezahlt);
        }
        return 1;
    } catch (const std::exception& e) {
        fehler("KundeFreierBetrag", e);
        return 255;
    }
}

// ---------------------------------------------------------------- terms

namespace {

// The throw is caught in both term lookups, which then answer -1000.
fb::Transaction& dokumentTransaktion(fb::Transaction* t)
{
    if (t)
        return *t;
    if (!DataModuleVorgaenge)
        throw std::runtime_error("DataModuleVorgaenge ist nicht vorhanden.");
    return DataModuleVorgaenge->IB_TransactionVorgang;
}

constexpr int KeineKondition = -1000;

} // namespace

int KonditionNachNamenErmitteln(fb::Transaction* transaktion, int art, const QString& name, bool standardGewuenscht)
{
    // Held in a variable so that it lasts until the function returns.
    const auto sanduhr = VorgangWarten();
    try {
        fb::Transaction& t = dokumentTransaktion(transaktion);
        fb::Cursor c(t.connection(), &t);
        c.setSql(QStringLiteral("select ID, LABEL ")
            + (art == 1 ? QStringLiteral("from SUP_DELCONDITIONS ") : QStringLiteral("from SUP_PAYCONDITIONS "))
            + QStringLiteral("where UPPER(LABEL) = :LABEL"));
        // Upper case on both sides makes the comparison ignore case; blanks in the name still
        // count. As a parameter, the name needs no escaping of quotes.
        c.paramByName(QStringLiteral("LABEL")).setString(name.toUpper());
        c.open();
        // Without an order by, it is open which ID wins when several terms share a label.
        int id = c.eof() ? KeineKondition : c.fieldByName(QStringLiteral("ID")).asInteger();
        c.close();
        // The options are consulted only when no label matched: value 6 for delivery terms, 7 for
        // payment terms.
        if (id == KeineKondition && standardGewuenscht && DataModuleMain) {
            bool ok = false;
            const int standard = DataModuleMain->HoleOptionsWert(art == 1 ? 6 : 7).trimmed().toInt(&ok);
            // Empty or non-numeric option text fails the conversion and gives -1000 rather than an
            // ID of 0.
            id = ok ? standard : KeineKondition;
        }
        return id;
    } catch (const std::exception&) {
        // a term that cannot be looked up counts as not found
        return KeineKondition;
    }
}

int StandardKonditionZuIDHolen(fb::Transaction* transaktion, int art, int partnerArt, int partnerID)
{
    try {
        fb::Transaction& t = dokumentTransaktion(transaktion);
        fb::Cursor c(t.connection(), &t);
        c.setSql((art == 1 ? QStringLiteral("select ID, DELCONDITIONS ") : QStringLiteral("select ID, PAYCONDITIONS "))
            + (partnerArt == 1 ? QStringLiteral("from BAS_CUSTOMERS ") : QStringLiteral("from BAS_SUPPLIER "))
            + QStringLiteral("where ID = :ID"));
        c.paramByName(QStringLiteral("ID")).setInteger(partnerID);
        c.open();
        // Column 1 is the term; the partner's ID in column 0 is not used. Unlike the lookup by
        // name, this one does not fall back to the options.
        const int id = c.eof() ? KeineKondition : c.fields(1).asInteger();
        c.close();
        return id;
    } catch (const std::exception&) {
        // a partner that cannot be read counts as missing
        return KeineKondition;
    }
}

void LieferstatusAuftragDerLieferscheinPosition(
    fb::Transaction& transaktion, int lieferscheinID, int auftragsNr, QString& code)
{
    if (!DataModuleVorgangsFunktionenBereitstellen()) {
        code = QStringLiteral("FE");
        return;
    }
    try {
        fb::Connection& verbindung = transaktion.connection();
        // Stays -1 when no such order exists, which then yields "F" like an order without
        // deliveries.
        int status = -1;
        {
            fb::Cursor c(verbindung, &transaktion);
            c.setSql(QStringLiteral("SELECT ORDERDELSTATE FROM MOV_ORDERS WHERE (ORDERNO = :AFTNR) AND (ORDERTYPE=2)"));
            c.paramByName(QStringLiteral("AFTNR")).setInteger(auftragsNr);
            c.open();
            if (!c.eof())
                status = c.fields(0).asInteger();
            c.close();
        }
        // Below 2 the order's state alone decides; the other delivery notes matter only once the
        // order is completely delivered.
        if (status < 2) {
            code = status == 1 ? QStringLiteral("T") : QStringLiteral("F");
            return;
        }
        fb::Cursor c(verbindung, &transaktion);
        c.setSql(SqlZeilen({ "SELECT max(MOV_DELIVERIES.ID) AS LETZTERLS",
            "FROM MOV_DELIVERIES_POSITIONS INNER JOIN MOV_DELIVERIES ON "
            "(MOV_DELIVERIES_POSITIONS.DELID=MOV_DELIVERIES.ID)",
            "WHERE (MOV_DELIVERIES_POSITIONS.ORDERNO = :AFTNR) AND (MOV_DELIVERIES.ID <> :LSID)" }));
        c.paramByName(QStringLiteral("AFTNR")).setInteger(auftragsNr);
        c.paramByName(QStringLiteral("LSID")).setInteger(lieferscheinID);
        c.open();
        // max() over no rows is NULL, so 0 stands for "no other delivery note has lines of this
        // order".
        const int letzter = c.eof() || c.fields(0).isNull() ? 0 : c.fields(0).asInteger();
        c.close();
        // Later means a higher ID, not a later date. Example for note 50: no other note gives "V",
        // a highest other ID of 40 gives "R", and 60 gives "T", even if 40 exists as well.
        if (letzter == 0)
            code = QStringLiteral("V");
        else
            code = letzter > lieferscheinID ? QStringLiteral("T") : QStringLiteral("R");
    } catch (const std::exception&) {
        // The failure shows no message; the caller sees it only in the code.
        code = QStringLiteral("FE");
    }
}
