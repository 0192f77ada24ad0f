/*
 * Invoices the whole rest of a delivery note and, where the payment term says so, books the
 * payment along with it. The work falls into two stages: the first checks the note and writes
 * header and lines, and its errors end in a return code; the second computes the total, checks the
 * number, books the payment and commits, and its errors are thrown on. Both stages share one unit
 * of work, in the caller's transaction or an own one, so a failure in either takes back the rows
 * of both. Printing follows outside of them.
 */
#include "velmaro/documents/engine/uKomplettrechnung.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/rtl/GermanFormat.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyMathRoutines.h"
#include "velmaro/documents/engine/uArbeitseinheit.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uKopfFelder.h"
#include "velmaro/documents/engine/uPositionsBetraege.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"

#include <QDate>
#include <QDateTime>

#include <optional>

using feldwerte::Zeile;
using kopffelder::setzen;

namespace {

// Two results below any real ID: InBearbeitung lets the caller tell a note in use from every other
// reason for not making an invoice.
constexpr int Keine = -1000, InBearbeitung = -1;
// The two values written to PAYSTATE here; the payment term chooses between them.
constexpr int Offen = 10, Bezahlt = 30;
// The names are the same in MOV_ORDERS and MOV_INVOICES, so one list reads the order and fills the
// invoice. Its order is the index into lastschrift.
const char* const Lastschrift[]
    = { "DEBITORNO", "CUSTACCNO", "BANKCODE", "BANKNAME", "CUSTACCNAME", "BANKINGDESC1", "BANKINGDESC2" };

void hinweis(const QString& text)
{
    VorgangFragen({ .art = TVorgangsFrage::Art::Hinweis,
        .titel = QStringLiteral("Komplettrechnung erstellen..."),
        .text = text });
}

// a check that stops the invoice before anything of it is written (the message was shown)
struct Abbruch
{
    // The value the function returns after the rollback. The type is not derived from
    // std::exception, so the general handler below cannot catch it and replace the value.
    int ergebnis;
};

} // namespace

// The order of the two tests matters: a note without positions would also fail the second one and
// then show the text for a fully invoiced note.
bool LieferscheinAbrechenbar(fb::Transaction& t, int lieferscheinID, const QString& komplett)
{
    fb::Connection& v = t.connection();
    // The temporary row object is gone once the condition is evaluated, so the query does not stay
    // open while the message is on screen.
    if (Zeile(v, t, QStringLiteral("select first 1 ID from MOV_DELIVERIES_POSITIONS where DELID=:ID"),
            QStringLiteral("ID"), lieferscheinID)
            .leer()) {
        hinweis(QStringLiteral("Bei diesem Lieferschein sind keine Positionen angelegt worden!\n\r\n\rAus diesem "
                               "Grund kann keine Rechnung erstellt werden!"));
        return false;
    }
    // The same INVCOMPLETE = 0 condition selects the lines in LieferscheinKomplettrechnung, so a
    // note that passes here has at least one line to invoice.
    if (Zeile(v, t,
            QStringLiteral("select first 1 ID from MOV_DELIVERIES_POSITIONS where (DELID=:ID) and (INVCOMPLETE = 0)"),
            QStringLiteral("ID"), lieferscheinID)
            .leer()) {
        hinweis(komplett);
        return false;
    }
    return true;
}

int LieferscheinKomplettrechnung(
    int lieferscheinID, bool drucken, fb::Transaction* transaktion, int unbenutzt, int mwstQuelle)
{
    (void)unbenutzt;
    // Kept in a variable so that it lasts until the function returns, printing included.
    const auto warten = VorgangWarten();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Connection& v = e.Verbindung();
    // No unit of work is open yet, so the return below has nothing to take back.
    int nummer = e.NaechsteRechnungsnummerErmitteln(0);
    if (nummer == NummernkreisVoll || nummer <= 0)
        return Keine;

    TArbeitseinheit einheit(v, transaktion, QStringLiteral("KOMPLETTRECHNUNG"));
    fb::Transaction& t = einheit.transaktion();

    // no fresh snapshot in the caller's transaction: that would commit the caller's work so far
    // (the order and note the caller just made), which a later failure could no longer undo
    if (e.LieferscheinDatenSatzInBearbeitung(lieferscheinID, &t, einheit.eigene())) {
        VorgangMelden(QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"));
        einheit.zuruecknehmen();
        return InBearbeitung;
    }

    // Declared outside the first try block because the second one and the return still need them.
    int rechnungID = 0, kundeID = 0;
    bool sofortBezahlt = false;
    // building the invoice: a failure here leaves nothing and gives -1000
    try {
        if (!LieferscheinAbrechenbar(
                t, lieferscheinID, QStringLiteral("Dieser Lieferschein ist bereits komplett abgerechnet worden!")))
            throw Abbruch { Keine };
        einheit.sichern();

        Zeile lieferschein(v, t,
            QStringLiteral("select ID, CUSTKIND, CUSTID, DELNO, DELDATE, DELCONDITION, DELINVSTATE, ORDERCATEGORY, "
                           "INDIVIDUAL1, INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5 from MOV_DELIVERIES where "
                           "ID=:ID"),
            QStringLiteral("ID"), lieferscheinID);
        kundeID = lieferschein["CUSTID"].toInt();
        // Copied into every invoice line, so that each line names the note it came from.
        const QVariant lieferscheinNr = lieferschein["DELNO"], lieferdatum = lieferschein["DELDATE"];
        {
            fb::Statement s(v, &t);
            // Changed in the same transaction as the lines, so an invoice that fails later also
            // puts the note's state back.
            s.setSql(QStringLiteral("update MOV_DELIVERIES set DELINVSTATE = 2 where ID = :ID"));
            s.paramByName(QStringLiteral("ID")).setInteger(lieferscheinID);
            s.execute();
        }

        // address, contact and VAT: the note's own for a deleted customer, else the customer's
        // invoice address with the invoice contact (or the order contact without one)
        kopffelder::Kopfanschrift anschrift;
        QVariant ustID;
        // Stays false for a deleted customer, whose invoice then uses the normal rates and an
        // empty VATID.
        bool mwstFrei = false;
        if (kundeID == kopffelder::GeloeschterKunde) {
            kopffelder::EigeneAnschriftLesen(v, t, QStringLiteral("MOV_DELIVERIES"), lieferscheinID, anschrift);
        } else {
            Zeile k(v, t,
                QStringLiteral("select ID, INVADDRESS, INVTITLE, INVNAME1, INVNAME2, INVNAME3, INVSTREET, INVCOUNTRY, "
                               "INVZIPCODE, INVCITY, CONTACTIDORD, CONTACTIDINV, VATFREE, VATID from BAS_CUSTOMERS "
                               "where ID=:ID"),
                QStringLiteral("ID"), kundeID);
            // NULL and 0 both count as no invoice contact: with CONTACTIDINV NULL and CONTACTIDORD
            // 17, contact 17 is used.
            const QVariant kontaktZeile = k["CONTACTIDINV"].toInt() >= 1 ? k["CONTACTIDINV"] : k["CONTACTIDORD"];
            kopffelder::KundenanschriftLesen(v, t, k, "INV", kontaktZeile, anschrift);
            mwstFrei = k["VATFREE"].toInt() == 1;
            // Also stored in the one engine, where it outlasts this call; the header below uses
            // the local copy.
            e.KundeMwstFrei = mwstFrei;
            ustID = k["VATID"];
        }

        // the order behind the note gives term, debtor and direct-debit data and price kind; a
        // collective note takes the customer's term and the default price kind
        QVariant zahlungsbedingung, lastschrift[7], abbuchung, preisart = int(Global->Anwendungsparameter->Preisart);
        {
            fb::Cursor auftraege(v, &t);
            // Despite its name, ANZAHL holds an order number, not a count. Lines of orders 501,
            // 501 and 502 give two rows, and the second row is what makes the note a collective
            // one.
            auftraege.setSql(
                QStringLiteral("select distinct ORDERNO as ANZAHL from MOV_DELIVERIES_POSITIONS where DELID=:DELID"));
            auftraege.paramByName(QStringLiteral("DELID")).setInteger(lieferscheinID);
            auftraege.open();
            const QVariant ersterAuftrag = feldwerte::wert(auftraege, "ANZAHL");
            // A second row is enough for the decision, so the rest is not fetched. The first
            // number was read above, because next() moves the cursor off it.
            const bool sammel = !auftraege.eof() && auftraege.next();
            auftraege.close();
            if (!sammel) {
                Zeile a(v, t,
                    QStringLiteral("select ID, PAYCONDITION, DEBITORNO, CUSTACCNO, CUSTACCNAME, BANKNAME, BANKCODE, "
                                   "BANKINGDESC1, BANKINGDESC2, BANKINGDATE, PRICEKIND from MOV_ORDERS where "
                                   "(ORDERNO=:ORDERNO) and (ORDERTYPE=2)"),
                    QStringLiteral("ORDERNO"), ersterAuftrag);
                zahlungsbedingung = a["PAYCONDITION"];
                for (int i = 0; i < 7; ++i)
                    lastschrift[i] = a[Lastschrift[i]];
                abbuchung = a["BANKINGDATE"];
                preisart = a["PRICEKIND"];
            } else {
                zahlungsbedingung
                    = Zeile(v, t, QStringLiteral("select ID, PAYCONDITIONS from BAS_CUSTOMERS where ID=:ID"),
                        QStringLiteral("ID"), kundeID)["PAYCONDITIONS"];
            }
        }
        // A NULL term is looked up as ID 0, so the query always gets a number.
        Zeile bedingung(v, t,
            QStringLiteral("select ID, PAYDAYS, CASHDISCDAYS, CASHDISCPERC, PAYED, CASHBOOK, REMINDDAYS1, REMINDDAYS2, "
                           "REMINDDAYS3, REMINDDAYS4 from SUP_PAYCONDITIONS where ID=:ID"),
            QStringLiteral("ID"), zahlungsbedingung.isNull() ? QVariant(0) : zahlungsbedingung);
        // Decides three things that have to agree: REMIND 0, PAYSTATE Bezahlt and the payment row
        // written before the commit.
        sofortBezahlt = bedingung["PAYED"].toInt() == 1;

        QVariant mwst1 = Global->Anwendungsparameter->MehrwertSteuerSatz1,
                 mwst2 = Global->Anwendungsparameter->MehrwertSteuerSatz2;
        // These rates still give way to a customer free of VAT, for whom the header gets 0 in both
        // columns.
        if (mwstQuelle > 0) {
            Zeile quelle(v, t, QStringLiteral("select VAT1PERC, VAT2PERC from MOV_INVOICES where (ID =:GzRID)"),
                QStringLiteral("GzRID"), mwstQuelle);
            mwst1 = quelle["VAT1PERC"];
            mwst2 = quelle["VAT2PERC"];
        }
        const kopffelder::Textbaustein texte = kopffelder::StandardTextbausteinLesen(v, 4);

        // the header
        const QDateTime heute = kopffelder::Tag(e.Heute());
        fb::Query kopf(v, &t);
        // The ID is known before the post and ties the lines, the total and the payment to this
        // header.
        rechnungID = kopffelder::KopfAnlegen(kopf, "MOV_INVOICES", "MOV_INV_PRIMARYKEY");
        setzen(kopf, "LOCATION", Global->Location->ID);
        setzen(kopf, "INVNO", nummer);
        setzen(kopf, "INVDATE", heute);
        setzen(kopf, "LOCKED", int(agNichtAusgegeben));
        for (const char* feld : { "ORDERCATEGORY", "CUSTKIND", "CUSTID" })
            setzen(kopf, feld, lieferschein[feld]);
        kopffelder::BearbeiterSetzen(v, t, kopf, Global->User->ID);
        kopffelder::AnschriftSetzen(kopf, anschrift);
        // The reminder days are copied from the term, so the invoice carries its own values.
        for (const char* feld : kopffelder::Mahntage)
            setzen(kopf, feld, bedingung[feld]);
        const int zahlungstage = bedingung["PAYDAYS"].toInt();
        setzen(kopf, "PAYDAYS", bedingung["PAYDAYS"]);
        // The first reminder waits for the payment period and then the first reminder period:
        // issued on 1 March with 14 and 7 days, the date is 22 March. NULL days count as 0.
        setzen(kopf, "NEXTREMINDDATE", heute.addDays(zahlungstage + bedingung["REMINDDAYS1"].toInt()));
        setzen(kopf, "PAYCONDITION", bedingung["ID"]);
        setzen(kopf, "CASHDISCDAYS", bedingung["CASHDISCDAYS"]);
        setzen(kopf, "CASHDISCPERC", bedingung["CASHDISCPERC"]);
        for (int i = 0; i < 7; ++i)
            setzen(kopf, Lastschrift[i], lastschrift[i]);
        // 30 December 1899 is day zero of the Delphi date type and stands for no date. Such a
        // value is not copied, and the column is left unset.
        if (!abbuchung.isNull() && abbuchung.toDateTime().date() > QDate(1899, 12, 30))
            setzen(kopf, "BANKINGDATE", abbuchung);
        setzen(kopf, "VAT1PERC", mwstFrei ? QVariant(0) : mwst1);
        setzen(kopf, "VAT2PERC", mwstFrei ? QVariant(0) : mwst2);
        // A missing VAT ID is written as empty text, not as NULL.
        setzen(kopf, "VATID", ustID.isNull() ? QVariant(QString()) : ustID);
        setzen(kopf, "REMIND", sofortBezahlt ? 0 : 1);
        setzen(kopf, "PAYSTATE", sofortBezahlt ? Bezahlt : Offen);
        // Only starting values: the total can be computed only once the lines exist.
        for (const char* feld : { "TOTALNET", "VAT1", "VAT2", "TOTALGROSS" })
            setzen(kopf, feld, 0.0);
        setzen(kopf, "TEXT1", texte.anfang);
        setzen(kopf, "TEXT2", texte.ende);
        setzen(kopf, "NOTES", QString());
        setzen(kopf, "BOOKKEEPING", 0);
        setzen(kopf, "PRICEKIND", preisart);
        setzen(kopf, "EDITUSER", Global->User->ID);
        setzen(kopf, "EDITDATE", rtl::NowAsStored());
        kopffelder::IndividuelleFelderUebernehmen(kopf, lieferschein);
        // Posted ahead of the lines, which carry its ID in INVID.
        kopf.post();

        // the lines: everything of the note still uninvoiced
        fb::Cursor offen(v, &t);
        // The left join keeps a note line whose order position no longer exists; its article,
        // price and VAT code are then NULL. Columns are read by position: 3 and 4 are the
        // delivered and invoiced quantity, 8 the sales price, 9 the purchase price.
        offen.setSql(QStringLiteral(
            "select p.ID, p.ORDPOSID, p.ORDERNO, p.AMOUNT, coalesce(p.INVAMOUNT, 0), p.INPUTAMOUNT, "
            "coalesce(p.INVINPUTAMOUNT, 0), o.ARTID, o.PRICENET_AD, o.PURCHASEPRICE, o.VATCODE from "
            "MOV_DELIVERIES_POSITIONS p left join MOV_ORDERS_POSITIONS o on o.ID = p.ORDPOSID where (p.DELID=:ID) and "
            "(p.INVCOMPLETE = 0) order by p.POSID"));
        offen.paramByName(QStringLiteral("ID")).setInteger(lieferscheinID);
        fb::Statement zeile(v, &t), abgerechnet(v, &t);
        zeile.setSql(QStringLiteral(
            "insert into MOV_INVOICES_POSITIONS (ID, POSID, INVID, ORDPOSID, ORDERNO, DELPOSID, DELNO, DELDATE, "
            "INPUTAMOUNT, AMOUNT, ARTID, VATCODE, TOTAL, TOTALGROSSPROFIT, LOCATION, EDITUSER, EDITDATE, TMPSELECT) "
            "values (next value for MOV_INVP_PRIMARYKEY, :POSID, :INVID, :ORDPOSID, :ORDERNO, :DELPOSID, :DELNO, "
            ":DELDATE, :INPUTAMOUNT, :AMOUNT, :ARTID, :VATCODE, :TOTAL, :TOTALGROSSPROFIT, :LOCATION, :EDITUSER, "
            ":EDITDATE, 0)"));
        // Sets the invoiced quantities from the row's own columns, so they match the delivered
        // ones exactly, whatever was invoiced before.
        abgerechnet.setSql(QStringLiteral("update MOV_DELIVERIES_POSITIONS set INVCOMPLETE = 1, INVAMOUNT = AMOUNT, "
                                          "INVINPUTAMOUNT = INPUTAMOUNT, TMPAMOUNT = 0 where ID = :ID"));
        // Returns a reference to the statement's own parameter, so setting a value through it
        // binds it in zeile.
        auto param = [&zeile](const char* name) -> fb::Param& { return zeile.paramByName(QString::fromLatin1(name)); };
        int posid = 1;
        for (offen.open(); !offen.eof(); offen.next(), ++posid) {
            // Only the rest is invoiced: 10 delivered and 4 already invoiced leave 6, which at a
            // net price of 2.50 gives a line total of 15.00.
            const double menge = offen.fields(3).asDouble() - offen.fields(4).asDouble();
            const double summe = MengeMalPreisAufCent(menge, offen.fields(8).asDouble());
            param("POSID").setInteger(posid);
            param("INVID").setInteger(rechnungID);
            param("ORDPOSID").setValue(offen.fields(1).value());
            param("ORDERNO").setValue(offen.fields(2).value());
            param("DELPOSID").setValue(offen.fields(0).value());
            param("DELNO").setValue(lieferscheinNr);
            param("DELDATE").setValue(lieferdatum);
            // A missing input quantity stays NULL, as on the delivery note.
            param("INPUTAMOUNT")
                .setValue(offen.fields(5).isNull() ? QVariant()
                                                   : QVariant(offen.fields(5).asDouble() - offen.fields(6).asDouble()));
            param("AMOUNT").setDouble(menge);
            param("ARTID").setValue(offen.fields(7).value());
            param("VATCODE").setValue(offen.fields(10).value());
            param("TOTAL").setDouble(summe);
            // Sales and purchase value both go in for the whole line and from the same quantity,
            // so the profit covers just the part invoiced here.
            param("TOTALGROSSPROFIT")
                .setDouble(RohgewinnErrechnen(summe, 1, MengeMalPreisAufCent(menge, offen.fields(9).asDouble())));
            param("LOCATION").setInteger(Global->Location->ID);
            param("EDITUSER").setInteger(Global->User->ID);
            param("EDITDATE").setDateTime(rtl::NowAsStored());
            zeile.execute();
            // Marks the note line together with the invoice line, so a second run no longer
            // selects it.
            abgerechnet.paramByName(QStringLiteral("ID")).setValue(offen.fields(0).value());
            abgerechnet.execute();
        }
        offen.close();
    } catch (const Abbruch& a) {
        // The user has already seen the reason, so only the rollback and the stored result remain.
        einheit.zuruecknehmen();
        return a.ergebnis;
    } catch (const std::exception&) {
        // an invoice that could not be built leaves nothing behind
        einheit.zuruecknehmenStill();
        return Keine;
    }

    // totals, number check, payment and commit: their errors reach the caller
    try {
        // Needs the posted header and all lines. The gross value returned also decides on the
        // credit and is the amount of the payment.
        const double brutto = e.Rechnung_GesamtwertBerechnen(rechnungID, &t);
        // A gross value of -119.00, for example, sets PAYDAYS to 0 in place of the term's days
        // already posted.
        if (brutto < 0) {
            // a credit is due at once
            fb::Statement s(v, &t);
            s.setSql(QStringLiteral("update MOV_INVOICES set PAYDAYS = 0 where ID = :ID"));
            s.paramByName(QStringLiteral("ID")).setInteger(rechnungID);
            s.execute();
        }
        // Holds the number from the check to the commit. On success nothing releases it by hand:
        // it ends with the try block, which is after the commit. In the caller's transaction it
        // stays empty.
        std::optional<TNummernGesperrt> gesperrt;
        if (einheit.eigene())
            gesperrt.emplace(e.NummernSperre, std::vector<int> { TDataModuleVorgaenge::nummernOption(vaRechnung) });
        if (!e.PruefeVorgangsNummern(tbRechnung, nummer, &t, rechnungID)) {
            gesperrt.reset();
            einheit.zuruecknehmen();
            return Keine;
        }
        // Runs after the number check, because its note quotes the number, and before the commit,
        // so an invoice marked as paid is never committed without its payment.
        if (sofortBezahlt)
            ZahlungBeiAusstellungErfassen(t, rechnungID, kundeID, brutto,
                QStringLiteral("Zahlung zur Rechnung-Nr.: ") + QString::number(nummer)
                    + QStringLiteral(" (automatisch erfasst)"));
        einheit.abschliessen();
    } catch (...) {
        // Unlike in the first stage, the error goes on to the caller instead of becoming -1000.
        einheit.zuruecknehmenStill();
        throw;
    }
    // Outside the try blocks, so an error while printing does not start a rollback. Within a
    // caller's transaction the invoice is printed before the caller commits.
    if (drucken)
        if (const auto& druck = VorgaengeDienste().RechnungDrucken)
            druck(rechnungID);
    return rechnungID;
}

// Works only in t and never commits, so the payment stands or falls with its invoice. A credit
// arrives with a negative gross value and is booked as a negative payment.
void ZahlungBeiAusstellungErfassen(fb::Transaction& t, int rechnungID, int kundeID, double brutto, const QString& notiz)
{
    fb::Connection& v = t.connection();
    int gruppe = 0;
    {
        fb::Cursor g(v, &t);
        // RDB$DATABASE has exactly one row, so the generator advances once. Generators stand
        // outside transactions: a rollback does not return the number, and payment groups can have
        // gaps.
        g.setSql(QStringLiteral("select GEN_ID(MOV_PAYM_MAINPAYMENT, 1) NEXTID from RDB$DATABASE"));
        g.open();
        gruppe = g.fields(0).asInteger();
    }
    Zeile name(v, t, QStringLiteral("select ID, NAME1 from BAS_EMPLOYEES where ID=:ID"), QStringLiteral("ID"),
        Global->User->ID);
    fb::Query zahlung(v, &t);
    // Opened only to append: the condition is meant to match no row, while the live query supplies
    // the columns. The generator link provides the ID, which is why none is set below.
    zahlung.setSql(QStringLiteral("select * from MOV_PAYMENTS where ID=-1000"));
    zahlung.setRequestLive(true);
    zahlung.setGeneratorLinks({ QStringLiteral("ID=MOV_PAYM_PRIMARYKEY") });
    zahlung.open();
    zahlung.append();
    setzen(zahlung, "MAINPAYMENTID", gruppe);
    setzen(zahlung, "LOCATION", Global->Location->ID);
    setzen(zahlung, "EMPLID", Global->User->ID);
    // The name is stored beside the ID, so the payment keeps it if the employee is renamed later.
    setzen(zahlung, "EMPLNAME", name["NAME1"]);
    setzen(zahlung, "PAYDATE", kopffelder::Tag(DataModuleVorgaenge->Heute()));
    setzen(zahlung, "EDITUSER", Global->User->ID);
    setzen(zahlung, "EDITDATE", rtl::NowAsStored());
    setzen(zahlung, "INVID", rechnungID);
    setzen(zahlung, "CUSTID", kundeID);
    // The full gross value, in line with the PAYSTATE Bezahlt already set on the invoice.
    setzen(zahlung, "AMOUNT", brutto);
    setzen(zahlung, "NOTES", notiz);
    setzen(zahlung, "ACCOUNTNOID", 0);
    setzen(zahlung, "CASHBOOKID", Global->User->KassenbuchID);
    zahlung.post();
}
