// Payments the engine books itself: a customer's credit offset against the open invoice
// and an invoice set paid in one step, with its cash-book entry.
#include "platform/fb/Statement.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/Money.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"

#include <QDateTime>

namespace {

// The kind codes written to FINANCIALACCOUNTING. bereitsGezahlt repeats the surcharge code as a
// literal 2 in its SQL, so a change here has to be made there too.
constexpr int Zuschlag = 2, Skonto = 1; // MOV_PAYMENTS.FINANCIALACCOUNTING
// Values of MOV_INVOICES.PAYSTATE: 20 while part of the total is still open, 30 once nothing is.
constexpr int Teilbezahlt = 20, Bezahlt = 30;
// KontoEntscheiden is passed in place of an account ID and makes
// Versteckt_RechnungAufBezahltSetzen find the account itself. Bar is the account ID whose payments
// also get a cash book.
constexpr int KontoEntscheiden = -1000, Bar = 0;
const QString CRLF = QStringLiteral("\r\n");
const QString VerrechnetesGuthaben = QStringLiteral("Verrechnetes Guthaben (automatisch erfasst)");

using rtl::Money;

// the amount of a field as stored: to cents
Money betragAus(const fb::Field& feld)
{
    // A NULL amount counts as zero. Rounding here keeps the later isZero and >= tests on whole
    // cents, free of the residue a double may carry.
    return Money::fromDouble(feld.isNull() ? 0.0 : feld.asDouble()).rounded();
}

// what the invoice has received: payments and cash discounts, surcharges left out
Money bereitsGezahlt(fb::Connection& v, fb::Transaction& t, int rechnungID)
{
    fb::Cursor c(v, &t);
    // The test for NULL is needed because NULL<>2 is not true in SQL, so payments without a kind
    // would drop out of the sum. With a payment of 80.00, a discount of 2.00 and a surcharge of
    // 5.00 the result is 82.00.
    c.setSql(QStringLiteral("select sum(AMOUNT) as Bereitsgezahlt from MOV_PAYMENTS where ((FINANCIALACCOUNTING<>2) "
                            "or (FINANCIALACCOUNTING is null)) and (INVID = :INVID)"));
    c.paramByName(QStringLiteral("INVID")).setInteger(rechnungID);
    c.open();
    // A sum over no rows still returns one row holding NULL, which betragAus turns into zero.
    const Money summe = c.eof() ? Money() : betragAus(c.fields(0));
    c.close();
    return summe;
}

// Draws the number that ties together the payment rows of one booking. A generator runs outside
// transaction control, so a number drawn before a rollback is not given back and gaps are normal.
int naechsteZahlungsgruppe(fb::Connection& v, fb::Transaction& t)
{
    fb::Cursor c(v, &t);
    c.setSql(QStringLiteral("select GEN_ID(MOV_PAYM_MAINPAYMENT, 1) NEXTID from RDB$DATABASE"));
    c.open();
    const int n = c.fields(0).asInteger();
    c.close();
    return n;
}

QString mitarbeiterName(fb::Connection& v, fb::Transaction& t)
{
    fb::Cursor c(v, &t);
    c.setSql(QStringLiteral("select ID, NAME1 from BAS_EMPLOYEES where ID=:ID"));
    c.paramByName(QStringLiteral("ID")).setInteger(Global->User->ID);
    c.open();
    const QString name = feldwerte::text(c, "NAME1");
    c.close();
    return name;
}

// Takes any value as a variant; the dataset must already be in insert or edit state, because
// nothing here opens or posts the row.
void setzen(fb::Query& q, const char* feld, const QVariant& wert)
{
    q.fieldByName(QString::fromLatin1(feld)).setValue(wert);
}

// the columns every payment row the engine writes carries
void zahlungsZeileBeginnen(fb::Query& q, int gruppe, const QString& mitarbeiter)
{
    // The row is left unposted: the caller adds date, customer, invoice and amount and then posts
    // it.
    q.append();
    setzen(q, "MAINPAYMENTID", gruppe);
    setzen(q, "LOCATION", Global->Location->ID);
    setzen(q, "EDITUSER", Global->User->ID);
    setzen(q, "EDITDATE", rtl::NowAsStored());
    setzen(q, "EMPLID", Global->User->ID);
    setzen(q, "EMPLNAME", mitarbeiter);
}

} // namespace

// Offsets the customer's credits against the invoice open in IBOQueryMOV_INVOICES, after asking
// the user. Credits are turned into payments one by one until the open amount is covered.
// Everything runs in IB_TransactionVorgang and nothing is committed here, so the bookings stand or
// fall with that transaction.
void TDataModuleVorgaenge::GuthabenDesKundenVerrechnen(int kundeID)
{
    fb::Query& kopf = IBOQueryMOV_INVOICES;
    if (kundeID <= 0 || !kopf.active() || kopf.fieldByName(QStringLiteral("PAYSTATE")).asInteger() == Bezahlt)
        return;
    const auto warten = VorgangWarten();
    const int rechnungID = kopf.fieldByName(QStringLiteral("ID")).asInteger();
    const Money bezahlt = bereitsGezahlt(verbindung_, IB_TransactionVorgang, rechnungID);

    fb::Query guthaben(verbindung_, &IB_TransactionVorgang);
    // A credit is a payment row with INVID -100. Ordering by amount uses up the small credits
    // first, so at most one credit has to be split.
    guthaben.setSql(QStringLiteral("select ID, INVID, PAYDATE, CUSTID, AMOUNT, NOTES, ACCOUNTNOID, BANKINGPAYMENTID "
                                   "from MOV_PAYMENTS where (CUSTID = :CUSTID) AND (INVID=-100) order by AMOUNT"));
    guthaben.setRequestLive(true);
    guthaben.paramByName(QStringLiteral("CUSTID")).setInteger(kundeID);
    guthaben.open();
    if (guthaben.isEmpty())
        return;
    const QVariant ersterTag = guthaben.fieldByName(QStringLiteral("PAYDATE")).value();
    const int erstesKonto = guthaben.fieldByName(QStringLiteral("ACCOUNTNOID")).asInteger();

    if (VorgangFragen({ .titel = QStringLiteral("Guthaben vorhanden"),
            .text = QStringLiteral("Dieser Kunde hat ein Guthaben, das mit dem Rechnungsbetrag verrechnet werden kann.")
                + CRLF + CRLF + QStringLiteral("Soll der Rechnungsetrag mit diesem Guthaben verrechnet werden?"),
            .antworten = { TVorgangsFrage::Ja, TVorgangsFrage::Nein } })
        != TVorgangsFrage::Ja)
        return;

    // What is still to be paid, in cents. If earlier payments already cover the total, this is
    // zero or negative and the loop below does not run.
    Money offen = betragAus(kopf.fieldByName(QStringLiteral("TOTALGROSS"))) - bezahlt;
    // Each call posts the header, so the next call has to open it for editing again. Edits already
    // pending in the header are posted along with the state.
    auto kopfStatus = [&kopf](int status) {
        if (kopf.state() != fb::DataSetState::Edit && kopf.state() != fb::DataSetState::Insert)
            kopf.edit();
        kopf.fieldByName(QStringLiteral("PAYSTATE")).setInteger(status);
        kopf.post();
    };
    // With 100.00 open and credits of 30.00, 40.00 and 50.00, the first two are assigned whole,
    // leaving 70.00 and then 30.00 open and the invoice partly paid. The third exceeds the rest:
    // it is reduced to 20.00, a new payment of 30.00 is written and the invoice is paid.
    for (guthaben.first(); !guthaben.eof() && offen.sign() > 0; guthaben.next()) {
        const Money betrag = betragAus(guthaben.fieldByName(QStringLiteral("AMOUNT")));
        if (offen >= betrag) {
            // the credit is used up and becomes a payment of the invoice
            offen -= betrag;
            kopfStatus(offen.isZero() ? Bezahlt : Teilbezahlt);
            // The credit row itself is moved to the invoice, so no new payment is written and its
            // amount, date and account stay as they were.
            guthaben.edit();
            setzen(guthaben, "INVID", rechnungID);
            setzen(guthaben, "NOTES", VerrechnetesGuthaben);
            guthaben.post();
            continue;
        }
        // the credit covers the rest and keeps the remainder
        kopfStatus(Bezahlt);
        // The payment split off below carries the same bank payment link as the credit it comes
        // from.
        const QVariant bankzahlung = guthaben.fieldByName(QStringLiteral("BANKINGPAYMENTID")).value();
        guthaben.edit();
        setzen(guthaben, "AMOUNT", (betrag - offen).toDouble());
        guthaben.post();
        fb::Query zahlung(verbindung_, &IB_TransactionVorgang);
        // This query is opened as a target for the append below, not to read rows; the generator
        // link names the generator that supplies the new row's ID.
        zahlung.setSql(QStringLiteral("select * from MOV_PAYMENTS where ID=-1000"));
        zahlung.setRequestLive(true);
        zahlung.setGeneratorLinks({ QStringLiteral("ID=MOV_PAYM_PRIMARYKEY") });
        zahlung.open();
        zahlungsZeileBeginnen(zahlung, naechsteZahlungsgruppe(verbindung_, IB_TransactionVorgang),
            mitarbeiterName(verbindung_, IB_TransactionVorgang));
        setzen(zahlung, "PAYDATE", ersterTag);
        setzen(zahlung, "INVID", rechnungID);
        setzen(zahlung, "CUSTID", kundeID);
        setzen(zahlung, "AMOUNT", offen.toDouble());
        setzen(zahlung, "NOTES", VerrechnetesGuthaben);
        setzen(zahlung, "ACCOUNTNOID", erstesKonto);
        // Only a payment on the cash account belongs to a cash book; any other account gets 0.
        setzen(zahlung, "CASHBOOKID", erstesKonto != Bar ? 0 : int(Global->User->KassenbuchID));
        setzen(zahlung, "BANKINGPAYMENTID", bankzahlung);
        zahlung.post();
        // offen is not reduced in this branch, so the loop condition would still hold and the next
        // credit would be used as well.
        break;
    }
}

// Assigns an already posted payment to the user's cash book. Returns 1 on success, and also for
// any account other than cash, where there is nothing to do; a database error is turned into 255.
// It neither commits nor rolls back.
unsigned char TDataModuleVorgaenge::Versteckt_KassenbucheintragAnlegen(
    int kontoID, int zahlungID, fb::Transaction* transaktion)
{
    if (kontoID != Bar)
        return 1;
    try {
        fb::Statement s(verbindung_, &transaktionOder(transaktion));
        s.setSql(QStringLiteral("update MOV_PAYMENTS set CASHBOOKID = :CASHBOOKID, ACCOUNTNOID = 0 where ID = :ID"));
        s.paramByName(QStringLiteral("CASHBOOKID")).setInteger(Global->User->KassenbuchID);
        s.paramByName(QStringLiteral("ID")).setInteger(zahlungID);
        s.execute();
        return 1;
    } catch (const std::exception&) {
        // the caller rolls the paid setting back
        return 255;
    }
}

unsigned char TDataModuleVorgaenge::Versteckt_RechnungAufBezahltSetzen(int rechnungID, int kontoID, int rechnungsNr,
    int kundeID, double brutto, int lastschriftID, int zahlungsbedingungID, fb::Transaction* transaktion,
    double zuschlag, double skonto, double betrag)
{
    constexpr unsigned char Erledigt = 1, Abgebrochen = 0, Fehler = 255;
    const auto warten = VorgangWarten();
    fb::Transaction& t = transaktionOder(transaktion);
    // Only a call without a transaction commits or rolls back here. A caller that passes its own
    // must end it itself, also after the results 0 and 255.
    const bool eigene = transaktion == nullptr;
    auto zurueck = [&] {
        if (eigene)
            t.rollback();
    };
    try {
        fb::Statement s(verbindung_, &t);
        // The statement s is shared, so each call replaces its SQL and has to set the parameter
        // again.
        auto statusSetzen = [&s, rechnungID](int status) {
            s.setSql(QStringLiteral("UPDATE MOV_INVOICES SET PAYSTATE=%1 where ID=:ID").arg(status));
            s.paramByName(QStringLiteral("ID")).setInteger(rechnungID);
            s.execute();
        };
        // the invoice row first: a workstation that holds it or sets it paid at the same moment
        // makes this fail at once, before anything is booked twice
        s.setSql(QStringLiteral("UPDATE MOV_INVOICES SET LOCATION=LOCATION where ID=:ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(rechnungID);
        s.execute();

        const Money bezahlt = bereitsGezahlt(verbindung_, t, rechnungID);
        const QString mitarbeiter = mitarbeiterName(verbindung_, t);
        // Callers may pass 0 for values they do not have at hand; these are read from the invoice,
        // while a number, customer or payment condition of 1 or more is kept as given.
        if (rechnungsNr < 1 || kundeID < 1 || zahlungsbedingungID < 1 || brutto == 0) {
            fb::Cursor r(verbindung_, &t);
            r.setSql(
                QStringLiteral("select ID, INVNO, CUSTID, TOTALGROSS, PAYCONDITION from MOV_INVOICES where ID=:ID"));
            r.paramByName(QStringLiteral("ID")).setInteger(rechnungID);
            r.open();
            if (rechnungsNr < 1)
                rechnungsNr = feldwerte::ganz(r, "INVNO");
            if (kundeID < 1)
                kundeID = feldwerte::ganz(r, "CUSTID");
            if (zahlungsbedingungID < 1)
                zahlungsbedingungID = feldwerte::ganz(r, "PAYCONDITION");
            if (brutto <= 0)
                brutto = feldwerte::zahl(r, "TOTALGROSS");
            r.close();
        }
        // A total of 119.00 with 100.00 received leaves 19.00. When nothing is left, only the
        // state is set and no payment row is written.
        const Money rest = Money::fromDouble(brutto).rounded() - bezahlt;
        if (rest.isZero()) {
            statusSetzen(Bezahlt);
            if (eigene)
                t.commit();
            return Erledigt;
        }

        // A payment condition marked PAYED = 1 goes to the cash account without asking. Otherwise
        // the registered dialog chooses, and -1 from it, or having no dialog at all, cancels the
        // booking.
        if (kontoID == KontoEntscheiden) {
            fb::Cursor b(verbindung_, &t);
            b.setSql(QStringLiteral("select PAYED from SUP_PAYCONDITIONS where ID=:ID"));
            b.paramByName(QStringLiteral("ID")).setInteger(zahlungsbedingungID);
            b.open();
            const bool sofort = feldwerte::ganz(b, "PAYED") == 1;
            b.close();
            if (sofort) {
                kontoID = Bar;
            } else {
                const auto& auswaehlen = VorgaengeDienste().ZahlungsherkunftAuswaehlen;
                bool ok = false;
                // An option that is not a number, or a missing main data module, leaves ok false
                // and the dialog is then offered account 0.
                const int vorgabe = DataModuleMain ? DataModuleMain->HoleOptionsWert(50).trimmed().toInt(&ok) : 0;
                kontoID = auswaehlen ? auswaehlen(ok ? vorgabe : 0) : -1;
                if (kontoID == -1) {
                    // No payment has been written yet; in a transaction of its own, this also
                    // undoes the update that holds the invoice row.
                    zurueck();
                    return Abgebrochen;
                }
            }
        }

        const QString nummer = QString::number(rechnungsNr) + QStringLiteral(" (automatisch erfasst)");
        fb::Query zahlung(verbindung_, &t);
        zahlung.setSql(QStringLiteral("select * from MOV_PAYMENTS where ID=-1000"));
        zahlung.setRequestLive(true);
        zahlung.setGeneratorLinks({ QStringLiteral("ID=MOV_PAYM_PRIMARYKEY") });
        zahlung.open();
        // Writes and posts one payment row and returns its ID, which the cash-book step needs. The
        // row's account is the one settled above, so this must not run while kontoID is still
        // KontoEntscheiden.
        auto zeile = [&](int gruppe, double menge, const QString& text, const QVariant& art, bool mitBedingung) {
            zahlungsZeileBeginnen(zahlung, gruppe, mitarbeiter);
            if (mitBedingung)
                setzen(zahlung, "PAYCONDITION", zahlungsbedingungID);
            if (lastschriftID > 0)
                setzen(zahlung, "BANKINGRECORDID", lastschriftID);
            setzen(zahlung, "PAYDATE", QDateTime(Heute(), QTime(0, 0)));
            setzen(zahlung, "CUSTID", kundeID);
            setzen(zahlung, "INVID", rechnungID);
            setzen(zahlung, "AMOUNT", rtl::RoundToCents(menge));
            setzen(zahlung, "FINANCIALACCOUNTING", art);
            setzen(zahlung, "NOTES", text + nummer);
            setzen(zahlung, "ACCOUNTNOID", kontoID);
            zahlung.post();
            return zahlung.fieldByName(QStringLiteral("ID")).asInteger();
        };
        const int gruppe1 = naechsteZahlungsgruppe(verbindung_, t);
        // The payment and a surcharge share the first group, while a discount gets the second.
        const int zahlungID = zeile(gruppe1, betrag > 0 ? betrag : rest.toDouble(),
            QStringLiteral("Zahlung zur Rechnung-Nr.: "), QVariant(), true);
        if (zuschlag != 0)
            zeile(gruppe1, zuschlag, QStringLiteral("Zuschlag zur Rechnung-Nr.: "), Zuschlag, false);
        // Drawn even when there is no discount, because the bank step below is handed both group
        // numbers.
        const int gruppe2 = naechsteZahlungsgruppe(verbindung_, t);
        if (skonto != 0)
            zeile(gruppe2, skonto, QStringLiteral("Skonto zur Rechnung-Nr.: "), Skonto, false);

        // The same transaction has to be passed on, since the payment row is not committed yet and
        // another transaction could not see it.
        if (Versteckt_KassenbucheintragAnlegen(kontoID, zahlungID, &t) != 1) {
            zurueck();
            return Fehler;
        }
        // paid when what was paid before and now reaches the total
        if (betrag > 0)
            statusSetzen((bezahlt + Money::fromDouble(betrag) + Money::fromDouble(skonto)).rounded()
                        >= Money::fromDouble(brutto).rounded()
                    ? Bezahlt
                    : Teilbezahlt);
        else
            statusSetzen(Bezahlt);
        // Optional service, run before the commit so that its work belongs to the same unit; an
        // exception from it ends in the handler below like any other failure.
        if (const auto& bank = VorgaengeDienste().BankingPaymentZuMainPaymentIDErstellen)
            bank(t, gruppe1, gruppe2);
        if (eigene)
            t.commit();
        return Erledigt;
    } catch (const std::exception& e) {
        VorgangFragen({ .art = TVorgangsFrage::Art::Ohne,
            .text = QStringLiteral("Versteckt_RechnungAufBezahltSetzen:") + QString::fromUtf8(e.what()) });
        // Without this inner try, a rollback that throws would leave the function by exception and
        // the caller would not get the 255.
        try {
            zurueck();
        } catch (const std::exception&) {
            // the transaction is gone with the connection; nothing was committed
        }
        return Fehler;
    }
}
