/*
 * Delivers the whole rest of an order on one new delivery note. A number is fetched first, then a
 * unit of work opens in the caller's transaction or its own, and an order in use or without
 * positions ends the run before a row is written. Order and customer data fill the header, the
 * loop turns open quantities into note lines and marks the order positions delivered, and the
 * order's delivery state is refreshed from that. Number check and stock movements come last before
 * the commit, because both need the new note's ID.
 */
#include "velmaro/documents/engine/uKomplettlieferung.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/rtl/GermanFormat.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uArbeitseinheit.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uKopfFelder.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"

#include <QDate>
#include <QDateTime>

#include <optional>

using feldwerte::Zeile;
using kopffelder::setzen;

namespace {

// The result of every path that creates no note. It equals GeloeschterKunde in value only: this
// one is a return value, the other is compared with CUSTID.
constexpr int Keiner = -1000;
constexpr int GeloeschterKunde = -1000;
// One list serves three tables: the names fit MOV_ORDERS and MOV_DELIVERIES as they stand and
// BAS_CUSTOMERS with DEL in front. The position in the list is also the index into anschrift, so a
// new column needs the array size, the loop bounds and both select lists changed too.
const char* const Anschrift[]
    = { "ADDRESS", "TITLE", "NAME1", "NAME2", "NAME3", "STREET", "COUNTRY", "ZIPCODE", "CITY" };
const char* const Kontakt[] = { "CONTACTADDR", "CONTACTTITLE", "CONTACTNAME1", "CONTACTNAME2" };

} // namespace

int AuftragKomplettlieferung(
    int auftragID, bool drucken, bool rechnungsText, fb::Transaction* transaktion, bool refresh)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Connection& v = e.Verbindung();
    // Fetched before the unit of work exists, so this early return has nothing to undo.
    int nummer = e.NaechsteLieferscheinnummerErmitteln(0);
    if (nummer == NummernkreisVoll || nummer <= 0)
        return Keiner;

    TArbeitseinheit einheit(v, transaktion, QStringLiteral("KOMPLETTLIEFERUNG"));
    fb::Transaction& t = einheit.transaktion();

    if (e.AuftragDatenSatzInBearbeitung(auftragID, &t, refresh)) {
        VorgangMelden(QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"));
        einheit.zuruecknehmen();
        return Keiner;
    }
    try {
        {
            // One row is enough to prove that the order has positions, so the query stops at the
            // first.
            Zeile zeilen(v, t, QStringLiteral("select first 1 ID from MOV_ORDERS_POSITIONS where ORDERID=:ID"),
                QStringLiteral("ID"), auftragID);
            if (zeilen.leer()) {
                if (rechnungsText)
                    VorgangFragen({ .art = TVorgangsFrage::Art::Hinweis,
                        .titel = QStringLiteral("Rechnung erstellen..."),
                        .text = QStringLiteral("Bei dieser Rechnung sind keine Positionen angelegt worden!\n\r\n\rAus "
                                               "diesem Grund kann keine Rechnung angelegt bzw. gespeichert werden!") });
                else
                    VorgangFragen({ .art = TVorgangsFrage::Art::Hinweis,
                        .titel = QStringLiteral("Lieferschein erstellen..."),
                        .text = QStringLiteral("Bei diesem Auftrag sind keine Positionen angelegt worden!\n\r\n\rAus "
                                               "diesem Grund kann kein Lieferschein erstellt werden!") });
                einheit.zuruecknehmen();
                return Keiner;
            }
        }
        // The checks above only read; the first insert comes after this call.
        einheit.sichern();

        Zeile auftrag(v, t,
            QStringLiteral("select ID, CUSTKIND, CUSTID, DELCONDITION, ORDERDELSTATE, ORDERCATEGORY, INDIVIDUAL1, "
                           "INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5 from MOV_ORDERS where ID=:ORDERID"),
            QStringLiteral("ORDERID"), auftragID);

        // address and contact: the order's own for a deleted customer, else the customer's
        // delivery address with its delivery contact (or the order's contact without one)
        QVariant anschrift[9], kontaktID, kontakt[4];
        const QString auftragsAnschrift = QStringLiteral(
            "select ID, ADDRESS, TITLE, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY, CONTACTID, CONTACTADDR, "
            "CONTACTTITLE, CONTACTNAME1, CONTACTNAME2 from MOV_ORDERS where ID=:ID");
        // Used in two cases, for a deleted customer and for a customer without a delivery contact.
        // It fills kontaktID and kontakt through the reference capture, so both must be declared
        // before it.
        auto auftragsKontakt = [&] {
            Zeile k(v, t, auftragsAnschrift, QStringLiteral("ID"), auftragID);
            kontaktID = k["CONTACTID"];
            for (int i = 0; i < 4; ++i)
                kontakt[i] = k[Kontakt[i]];
        };
        // A NULL CUSTID converts to 0 and therefore takes the customer branch, not this one.
        if (auftrag["CUSTID"].toInt() == GeloeschterKunde) {
            Zeile a(v, t, auftragsAnschrift, QStringLiteral("ID"), auftragID);
            for (int i = 0; i < 9; ++i)
                anschrift[i] = a[Anschrift[i]];
            auftragsKontakt();
        } else {
            Zeile k(v, t,
                QStringLiteral("select ID, DELADDRESS, DELTITLE, DELNAME1, DELNAME2, DELNAME3, DELSTREET, DELCOUNTRY, "
                               "DELZIPCODE, DELCITY, DELCONDITIONS, CONTACTIDDEL from BAS_CUSTOMERS where ID=:ID"),
                QStringLiteral("ID"), auftrag["CUSTID"]);
            // Builds the customer column from the shared name, for example DEL and NAME1 to
            // DELNAME1. The temporary byte array lives until the end of the statement, which keeps
            // the pointer valid during the lookup.
            for (int i = 0; i < 9; ++i)
                anschrift[i] = k[(QByteArray("DEL") + Anschrift[i]).constData()];
            const QVariant lieferkontakt = k["CONTACTIDDEL"];
            // NULL and 0 both convert to 0 and mean that no delivery contact is set.
            if (lieferkontakt.toInt() >= 1) {
                Zeile c(v, t,
                    QStringLiteral("select ID, CONTADDR, CONTTITLE, CONTNAME1, CONTNAME2 from BAS_CUSTOMERS_CONTACTS "
                                   "where ID=:ID"),
                    QStringLiteral("ID"), lieferkontakt);
                kontaktID = lieferkontakt;
                // Same order as Kontakt, since both lists are walked with the same index.
                const char* const spalten[] = { "CONTADDR", "CONTTITLE", "CONTNAME1", "CONTNAME2" };
                for (int i = 0; i < 4; ++i)
                    kontakt[i] = c[spalten[i]];
            } else {
                auftragsKontakt();
            }
        }
        const kopffelder::Textbaustein texte = kopffelder::StandardTextbausteinLesen(v, 3);

        // the header
        const QDateTime heute = kopffelder::Tag(e.Heute());
        fb::Query kopf(v, &t);
        // The ID is known before the row is posted; the lines, the number check and the stock
        // movements all refer to it.
        const int lieferscheinID = kopffelder::KopfAnlegen(kopf, "MOV_DELIVERIES", "MOV_DEL_PRIMARYKEY");
        setzen(kopf, "LOCATION", Global->Location->ID);
        setzen(kopf, "DELNO", nummer);
        setzen(kopf, "DELDATE", heute);
        setzen(kopf, "DELINVSTATE", int(asNochAbzurechnen));
        setzen(kopf, "ORDERCATEGORY", auftrag["ORDERCATEGORY"]);
        kopffelder::BearbeiterSetzen(v, t, kopf, Global->User->ID);
        setzen(kopf, "CUSTKIND", auftrag["CUSTKIND"]);
        setzen(kopf, "CUSTID", auftrag["CUSTID"]);
        for (int i = 0; i < 9; ++i)
            setzen(kopf, Anschrift[i], anschrift[i]);
        setzen(kopf, "CONTACTID", kontaktID);
        for (int i = 0; i < 4; ++i)
            setzen(kopf, Kontakt[i], kontakt[i]);
        setzen(kopf, "DELCONDITION", auftrag["DELCONDITION"]);
        setzen(kopf, "TEXT1", texte.anfang);
        setzen(kopf, "TEXT2", texte.ende);
        setzen(kopf, "NOTES", QString());
        setzen(kopf, "LASTPRINTTEMPLATE", Global->Reportvorlagen->StandardVorlageLieferscheine);
        setzen(kopf, "EDITUSER", Global->User->ID);
        setzen(kopf, "EDITDATE", rtl::NowAsStored());
        kopffelder::IndividuelleFelderUebernehmen(kopf, auftrag);
        // Posted before the loop, so that no line is inserted for a header that does not exist
        // yet.
        kopf.post();

        // the lines: everything still open, an empty delivered quantity counting as none
        fb::Cursor offen(v, &t);
        // The columns are read by position below, so the select list and the fields() indexes must
        // change together. A position with a NULL AMOUNT fails the comparison and is left out.
        offen.setSql(QStringLiteral(
            "select ID, ORDERNO, AMOUNT, coalesce(DELAMOUNT, 0) as DELAMOUNT, INPUTAMOUNT, coalesce(DELINPUTAMOUNT, 0) "
            "as DELINPUTAMOUNT from MOV_ORDERS_POSITIONS where (ORDERID=:ID) and (AMOUNT <> coalesce(DELAMOUNT, 0)) "
            "order by POSID"));
        offen.paramByName(QStringLiteral("ID")).setInteger(auftragID);
        fb::Statement zeile(v, &t), geliefert(v, &t);
        // INPUTAMOUNT appears twice, so one bound value fills both the input quantity and
        // TMPAMOUNT. ORDPOSID keeps the link to the order position, from which the invoice later
        // reads article, price and VAT code.
        zeile.setSql(QStringLiteral(
            "insert into MOV_DELIVERIES_POSITIONS (ID, POSID, DELID, ORDPOSID, ORDERNO, INPUTAMOUNT, AMOUNT, "
            "INVCOMPLETE, INVAMOUNT, INVINPUTAMOUNT, LOCATION, EDITUSER, EDITDATE, TMPSELECT, TMPAMOUNT) values (next "
            "value for MOV_DELP_PRIMARYKEY, :POSID, :DELID, :ORDPOSID, :ORDERNO, :INPUTAMOUNT, :AMOUNT, 0, 0, 0, "
            ":LOCATION, :EDITUSER, :EDITDATE, 0, :INPUTAMOUNT)"));
        // Copies AMOUNT inside the database instead of adding up the delivered part. Both columns
        // are then exactly equal and the position drops out of the open query on a later run, with
        // no rounding remainder.
        geliefert.setSql(QStringLiteral("update MOV_ORDERS_POSITIONS set DELCOMPLETE = 1, DELAMOUNT = AMOUNT, "
                                        "DELINPUTAMOUNT = INPUTAMOUNT, TMPAMOUNT = 0 where ID = :ID"));
        int posid = 1;
        for (offen.open(); !offen.eof(); offen.next(), ++posid) {
            // A position without an input quantity keeps NULL instead of turning into 0. Otherwise
            // the open rest is taken: 12 entered and 5 delivered give 7.
            const QVariant eingabe = offen.fields(4).isNull()
                ? QVariant()
                : QVariant(offen.fields(4).asDouble() - offen.fields(5).asDouble());
            zeile.paramByName(QStringLiteral("POSID")).setInteger(posid);
            zeile.paramByName(QStringLiteral("DELID")).setInteger(lieferscheinID);
            zeile.paramByName(QStringLiteral("ORDPOSID")).setValue(offen.fields(0).value());
            zeile.paramByName(QStringLiteral("ORDERNO")).setValue(offen.fields(1).value());
            zeile.paramByName(QStringLiteral("INPUTAMOUNT")).setValue(eingabe);
            zeile.paramByName(QStringLiteral("AMOUNT"))
                .setValue(offen.fields(2).asDouble() - offen.fields(3).asDouble());
            zeile.paramByName(QStringLiteral("LOCATION")).setInteger(Global->Location->ID);
            zeile.paramByName(QStringLiteral("EDITUSER")).setInteger(Global->User->ID);
            zeile.paramByName(QStringLiteral("EDITDATE")).setDateTime(rtl::NowAsStored());
            zeile.execute();
            // Marks the order position in the same transaction as its note line, so a rollback
            // takes back both.
            geliefert.paramByName(QStringLiteral("ID")).setValue(offen.fields(0).value());
            geliefert.execute();
        }
        offen.close();
        // Must follow the loop, so that it finds every position already marked as delivered.
        e.LieferstatusAktualisieren(auftragID, &t);

        // the number stays free until the commit of the own unit of work; in the caller's the
        // check runs where the new row is
        std::optional<TNummernGesperrt> gesperrt;
        // The lock is taken before the check and held past the commit, so the number cannot be
        // taken between the two. It sits in an optional because it is needed only for an own unit
        // and is released by hand at different points.
        if (einheit.eigene())
            gesperrt.emplace(e.NummernSperre, std::vector<int> { TDataModuleVorgaenge::nummernOption(vaLieferschein) });
        if (!e.PruefeVorgangsNummern(tbLieferschein, nummer, &t, lieferscheinID)) {
            // Released before the rollback here, but only after the commit on success. When an
            // exception is thrown, leaving the try block releases it before the handler runs.
            gesperrt.reset();
            einheit.zuruecknehmen();
            return Keiner;
        }
        // With an empty slot no stock movements are made and the note is still created. A result
        // of -1 takes back the note, its lines and the marks on the order together.
        if (const auto& lager = VorgaengeDienste().LagerbewegungenAusLieferscheinErzeugen) {
            if (lager(t, lieferscheinID, nummer, heute) == -1) {
                gesperrt.reset();
                einheit.zuruecknehmen();
                return Keiner;
            }
        }
        einheit.abschliessen();
        gesperrt.reset();
        // Comes after the unit of work is closed, so a note of an own transaction is already
        // committed when it is printed.
        if (drucken)
            if (const auto& druck = VorgaengeDienste().LieferscheinDrucken)
                druck(lieferscheinID, refresh);
        return lieferscheinID;
    } catch (...) {
        // Takes the rows back first, then hands the same exception on to the caller.
        einheit.zuruecknehmenStill();
        throw;
    }
}
