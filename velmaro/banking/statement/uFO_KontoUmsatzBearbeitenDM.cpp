/*
 * Books bank statement lines (MOV_BANKINGPAYMENTS) as payment positions (MOV_PAYMENTS) against
 * invoices, customers or account categories. TransaktionSetzen has to come first, because the
 * database methods run in the transaction it picks; UmsatzLaden then fills Umsatz, from which
 * ZahlungspositionEintragen takes date, bank account and line ID. Positions come from three
 * sources: a proposal (VorschlagErmitteln, then VorschlagEintragen), a selection in the open
 * invoices dialog (RechnungKundenkontoSuchen down to DifferenzBuchen), or a direct category
 * assignment for several lines. Inserting or deleting positions of an invoice is followed by a
 * recalculation of its payment state. Amounts are compared in whole cents, and Abschliessen ends
 * the transaction if the module owns it.
 */
#include "velmaro/banking/statement/uFO_KontoUmsatzBearbeitenDM.h"

#include "platform/fb/Statement.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"
#include "velmaro/receivables/uFormZahlungseingangOptionen.h"
#include "velmaro/receivables/uFormZahlungseingangOptionenBezahlteRechnung.h"
#include "velmaro/receivables/uFormZahlungseingangRechnungsUebersicht.h"
#include "velmaro/receivables/uZahlungsstatus.h"

#include <QDateTime>

#include <cmath>
#include <memory>

namespace banking {

namespace {

// The answer of FrageAnzeigen_JaNein and MeldungDatensatzLoeschen that lets an action go ahead;
// every other answer counts as a refusal.
constexpr int kJa = 6;

// The literals contain umlauts, so they are converted explicitly from UTF-8.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Brings bank codes and account numbers into one spelling: " 00123 " becomes "123", while text
// that is no whole number is only trimmed. NULL gives an empty string, which
// LetzteEinAusgabeZuEmpfaengerSuchen later rejects because it does not parse as a number.
QString dezimal(const fb::Field& f)
{
    if (f.isNull())
        return {};
    bool ok = false;
    const qint64 n = f.asString().trimmed().toLongLong(&ok);
    return ok ? QString::number(n) : f.asString().trimmed();
}

const QString kFrageDirekteZuordnung = S("Bereits exisiterende Zuordnungen der Buchungen werden endgültig "
                                         "überschrieben.\r\n\r\nSoll die Zuordnung dennoch vorgenommen werden?");
const QString kFragePositionLoeschen
    = S("Sind Sie sicher, dass die ausgewählte Zahlungsposition gelöscht werden soll?");
const QString kHinweisGuthaben = S("Der Restbetrag wird als Guthaben des Kunden vermerkt und bei nächster Rechnung "
                                   "berücksichtigt.");

QString zahlungAutomatisch(qint64 nr)
{
    return S("Zahlung zur Rechnung-Nr.: ") + QString::number(nr) + S(" (automatisch erfasst)");
}

} // namespace

TFO_KontoUmsatzBearbeitenDM::TFO_KontoUmsatzBearbeitenDM(fb::Connection& verbindung)
    : IB_TransactionKontenumsatz(verbindung)
    , verbindung_(verbindung)
{
    // Concurrency is Firebird's snapshot isolation: reads see the data as of the start of the
    // transaction plus its own changes, so counts and sums stay consistent while several positions
    // are booked.
    IB_TransactionKontenumsatz.setIsolation(fb::Isolation::Concurrency);
}

// Selects the transaction for all later statements: the caller's, or the module's own when null is
// passed. It is started if it is not yet running. Returns 1, or -1 after a failed start, in which
// case transaktion_ is null and no database method may be called.
int TFO_KontoUmsatzBearbeitenDM::TransaktionSetzen(fb::Transaction* transaktion)
{
    try {
        transaktion_ = transaktion ? transaktion : &IB_TransactionKontenumsatz;
        if (!transaktion_->started())
            transaktion_->start();
        return 1;
    } catch (const std::exception&) {
        transaktion_ = nullptr;
        return -1;
    }
}

// Ends only IB_TransactionKontenumsatz. When the caller passed its own transaction, commit or
// rollback stays the caller's job, even if TransaktionSetzen started it.
void TFO_KontoUmsatzBearbeitenDM::Abschliessen(bool speichern)
{
    if (!EigeneTransaktion() || !IB_TransactionKontenumsatz.started())
        return;
    if (speichern)
        IB_TransactionKontenumsatz.commit();
    else
        IB_TransactionKontenumsatz.rollback();
}

bool TFO_KontoUmsatzBearbeitenDM::UmsatzLaden(int zeilenID)
{
    // A proposal belongs to the line it was made for, so it must not survive the change to another
    // line.
    VorschlagVerwerfen();
    fb::Statement s(verbindung_, &Transaktion());
    s.setSql(QStringLiteral("select ID, BANKACCOUNT, BOOKINGDATE, AMOUNT, PAYMENTTEXT, CATEGORY, ALLOCATION, "
                            "RECIEVERBANKCODE, RECIEVERBANKACCOUNT from MOV_BANKINGPAYMENTS where ID=:ID"));
    s.paramByName(QStringLiteral("ID")).setInteger(zeilenID);
    s.execute();
    // Reset before the row check, so that after a return of false no values of the previous line
    // remain in Umsatz.
    Umsatz = TKontoUmsatz();
    if (!s.hasRow())
        return false;
    Umsatz.ID = zeilenID;
    Umsatz.Bankkonto = s.fieldByName(QStringLiteral("BANKACCOUNT")).asInteger();
    Umsatz.Buchungsdatum = s.fieldByName(QStringLiteral("BOOKINGDATE")).value().toDate();
    Umsatz.Betrag = s.fieldByName(QStringLiteral("AMOUNT")).asDouble();
    Umsatz.Zahlungstext = s.fieldByName(QStringLiteral("PAYMENTTEXT")).asString();
    Umsatz.Kategorie = s.fieldByName(QStringLiteral("CATEGORY")).asString();
    // NULL leaves Zuordnung empty, which keeps "never set" apart from a stored 0.
    const fb::Field z = s.fieldByName(QStringLiteral("ALLOCATION"));
    if (!z.isNull())
        Umsatz.Zuordnung = static_cast<short>(z.asInteger());
    Umsatz.EmpfaengerBLZ = dezimal(s.fieldByName(QStringLiteral("RECIEVERBANKCODE")));
    Umsatz.EmpfaengerKonto = dezimal(s.fieldByName(QStringLiteral("RECIEVERBANKACCOUNT")));
    return true;
}

// Writes category and assignment state to the line loaded in Umsatz, so UmsatzLaden must have
// succeeded before. An empty zuordnung is stored as NULL.
void TFO_KontoUmsatzBearbeitenDM::UmsatzZuordnungSchreiben(const QString& kategorie, std::optional<short> zuordnung)
{
    fb::Statement s(verbindung_, &Transaktion());
    s.setSql(QStringLiteral("update MOV_BANKINGPAYMENTS set CATEGORY=:CATEGORY, ALLOCATION=:ALLOCATION, "
                            "EDITUSER=:EDITUSER where ID=:ID"));
    s.paramByName(QStringLiteral("CATEGORY")).setString(kategorie);
    if (zuordnung)
        s.paramByName(QStringLiteral("ALLOCATION")).setInteger(*zuordnung);
    else
        s.paramByName(QStringLiteral("ALLOCATION")).clear();
    s.paramByName(QStringLiteral("EDITUSER")).setInteger(Global->User->ID);
    s.paramByName(QStringLiteral("ID")).setInteger(Umsatz.ID);
    s.execute();
    // The copy in memory follows only after execute; if that throws, Umsatz still matches the row.
    Umsatz.Kategorie = kategorie;
    Umsatz.Zuordnung = zuordnung;
}

int TFO_KontoUmsatzBearbeitenDM::AnzahlZahlungspositionen(int zeilenID)
{
    fb::Statement s(verbindung_, &Transaktion());
    s.setSql(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID=:BID"));
    s.paramByName(QStringLiteral("BID")).setInteger(zeilenID);
    s.execute();
    return s.hasRow() ? s.fields(0).asInteger() : 0;
}

// Inserts one position for the line in Umsatz and returns its new ID, or -1 on an error. Since -1
// can also mean that the row was inserted but the invoice state could not be updated, the caller
// has to delete the row or roll back rather than carry on.
int TFO_KontoUmsatzBearbeitenDM::ZahlungspositionEintragen(const TZahlungsdatensatz& p)
{
    try {
        fb::Statement s(verbindung_, &Transaktion());
        // ID and MAINPAYMENTID come from generators inside the insert, and "returning ID" hands
        // the new key back without a second query.
        s.setSql(QStringLiteral(
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, LOCATION, PAYDATE, ACCOUNTNOID, BANKINGPAYMENTID, "
            "CASHBOOKID, EDITUSER, EDITDATE, INVID, CUSTID, AMOUNT, NOTES, VATCODE, FINANCIALACCOUNTING, ACCOUNTNO) "
            "values (gen_id(MOV_PAYM_PRIMARYKEY, 1), gen_id(MOV_PAYM_MAINPAYMENT, 1), :LOCATION, :PAYDATE, "
            ":ACCOUNTNOID, :BID, :CASHBOOKID, :EDITUSER, :EDITDATE, :INVID, :CUSTID, :AMOUNT, :NOTES, :VATCODE, "
            ":ART, :ACCOUNTNO) returning ID"));
        auto setzen
            = [&s](const char* name, const QVariant& wert) { s.paramByName(QString::fromLatin1(name)).setValue(wert); };
        setzen("LOCATION", Global->Location->ID);
        setzen("PAYDATE", Umsatz.Buchungsdatum);
        setzen("ACCOUNTNOID", Umsatz.Bankkonto);
        setzen("BID", Umsatz.ID);
        // Only bookings on the cash account carry the user's cash book; all others get 0.
        setzen("CASHBOOKID", Umsatz.Bankkonto != kKontoKasse ? 0 : static_cast<int>(Global->User->KassenbuchID));
        setzen("EDITUSER", Global->User->ID);
        setzen("EDITDATE", QDateTime::currentDateTime());
        // -1 stands for "no invoice" or "no customer" and becomes NULL, whereas 0 is written as 0.
        // For VATCODE and ART any negative value becomes NULL, for ACCOUNTNO everything below 1.
        setzen("INVID", p.RechnungsID != -1 ? QVariant(p.RechnungsID) : QVariant());
        setzen("CUSTID", p.KundenID != -1 ? QVariant(p.KundenID) : QVariant());
        setzen("AMOUNT", p.Betrag);
        setzen("NOTES", p.Text);
        setzen("VATCODE", p.MwSt >= 0 ? QVariant(int(p.MwSt)) : QVariant());
        setzen("ART", p.Art >= 0 ? QVariant(int(p.Art)) : QVariant());
        setzen("ACCOUNTNO", p.Konto > 0 ? QVariant(p.Konto) : QVariant());
        s.execute();
        const int id = s.fields(0).asInteger();
        // The state is recalculated after the insert so that the new amount counts. IDs of 0 or
        // below name no invoice and are left out.
        if (p.RechnungsID > 0 && ZahlungsstatusDerRechnungAktualisieren(p.RechnungsID) != 1)
            return -1;
        return id;
    } catch (const std::exception&) {
        return -1;
    }
}

// Deletes a single position by its own ID. The invoice state is not touched here; callers update
// it afterwards. False means either that the user declined or that the delete failed.
bool TFO_KontoUmsatzBearbeitenDM::ZahlungspositionLoeschen(int zeilenID, bool fragen)
{
    if (fragen && FrageAnzeigen_JaNein(kFragePositionLoeschen) != kJa)
        return false;
    // The wait cursor is set and reset only if the default cursor was showing. Inside a longer
    // operation with its own wait cursor, the reset would otherwise end that cursor too early.
    const bool zeigen = ui::ScreenCursor::current() == ui::ScreenCursor::Default;
    if (zeigen)
        ui::ScreenCursor::set(ui::ScreenCursor::Wait);
    bool ok = true;
    try {
        fb::Statement s(verbindung_, &Transaktion());
        s.setSql(QStringLiteral("delete from MOV_PAYMENTS where ID = :ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(zeilenID);
        s.execute();
    } catch (const std::exception&) {
        ok = false;
    }
    if (zeigen)
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
    return ok;
}

namespace {

// the IDs and INVIDs of the rows a select with one parameter yields
QList<std::pair<int, int>> zeilenLesen(fb::Connection& v, fb::Transaction& t, const QString& sql, int wert)
{
    // The rows are collected in a list first, so the callers delete from MOV_PAYMENTS only after
    // the cursor that reads the same table is closed. The guard is declared after the cursor and
    // is therefore destroyed before it. A NULL in INVID is returned as 0.
    fb::Cursor c(v, &t);
    c.setSql(sql);
    c.params(0).setInteger(wert);
    QList<std::pair<int, int>> ergebnis;
    fb::CloseAtEnd schliessen { &c };
    for (c.open(); !c.eof(); c.next())
        ergebnis.append({ c.fieldByName(QStringLiteral("ID")).asInteger(),
            c.fieldByName(QStringLiteral("INVID")).isNull() ? 0 : c.fieldByName(QStringLiteral("INVID")).asInteger() });
    return ergebnis;
}

} // namespace

// Removes all positions of one statement line. Returns 1 if rows were deleted, 0 if there were
// none and -1 on an error; rows deleted before the error stay deleted in the transaction until it
// is rolled back.
int TFO_KontoUmsatzBearbeitenDM::ZahlungspositionenZuHauptzahlungLoeschen(int zeilenID)
{
    try {
        const auto zeilen = zeilenLesen(verbindung_, Transaktion(),
            QStringLiteral("select ID, INVID from MOV_PAYMENTS where BANKINGPAYMENTID = :BANKINGPAYMENTID"), zeilenID);
        if (zeilen.isEmpty())
            return 0;
        for (const auto& [id, rechnung] : zeilen) {
            if (!ZahlungspositionLoeschen(id, false))
                return -1;
            // Must follow the delete, or the removed amount would still count. An invoice with two
            // rows on this line, say payment and discount, is recalculated twice, and the second
            // pass sees both gone.
            if (rechnung > 0 && ZahlungsstatusDerRechnungAktualisieren(rechnung) != 1)
                return -1;
        }
        return 1;
    } catch (const std::exception&) {
        return -1;
    }
}

// Removes all positions of an invoice, whichever statement lines they belong to. Other lines can
// lose rows this way, so their state is checked as well. Return values are as in
// ZahlungspositionenZuHauptzahlungLoeschen.
int TFO_KontoUmsatzBearbeitenDM::ZahlungspositionenZurRechnungLoeschen(int rechnungID)
{
    try {
        const auto zeilen = zeilenLesen(verbindung_, Transaktion(),
            QStringLiteral("select ID, BANKINGPAYMENTID as INVID from MOV_PAYMENTS where INVID = :INVID"), rechnungID);
        if (zeilen.isEmpty())
            return 0;
        QList<int> umsaetze;
        for (const auto& [id, umsatz] : zeilen) {
            if (!ZahlungspositionLoeschen(id, false))
                return -1;
            if (umsatz > 0 && umsatz != Umsatz.ID && !umsaetze.contains(umsatz))
                umsaetze.append(umsatz);
        }
        // Here one recalculation after the loop is enough, since all deleted rows belong to the
        // same invoice.
        if (ZahlungsstatusDerRechnungAktualisieren(rechnungID) != 1)
            return -1;
        // the lines that lost rows get their category and assignment state anew
        for (int umsatz : umsaetze)
            if (BankingPaymentInhaltPruefen(&Transaktion(), umsatz) != 1)
                return -1;
        return 1;
    } catch (const std::exception&) {
        return -1;
    }
}

int TFO_KontoUmsatzBearbeitenDM::ZahlungsstatusDerRechnungAktualisieren(int rechnungID)
{
    int status = 0;
    // The leading :: is needed to reach the global function; the plain name would find this
    // member. The status it delivers is not used, and every result other than 1 becomes -1.
    return ::ZahlungsstatusDerRechnungAktualisieren(rechnungID, status, Transaktion()) == 1 ? 1 : -1;
}

// True only if no position of the line hangs on an online bank account or on account 0. The second
// query runs only if the first found nothing.
bool TFO_KontoUmsatzBearbeitenDM::IstLoeschungDerZahlungspositionenMoeglich(int zeilenID)
{
    auto zaehlen = [&](const QString& sql) {
        try {
            fb::Statement s(verbindung_, &Transaktion());
            s.setSql(sql);
            s.paramByName(QStringLiteral("BID")).setInteger(zeilenID);
            s.execute();
            return s.hasRow() ? s.fields(0).asInteger() : 0;
        } catch (const std::exception&) {
            return 1; // an error counts as rows found
        }
    };
    return zaehlen(QStringLiteral("select count(*) from MOV_PAYMENTS P join BAS_CUSTOMERS_BANKACCOUNTS B on "
                                  "(B.ID = P.ACCOUNTNOID) where (P.BANKINGPAYMENTID = :BID) and (B.ONLINE = 1)"))
        == 0
        && zaehlen(QStringLiteral(
               "select count(*) from MOV_PAYMENTS where (BANKINGPAYMENTID = :BID) and (ACCOUNTNOID = 0)"))
        == 0;
}

// The same rule as for a statement line, applied to all positions of an invoice. The left join is
// needed because a row with ACCOUNTNOID 0 need not have a matching bank account and would drop out
// of an inner join.
bool TFO_KontoUmsatzBearbeitenDM::IstLoeschungDerRechnungszahlungenMoeglich(int rechnungID)
{
    try {
        fb::Statement s(verbindung_, &Transaktion());
        s.setSql(QStringLiteral("select count(*) from MOV_PAYMENTS P left join BAS_CUSTOMERS_BANKACCOUNTS B on "
                                "(B.ID = P.ACCOUNTNOID) where (P.INVID = :INVID) and ((P.ACCOUNTNOID = 0) or "
                                "(B.ONLINE = 1))"));
        s.paramByName(QStringLiteral("INVID")).setInteger(rechnungID);
        s.execute();
        return s.hasRow() && s.fields(0).asInteger() == 0;
    } catch (const std::exception&) {
        // An error forbids the deletion, just as in the check for a single line.
        return false;
    }
}

// Returns the default VAT rate of an account in the current booking year and sets code to 1 or 2
// if it equals the first or second configured rate, otherwise to 0. Without a matching account it
// returns 0 and leaves code unchanged, so callers must initialise it.
double TFO_KontoUmsatzBearbeitenDM::StandardMwStSatzZuKontoHolen(int konto, int& code)
{
    fb::Statement s(verbindung_, &Transaktion());
    s.setSql(QStringLiteral("SELECT ID, VATDEFAULT FROM BAS_FINACC_PLAN WHERE (BOOKINGYEAR=:BJAHR) AND (ID=:ID)"));
    s.paramByName(QStringLiteral("BJAHR")).setInteger(Global->Anwendungsparameter->AktuellesBuchungsjahr);
    s.paramByName(QStringLiteral("ID")).setInteger(konto);
    s.execute();
    if (!s.hasRow())
        return 0;
    const double satz = s.fieldByName(QStringLiteral("VATDEFAULT")).asDouble();
    const auto& ap = *Global->Anwendungsparameter;
    // Comparing cents avoids an equality test on doubles: with MehrwertSteuerSatz1 at 19, a stored
    // 19.00 gives 1900 on both sides and thus code 1. If both configured rates are equal, code 1
    // wins.
    code = rtl::Money::fromAmount(satz).toCents() == rtl::Money::fromAmount(ap.MehrwertSteuerSatz1).toCents() ? 1
        : rtl::Money::fromAmount(satz).toCents() == rtl::Money::fromAmount(ap.MehrwertSteuerSatz2).toCents()  ? 2
                                                                                                              : 0;
    return satz;
}

// The chart of accounts is kept per booking year, so the text is that of the current year. An
// unknown account gives an empty string.
QString TFO_KontoUmsatzBearbeitenDM::BezeichnungZuKontoHolen(int konto)
{
    fb::Statement s(verbindung_, &Transaktion());
    s.setSql(QStringLiteral("SELECT ID, ACCOUNTTEXT FROM BAS_FINACC_PLAN WHERE (BOOKINGYEAR=:BJAHR) AND (ID=:ID)"));
    s.paramByName(QStringLiteral("BJAHR")).setInteger(Global->Anwendungsparameter->AktuellesBuchungsjahr);
    s.paramByName(QStringLiteral("ID")).setInteger(konto);
    s.execute();
    return s.hasRow() ? s.fieldByName(QStringLiteral("ACCOUNTTEXT")).asString() : QString();
}

// On false both output parameters keep their old values.
bool TFO_KontoUmsatzBearbeitenDM::KundenNrNameHolen(int kundeID, int& kundenNr, QString& name)
{
    fb::Statement s(verbindung_, &Transaktion());
    s.setSql(QStringLiteral("SELECT ID, CUSTNO, NAME1 FROM BAS_CUSTOMERS WHERE (ID=:ID)"));
    s.paramByName(QStringLiteral("ID")).setInteger(kundeID);
    s.execute();
    if (!s.hasRow())
        return false;
    kundenNr = s.fieldByName(QStringLiteral("CUSTNO")).asInteger();
    name = s.fieldByName(QStringLiteral("NAME1")).asString();
    return true;
}

// Clears only the proposal. The found invoice and customer fields stay, which VorschlagEintragen
// relies on.
void TFO_KontoUmsatzBearbeitenDM::VorschlagVerwerfen()
{
    Vorschlagspositionen.clear();
    KundenzahlungVorgeschlagen = false;
}

// Looks for an open invoice whose number appears in the payment text and whose open amount lies
// within the tolerance around the paid amount. On success the invoice fields and rest are set.
bool TFO_KontoUmsatzBearbeitenDM::RechnungAusOPImTextSuchen(
    const QString& text, double& rest, double betrag, double toleranzProzent)
{
    fb::Cursor c(verbindung_, &Transaktion());
    c.setSql(QStringLiteral("select ID, INVNO, CUSTID, RESTAMOUNT from NOT_PAYED_INVOICES"));
    fb::CloseAtEnd schliessen { &c };
    for (c.open(); !c.eof(); c.next()) {
        const fb::Field nr = c.fieldByName(QStringLiteral("INVNO"));
        if (nr.isNull() || !text.contains(QString::number(nr.asInt64())))
            continue;
        // the first invoice whose number stands in the text decides alone
        KundeGefundenID = c.fieldByName(QStringLiteral("CUSTID")).asInteger();
        const rtl::Money zahlung = rtl::Money::fromAmount(betrag);
        const rtl::Money toleranz = zahlung.percent(rtl::Money::fromDouble(toleranzProzent)).rounded();
        const rtl::Money offen = rtl::Money::fromAmount(c.fieldByName(QStringLiteral("RESTAMOUNT")).asDouble());
        // Both limits are included. For a payment of 100.00 and 10 percent the open amount may lie
        // between 90.00 and 110.00: 95.00 is accepted, 110.01 is not.
        if (zahlung - toleranz <= offen && offen <= zahlung + toleranz) {
            RechnungGefundenID = c.fieldByName(QStringLiteral("ID")).asInteger();
            RechnungGefundenNr = nr.asInt64();
            rest = offen.toDouble();
            return true;
        }
        return false;
    }
    return false;
}

// Returns 0 for no match, 1 for exactly one and 2 for several. Only a single match sets
// KundeGefundenID and KundeGefundenNr, so an ambiguous bank account never yields a customer.
int TFO_KontoUmsatzBearbeitenDM::KundenIDundNummer_NachBankverbindungSuchen(const QString& konto, const QString& blz)
{
    fb::Cursor c(verbindung_, &Transaktion());
    c.setSql(QStringLiteral("SELECT BAS_CUSTOMERS.ID, BAS_CUSTOMERS.CUSTNO FROM BAS_CUSTOMERS_BANKACCOUNTS INNER JOIN "
                            "BAS_CUSTOMERS ON (BAS_CUSTOMERS_BANKACCOUNTS.CUSTID=BAS_CUSTOMERS.ID) WHERE "
                            "(BAS_CUSTOMERS_BANKACCOUNTS.BANKCODE=:BANKCODE) AND "
                            "(BAS_CUSTOMERS_BANKACCOUNTS.CUSTACCNO=:CUSTACCNO)"));
    c.paramByName(QStringLiteral("BANKCODE")).setString(blz);
    c.paramByName(QStringLiteral("CUSTACCNO")).setString(konto);
    fb::CloseAtEnd schliessen { &c };
    c.open();
    if (c.eof())
        return 0;
    // Both values are read before next(), which moves the cursor off this row.
    const int id = c.fieldByName(QStringLiteral("ID")).asInteger();
    const int nr = c.fieldByName(QStringLiteral("CUSTNO")).asInteger();
    if (c.next())
        return 2;
    KundeGefundenID = id;
    KundeGefundenNr = nr;
    return 1;
}

// Finds the most recent other line with the same receiver and ALLOCATION 1 and takes over account
// and VAT code of its position. The outputs are written only on success. A receiver whose bank
// code or account number is not numeric is not looked up.
bool TFO_KontoUmsatzBearbeitenDM::LetzteEinAusgabeZuEmpfaengerSuchen(int& konto, int& mwst)
{
    bool okBlz = false, okKto = false;
    const qint64 blz = Umsatz.EmpfaengerBLZ.toLongLong(&okBlz);
    const qint64 kto = Umsatz.EmpfaengerKonto.toLongLong(&okKto);
    if (!okBlz || !okKto)
        return false;
    fb::Statement s(verbindung_, &Transaktion());
    s.setSql(QStringLiteral("select first 1 ID from MOV_BANKINGPAYMENTS where ALLOCATION=1 and RECIEVERBANKCODE=:BLZ "
                            "and RECIEVERBANKACCOUNT=:KTO and ID<>:EIGENE order by ID desc"));
    s.paramByName(QStringLiteral("BLZ")).setInt64(blz);
    s.paramByName(QStringLiteral("KTO")).setInt64(kto);
    s.paramByName(QStringLiteral("EIGENE")).setInteger(Umsatz.ID);
    s.execute();
    if (!s.hasRow())
        return false;
    fb::Cursor c(verbindung_, &Transaktion());
    c.setSql(
        QStringLiteral("select ID, ACCOUNTNO, VATCODE from MOV_PAYMENTS where BANKINGPAYMENTID=:BID AND ACCOUNTNO>0"));
    // Only positions with an account are read, so invoice payments on that line do not count. A
    // missing VAT code is taken as 0.
    c.paramByName(QStringLiteral("BID")).setInteger(s.fields(0).asInteger());
    fb::CloseAtEnd schliessen { &c };
    c.open();
    if (c.eof())
        return false;
    const int k = c.fieldByName(QStringLiteral("ACCOUNTNO")).asInteger();
    const int m
        = c.fieldByName(QStringLiteral("VATCODE")).isNull() ? 0 : c.fieldByName(QStringLiteral("VATCODE")).asInteger();
    if (c.next())
        return false; // more than one income or expense row: nothing to take over
    konto = k;
    mwst = m;
    return true;
}

// Tries three sources in order: an open invoice named in the text, then the customer (from that
// invoice or from the bank account), then the category used last for this receiver. Nothing is
// written to the database; the result is kept in Vorschlagspositionen or
// KundenzahlungVorgeschlagen until VorschlagEintragen. Returns false with an empty text if no
// source fits.
bool TFO_KontoUmsatzBearbeitenDM::VorschlagErmitteln(QString& vorschlag)
{
    vorschlag.clear();
    VorschlagVerwerfen();
    RechnungGefundenID = 0;
    RechnungGefundenNr = 0;
    KundeGefundenID = 0;
    KundeGefundenNr = 0;
    const double betrag = Umsatz.Betrag;
    double rest = 0;
    if (RechnungAusOPImTextSuchen(Umsatz.Zahlungstext, rest, betrag, 10)) {
        const QString nr = QString::number(RechnungGefundenNr);
        TZahlungsdatensatz p;
        p.RechnungsID = RechnungGefundenID;
        p.KundenID = KundeGefundenID;
        p.Konto = 0;
        p.MwSt = -1;
        p.Art = zpZahlung;
        p.Text = zahlungAutomatisch(RechnungGefundenNr);
        const qint64 betragC = rtl::Money::fromAmount(betrag).toCents(), restC = rtl::Money::fromAmount(rest).toCents();
        vorschlag = S("Zahlung zur Rechnung-Nr.: ") + nr;
        // Splits the payment so that the invoice comes out even. 100.00 on an open 95.00 gives a
        // payment of 95.00 and a surcharge of 5.00; 95.00 on an open 100.00 gives a payment of
        // 95.00 and a discount of 5.00. Equal amounts give one position.
        if (betragC >= restC) {
            p.Betrag = rest;
            Vorschlagspositionen.append(p);
            if (betragC > restC) {
                // p is reused after being appended, so the second position keeps invoice, customer
                // and VAT setting of the first.
                p.Art = zpZuschlag;
                p.Betrag = rtl::Money::fromCents(betragC - restC).toDouble();
                p.Text = S("Zuschlag zur Rechnung-Nr.: ") + nr;
                Vorschlagspositionen.append(p);
                vorschlag += S(", Rest als Zuschlag");
            }
        } else {
            p.Betrag = betrag;
            Vorschlagspositionen.append(p);
            p.Art = zpSkonto;
            p.Betrag = rtl::Money::fromCents(restC - betragC).toDouble();
            p.Text = S("Skonto zur Rechnung-Nr.: ") + nr;
            Vorschlagspositionen.append(p);
            vorschlag += S(", Differenz als Skonto");
        }
        return true;
    }
    // The customer may already be known from an invoice whose amount did not fit; the bank account
    // is searched only if not.
    if (KundeGefundenID < 1)
        KundenIDundNummer_NachBankverbindungSuchen(Umsatz.EmpfaengerKonto, Umsatz.EmpfaengerBLZ);
    QString name;
    if (KundeGefundenID > 0) {
        int nr = 0;
        // The invoice search delivers only the customer ID, so number and name are read here. If
        // the customer is not found, the number becomes 0 and the search moves on to the category.
        KundeGefundenNr = KundenNrNameHolen(KundeGefundenID, nr, name) ? nr : 0;
    }
    if (KundeGefundenNr > 0) {
        vorschlag = S("Zahlung von Kunde ") + name + S(" (Nr.: ") + QString::number(KundeGefundenNr)
            + S("), ggf. Rechnungen ausbuchen");
        // Which invoices are paid is not settled yet; the flag makes VorschlagEintragen distribute
        // the amount when it books.
        KundenzahlungVorgeschlagen = true;
        return true;
    }
    int konto = 0, mwst = 0;
    if (LetzteEinAusgabeZuEmpfaengerSuchen(konto, mwst)) {
        TZahlungsdatensatz p;
        p.RechnungsID = 0;
        p.KundenID = 0;
        p.Betrag = betrag;
        p.Art = zpZahlung;
        p.Konto = konto;
        p.MwSt = static_cast<std::int8_t>(mwst);
        Vorschlagspositionen.append(p);
        vorschlag = S("Buchung auf Kategorie: ") + BezeichnungZuKontoHolen(konto);
    }
    return !vorschlag.isEmpty();
}

// Books the pending proposal and returns 1, or -1 on the first failure, when positions already
// inserted remain in the transaction. Without a proposal nothing is booked and the result is 1.
int TFO_KontoUmsatzBearbeitenDM::VorschlagEintragen(double betrag)
{
    // Copied first because VorschlagVerwerfen empties the members. Discarding before booking means
    // that a second call cannot book the same proposal again.
    const QList<TZahlungsdatensatz> positionen = Vorschlagspositionen;
    const bool kunde = KundenzahlungVorgeschlagen;
    VorschlagVerwerfen();
    for (const TZahlungsdatensatz& p : positionen)
        if (ZahlungspositionEintragen(p) < 1)
            return -1;
    if (kunde
        && OffeneRechnungenDesKundenAusgleichen(
               KundeGefundenID, Global->Anwendungsparameter->StandardMwStSatz, betrag, false)
            != 1)
        return -1;
    return 1;
}

int TFO_KontoUmsatzBearbeitenDM::OffeneRechnungenDesKundenAusgleichen(
    int kundeID, int mwst, double betrag, bool hinweis)
{
    try {
        // Counted in whole cents so that the repeated subtraction reaches exactly zero and ends
        // the loop.
        qint64 rest = rtl::Money::fromAmount(betrag).toCents();
        QList<int> erledigt; // invoices already offset in this run
        while (rest > 0) {
            // The query runs again for each round, as every booked payment changes invoice states.
            // The list erledigt ensures that each round takes a new invoice, so the loop ends even
            // if an invoice stays unsettled after its payment.
            fb::Cursor c(verbindung_, &Transaktion());
            c.setSql(QStringLiteral("select ID, INVNO, TOTALGROSS from MOV_INVOICES where (CUSTID = :CUSTID) and "
                                    "((PAYSTATE <> 30) or (PAYSTATE is null)) order by INVDATE, INVNO"));
            c.paramByName(QStringLiteral("CUSTID")).setInteger(kundeID);
            int rechnung = 0;
            qint64 nr = 0;
            double brutto = 0;
            {
                // The inner block closes the cursor before the position is inserted further down.
                fb::CloseAtEnd schliessen { &c };
                for (c.open(); !c.eof(); c.next()) {
                    const int id = c.fieldByName(QStringLiteral("ID")).asInteger();
                    if (erledigt.contains(id))
                        continue;
                    rechnung = id;
                    nr = c.fieldByName(QStringLiteral("INVNO")).asInt64();
                    brutto = c.fieldByName(QStringLiteral("TOTALGROSS")).asDouble();
                    break;
                }
            }
            TZahlungsdatensatz p;
            p.KundenID = kundeID;
            p.Art = -1;
            p.Konto = 0;
            // No invoice is left, so the whole remainder goes into one credit position. Unlike the
            // invoice payments, it carries the VAT code passed in.
            if (rechnung == 0) {
                if (hinweis)
                    HinweisAnzeigen(kHinweisGuthaben);
                p.RechnungsID = kGuthabenRechnungID;
                p.Betrag = rtl::Money::fromCents(rest).toDouble();
                p.Text = GuthabenNotiz();
                p.MwSt = static_cast<std::int8_t>(mwst);
                if (ZahlungspositionEintragen(p) < 1)
                    return -1;
                rest = 0;
                break;
            }
            // Noted before the amounts are checked; otherwise an invoice with nothing open would
            // be picked again and again by the continue below.
            erledigt.append(rechnung);
            const double gezahlt = BereitsGezahltenBetragZurRechnungErmitteln(&Transaktion(), rechnung, true);
            // -1 is treated as an error of the calculation, not as an amount.
            if (gezahlt == -1)
                return -1;
            const qint64 offen
                = (rtl::Money::fromAmount(brutto) - (gezahlt > 0 ? rtl::Money::fromAmount(gezahlt) : rtl::Money()))
                      .toCents();
            if (offen <= 0)
                continue; // nothing open on it any more (its state catches up below)
            // Pays the invoice in full or as far as the money reaches: with 30.00 left and 80.00
            // open, 30.00 is booked and rest becomes 0.
            const qint64 zahlung = std::min(offen, rest);
            rest -= zahlung;
            p.RechnungsID = rechnung;
            p.Betrag = rtl::Money::fromCents(zahlung).toDouble();
            p.Text = zahlungAutomatisch(nr);
            p.MwSt = -1;
            const int id = ZahlungspositionEintragen(p);
            if (id < 1)
                return id == -1 ? -1 : 0;
        }
        return 1;
    } catch (const std::exception&) {
        return -1;
    }
}

// Decides whether a dialog with changed data may close. Answer 2 keeps it open, answer 6 saves and
// closes only if saving succeeded; any other answer leaves canClose as the caller set it.
void GeaendertSchliessen(QWidget* dialog, bool& canClose, const std::function<bool()>& speichern)
{
    const int antwort = MeldungDatensatzGeaendert(dialog);
    if (antwort == 2)
        canClose = false;
    else if (antwort == 6)
        canClose = speichern();
}

// Deletes a statement line with its positions after confirmation. Returns 1 when deleted, -1 if
// the transaction could not be set up and 0 in all other cases, including a refusal.
int KontenUmsatzLoeschen(fb::Transaction* transaktion, int zeilenID)
{
    if (MeldungDatensatzLoeschen() != kJa)
        return 0;
    ui::WaitCursor warten;
    TFO_KontoUmsatzBearbeitenDM dm(DataModuleMain->IB_ConnectionMain);
    if (dm.TransaktionSetzen(transaktion) != 1)
        return -1;
    try {
        if (!dm.UmsatzLaden(zeilenID))
            return 0;
        // The positions go first, while they can still be found through the line and their
        // invoices recalculated. A result of 0 only means that there were none and does not stop
        // the deletion.
        if (dm.ZahlungspositionenZuHauptzahlungLoeschen(zeilenID) < 0) {
            dm.Abschliessen(false);
            return 0;
        }
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &dm.Transaktion());
        s.setSql(QStringLiteral("delete from MOV_BANKINGPAYMENTS where ID = :ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(zeilenID);
        s.execute();
        dm.Abschliessen(true);
        return 1;
    } catch (const std::exception&) {
        dm.Abschliessen(false);
        return 0;
    }
}

// Assigns all given lines to one category in a single transaction, replacing existing positions.
// Returns 1 if at least one line changed, 0 if none did or an exception occurred, and -1 if the
// transaction could not be set up.
int DirekteZuordnungDurchfuehren(
    fb::Transaction* transaktion, const QList<int>& zeilenIDs, int kontoID, const QString& kategorie)
{
    if (FrageAnzeigen_JaNein(kFrageDirekteZuordnung) != kJa)
        return 0;
    ui::WaitCursor warten;
    TFO_KontoUmsatzBearbeitenDM dm(DataModuleMain->IB_ConnectionMain);
    if (dm.TransaktionSetzen(transaktion) != 1)
        return -1;
    bool geaendert = false;
    try {
        // Looked up once, as all lines get the same account; 0 remains if the account has no entry
        // in the current year.
        int mwst = 0;
        if (kontoID > 0)
            dm.StandardMwStSatzZuKontoHolen(kontoID, mwst);
        for (int zeilenID : zeilenIDs) {
            if (!dm.UmsatzLaden(zeilenID))
                continue;
            const bool hatZeilen = dm.AnzahlZahlungspositionen(zeilenID) > 0;
            if (dm.Umsatz.Zuordnung.value_or(0) > 0 || hatZeilen) {
                // an assigned line without rows is left alone
                if (dm.ZahlungspositionenZuHauptzahlungLoeschen(zeilenID) != 1)
                    continue;
            }
            // Without an account there is nothing to book: the line gets the category text only
            // and counts as not assigned.
            if (kontoID <= 0) {
                dm.UmsatzZuordnungSchreiben(kategorie, zuKeine);
                geaendert = true;
                continue;
            }
            TZahlungsdatensatz p;
            p.RechnungsID = -1;
            p.KundenID = -1;
            p.Betrag = dm.Umsatz.Betrag;
            p.Text = kategorie;
            p.Art = 0;
            p.Konto = kontoID;
            p.MwSt = static_cast<std::int8_t>(mwst);
            // The line is marked as fully assigned only once its position, which covers the whole
            // amount, has been inserted.
            if (dm.ZahlungspositionEintragen(p) >= 1) {
                dm.UmsatzZuordnungSchreiben(kategorie, zuVollstaendig);
                geaendert = true;
            }
        }
    } catch (const std::exception&) {
        dm.Abschliessen(false);
        return 0;
    }
    // With no line changed, the module's own transaction is rolled back instead of committed.
    dm.Abschliessen(geaendert);
    return geaendert ? 1 : 0;
}

namespace {

// Builds a position in one expression. A mwst of -1 ends up as NULL in VATCODE, and art and mwst
// are narrowed to the width of their fields.
TZahlungsdatensatz position(int rechnung, int kunde, int konto, int art, double betrag, const QString& text, int mwst)
{
    TZahlungsdatensatz p;
    p.RechnungsID = rechnung;
    p.KundenID = kunde;
    p.Konto = konto;
    p.Art = static_cast<std::int16_t>(art);
    p.Betrag = betrag;
    p.Text = text;
    p.MwSt = static_cast<std::int8_t>(mwst);
    return p;
}

QString nrText(const char* vor, qint64 nr)
{
    return QString::fromUtf8(vor) + QString::number(nr);
}

} // namespace

// Lets the user decide what happens to the difference between payment and open amount, and books
// the choice. For a single invoice the caller has already booked the payment itself. Returns 1
// when settled, 0 when nothing was chosen and -1 on a booking error.
int TFO_KontoUmsatzBearbeitenDM::DifferenzBuchen(bool kundenkonto, int rechnungID, qint64 rechnungsNr, int kundeID,
    int konto, int anzahlRechnungen, double gesamt, double betrag, double rest, double bezahlt)
{
    const qint64 betragC = rtl::Money::fromAmount(betrag).toCents(), restC = rtl::Money::fromAmount(rest).toCents();
    // For a customer account the whole payment is still to be distributed. For an invoice only the
    // gap counts, without its sign: 120.00 on 100.00 gives 20.00, and 95.00 on 100.00 gives 5.00.
    const double differenz = kundenkonto ? rtl::Money::fromCents(betragC).toDouble()
                                         : rtl::Money::fromCents(std::llabs(betragC - restC)).toDouble();
    int mwst = Global->Anwendungsparameter->StandardMwStSatz;
    // a shortfall on one invoice: a discount only as its payment term grants it, or confirmed
    std::optional<TSkontoBedingung> skonto;
    if (!kundenkonto && betragC < restC)
        skonto = SkontoDerRechnung(Transaktion(), rechnungID, Umsatz.Buchungsdatum);
    const int code = ZahlungseingangoptionenAnzeigen(
        kundenkonto, mwst, anzahlRechnungen, gesamt, betrag, rest, bezahlt, skonto ? &*skonto : nullptr);
    if (code == 0)
        return 0;
    const bool ueberzahlung = betragC > restC;
    auto schreiben = [this](const TZahlungsdatensatz& p) { return ZahlungspositionEintragen(p) >= 1 ? 1 : -1; };
    const TZahlungsdatensatz guthaben
        = position(kGuthabenRechnungID, kundeID, konto, zpZahlung, differenz, GuthabenNotiz(), mwst);
    // The dialog's codes depend on the case. With money left over, 1 is a credit, 2 a surcharge
    // and 3 the settling of further invoices. With a shortfall, 1 is a part payment, 2 a discount
    // and 3 a bank fee. The two switches must therefore stay separate.
    if (ueberzahlung || kundenkonto) {
        switch (code) {
        case 1:
            return schreiben(guthaben);
        case 2:
            if (kundenkonto)
                return 0; // not offered for a customer account
            return schreiben(position(rechnungID, kundeID, konto, zpZuschlag, differenz,
                nrText("Zuschlag zur Rechnung-Nr.: ", rechnungsNr), -1));
        case 3:
            // The last argument makes the user see a notice if part of the amount ends up as a
            // credit.
            return OffeneRechnungenDesKundenAusgleichen(kundeID, mwst, differenz, true) == 1 ? 1 : -1;
        default:
            return 0;
        }
    }
    switch (code) {
    case 1:
        // The payment is already booked by the caller, so the remainder simply stays open.
        return 1; // a part payment
    case 2:
        return schreiben(position(
            rechnungID, kundeID, konto, zpSkonto, differenz, nrText("Skonto zur Rechnung-Nr.: ", rechnungsNr), -1));
    case 3:
        return schreiben(position(rechnungID, kundeID, konto, zpBankgebuehr, differenz,
            QString::fromUtf8("Bankgebühr zur Rechnung-Nr.: ") + QString::number(rechnungsNr), -1));
    default:
        return 0;
    }
}

// Books the line's amount on the invoice or customer account picked in the dialog. Returns 1 when
// booked; with 0 or -1 the positions of the line have been removed again.
int TFO_KontoUmsatzBearbeitenDM::AuswahlBuchen(const TOffeneRechnungenAuswahl& a, double betrag, int konto)
{
    const bool einzeln = a.RechnungsID >= 1 && !a.Kundenkonto;
    // Undoes a half-finished booking: if the user cancels the second dialog or an insert fails,
    // the payment written before it is deleted too, along with any other position of the line.
    auto verwerfen = [this](int ergebnis) {
        if (ergebnis < 1)
            ZahlungspositionenZuHauptzahlungLoeschen(Umsatz.ID);
        return ergebnis;
    };
    // An invoice with nothing open needs other options, such as a rebooking or a return. The
    // various positive codes of RechnungsauswahlAuswerten are reduced to 1 here, everything else
    // to 0.
    if (einzeln && rtl::Money::fromAmount(a.OffenerBetrag).toCents() == 0)
        return verwerfen(RechnungsauswahlAuswerten(
                   true, a.RechnungsID, a.KundeID, a.RechnungsNr, konto, a.Gesamtbetrag, betrag))
                >= 1
            ? 1
            : 0;

    int rechnungID = a.RechnungsID;
    qint64 nr = a.RechnungsNr;
    if (!einzeln) {
        // a customer account with one open invoice names that invoice in a surcharge
        fb::Cursor c(verbindung_, &Transaktion());
        c.setSql(QStringLiteral("select ID, INVNO from MOV_INVOICES where (PAYSTATE <> 30) and (CUSTID = :CUSTID)"));
        c.paramByName(QStringLiteral("CUSTID")).setInteger(a.KundeID);
        fb::CloseAtEnd schliessen { &c };
        c.open();
        if (!c.eof()) {
            // Read before next() tests for a second row. With several open invoices, the ID and
            // number from the selection stay in place.
            const int id = c.fieldByName(QStringLiteral("ID")).asInteger();
            const qint64 n = c.fieldByName(QStringLiteral("INVNO")).asInt64();
            if (!c.next()) {
                rechnungID = id;
                nr = n;
            }
        }
    }
    const qint64 betragC = rtl::Money::fromAmount(betrag).toCents(),
                 restC = rtl::Money::fromAmount(a.OffenerBetrag).toCents();
    if (einzeln) {
        // The payment never exceeds the open amount: 120.00 on an open 100.00 books 100.00 and
        // leaves 20.00 to DifferenzBuchen, while 80.00 is booked whole and leaves a shortfall of
        // 20.00.
        const double zahlung = betragC >= restC ? a.OffenerBetrag : betrag;
        if (ZahlungspositionEintragen(
                position(a.RechnungsID, a.KundeID, konto, zpZahlung, zahlung, zahlungAutomatisch(a.RechnungsNr), -1))
            < 1)
            return verwerfen(-1);
        // An exact match is complete and needs no further question.
        if (betragC == restC)
            return 1;
    }
    return verwerfen(DifferenzBuchen(!einzeln, rechnungID, nr, a.KundeID, konto, a.AnzahlRechnungen, a.Gesamtbetrag,
        betrag, a.OffenerBetrag, a.BezahlterBetrag));
}

// Lets the user pick an open invoice or customer account for the loaded line and books it. Returns
// 1 when booked, 0 when cancelled and -1 on an error.
int TFO_KontoUmsatzBearbeitenDM::RechnungKundenkontoSuchen(int konto, TOffeneRechnungenAuswahl& auswahl)
{
    // AuswahlBuchen clears all positions of the line when it fails, so the line has to be empty
    // before a new booking starts.
    if (AnzahlZahlungspositionen(Umsatz.ID) > 0) {
        if (FrageAnzeigen_JaNein(QString::fromUtf8(
                "Es existieren Zahlungspositionen zur ausgewählten Buchung.\r\nUm eine neue Auswahl treffen zu können, "
                "müssen diese Positionen vorher gelöscht werden.\r\n\r\nSollen diese Positionen gelöscht werden?"))
            != kJa)
            return 0;
        if (ZahlungspositionenZuHauptzahlungLoeschen(Umsatz.ID) < 0)
            return -1;
    }
    auswahl = TOffeneRechnungenAuswahl();
    if (OffeneRechnungenAnzeigen(false, false, false, &Transaktion(), Umsatz.Betrag, auswahl) != 1)
        return 0;
    return AuswahlBuchen(auswahl, Umsatz.Betrag, konto > 0 ? konto : 0);
}

// Handles an amount for an invoice that is already paid. Positive results tell what was booked: 1
// surcharge, 2 invoice rebooked with this payment, 3 bank fee, 4 negative credit, 6 return within
// the invoice total. 0 means nothing was chosen, and -1 an error.
int TFO_KontoUmsatzBearbeitenDM::RechnungsauswahlAuswerten(
    bool aktiv, int rechnungID, int kundeID, qint64 nr, int konto, double rechnungsbetrag, double betrag)
{
    if (!aktiv)
        return 0;
    TZahlungsdatensatz p
        = position(rechnungID, kundeID, konto, zpZahlung, 0, nrText("Rückbuchung zur Rechnung-Nr.: ", nr), -1);
    const qint64 betragC = rtl::Money::fromAmount(betrag).toCents(),
                 gesamtC = rtl::Money::fromAmount(rechnungsbetrag).toCents();
    // rebooking deletes every row of the invoice: offered only when none of them is kept by
    // an online account or the cash book
    const bool loeschbar = betragC > 0 && IstLoeschungDerZahlungspositionenMoeglich(Umsatz.ID)
        && IstLoeschungDerRechnungszahlungenMoeglich(rechnungID);
    if (betragC < 0) {
        // A return up to the invoice total needs no question: -80.00 on an invoice of 100.00 is
        // booked as -80.00 and ends here with 6.
        if (-betragC <= gesamtC) {
            p.Betrag = rtl::Money::fromCents(betragC).toDouble();
            return ZahlungspositionEintragen(p) >= 1 ? 6 : -1;
        }
        // A larger return is split. For -150.00 on a total of 100.00, -100.00 is booked on the
        // invoice at once, and p then holds the excess of -50.00, which the dialog below asks
        // about.
        p.Betrag = -rtl::Money::fromCents(gesamtC).toDouble();
        if (ZahlungspositionEintragen(p) < 1)
            return 0;
        p.Betrag = -rtl::Money::fromCents(-betragC - gesamtC).toDouble();
    }
    int mwst = Global->Anwendungsparameter->StandardMwStSatz;
    const double frage = betragC < 0 ? p.Betrag : betrag;
    const int code = OptionenZurBezahltenRechnungAnzeigen(loeschbar, mwst, frage, rechnungsbetrag);
    switch (code) {
    case 1:
        p.Betrag = betrag;
        p.Art = zpZuschlag;
        p.Text = nrText("Zuschlag zur Rechnung-Nr.: ", nr);
        return ZahlungspositionEintragen(p) >= 1 ? 1 : -1;
    case 2: {
        // Only a negative result is an error; 0 means the invoice had no positions to remove.
        if (ZahlungspositionenZurRechnungLoeschen(rechnungID) < 0) {
            MeldungAnzeigen(QString::fromUtf8("Beim Löschen der Zahlungspositionen ist ein Fehler aufgetreten!"));
            return -1;
        }
        const double zahlung = betragC >= gesamtC ? rechnungsbetrag : betrag;
        if (ZahlungspositionEintragen(
                position(rechnungID, kundeID, konto, zpZahlung, zahlung, zahlungAutomatisch(nr), -1))
            < 1)
            return -1;
        if (betragC == gesamtC)
            return 2;
        // With its old positions gone, the invoice counts as one fully open invoice: the total is
        // passed as the open amount and 0 as already paid.
        const int r
            = DifferenzBuchen(false, rechnungID, nr, kundeID, konto, 1, rechnungsbetrag, betrag, rechnungsbetrag, 0);
        // If the user cancels the question about the difference, the payment just inserted for
        // this line is taken back.
        if (r == 0) {
            ZahlungspositionenZuHauptzahlungLoeschen(Umsatz.ID);
            return 0;
        }
        return r < 0 ? -1 : 2;
    }
    case 3:
        p.Art = zpBankgebuehr;
        p.Text = QString::fromUtf8("Bankgebühr zur Rechnung-Nr.: ") + QString::number(nr);
        return ZahlungspositionEintragen(p) >= 1 ? 3 : -1;
    case 4:
        // The amount moves from the invoice to the customer's credit. After a split return, p
        // still holds the excess, -50.00 in the example above, which becomes a debt of the
        // customer.
        p.RechnungsID = kGuthabenRechnungID;
        p.MwSt = static_cast<std::int8_t>(mwst);
        p.Text = QString::fromUtf8("Negatives Guthaben des Kunden (Schulden)");
        return ZahlungspositionEintragen(p) >= 1 ? 4 : -1;
    default:
        return 0;
    }
}

} // namespace banking
