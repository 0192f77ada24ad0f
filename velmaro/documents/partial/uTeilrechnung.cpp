// The partial and collective invoice: a new invoice header for the customer of a delivery
// note, the dialog that fills it, and the confirmation that finishes it in one unit of work.
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uKomplettrechnung.h"
#include "velmaro/documents/engine/uKopfFelder.h"
#include "velmaro/documents/engine/uTransaktionZuruecknehmen.h"
#include "velmaro/documents/partial/uFormRechnungserstellung.h"
#include "velmaro/documents/partial/uTeilmengen.h"

#include <QDateTime>

using feldwerte::Zeile;
using kopffelder::setzen;

namespace {

// The PAYSTATE values ZahlungskonditionFuellen writes: Bezahlt when the terms are marked PAYED,
// otherwise Offen.
constexpr int Offen = 10, Bezahlt = 30;
// These columns have the same names in the order and the invoice, so one loop copies them;
// BANKINGDATE is handled apart because it needs a date check.
const char* const Bankdaten[] = { "CUSTACCNO", "BANKCODE", "BANKNAME", "CUSTACCNAME", "BANKINGDESC1", "BANKINGDESC2" };
// the reminder intervals of options 10 to 13 when an option holds no day count of one byte
constexpr int StandardMahntage[4] = { 14, 21, 28, 35 };

// The second condition keeps the note the dialog was started with in the list, even when its
// DELINVSTATE is 2 or more. Teilrechnung supplies both parameters through
// LieferscheinlisteParameter.
const QString Lieferscheinliste = QStringLiteral(
    "select ID, DELNO, DELDATE, NAME1, ORDERCATEGORY, CUSTID, CUSTKIND, CONTACTID  from MOV_DELIVERIES where "
    "(((DELINVSTATE < 2) and (CUSTID = :CUSTID)) or (ID = :ID)) order by DELNO desc");

// a check that stops before the dialog (the message was shown); everything is rolled back
struct Abbruch
{
};

// a reminder interval of options 10 to 13: a whole number of days from 0 to 255, else the default
int mahntage(fb::Connection& v, fb::Transaction& t, int index)
{
    // index runs from 0 to 3 and is also the position in StandardMahntage, so index 2 reads option
    // 12.
    Zeile o(v, t, QStringLiteral("select ID, OPTIONVALUE from SYS_OPTIONS where ID = :ID"), QStringLiteral("ID"),
        10 + index);
    bool zahl = false;
    const int tage = o["OPTIONVALUE"].toString().trimmed().toInt(&zahl);
    // toInt returns 0 for text that is no number, so zahl has to tell a real 0 from a failure. For
    // index 1, "30" gives 30 and "0" gives 0, while "300", "-5" or an empty option gives 21.
    return zahl && tage >= 0 && tage <= 255 ? tage : StandardMahntage[index];
}

// the new invoice header for the customer of the delivery note, posted in the transaction;
// its ID
int rechnungAnlegen(fb::Connection& v, fb::Transaction& t, int lieferscheinID, int nummer)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    Zeile lieferschein(v, t,
        QStringLiteral("select ID, CUSTKIND, CUSTID, DELCONDITION, DELINVSTATE, ORDERCATEGORY, INDIVIDUAL1, "
                       "INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5")
            + QStringLiteral(" from MOV_DELIVERIES where ID=:ID"),
        QStringLiteral("ID"), lieferscheinID);
    const int kundeID = lieferschein["CUSTID"].toInt();

    // a deleted customer's note keeps its own address and contact; else the customer's invoice
    // address and invoice contact
    kopffelder::Kopfanschrift anschrift = kopffelder::VorgaengerAnschriftLesen(
        v, t, QStringLiteral("MOV_DELIVERIES"), lieferscheinID, kundeID, "INV", "CONTACTIDINV");
    QVariant ustID = QString();
    bool mwstFrei = false;
    // For the deleted customer no customer row is read: VAT is charged at the normal rates and
    // VATID keeps its empty start value.
    if (kundeID != kopffelder::GeloeschterKunde) {
        Zeile k(v, t, QStringLiteral("select ID, VATFREE, VATID from BAS_CUSTOMERS where ID=:ID"), QStringLiteral("ID"),
            kundeID);
        mwstFrei = k["VATFREE"].toInt() == 1;
        if (!k["VATID"].isNull())
            ustID = k["VATID"];
    }

    const kopffelder::Textbaustein texte = kopffelder::StandardTextbausteinLesen(v, 4);
    // the order of the note's first position gives price kind and direct-debit data
    QVariant auftragsnummer;
    {
        fb::Cursor c(v, &t);
        c.setSql(QStringLiteral("select ORDERNO from MOV_DELIVERIES_POSITIONS where DELID = :DELID order by POSID"));
        c.paramByName(QStringLiteral("DELID")).setInteger(lieferscheinID);
        c.open();
        auftragsnummer = feldwerte::wert(c, "ORDERNO");
    }
    // A missing order number is searched as 0. When no order is found, leer() below makes the
    // price kind fall back to the program setting.
    Zeile auftrag(v, t,
        QStringLiteral("select CUSTACCNO, CUSTACCNAME, BANKNAME, BANKCODE, BANKINGDESC1, BANKINGDESC2, BANKINGDATE, "
                       "PRICEKIND from MOV_ORDERS where (ORDERNO = :ORDERNO) and (ORDERTYPE = 2)"),
        QStringLiteral("ORDERNO"), auftragsnummer.isNull() ? QVariant(0) : auftragsnummer);

    fb::Query kopf(v, &t);

    // The ID is known before the row is posted; all fields set from here on belong to this one
    // record until post() writes it.
    const int id = kopffelder::KopfAnlegen(kopf, "MOV_INVOICES", "MOV_INV_PRIMARYKEY");
    setzen(kopf, "INVNO", nummer);
    setzen(kopf, "LOCATION", Global->Location->ID);
    setzen(kopf, "INVDATE", kopffelder::Tag(e.Heute()));
    setzen(kopf, "LOCKED", int(agNichtAusgegeben));
    setzen(kopf, "BOOKKEEPING", 0);
    for (const char* feld : { "ORDERCATEGORY", "CUSTKIND", "CUSTID" })
        setzen(kopf, feld, lieferschein[feld]);
    kopffelder::BearbeiterSetzen(v, t, kopf, Global->User->ID);
    kopffelder::IndividuelleFelderUebernehmen(kopf, lieferschein);
    if (anschrift.kontaktID.isNull())
        anschrift.kontaktID = 0;
    kopffelder::AnschriftSetzen(kopf, anschrift);
    const TAnwendungsparameter& p = *Global->Anwendungsparameter;
    // The rates are copied from the settings at this moment; a VAT-exempt customer gets 0 for
    // both.
    setzen(kopf, "VAT1PERC", mwstFrei ? QVariant(0) : QVariant(p.MehrwertSteuerSatz1));
    setzen(kopf, "VAT2PERC", mwstFrei ? QVariant(0) : QVariant(p.MehrwertSteuerSatz2));
    setzen(kopf, "VATID", ustID);
    for (int i = 0; i < 4; ++i)
        setzen(kopf, kopffelder::Mahntage[i], mahntage(v, t, i));
    // The totals start at 0 because no position exists yet; Teilrechnung has them calculated once
    // the dialog is confirmed.
    for (const char* feld : { "TOTALNET", "VAT1", "VAT2", "TOTALGROSS" })
        setzen(kopf, feld, 0.0);
    setzen(kopf, "TEXT1", texte.anfang);
    setzen(kopf, "TEXT2", texte.ende);
    setzen(kopf, "NOTES", QString());
    setzen(kopf, "LASTPRINTTEMPLATE", Global->Reportvorlagen->StandardVorlageRechnungen);
    setzen(kopf, "PRICEKIND", auftrag.leer() ? QVariant(int(p.Preisart)) : auftrag["PRICEKIND"]);
    setzen(kopf, "EDITUSER", Global->User->ID);
    setzen(kopf, "EDITDATE", QDateTime::currentDateTime());
    // Bank name and account name must both be filled, otherwise none of the bank data is taken
    // over, and the debit date is skipped as well.
    if (!auftrag["BANKNAME"].toString().isEmpty() && !auftrag["CUSTACCNAME"].toString().isEmpty()) {
        for (const char* feld : Bankdaten)
            setzen(kopf, feld, auftrag[feld]);
        const QVariant abbuchung = auftrag["BANKINGDATE"];
        // Day zero of the Delphi date count stands for an empty date and is not carried into the
        // invoice.
        if (!abbuchung.isNull() && abbuchung.toDateTime().date() > QDate(1899, 12, 30))
            setzen(kopf, "BANKINGDATE", abbuchung);
    }
    // Posted but not committed, so the dialog can work on the header in the same transaction and a
    // rollback still removes it.
    kopf.post();
    return id;
}

} // namespace

// Chooses the payment terms, copies them into the invoice header and returns their ID and whether
// they count as paid. brutto matters only with bestaetigt set, and the reminder date is written
// only then. The header is posted, and the commit is left to the caller.
Zahlungskondition ZahlungskonditionFuellen(
    int rechnungID, int kundeID, fb::Transaction& t, bool bestaetigt, double brutto)
{
    fb::Connection& v = t.connection();
    // one delivery note of one order among the positions: the order's terms
    QVariant auftragsnummer;
    int paare = 0;
    {
        fb::Cursor c(v, &t);
        // ANZAHL holds the delivery note number, not a count. Three positions from note 50 and
        // order 7 give one row; note 50 with orders 7 and 8 gives two.
        c.setSql(
            QStringLiteral("select distinct DELNO as ANZAHL, ORDERNO from MOV_INVOICES_POSITIONS where INVID=:INVID"));
        c.paramByName(QStringLiteral("INVID")).setInteger(rechnungID);
        // Reading stops at the second pair, because only one or several matters. The order number
        // is taken from the first row and used only when no second one follows.
        for (c.open(); !c.eof() && paare < 2; c.next(), ++paare)
            if (paare == 0)
                auftragsnummer = feldwerte::wert(c, "ORDERNO");
    }
    // One pair takes PAYCONDITION from the order, two or more take PAYCONDITIONS from the
    // customer. An invoice without positions also goes the order way, with order number 0.
    const QVariant bedingungID = paare <= 1
        ? Zeile(v, t,
            QStringLiteral("select ID, PAYCONDITION from MOV_ORDERS where (ORDERNO=:ORDERNO) and (ORDERTYPE = 2)"),
            QStringLiteral("ORDERNO"), auftragsnummer.isNull() ? QVariant(0) : auftragsnummer)["PAYCONDITION"]
        : Zeile(v, t, QStringLiteral("select ID, PAYCONDITIONS from BAS_CUSTOMERS where ID=:ID"), QStringLiteral("ID"),
            kundeID)["PAYCONDITIONS"];
    Zeile b(v, t,
        QStringLiteral("select ID, PAYDAYS, CASHDISCDAYS, CASHDISCPERC, PAYED from SUP_PAYCONDITIONS where ID=:ID"),
        QStringLiteral("ID"), bedingungID.isNull() ? QVariant(0) : bedingungID);
    const Zahlungskondition k { bedingungID.toInt(), b["PAYED"].toInt() == 1 };

    fb::Query kopf(v, &t);
    kopf.setSql(QStringLiteral("select * from MOV_INVOICES where ID = :ID"));
    kopf.setRequestLive(true);
    kopf.paramByName(QStringLiteral("ID")).setInteger(rechnungID);
    kopf.open();
    // Without an invoice row nothing is written, but the caller still gets the terms that were
    // found.
    if (kopf.eof())
        return k;
    kopf.edit();
    const int tage = b["PAYDAYS"].toInt();
    // a credit is due at once
    setzen(kopf, "PAYDAYS", bestaetigt && brutto < 0 ? QVariant(0) : b["PAYDAYS"]);
    setzen(kopf, "PAYCONDITION", bedingungID);
    setzen(kopf, "CASHDISCDAYS", b["CASHDISCDAYS"]);
    setzen(kopf, "CASHDISCPERC", b["CASHDISCPERC"]);
    if (bestaetigt) {
        // INVDATE is read now, so a date changed in the dialog counts. An invoice of 1 March with
        // 14 days to pay and 10 in REMINDDAYS1 gets 25 March.
        const QDate datum = feldwerte::wert(kopf, "INVDATE").toDate();
        setzen(kopf, "NEXTREMINDDATE", kopffelder::Tag(datum.addDays(tage + feldwerte::ganz(kopf, "REMINDDAYS1"))));
    }
    // Terms that count as paid leave nothing to remind of, so REMIND and PAYSTATE are both set
    // from the same flag and stay in step.
    setzen(kopf, "REMIND", k.bezahlt ? 0 : 1);
    setzen(kopf, "PAYSTATE", k.bezahlt ? Bezahlt : Offen);
    kopf.post();
    return k;
}

// Runs in one document transaction: lock the note, check it, create the header if rechnungID is 0
// or less, show the dialog, then finish and commit. True is returned only after the commit.
// RechnungserstellungStatus carries the reason for some failures: 1 when the note is in use, -1000
// when the run stopped before the dialog.
bool Teilrechnung(int lieferscheinID, int rechnungID, const QString& aufrufer)
{
    (void)aufrufer;
    // Reset first, because this shared variable is read after the dialog and a value left from an
    // earlier run would be taken for a cancel.
    RechnungserstellungStatus = 0;
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Connection& v = e.Verbindung();
    fb::Transaction& t = e.IB_TransactionVorgang;
    const bool neu = rechnungID <= 0;
    // An existing invoice keeps its number; nummer is then 0 and is not used.
    const int nummer = neu ? e.NaechsteRechnungsnummerErmitteln(0) : 0;
    if (neu && nummer <= 0) {
        // the range is full (the user was told)
        RechnungserstellungStatus = -1000;
        return false;
    }
    // the probe commits what the document transaction held, then locks the note in it
    if (e.LieferscheinDatenSatzInBearbeitung(lieferscheinID, &t, true)) {
        MeldungAnzeigen(QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"));
        zuruecknehmen(t);
        RechnungserstellungStatus = 1;
        return false;
    }

    // Declared outside the try block so that the two numbers can still be compared after the
    // commit.
    int alt = 0, neueNummer = 0;
    try {
        if (!LieferscheinAbrechenbar(
                t, lieferscheinID, QStringLiteral("Diese Rechnung ist bereits komplett abgerechnet worden!")))
            throw Abbruch {};
        // The customer is read from the delivery note even for an existing invoice; the note list,
        // the totals, the terms and the payment all use this ID.
        const int kundeID = Zeile(v, t, QStringLiteral("select ID, CUSTID from MOV_DELIVERIES where ID=:ID"),
            QStringLiteral("ID"), lieferscheinID)["CUSTID"]
                                .toInt();
        const int id = neu ? rechnungAnlegen(v, t, lieferscheinID, nummer) : rechnungID;

        {
            // The inner block destroys the dialog before the transaction it works on is rolled
            // back or committed.
            TFormRechnungserstellung form(t, Lieferscheinliste, ui::mainWindow());
            form.RechnungsID = id;
            form.KundenID = kundeID;
            form.NeueRechnung = neu;
            form.EigeneTransaktion = true;
            // The names must match the placeholders in Lieferscheinliste.
            form.LieferscheinlisteParameter
                = { { QStringLiteral("CUSTID"), kundeID }, { QStringLiteral("ID"), lieferscheinID } };
            form.VorgabeLieferschein = lieferscheinID;
            form.KundenLieferanschrift = true;
            form.Oeffnen();
            ui::execModal(form);
        }
        if (RechnungserstellungStatus != 0) {
            // cancelled, or a new invoice left empty: the header and every move go
            zuruecknehmen(t);
            return false;
        }

        // confirmed: totals, the last number check, terms and payment in one unit of work; the
        // number stays locked against other workstations until the commit
        const double brutto = TFormRechnungserstellung::GesamtwertBerechnen(id, kundeID, t);
        // Lives until the try block is left, which on success is after t.commit(), so no other
        // workstation can take the number between the check and the commit.
        TNummernGesperrt gesperrt(e.NummernSperre, { TDataModuleVorgaenge::nummernOption(vaRechnung) });
        alt = Zeile(
            v, t, QStringLiteral("select ID, INVNO from MOV_INVOICES where ID=:ID"), QStringLiteral("ID"), id)["INVNO"]
                  .toInt();
        // Starts as the stored number and may be replaced by the check: if 1204 was taken
        // meanwhile, it could come back as 1205.
        neueNummer = alt;
        if (!e.PruefeVorgangsNummern(tbRechnung, neueNummer, &t, id)) {
            zuruecknehmen(t);
            return false;
        }
        // Needs the total calculated above, since a negative one makes the invoice a credit. The
        // payment is recorded before the commit, so invoice and payment are saved together or not
        // at all.
        if (ZahlungskonditionFuellen(id, kundeID, t, true, brutto).bezahlt)
            ZahlungBeiAusstellungErfassen(
                t, id, kundeID, brutto, QStringLiteral("Dieser Zahlungseingang wurde automatisch erfasst."));
        t.commit();
    } catch (const Abbruch&) {
        zuruecknehmen(t);
        RechnungserstellungStatus = -1000;
        return false;
    } catch (...) {
        // Rolled back before the exception travels on, so the lock on the delivery note is not
        // held while it is handled elsewhere.
        zuruecknehmen(t);
        throw;
    }
    // Reported only after the commit, so that no lock waits for the user to close the message and
    // the new number is already stored.
    if (neueNummer != alt)
        teilmengen::NummerNeuVergebenMelden(QStringLiteral("Rechnungsnummer"), alt, neueNummer);
    return true;
}
