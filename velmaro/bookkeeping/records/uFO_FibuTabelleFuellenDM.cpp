/*
 * Rebuilds the booking rows that are not exported yet in MOV_FINACC_ACCRECORDS from the invoices
 * and payments of a period. FibuTabelleFuellen drives the run in one transaction: it loads the
 * parameters, finds the stretch of late entries, checks settings and chart, deletes the unexported
 * rows and then calls the fill methods. These split amounts in whole cents, with the last part
 * taking the rest, and hand their rows to BuchungsDatensatzSchreiben, which checks and inserts
 * them. Problems are collected as texts in Verarbeitungsmeldungen, and a negative result of a fill
 * method rolls the whole run back.
 */
#include "velmaro/bookkeeping/records/uFO_FibuTabelleFuellenDM.h"

#include "platform/fb/Error.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "velmaro/bookkeeping/chart/uFO_KontenplanBearbeitenDM.h"
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"
#include "velmaro/bookkeeping/chart/uKontenplanDaten.h"
#include "velmaro/bookkeeping/records/uFO_FibuFehlerAnzeigen01.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"
#include "velmaro/core/routines/MyStringRoutines.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <optional>
#include <tuple>

namespace {

// net cents of a gross amount at a rate in percent
qint64 nettoAusBrutto(qint64 brutto, double satz)
{
    // 11900 cents at 19 percent give 10000. Callers get the VAT by subtracting, here 1900, so net
    // and VAT add up to the gross amount.
    return rtl::Money::fromCents(brutto).netOfGross(rtl::Money::fromDouble(satz)).toCents();
}

// cents * teil / ganzes, rounded once (ganzes not zero)
qint64 anteilVon(qint64 cents, qint64 teil, qint64 ganzes)
{
    // 100 cents times 1/3 give 33. Three such parts lose a cent, which is why the callers compute
    // the last part as the remainder.
    return (rtl::Money::fromCents(cents) * rtl::Money::fraction(teil, ganzes)).toCents();
}

TAnwendungsparameter& parameter()
{
    return *Global->Anwendungsparameter;
}

int buchungsjahr()
{
    return parameter().AktuellesBuchungsjahr;
}

// the whole number of a debtor text, 0 for an empty text or one that is no number
int ganzeZahl(const QString& text)
{
    int v = 0;
    return alsInt(text, v) ? v : 0;
}

// Moves the progress display on and lets Qt handle waiting events, so the window repaints during a
// long run. The loops call it in their step expression, so a continue in the body counts as
// progress too.
void weiter()
{
    uFO_Statusanzeige01::Aktualisieren();
    QCoreApplication::processEvents();
}

// Ties the progress display to a scope: the destructor closes it on a normal end as well as when
// an exception leaves the fill method.
struct Fortschritt
{
    Fortschritt(int anzahl, const QString& text) { uFO_Statusanzeige01::Anzeigen(anzahl, text, true); }
    ~Fortschritt() { uFO_Statusanzeige01::Schliessen(); }
};

// the period and the stretch of late entries as parameters of a query
template<class Abfrage> void zeitraumSetzen(Abfrage& q, const TFO_FibuTabelleFuellenDM& dm)
{
    // Both stretches include their start and exclude their end. When there are no late entries
    // NACHVON equals NACHBIS and the second stretch matches nothing.
    q.paramByName(QStringLiteral("VON")).setDate(dm.ZeitraumVon);
    q.paramByName(QStringLiteral("BIS")).setDate(dm.ZeitraumBis);
    q.paramByName(QStringLiteral("NACHVON")).setDate(dm.NachtragVon);
    q.paramByName(QStringLiteral("NACHBIS")).setDate(dm.NachtragBis);
}

} // namespace

TFO_FibuTabelleFuellenDM::TFO_FibuTabelleFuellenDM()
    : transaktion_(std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain))
{
    // A concurrency transaction works on a snapshot, so the row query, the count for the progress
    // display and the later reads of one run agree even while others enter documents.
    transaktion_->setIsolation(fb::Isolation::Concurrency);
}

// A transaction still open here was not finished by the run; rolling it back leaves the tables as
// they were.
TFO_FibuTabelleFuellenDM::~TFO_FibuTabelleFuellenDM()
{
    if (transaktion_->started())
        transaktion_->rollback();
}

// Copies the accounts into arrays indexed by VAT code, 0 for VAT-free and 1 to 4 for the rates.
// The parameters are loaded afresh first, so the copies reflect the current settings. KontoMwSt
// and KontoVorsteuer are filled from index 1, because a VAT-free amount has no tax account.
void TFO_FibuTabelleFuellenDM::ParameterUebernehmen()
{
    TAnwendungsparameter& p = parameter();
    p.HoleAlleFibuParameter();
    KontoErloese[0] = p.FibuKontoStandardErloeseMwStFrei;
    KontoErloese[1] = p.FibuKontoStandardErloeseMwStSatz1;
    KontoErloese[2] = p.FibuKontoStandardErloeseMwStSatz2;
    KontoErloese[3] = p.FibuKontoStandardErloeseMwStSatz3;
    KontoErloese[4] = p.FibuKontoStandardErloeseMwStSatz4;
    KontoDebitor = p.FibuKontoStandardDebitor;
    KontoMwSt[1] = p.FibuKontoMwStSatz1;
    KontoMwSt[2] = p.FibuKontoMwStSatz2;
    KontoMwSt[3] = p.FibuKontoMwStSatz3;
    KontoMwSt[4] = p.FibuKontoMwStSatz4;
    KontoVorsteuer[1] = p.FibuKontoVorsteuerSatz1;
    KontoVorsteuer[2] = p.FibuKontoVorsteuerSatz2;
    KontoVorsteuer[3] = p.FibuKontoVorsteuerSatz3;
    KontoVorsteuer[4] = p.FibuKontoVorsteuerSatz4;
    KontoKasse = p.FibuKontoStandardKassenbuch;
    KontoSkonti = p.FibuKontoSkonti;
    KontoZuschlaege = p.FibuKontoZuschlaege;
    KontoKreditkarten = p.FibuKontoKreditkartenprovisionen;
    KontoBankgebuehren = p.FibuKontoBankgebuehren;
}

// Finds the days before the period that an earlier export already covered, so that documents
// entered there afterwards are still picked up. With a period from 1 April and exported rows from
// 10 February to 20 March, the stretch runs from 1 February up to but not including 21 March.
// ZeitraumVon must be set before the call.
void TFO_FibuTabelleFuellenDM::NachtraegeErmitteln(const QDate& exportiertBis)
{
    // Equal bounds stand for an empty stretch and remain in force when the method returns early.
    NachtragVon = NachtragBis = ZeitraumVon;
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, transaktion_.get());
    q.setSql(QStringLiteral("SELECT MIN(ACCOUNTING_DATE), MAX(ACCOUNTING_DATE) FROM MOV_FINACC_ACCRECORDS WHERE "
                            "(EXPORT_JOBNO IS NOT NULL) AND (ACCOUNTING_DATE >= :JAHR) AND (ACCOUNTING_DATE < :VON)"));
    // the last year too: its batch of late entries is a batch of its own
    q.paramByName(QStringLiteral("JAHR")).setDate(QDate(ZeitraumVon.year() - 1, 1, 1));
    q.paramByName(QStringLiteral("VON")).setDate(ZeitraumVon);
    q.open();
    // MIN and MAX over no rows still give one row holding NULL, so the test for eof alone would
    // not notice that nothing was exported.
    if (q.eof() || q.fields(0).isNull())
        return;
    const QDate erste = q.fields(0).asDate();
    QDate letzte = q.fields(1).asDate();
    q.close();
    // The last exported booking can lie before the end of the exported period; the days in between
    // count as covered too.
    if (exportiertBis.isValid() && exportiertBis > letzte)
        letzte = exportiertBis;
    // Starts at the first of the month, since a late document may be older than the first booking
    // exported in that month.
    NachtragVon = QDate(erste.year(), erste.month(), 1);
    // One day is added because the end is exclusive. The cap at ZeitraumVon keeps the stretch from
    // overlapping the period when the last export reached into it.
    NachtragBis = std::min(letzte.addDays(1), ZeitraumVon);
}

// Gives the rate in percent. Code 0 and unknown codes give 0, so their VAT comes out as nothing.
double TFO_FibuTabelleFuellenDM::satz(int code) const
{
    const TAnwendungsparameter& p = parameter();
    switch (code) {
    case 1:
        return p.MehrwertSteuerSatz1;
    case 2:
        return p.MehrwertSteuerSatz2;
    case 3:
        return p.MehrwertSteuerSatz3;
    case 4:
        return p.MehrwertSteuerSatz4;
    default:
        return 0;
    }
}

// The number ties together all rows made from one invoice or payment. A generator is not set back
// by a rollback, so gaps in the numbers are normal.
int TFO_FibuTabelleFuellenDM::NeueBuchungsID()
{
    fb::Statement s(DataModuleMain->IB_ConnectionMain, transaktion_.get());
    s.setSql(QStringLiteral("SELECT Gen_ID(MOV_FIA_ARE_ACCOUNTINGID, 1) AS NEXTGEN FROM RDB$DATABASE"));
    s.execute();
    return int(s.fields(0).asInt64());
}

// art 0 asks for the revenue account, any other value for the VAT account. A result of 0 means
// there is no account, either because the code is unknown or because code 0 carries no VAT.
int TFO_FibuTabelleFuellenDM::HoleStandardErloesKontoZuMehrwertSteuerSatzCode(int code, int art) const
{
    if (code < 0 || code > 4)
        return 0;
    if (art == 0)
        return KontoErloese[code];
    return code == 0 ? 0 : KontoMwSt[code];
}

// Same lookup for the second set of accounts, used when FibuVersteuerungsArt is 2. It reads the
// parameters directly, so it depends on ParameterUebernehmen having loaded them.
int TFO_FibuTabelleFuellenDM::HoleIstVersteuerungsErloesKontoZuMehrwertSteuerSatzCode(int code, int art) const
{
    const TAnwendungsparameter& p = parameter();
    const int erloese[5] { p.FibuKontoIstVersteuerungErloeseMwStFrei, p.FibuKontoIstVersteuerungErloeseMwStSatz1,
        p.FibuKontoIstVersteuerungErloeseMwStSatz2, p.FibuKontoIstVersteuerungErloeseMwStSatz3,
        p.FibuKontoIstVersteuerungErloeseMwStSatz4 };
    const int mwst[5] { 0, p.FibuKontoIstVersteuerungMwStSatz1, p.FibuKontoIstVersteuerungMwStSatz2,
        p.FibuKontoIstVersteuerungMwStSatz3, p.FibuKontoIstVersteuerungMwStSatz4 };
    // Must stay ahead of the array access; the code comes from invoice lines and is not limited
    // anywhere before.
    if (code < 0 || code > 4)
        return 0;
    return art == 0 ? erloese[code] : mwst[code];
}

// Reads how an account of the current booking year treats VAT. The two outputs are set only when
// the result is true, so callers start them with false and 0. An account missing from the chart
// leaves a message for the final report.
bool TFO_FibuTabelleFuellenDM::KontenFunktion(int konto, bool& automatik, int& ustCode)
{
    try {
        fb::Cursor q(DataModuleMain->IB_ConnectionMain, transaktion_.get());
        q.setSql(QStringLiteral("SELECT ID, KIND,  AUTOACCOUNT, USTCODE FROM BAS_FINACC_PLAN WHERE (ID=:ID) and "
                                "(BOOKINGYEAR = :BOOKINGYEAR)"));
        q.paramByName(QStringLiteral("ID")).setInteger(konto);
        q.paramByName(QStringLiteral("BOOKINGYEAR")).setInteger(buchungsjahr());
        q.open();
        if (q.eof()) {
            Verarbeitungsmeldungen << QStringLiteral("Kontonummer: ") + QString::number(konto)
                    + QStringLiteral(" wurde im Kontenplan nicht gefunden!");
            return false;
        }
        automatik = q.fieldByName(QStringLiteral("AUTOACCOUNT")).asInteger() == 1;
        ustCode = q.fieldByName(QStringLiteral("USTCODE")).asInteger();
        return true;
    } catch (const fb::Error&) {
        return false;
    }
}

// Answers only whether the account is marked automatic. Unlike KontenFunktion, an account missing
// from the chart counts as not automatic and leaves no message.
bool TFO_FibuTabelleFuellenDM::KontenAutomatik(int konto)
{
    try {
        fb::Cursor q(DataModuleMain->IB_ConnectionMain, transaktion_.get());
        q.setSql(QStringLiteral(
            "SELECT ID, AUTOACCOUNT FROM BAS_FINACC_PLAN WHERE (ID=:ID) AND (BOOKINGYEAR = :BOOKINGYEAR)"));
        q.paramByName(QStringLiteral("ID")).setInteger(konto);
        q.paramByName(QStringLiteral("BOOKINGYEAR")).setInteger(buchungsjahr());
        q.open();
        return !q.eof() && q.fieldByName(QStringLiteral("AUTOACCOUNT")).asInteger() == 1;
    } catch (const fb::Error&) {
        return false;
    }
}

// Returns false when the account has no share that cannot be deducted, and the caller then books
// the whole amount on the account itself.
bool TFO_FibuTabelleFuellenDM::NichtAbziehbarenAnteilErmitteln(int konto, double& prozent, int& anteilKonto)
{
    try {
        fb::Cursor q(DataModuleMain->IB_ConnectionMain, transaktion_.get());
        q.setSql(QStringLiteral("SELECT ID, NONREMOVABLEPERC, NONREMOVABLEACCOUNTNO FROM BAS_FINACC_PLAN WHERE "
                                "(ID=:ID) and (BOOKINGYEAR = :BOOKINGYEAR)"));
        q.paramByName(QStringLiteral("ID")).setInteger(konto);
        q.paramByName(QStringLiteral("BOOKINGYEAR")).setInteger(buchungsjahr());
        q.open();
        if (q.eof() || q.fieldByName(QStringLiteral("NONREMOVABLEPERC")).asDouble() <= 0)
            return false;
        prozent = q.fieldByName(QStringLiteral("NONREMOVABLEPERC")).asDouble();
        anteilKonto = q.fieldByName(QStringLiteral("NONREMOVABLEACCOUNTNO")).asInteger();
        // Without an account to take the share it cannot be booked separately, so the percentage
        // drops to 0 and the full amount stays on the main account.
        if (anteilKonto < 1)
            prozent = 0;
        return true;
    } catch (const fb::Error&) {
        return false;
    }
}

// -1000 stands for "not found" and must differ from 0, because FuelleZahlungseingaenge books an
// account whose number is 0 as cash.
int TFO_FibuTabelleFuellenDM::HoleFibuKontonummerDesGeldkontos(int geldkontoId)
{
    try {
        fb::Cursor q(DataModuleMain->IB_ConnectionMain, transaktion_.get());
        q.setSql(
            QStringLiteral("SELECT ID, FINANCIALACCOUNT FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE (KIND=2) AND (ID=:ID)"));
        q.paramByName(QStringLiteral("ID")).setInteger(geldkontoId);
        q.open();
        if (q.eof())
            return -1000;
        return q.fieldByName(QStringLiteral("FINANCIALACCOUNT")).asInteger();
    } catch (const fb::Error&) {
        return -1000;
    }
}

void TFO_FibuTabelleFuellenDM::BuchungsDatensatzInitialisieren(TDatensatzZahlungsEingang& d)
{
    d = TDatensatzZahlungsEingang();
}

// Reads a written row back into the structure. If the ID does not exist, d stays in its initial
// state instead of keeping old values.
void TFO_FibuTabelleFuellenDM::DatensatzZahlungsEingangKopieren(int id, TDatensatzZahlungsEingang& d)
{
    BuchungsDatensatzInitialisieren(d);
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, transaktion_.get());
    q.setSql(QStringLiteral("SELECT * FROM MOV_FINACC_ACCRECORDS WHERE ID=:ID"));
    q.paramByName(QStringLiteral("ID")).setInteger(id);
    q.open();
    if (q.eof())
        return;
    // NULL becomes -1, which lies below the limits zahlOderNull uses when writing, so a NULL
    // number would be written as NULL again.
    auto zahl = [&](const char* s) {
        const fb::Field f = q.fieldByName(QLatin1String(s));
        return f.isNull() ? -1 : f.asInteger();
    };
    auto zeit = [&](const char* s) {
        const fb::Field f = q.fieldByName(QLatin1String(s));
        return f.isNull() ? QDateTime() : f.asDateTime();
    };
    d.ID = zahl("ID");
    d.LOCATION = zahl("LOCATION");
    d.INSERTUSER = zahl("INSERTUSER");
    d.INSERTDATE = zeit("INSERTDATE");
    d.EDITUSER = zahl("EDITUSER");
    d.EDITDATE = zeit("EDITDATE");
    d.EXPORT_DATE = zeit("EXPORT_DATE");
    d.EXPORT_JOBNO = zahl("EXPORT_JOBNO");
    d.ACCOUNTING_DATE = zeit("ACCOUNTING_DATE");
    d.ACCOUNTINGID = zahl("ACCOUNTINGID");
    d.ACCOUNTNO = zahl("ACCOUNTNO");
    d.CONTRA_ACCOUNTNO = zahl("CONTRA_ACCOUNTNO");
    d.INVID = zahl("INVID");
    d.PAYMENTID = zahl("PAYMENTID");
    d.ACCOUNTING_TEXT = q.fieldByName(QStringLiteral("ACCOUNTING_TEXT")).asString();
    d.REFERENCENO = q.fieldByName(QStringLiteral("REFERENCENO")).asString();
    const fb::Field netto = q.fieldByName(QStringLiteral("AMOUNTNET"));
    // The flag keeps a missing amount apart from a stored 0, which the number alone could not
    // show.
    d.AMOUNTNET_NULL = netto.isNull();
    d.AMOUNTNET = netto.isNull() ? 0 : netto.asDouble();
    const fb::Field brutto = q.fieldByName(QStringLiteral("AMOUNTGROSS"));
    d.AMOUNTGROSS_NULL = brutto.isNull();
    d.AMOUNTGROSS = brutto.isNull() ? 0 : brutto.asDouble();
    d.DATEVVATKEY = zahl("DATEVVATKEY");
    d.DATEVUSE = zahl("DATEVUSE");
    d.VATID = q.fieldByName(QStringLiteral("VATID")).asString();
}

// Goes through all rules instead of stopping at the first, so one run reports everything wrong
// with a row. Both accounts must be positive, and at least one of the two amounts must be present
// and not zero.
bool TFO_FibuTabelleFuellenDM::Pruefe_Datensatz_MOV_FINACC_ACCRECORDS(const TDatensatzZahlungsEingang& d)
{
    const QString vorne = QStringLiteral("Refernznummer: ") + d.REFERENCENO + QStringLiteral(" (") + d.ACCOUNTING_TEXT;
    bool ok = true;
    if (d.ACCOUNTNO <= 0) {
        Verarbeitungsmeldungen << vorne + QStringLiteral(") -> Konto nicht gesetzt!");
        ok = false;
    }
    if (d.CONTRA_ACCOUNTNO <= 0) {
        Verarbeitungsmeldungen << vorne + QStringLiteral(") -> Gegenkonto nicht gesetzt!");
        ok = false;
    }
    // Compared as whole cents, so a tiny floating-point remainder does not pass for an amount.
    const bool netto = !d.AMOUNTNET_NULL && rtl::Money::fromAmount(d.AMOUNTNET).toCents() != 0;
    const bool brutto = !d.AMOUNTGROSS_NULL && rtl::Money::fromAmount(d.AMOUNTGROSS).toCents() != 0;
    if (!netto && !brutto) {
        Verarbeitungsmeldungen << vorne + QStringLiteral(") -> Betrag nicht gesetzt!");
        ok = false;
    }
    return ok;
}

// The way into the table for both fill methods and the transfer rows. False means the row broke a
// rule and a message was added; a failing statement leaves as an exception and is caught in the
// fill methods. On success d.ID holds the new key.
bool TFO_FibuTabelleFuellenDM::BuchungsDatensatzSchreiben(TDatensatzZahlungsEingang& d)
{
    if (!Pruefe_Datensatz_MOV_FINACC_ACCRECORDS(d))
        return false;
    fb::Statement s(DataModuleMain->IB_ConnectionMain, transaktion_.get());
    // The key is drawn from the generator inside the INSERT, so whatever d.ID held before is
    // ignored.
    s.setSql(QStringLiteral(
        "INSERT INTO MOV_FINACC_ACCRECORDS (ID, LOCATION, INSERTUSER, INSERTDATE, EDITUSER, EDITDATE, EXPORT_DATE, "
        "EXPORT_JOBNO, ACCOUNTING_DATE, ACCOUNTINGID, ACCOUNTNO, CONTRA_ACCOUNTNO, INVID, PAYMENTID, ACCOUNTING_TEXT, "
        "REFERENCENO, AMOUNTNET, AMOUNTGROSS, DATEVVATKEY, DATEVUSE, VATID) VALUES (GEN_ID(MOV_FIA_ARE_PRIMARYKEY, 1), "
        ":LOCATION, :INSERTUSER, :INSERTDATE, :EDITUSER, :EDITDATE, :EXPORT_DATE, :EXPORT_JOBNO, :ACCOUNTING_DATE, "
        ":ACCOUNTINGID, :ACCOUNTNO, :CONTRA_ACCOUNTNO, :INVID, :PAYMENTID, :ACCOUNTING_TEXT, :REFERENCENO, :AMOUNTNET, "
        ":AMOUNTGROSS, :DATEVVATKEY, :DATEVUSE, :VATID) RETURNING ID"));
    const QDateTime jetzt = QDateTime::currentDateTime();
    auto p = [&](const char* n) -> fb::Param& { return s.paramByName(QLatin1String(n)); };
    // ab is the smallest value that is stored; anything below becomes NULL. This matters most for
    // EXPORT_JOBNO: with a limit of 1, both 0 and -1 give NULL, which marks a row as not exported
    // and lets the next run delete and rebuild it.
    auto zahlOderNull = [&](const char* n, int wert, int ab) {
        if (wert >= ab)
            p(n).setInteger(wert);
        else
            p(n).clear();
    };
    // Location, users and times come from the running session and not from d, so a copied record
    // does not carry over those of its source.
    p("LOCATION").setInteger(FibuStandort());
    p("INSERTUSER").setInteger(FibuBenutzer());
    p("INSERTDATE").setDateTime(jetzt);
    p("EDITUSER").setInteger(FibuBenutzer());
    p("EDITDATE").setDateTime(jetzt);
    if (d.EXPORT_DATE.isValid())
        p("EXPORT_DATE").setDateTime(d.EXPORT_DATE);
    else
        p("EXPORT_DATE").clear();
    zahlOderNull("EXPORT_JOBNO", d.EXPORT_JOBNO, 1);
    p("ACCOUNTING_DATE").setDateTime(d.ACCOUNTING_DATE);
    zahlOderNull("ACCOUNTINGID", d.ACCOUNTINGID, 0);
    zahlOderNull("ACCOUNTNO", d.ACCOUNTNO, 0);
    zahlOderNull("CONTRA_ACCOUNTNO", d.CONTRA_ACCOUNTNO, 0);
    zahlOderNull("INVID", d.INVID, 1);
    zahlOderNull("PAYMENTID", d.PAYMENTID, 1);
    p("ACCOUNTING_TEXT").setString(d.ACCOUNTING_TEXT.left(1000));
    // Only the first 20 characters are kept. For a customer payment without an invoice this is the
    // beginning of the customer's name.
    p("REFERENCENO").setString(d.REFERENCENO.left(20));
    if (d.AMOUNTNET_NULL)
        p("AMOUNTNET").clear();
    else
        p("AMOUNTNET").setDouble(d.AMOUNTNET);
    if (d.AMOUNTGROSS_NULL)
        p("AMOUNTGROSS").clear();
    else
        p("AMOUNTGROSS").setDouble(d.AMOUNTGROSS);
    zahlOderNull("DATEVVATKEY", d.DATEVVATKEY, 1);
    // Unlike the other numbers this one is not written as NULL; an unset -1 is stored as 0.
    p("DATEVUSE").setInteger(d.DATEVUSE >= 0 ? d.DATEVUSE : 0);
    if (d.VATID.isEmpty())
        p("VATID").clear();
    else
        p("VATID").setString(d.VATID.left(20));
    s.execute();
    // FuelleZahlungseingaenge needs this key to read the payment's first row back for the transfer
    // booking.
    d.ID = s.fieldByName(QStringLiteral("ID")).asInteger();
    return true;
}

// Finds the debtor account for a booking. A text holding a number from 1 up gives the customer's
// own account; an empty or other text gives the standard debtor. When debtors are handed over as
// well, the debtor's record is written first, and a failure there also leads to the standard
// debtor. If that is undefined, the message is added and a value below 1 is returned, which
// callers have to expect.
int TFO_FibuTabelleFuellenDM::debitorFuer(const QString& debitorNummer, const char* meldung)
{
    const int nummer = ganzeZahl(debitorNummer);
    if (nummer >= 1) {
        if (!DebitorenUebergeben)
            return nummer;
        try {
            DebitorUebergeben(nummer);
            return nummer;
        } catch (const std::exception&) {
            // the record could not be written: the booking goes to the standard debtor
        }
    }
    if (KontoDebitor < 1)
        Verarbeitungsmeldungen << QString::fromUtf8(meldung);
    return KontoDebitor;
}

qint64 TRechnungsBuchung::netto() const
{
    qint64 n = 0;
    for (const TRechnungsAnteil& a : anteile)
        n += a.netto;
    return n;
}

// Depends on the VAT of the shares, which RechnungsAnteile assigns only in its last step.
qint64 TRechnungsBuchung::brutto() const
{
    qint64 n = 0;
    for (const TRechnungsAnteil& a : anteile)
        n += a.brutto();
    return n;
}

// Condenses the lines of an invoice into shares with the same VAT code and article accounts and
// spreads the invoice's VAT over them. The stored totals are returned next to the shares, so the
// caller can compare both. An unknown invoice gives an empty result.
TRechnungsBuchung TFO_FibuTabelleFuellenDM::RechnungsAnteile(int rechnung)
{
    TRechnungsBuchung r;
    fb::Cursor kopf(DataModuleMain->IB_ConnectionMain, transaktion_.get());
    kopf.setSql(QStringLiteral("SELECT TOTALNET, TOTALGROSS, VAT1, VAT2 FROM MOV_INVOICES WHERE ID = :ID"));
    kopf.paramByName(QStringLiteral("ID")).setInteger(rechnung);
    kopf.open();
    if (kopf.eof())
        return r;
    auto cent = [&](const char* n) {
        const fb::Field f = kopf.fieldByName(QLatin1String(n));
        return f.isNull() ? qint64(0) : rtl::Money::fromAmount(f.asDouble()).toCents();
    };
    r.gespeichertNetto = cent("TOTALNET");
    r.gespeichertBrutto = cent("TOTALGROSS");
    // Decided by the totals and not by the lines: if net and gross are equal, no VAT is spread,
    // whatever codes the lines carry.
    r.mitMwSt = r.gespeichertBrutto != r.gespeichertNetto;
    // the VAT the invoice states for its codes 1 and 2; the codes 3 and 4 have no column
    const qint64 gespeicherteMwSt[3] { 0, cent("VAT1"), cent("VAT2") };
    kopf.close();

    // the invoice's own lines, each rounded to cents as the invoice's totals add them
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, transaktion_.get());
    // The outer join keeps lines without an article. Their accounts are NULL and read as 0, for
    // which the callers use the standard revenue account.
    q.setSql(
        QStringLiteral("SELECT IP.VATCODE, IP.TOTAL, A.FINANCIALACCOUNTVAT0, A.FINANCIALACCOUNTVAT1, "
                       "A.FINANCIALACCOUNTVAT2 FROM MOV_INVOICES_POSITIONS IP "
                       "LEFT OUTER JOIN BAS_ARTICLES A ON IP.ARTID = A.ID WHERE IP.INVID = :INVID ORDER BY IP.ID"));
    q.paramByName(QStringLiteral("INVID")).setInteger(rechnung);
    for (q.open(); !q.eof(); q.next()) {
        auto zahl = [&](const char* n) {
            const fb::Field f = q.fieldByName(QLatin1String(n));
            return f.isNull() ? 0 : f.asInteger();
        };
        const fb::Field summe = q.fieldByName(QStringLiteral("TOTAL"));
        TRechnungsAnteil zeile;
        zeile.code = zahl("VATCODE");
        zeile.konto[0] = zahl("FINANCIALACCOUNTVAT0");
        zeile.konto[1] = zahl("FINANCIALACCOUNTVAT1");
        zeile.konto[2] = zahl("FINANCIALACCOUNTVAT2");
        zeile.netto = summe.isNull() ? 0 : rtl::Money::fromAmount(summe.asDouble()).toCents();
        // The code and all three accounts must match. Two articles with the same account for code
        // 1 but different ones for code 2 therefore stay separate shares.
        auto gleich = [&](const TRechnungsAnteil& a) {
            return a.code == zeile.code && std::equal(std::begin(a.konto), std::end(a.konto), std::begin(zeile.konto));
        };
        const auto vorhanden = std::find_if(r.anteile.begin(), r.anteile.end(), gleich);
        if (vorhanden != r.anteile.end())
            vorhanden->netto += zeile.netto;
        else
            r.anteile << zeile;
    }
    q.close();
    // A fixed order makes the rounding repeatable: which share comes last and takes the rest no
    // longer depends on the order of the invoice lines.
    std::sort(r.anteile.begin(), r.anteile.end(), [](const TRechnungsAnteil& a, const TRechnungsAnteil& b) {
        return std::tie(a.code, a.konto[0], a.konto[1], a.konto[2])
            < std::tie(b.code, b.konto[0], b.konto[1], b.konto[2]);
    });
    if (!r.mitMwSt)
        return r;

    // the VAT of each code over its shares by their net amounts; the last share takes the rest
    for (int code = 1; code <= 4; ++code) {
        qint64 nettoDesCodes = 0;
        QList<int> anteileDesCodes;
        for (int i = 0; i < r.anteile.size(); ++i)
            if (r.anteile.at(i).code == code) {
                nettoDesCodes += r.anteile.at(i).netto;
                anteileDesCodes << i;
            }
        if (anteileDesCodes.isEmpty())
            continue;
        // Codes 1 and 2 use the VAT stored on the invoice, so the bookings match what the customer
        // was charged. For codes 3 and 4 it is computed from the summed net amount and rounded
        // once per code, not per share.
        const qint64 mwst = code <= 2
            ? gespeicherteMwSt[code]
            : rtl::Money::fromCents(nettoDesCodes).percent(rtl::Money::fromDouble(satz(code))).toCents();
        qint64 bisher = 0;
        for (int j = 0; j < anteileDesCodes.size(); ++j) {
            TRechnungsAnteil& a = r.anteile[anteileDesCodes.at(j)];
            const bool letzter = j + 1 == anteileDesCodes.size();
            // 100 cents of VAT over three shares of equal net give 33, 33 and 34. If the nets of a
            // code cancel out to 0, dividing is impossible; the earlier shares then get 0 and the
            // last one the whole VAT.
            a.mwst = letzter || nettoDesCodes == 0 ? (letzter ? mwst - bisher : 0)
                                                   : anteilVon(mwst, a.netto, nettoDesCodes);
            bisher += a.mwst;
        }
    }
    return r;
}

// Books each locked invoice as one revenue row per share plus a VAT row where VAT applies. Returns
// 1 when all went well or there was nothing to do, -2 when a booking was refused and -1 after an
// exception. The loop goes on after a refused booking to gather further messages, since the caller
// discards everything on a negative result anyway.
int TFO_FibuTabelleFuellenDM::FuelleRechnungsdaten()
{
    int ergebnis = 1;
    try {
        // the invoices of the period and those entered late, each until its bookings were exported
        fb::Cursor q(DataModuleMain->IB_ConnectionMain, transaktion_.get());
        // Shared by the list and the count, so the progress total fits the loop. PAYMENTID IS NULL
        // is needed because payment rows carry the invoice's ID as well; without it, an exported
        // payment would make its invoice look exported.
        const QString bedingung = QStringLiteral(
            " FROM MOV_INVOICES I INNER JOIN BAS_CUSTOMERS C ON I.CUSTID = C.ID "
            "WHERE (I.LOCKED > 0) AND (((I.INVDATE >= :VON) AND (I.INVDATE < :BIS)) OR ((I.INVDATE >= :NACHVON) "
            "AND (I.INVDATE < :NACHBIS))) AND NOT EXISTS (SELECT 1 FROM MOV_FINACC_ACCRECORDS R WHERE (R.INVID = "
            "I.ID) AND (R.PAYMENTID IS NULL) AND (R.EXPORT_JOBNO IS NOT NULL))");
        q.setSql(QStringLiteral("SELECT I.ID AS INVID, C.DEBITORNO AS ACCOUNTNO, C.VATID, I.INVDATE, I.INVNO AS "
                                "UDF_INVID, I.NAME1, I.ZIPCODE, I.CITY")
            + bedingung + QStringLiteral(" ORDER BY I.ID"));
        zeitraumSetzen(q, *this);
        q.open();
        if (q.eof())
            return 1;
        fb::Statement anzahl(DataModuleMain->IB_ConnectionMain, transaktion_.get());
        anzahl.setSql(QStringLiteral("SELECT COUNT(*)") + bedingung);
        zeitraumSetzen(anzahl, *this);
        anzahl.execute();
        Fortschritt fortschritt(
            anzahl.fields(0).asInteger(), QStringLiteral("Buchungssätze Rechnungen werden erstellt..."));

        for (; !q.eof(); q.next(), weiter()) {
            auto f = [&](const char* n) { return q.fieldByName(QLatin1String(n)); };
            const int id = f("INVID").asInteger();
            const TRechnungsBuchung rechnung = RechnungsAnteile(id);
            if (!rechnung.stimmt()) {
                // booked otherwise than it was issued: the tax adviser would get other amounts
                // than the customer; nothing of the invoice is booked and the run stops
                auto betrag = [](qint64 cent) { return rtl::Money::fromCents(cent).toGerman(); };
                Verarbeitungsmeldungen << QStringLiteral("Rechnung %1: Die Buchungen (netto %2, brutto %3) weichen von "
                                                         "den Summen der Rechnung (netto %4, brutto %5) ab!")
                                              .arg(f("UDF_INVID").asString(), betrag(rechnung.netto()),
                                                  betrag(rechnung.brutto()), betrag(rechnung.gespeichertNetto),
                                                  betrag(rechnung.gespeichertBrutto));
                ergebnis = -2;
                continue;
            }
            // Drawn only for invoices that passed the comparison and used by all their rows.
            const int buchungsId = NeueBuchungsID();
            // The debtor is looked up at the first share that has an amount and then reused.
            // Repeating it per share would write the debtor record again and repeat its message.
            std::optional<int> debitorGelesen;
            for (const TRechnungsAnteil& anteil : rechnung.anteile) {
                const qint64 netto = anteil.netto;
                const qint64 mwst = rechnung.mitMwSt ? anteil.mwst : 0;
                const qint64 brutto = netto + mwst;
                // A share without any amount would be refused as "Betrag nicht gesetzt" and fail
                // the whole run.
                if (netto == 0 && mwst == 0)
                    continue;
                // debitorFuer and artikelKonto return only an account and report an undefined
                // standard account through the message list. A longer list afterwards is therefore
                // the sign of an error.
                const int meldungenVorher = int(Verarbeitungsmeldungen.size());
                if (!debitorGelesen)
                    debitorGelesen
                        = debitorFuer(f("ACCOUNTNO").asString(), "Standardkonto für Debitoren ist nicht definiert!");
                const int debitor = *debitorGelesen;

                const int code = anteil.code;
                int erloes = 0;
                int schluessel = 0;
                // The article's own account goes first; 0 stands for "none" and leads to the
                // standard account of the VAT code.
                auto artikelKonto = [&](int c, int artikel) {
                    if (artikel >= 1)
                        return artikel;
                    if (KontoErloese[c] < 1)
                        Verarbeitungsmeldungen
                            << QStringLiteral("Standardkonto für Erlöse (MwSt %1) ist nicht definiert!").arg(c);
                    return KontoErloese[c];
                };
                // An invoice without VAT uses the VAT-free account and key even where a line
                // carries another code. Code 1 gives key 3 and code 2 gives key 2. Codes 3 and 4
                // get no key and use the standard account, since articles have accounts only for
                // codes 0 to 2.
                if (!rechnung.mitMwSt || code == 0) {
                    erloes = artikelKonto(0, anteil.konto[0]);
                    schluessel = 1;
                } else if (code == 1) {
                    erloes = artikelKonto(1, anteil.konto[1]);
                    schluessel = 3;
                } else if (code == 2) {
                    erloes = artikelKonto(2, anteil.konto[2]);
                    schluessel = 2;
                } else if (code == 3 || code == 4) {
                    erloes = artikelKonto(code, 0);
                }
                if (int(Verarbeitungsmeldungen.size()) != meldungenVorher)
                    ergebnis = -2;
                if (erloes < 1 || debitor < 1)
                    continue;
                bool automatik = false;
                int ustCode = 0;
                if (!KontenFunktion(erloes, automatik, ustCode)) {
                    ergebnis = -2;
                    continue;
                }
                // The key is dropped for automatic accounts and for accounts whose USTCODE is not
                // 1; the column is then written as NULL.
                if (automatik || ustCode != 1)
                    schluessel = 0;

                // the revenue row carries the gross amount and the key; a negative amount (a
                // credit note) swaps the accounts
                const qint64 betrag = netto != 0 ? netto : brutto;
                TDatensatzZahlungsEingang d;
                d.ACCOUNTING_DATE = f("INVDATE").asDateTime();
                d.ACCOUNTINGID = buchungsId;
                // The sign survives only in the order of the accounts. A share of -100.00 net and
                // -19.00 VAT is stored as 100.00 and 119.00, with the revenue account in ACCOUNTNO
                // and the debtor in CONTRA_ACCOUNTNO.
                d.ACCOUNTNO = betrag > 0 ? debitor : erloes;
                d.CONTRA_ACCOUNTNO = betrag > 0 ? erloes : debitor;
                d.INVID = id;
                d.ACCOUNTING_TEXT = f("NAME1").asString();
                d.REFERENCENO = f("UDF_INVID").asString();
                d.AMOUNTNET = rtl::Money::fromCents(std::llabs(netto)).toDouble();
                d.AMOUNTNET_NULL = false;
                d.AMOUNTGROSS = rtl::Money::fromCents(std::llabs(brutto)).toDouble();
                d.AMOUNTGROSS_NULL = false;
                d.VATID = f("VATID").asString();
                d.DATEVUSE = 1;
                d.DATEVVATKEY = schluessel > 0 ? schluessel : -1;
                if (!BuchungsDatensatzSchreiben(d))
                    ergebnis = -2;

                // The VAT gets a row of its own under the same booking number, with DATEVUSE 0, no
                // key and no gross amount. For 100.00 net at 19 percent it holds 19.00 as its net
                // amount. The revenue row already contains this VAT in its gross amount, so the
                // two must not be added up.
                if (mwst != 0 && code >= 1 && code <= 4) {
                    const int mwstKonto = KontoMwSt[code];
                    if (mwstKonto < 1) {
                        Verarbeitungsmeldungen << QStringLiteral("Konto für MwSt. (%1) ist nicht definiert!").arg(code);
                        ergebnis = -2;
                        continue;
                    }
                    TDatensatzZahlungsEingang u = d;
                    u.ID = -1;
                    // The direction follows the VAT's own sign, not that of the net amount.
                    u.ACCOUNTNO = mwst > 0 ? debitor : mwstKonto;
                    u.CONTRA_ACCOUNTNO = mwst > 0 ? mwstKonto : debitor;
                    u.AMOUNTNET = rtl::Money::fromCents(std::llabs(mwst)).toDouble();
                    u.AMOUNTGROSS_NULL = true;
                    u.AMOUNTGROSS = 0;
                    u.DATEVVATKEY = -1;
                    u.DATEVUSE = 0;
                    if (!BuchungsDatensatzSchreiben(u))
                        ergebnis = -2;
                }
            }
        }
    } catch (const std::exception& e) {
        Verarbeitungsmeldungen << QStringLiteral(
            "In der Funktion TFO_FibuTabelleFuellenDM.FuelleRechnungsdaten ist folgende Exception aufgetreten:")
                               << u'(' + QString::fromUtf8(e.what()) + u')';
        return -1;
    }
    return ergebnis;
}

// Books the payments of the period, those of a bank account when bank is set and those of the cash
// book when kasse is set. Payments with a customer are booked against the debtor, the others
// against the account named in the payment and split by its VAT. The results mean the same as in
// FuelleRechnungsdaten.
int TFO_FibuTabelleFuellenDM::FuelleZahlungseingaenge(bool bank, bool kasse)
{
    int ergebnis = 1;
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    try {
        fb::Cursor q(c, transaktion_.get());
        // the payments of the period and those entered late, each until its bookings were exported
        const QString bedingung = QStringLiteral(
            " FROM MOV_PAYMENTS P WHERE (((P.PAYDATE >= :VON) AND (P.PAYDATE < :BIS)) OR ((P.PAYDATE >= :NACHVON) AND "
            "(P.PAYDATE < :NACHBIS))) AND NOT EXISTS (SELECT 1 FROM MOV_FINACC_ACCRECORDS R WHERE (R.PAYMENTID = P.ID) "
            "AND (R.EXPORT_JOBNO IS NOT NULL))");
        q.setSql(QStringLiteral("SELECT P.ID, P.CASHBOOKID, P.PAYDATE, P.INVID, P.CUSTID, P.VATCODE, P.NOTES, P.DOCNO, "
                                "P.ACCOUNTNO, P.ACCOUNTNOID, P.FINANCIALACCOUNTING, P.AMOUNT")
            + bedingung + QStringLiteral(" ORDER BY P.PAYDATE, P.ID"));
        zeitraumSetzen(q, *this);
        q.open();
        if (q.eof())
            return 1;
        fb::Statement anzahl(c, transaktion_.get());
        anzahl.setSql(QStringLiteral("SELECT COUNT(*)") + bedingung);
        zeitraumSetzen(anzahl, *this);
        anzahl.execute();
        Fortschritt fortschritt(
            anzahl.fields(0).asInteger(), QStringLiteral("Buchungssätze Zahlungseingänge werden erstellt..."));
        const TAnwendungsparameter& par = parameter();

        for (; !q.eof(); q.next(), weiter()) {
            auto f = [&](const char* n) { return q.fieldByName(QLatin1String(n)); };
            const qint64 betrag = rtl::Money::fromAmount(f("AMOUNT").asDouble()).toCents();
            // A row without an amount would be refused by the check and make the whole run fail,
            // so an empty payment is passed over.
            if (betrag == 0)
                continue;
            const int geldkontoId = f("ACCOUNTNOID").asInteger();
            int geldkonto = 0;
            if (geldkontoId != 0) {
                geldkonto = HoleFibuKontonummerDesGeldkontos(geldkontoId);
                if (geldkonto == -1000)
                    continue;
            }
            if (geldkonto != 0 && !bank)
                continue;
            // 0 arises in two ways: the payment names no money account, or the account has no
            // bookkeeping number. Both are treated as cash.
            if (geldkonto == 0) {
                if (!kasse)
                    continue;
                geldkonto = KontoKasse;
            }
            // Drawn after the filters, so payments that are passed over use up no number.
            const int buchungsId = NeueBuchungsID();
            const QDateTime datum = f("PAYDATE").asDateTime();
            const int zahlungsId = f("ID").asInteger();

            if (f("CUSTID").asInteger() > 0) {
                // customer payment
                TDatensatzZahlungsEingang d;
                d.PAYMENTID = zahlungsId;
                d.ACCOUNTING_DATE = datum;
                d.ACCOUNTINGID = buchungsId;
                fb::Cursor kunde(c, transaktion_.get());
                kunde.setSql(
                    QStringLiteral("SELECT ID, NAME1, DEBITORNO as ACCOUNTNO FROM BAS_CUSTOMERS WHERE ID=:ID"));
                kunde.paramByName(QStringLiteral("ID")).setInteger(f("CUSTID").asInteger());
                kunde.open();
                const QString kundenName
                    = kunde.eof() ? QString() : kunde.fieldByName(QStringLiteral("NAME1")).asString();
                // A customer who no longer exists gives an empty text here and so leads to the
                // standard debtor.
                const int debitor
                    = debitorFuer(kunde.eof() ? QString() : kunde.fieldByName(QStringLiteral("ACCOUNTNO")).asString(),
                        "Standardkonto für Debitoren ist nicht definiert!");
                const int art = f("FINANCIALACCOUNTING").asInteger();
                int schluessel = 0;
                int splitKonto = 0;
                // The accounts are set as for a positive amount and swapped further down for a
                // negative one. art 1, 3 and 4 book a discount, card fees or bank charges against
                // the debtor instead of money received. splitKonto is set for art 1 and 3, so that
                // the transfer rows use the same account as the payment row.
                switch (art) {
                case 1:
                    d.ACCOUNTNO = KontoSkonti;
                    d.CONTRA_ACCOUNTNO = debitor;
                    // Key 3 is only a starting value: it becomes 1 for an invoice without VAT and
                    // is replaced per rate by SkontoAnteile. An automatic account gets no key and
                    // thereby no split.
                    schluessel = KontenAutomatik(KontoSkonti) ? 0 : 3;
                    splitKonto = KontoSkonti;
                    break;
                case 2:
                    d.ACCOUNTNO = geldkonto;
                    d.CONTRA_ACCOUNTNO = KontoZuschlaege;
                    break;
                case 3:
                    d.ACCOUNTNO = KontoKreditkarten;
                    d.CONTRA_ACCOUNTNO = debitor;
                    splitKonto = KontoKreditkarten;
                    break;
                case 4:
                    d.ACCOUNTNO = KontoBankgebuehren;
                    d.CONTRA_ACCOUNTNO = debitor;
                    break;
                default:
                    d.ACCOUNTNO = geldkonto;
                    d.CONTRA_ACCOUNTNO = debitor;
                    break;
                }
                bool ohneMwSt = false;
                if (f("INVID").asInteger() > 0) {
                    fb::Cursor r(c, transaktion_.get());
                    r.setSql(QStringLiteral("SELECT ID, INVNO as UDF_INVID, NAME1, TOTALGROSS as TOTAL_GROSS_LC, "
                                            "TOTALNET as TOTAL_NET_LC FROM MOV_INVOICES WHERE ID=:ID"));
                    r.paramByName(QStringLiteral("ID")).setInteger(f("INVID").asInteger());
                    r.open();
                    if (!r.eof()) {
                        // Set only when the invoice was found. The split of the discount and the
                        // transfer rows test d.INVID, so a payment pointing to a missing invoice
                        // skips both.
                        d.INVID = r.fieldByName(QStringLiteral("ID")).asInteger();
                        d.ACCOUNTING_TEXT = r.fieldByName(QStringLiteral("NAME1")).asString();
                        d.REFERENCENO = r.fieldByName(QStringLiteral("UDF_INVID")).asString();
                        // Both totals are turned into cents before subtracting; comparing the
                        // floating-point values could show a difference that is not there.
                        ohneMwSt = rtl::Money::fromAmount(r.fieldByName(QStringLiteral("TOTAL_GROSS_LC")).asDouble())
                                       .toCents()
                                - rtl::Money::fromAmount(r.fieldByName(QStringLiteral("TOTAL_NET_LC")).asDouble())
                                      .toCents()
                            == 0;
                    }
                } else {
                    d.ACCOUNTING_TEXT = kundenName;
                    d.REFERENCENO = kundenName;
                }
                if (schluessel == 3 && ohneMwSt)
                    schluessel = 1;
                d.AMOUNTGROSS_NULL = false;
                d.DATEVUSE = 1;
                // Zero was sorted out above, so this means a negative amount, such as a repayment.
                // The rows store the amount without its sign, and the swapped accounts carry the
                // direction.
                const bool getauscht = betrag <= 0;
                if (getauscht)
                    std::swap(d.ACCOUNTNO, d.CONTRA_ACCOUNTNO);
                // a discount reduces the revenue of each VAT rate of its invoice by its share,
                // each share with the key of its rate; one rate alone gives one row
                QList<std::pair<int, qint64>> anteile { { schluessel, std::llabs(betrag) } };
                // The key is still 3 only for an account that is not automatic and an invoice with
                // VAT; in the other cases the single row prepared above is enough.
                if (art == 1 && schluessel == 3 && d.INVID > 0)
                    anteile = SkontoAnteile(d.INVID, std::llabs(betrag), schluessel);
                // Remembers the first row that was really written. If the check refused all of
                // them, there is nothing to base the transfer on and the payment is left.
                int ersteZeile = -1;
                for (const auto& [anteilSchluessel, anteilBetrag] : anteile) {
                    TDatensatzZahlungsEingang zeile = d;
                    zeile.AMOUNTGROSS = rtl::Money::fromCents(anteilBetrag).toDouble();
                    zeile.DATEVVATKEY = anteilSchluessel > 0 ? anteilSchluessel : -1;
                    if (!BuchungsDatensatzSchreiben(zeile))
                        ergebnis = -2;
                    else if (ersteZeile < 0)
                        ersteZeile = zeile.ID;
                }
                if (ersteZeile < 0)
                    continue;
                // With FibuVersteuerungsArt 2, VAT is moved when the money arrives, so each
                // payment on a known invoice brings extra transfer rows. art 2 is left out; its
                // row books between the money account and KontoZuschlaege and does not touch the
                // debtor.
                if (par.FibuVersteuerungsArt == 2 && art != 2 && d.INVID > 0 && d.PAYMENTID > 0) {
                    TDatensatzZahlungsEingang gelesen;
                    // Read back from the table, so the transfer rows carry the same booking number
                    // and the texts as they were stored, cut to length.
                    DatensatzZahlungsEingangKopieren(ersteZeile, gelesen);
                    // the transfer splits the whole payment by the invoice's rates itself
                    gelesen.AMOUNTGROSS = rtl::Money::fromCents(std::llabs(betrag)).toDouble();
                    if (ErzeugeDatensaetzeZahlungsEingangIstVersteuerung(gelesen, !getauscht, splitKonto) < 0)
                        ergebnis = -2;
                }
                // Customer payments end here; everything below concerns payments without a
                // customer.
                continue;
            }

            // income or expense without a customer
            int gegenkonto = f("ACCOUNTNO").asInteger();
            // Only the cash book has fallback accounts, chosen by the sign: one for income and one
            // for expenses. A payment on a money account needs its own contra account and is
            // passed over without one.
            if (gegenkonto < 1) {
                if (geldkontoId == 0)
                    gegenkonto = betrag > 0 ? par.FibuKontoStandardKassenbucheinnahmen
                                            : par.FibuKontoStandardKassenbuchausgaben;
                else
                    continue;
            }
            if (gegenkonto < 1)
                continue;
            double nichtAbziehbar = 0;
            int nichtAbziehbarKonto = 0;
            if (!NichtAbziehbarenAnteilErmitteln(gegenkonto, nichtAbziehbar, nichtAbziehbarKonto)) {
                nichtAbziehbar = 0;
                nichtAbziehbarKonto = 0;
            }
            // A share of 30 percent that cannot be deducted leaves 70; without such a share the
            // result is 100 and the amount stays whole.
            const rtl::Money abziehbar = rtl::Money::fromInteger(100) - rtl::Money::fromDouble(nichtAbziehbar);
            bool automatik = false;
            int ustCode = 0;
            if (!KontenFunktion(gegenkonto, automatik, ustCode)) {
                // KontenFunktion names only the account number; date and text are added so that
                // the user can find the entry.
                Verarbeitungsmeldungen << QStringLiteral("Kassenbuch: Kontoangabe fehlt (Datum: ")
                        + datum.toString(QStringLiteral("dd.MM.yy")) + QStringLiteral(", Text: \"")
                        + f("NOTES").asString() + QStringLiteral("\")");
                ergebnis = -2;
                continue;
            }
            const int code = f("VATCODE").isNull() ? 0 : f("VATCODE").asInteger();
            int schluessel = 0;
            // Accounts with USTCODE 1 use the same keys as invoices, while those from 2 up use 9
            // for code 1 and 8 for code 2. Codes 3 and 4 have no key and are written with NULL.
            if (!automatik && ustCode == 1)
                schluessel = code == 0 ? 1 : code == 1 ? 3 : code == 2 ? 2 : 0;
            else if (!automatik && ustCode >= 2)
                schluessel = code == 1 ? 9 : code == 2 ? 8 : 0;

            const qint64 brutto = betrag;
            // The payment is a gross amount, so the net is computed and the VAT is the difference:
            // 119.00 at 19 percent gives 100.00 and 19.00.
            const qint64 netto = (code >= 1 && code <= 4) ? nettoAusBrutto(brutto, satz(code)) : brutto;
            const qint64 mwst = brutto - netto;
            // the deductible piece is rounded, the other takes the rest: both add up exactly
            const qint64 bruttoAbziehbar = rtl::Money::fromCents(brutto).percent(abziehbar).toCents();
            // With 30 percent not deductible, 119.00 gross and 100.00 net split into 83.30 and
            // 70.00 here, and 35.70 and 30.00 remain for the other account.
            const qint64 nettoAbziehbar = rtl::Money::fromCents(netto).percent(abziehbar).toCents();

            // Writes one part of the payment. The direction comes from the whole payment and not
            // from the part, so both parts point the same way.
            auto zeile = [&](int konto, qint64 n, qint64 b) {
                TDatensatzZahlungsEingang d;
                d.PAYMENTID = zahlungsId;
                d.ACCOUNTING_DATE = datum;
                d.ACCOUNTINGID = buchungsId;
                d.ACCOUNTNO = betrag > 0 ? geldkonto : konto;
                d.CONTRA_ACCOUNTNO = betrag > 0 ? konto : geldkonto;
                d.AMOUNTNET = rtl::Money::fromCents(std::llabs(n)).toDouble();
                d.AMOUNTNET_NULL = false;
                d.AMOUNTGROSS = rtl::Money::fromCents(std::llabs(b)).toDouble();
                d.AMOUNTGROSS_NULL = false;
                d.ACCOUNTING_TEXT = f("NOTES").asString();
                d.REFERENCENO = f("DOCNO").asString();
                d.DATEVVATKEY = schluessel > 0 ? schluessel : -1;
                d.DATEVUSE = 1;
                if (!BuchungsDatensatzSchreiben(d))
                    ergebnis = -2;
            };
            // At 100 percent not deductible this part is left out, since a row of 0.00 would be
            // refused. The second row is left out in the same way when the percentage is 0.
            if (abziehbar.sign() > 0)
                zeile(gegenkonto, nettoAbziehbar, bruttoAbziehbar);
            if (nichtAbziehbar > 0)
                zeile(nichtAbziehbarKonto, netto - nettoAbziehbar, brutto - bruttoAbziehbar);
            // One VAT row covers the whole payment, after both parts. VAT other than zero arises
            // only for codes 1 to 4, so an account is looked up in each such case; one that is
            // undefined is refused by the check when the row is written.
            if (mwst != 0 && ustCode >= 1) {
                int mwstKonto = 0;
                if (code >= 1 && code <= 4) {
                    // USTCODE 1 leads to a VAT account, which depends on FibuVersteuerungsArt; a
                    // higher value leads to the KontoVorsteuer account of the rate.
                    if (ustCode == 1)
                        mwstKonto = par.FibuVersteuerungsArt == 2
                            ? HoleIstVersteuerungsErloesKontoZuMehrwertSteuerSatzCode(code, 1)
                            : KontoMwSt[code];
                    else
                        mwstKonto = KontoVorsteuer[code];
                }
                TDatensatzZahlungsEingang d;
                d.PAYMENTID = zahlungsId;
                d.ACCOUNTING_DATE = datum;
                d.ACCOUNTINGID = buchungsId;
                d.ACCOUNTNO = mwst > 0 ? geldkonto : mwstKonto;
                d.CONTRA_ACCOUNTNO = mwst > 0 ? mwstKonto : geldkonto;
                d.AMOUNTNET = rtl::Money::fromCents(std::llabs(mwst)).toDouble();
                d.AMOUNTNET_NULL = false;
                d.ACCOUNTING_TEXT = f("NOTES").asString();
                d.REFERENCENO = f("DOCNO").asString();
                d.DATEVUSE = 0;
                if (!BuchungsDatensatzSchreiben(d))
                    ergebnis = -2;
            }
        }
    } catch (const std::exception& e) {
        Verarbeitungsmeldungen << u'(' + QString::fromUtf8(e.what()) + u')';
        return -1;
    }
    return ergebnis;
}

// Splits a discount over the VAT codes of its invoice in proportion to their gross amounts. The
// pairs returned hold the key for the booking row, not the VAT code, and the amount in cents. A
// discount of 300 cents on 11900 gross of code 1 and 10700 of code 2 gives 158 cents with key 3
// and 142 with key 2.
QList<std::pair<int, qint64>> TFO_FibuTabelleFuellenDM::SkontoAnteile(int rechnung, qint64 betrag, int schluessel)
{
    // the gross amount of each VAT code of the invoice, from its own lines and stored VAT
    QList<std::pair<int, qint64>> saetze;
    qint64 summe = 0;
    for (const TRechnungsAnteil& a : RechnungsAnteile(rechnung).anteile) {
        if (a.brutto() == 0)
            continue;
        // Shares that differ only in their article accounts are merged, because the discount row
        // needs nothing but the rate.
        const auto gleich = [&](const std::pair<int, qint64>& s) { return s.first == a.code; };
        if (const auto s = std::find_if(saetze.begin(), saetze.end(), gleich); s != saetze.end())
            s->second += a.brutto();
        else
            saetze.append({ a.code, a.brutto() });
        summe += a.brutto();
    }
    // A sum of 0 arises when positive and negative lines cancel out. Proportions cannot be formed
    // then, so the discount stays in one piece.
    if (saetze.size() < 2 || summe == 0) {
        // one rate: its key, the rate of a code the keys do not know stays as it was
        const int code = saetze.isEmpty() ? -1 : saetze.first().first;
        const int eigener = code == 0 ? 1 : code == 1 ? 3 : code == 2 ? 2 : schluessel;
        return { { eigener, betrag } };
    }
    QList<std::pair<int, qint64>> anteile;
    qint64 bisher = 0;
    for (int i = 0; i < saetze.size(); ++i) {
        const auto& [code, brutto] = saetze.at(i);
        // the last share takes the rest, so the shares add up to the discount
        const qint64 anteil = i + 1 < saetze.size() ? anteilVon(betrag, brutto, summe) : betrag - bisher;
        bisher += anteil;
        // A very small discount can leave nothing for a rate: 1 cent over 11900 and 10700 goes to
        // the first, and the second gets 0. Such a row would be refused for lack of an amount.
        if (anteil == 0)
            continue;
        anteile.append({ code == 0 ? 1 : code == 1 ? 3 : code == 2 ? 2 : schluessel, anteil });
    }
    return anteile;
}

// Moves the part of an invoice that a payment settles between the accounts for unpaid and those
// for received revenue, in one revenue row and, for codes 1 to 4, one VAT row per share. richtung
// is false for a repayment and turns the accounts round. Returns 1 when the rows were written, 0
// when the invoice has nothing to transfer and -2 when a row was refused. zahlung.AMOUNTGROSS must
// hold the whole payment without its sign.
int TFO_FibuTabelleFuellenDM::ErzeugeDatensaetzeZahlungsEingangIstVersteuerung(
    const TDatensatzZahlungsEingang& zahlung, bool richtung, int splitKonto)
{
    // rechnung repeats the invoice's stored gross total in each group; it is the divisor for the
    // proportions and is checked for 0 before the loop.
    struct Gruppe
    {
        int code, konto[3];
        qint64 brutto, rechnung;
    };
    QList<Gruppe> gruppen;
    const TRechnungsBuchung r = RechnungsAnteile(zahlung.INVID);
    for (const TRechnungsAnteil& a : r.anteile)
        if (a.brutto() != 0)
            gruppen << Gruppe { a.code, { a.konto[0], a.konto[1], a.konto[2] }, a.brutto(), r.gespeichertBrutto };
    // an invoice of no gross amount has no shares to transfer
    if (gruppen.isEmpty() || gruppen.first().rechnung == 0)
        return 0;

    const qint64 gesamt = rtl::Money::fromAmount(zahlung.AMOUNTGROSS).toCents();
    qint64 bisher = 0;
    int ergebnis = 1;
    for (int j = 0; j < gruppen.size(); ++j) {
        const Gruppe& g = gruppen.at(j);
        // A payment of 50.00 on an invoice of 119.00 and 107.00 gross gives 26.33 for the first
        // group and the remaining 23.67 for the second, so the groups add up to the payment.
        const qint64 anteil = j + 1 < gruppen.size() ? anteilVon(gesamt, g.brutto, g.rechnung) : gesamt - bisher;
        bisher += anteil;
        // The test of the code has to come before the access, since konto holds only the accounts
        // for codes 0 to 2. Codes 3 and 4 and articles without an account use the standard
        // account.
        int erloes = (g.code >= 0 && g.code <= 2 && g.konto[g.code] > 0)
            ? g.konto[g.code]
            : HoleStandardErloesKontoZuMehrwertSteuerSatzCode(g.code, 0);
        // For a discount or card fee the payment was booked on splitKonto, so the transfer uses
        // that account in place of the one for the rate, here and for the VAT below.
        const int istKonto
            = splitKonto > 0 ? splitKonto : HoleIstVersteuerungsErloesKontoZuMehrwertSteuerSatzCode(g.code, 0);
        const bool mitSatz = g.code >= 1 && g.code <= 4;
        // The 26.33 of the example at 19 percent become 22.13 net and 4.20 VAT.
        const qint64 netto = mitSatz ? nettoAusBrutto(anteil, satz(g.code)) : anteil;
        const qint64 mwst = anteil - netto;

        // Takes over everything the rows have in common, above all the booking number that joins
        // them to the payment. Accounts and amounts are left out, so none of the payment's own
        // slip into a transfer row.
        auto kopie = [&] {
            TDatensatzZahlungsEingang d;
            d.EXPORT_DATE = zahlung.EXPORT_DATE;
            d.ACCOUNTING_DATE = zahlung.ACCOUNTING_DATE;
            d.EXPORT_JOBNO = zahlung.EXPORT_JOBNO;
            d.ACCOUNTINGID = zahlung.ACCOUNTINGID;
            d.INVID = zahlung.INVID;
            d.PAYMENTID = zahlung.PAYMENTID;
            d.DATEVVATKEY = zahlung.DATEVVATKEY;
            d.DATEVUSE = zahlung.DATEVUSE;
            d.ACCOUNTING_TEXT = zahlung.ACCOUNTING_TEXT;
            d.REFERENCENO = zahlung.REFERENCENO;
            d.VATID = zahlung.VATID;
            return d;
        };
        TDatensatzZahlungsEingang d = kopie();
        d.ACCOUNTNO = richtung ? erloes : istKonto;
        d.CONTRA_ACCOUNTNO = richtung ? istKonto : erloes;
        d.AMOUNTGROSS = rtl::Money::fromCents(anteil).toDouble();
        d.AMOUNTGROSS_NULL = false;
        if (mitSatz) {
            d.AMOUNTNET = rtl::Money::fromCents(netto).toDouble();
            d.AMOUNTNET_NULL = false;
        }
        if (!BuchungsDatensatzSchreiben(d))
            ergebnis = -2;
        if (mitSatz) {
            const int mwstKonto = HoleStandardErloesKontoZuMehrwertSteuerSatzCode(g.code, 1);
            const int faellig
                = splitKonto > 0 ? splitKonto : HoleIstVersteuerungsErloesKontoZuMehrwertSteuerSatzCode(g.code, 1);
            TDatensatzZahlungsEingang u = kopie();
            u.ACCOUNTNO = richtung ? mwstKonto : faellig;
            u.CONTRA_ACCOUNTNO = richtung ? faellig : mwstKonto;
            u.AMOUNTNET = rtl::Money::fromCents(mwst).toDouble();
            u.AMOUNTNET_NULL = false;
            // VAT rows carry 0 here as in the two fill methods, while the revenue row keeps the
            // value of the payment.
            u.DATEVUSE = 0;
            // a share too small to carry VAT gives no VAT row
            if (mwst != 0 && !BuchungsDatensatzSchreiben(u))
                ergebnis = -2;
        }
    }
    return ergebnis;
}

// Offers to take over the latest earlier chart of accounts when the current booking year has none.
// Returns true only if the user agreed and the copy succeeded; an existing chart, a missing
// earlier one or a user without the right to change master data gives false without a question.
// Database errors pass on to the caller.
bool KontenplanDesBuchungsjahresAnbieten()
{
    const int jahr = parameter().AktuellesBuchungsjahr;
    int frueher = 0;
    {
        // A short transaction of its own, ended by the block, so none stays open while the
        // question waits for an answer.
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        t.start();
        fb::Cursor q(DataModuleMain->IB_ConnectionMain, &t);
        q.setSql(QStringLiteral("SELECT FIRST 1 ID FROM BAS_FINACC_PLAN WHERE BOOKINGYEAR = :JAHR"));
        q.paramByName(QStringLiteral("JAHR")).setInteger(jahr);
        q.open();
        const bool vorhanden = !q.eof();
        q.close();
        // 0 covers the case that the chart exists, so one test below handles both "not needed" and
        // "no earlier chart".
        frueher = vorhanden ? 0 : bookkeeping::LetzterKontenplanVor(t, jahr);
        t.commit();
    }
    if (frueher < 1 || !(Global->User && Global->User->StammdatenAendern))
        return false;
    // the same question the chart window asks when it opens on a year without a chart
    ui::MessageRequest frage;
    frage.icon = ui::Icon::Question;
    frage.text = QStringLiteral("Für das Buchungsjahr %1 ist noch kein Kontenplan angelegt.\r\n\r\nSoll der "
                                "Kontenplan des Buchungsjahres %2 übernommen werden?")
                     .arg(jahr)
                     .arg(frueher);
    frage.buttons = ui::buttons(ui::Yes, ui::No);
    return ui::showMessage(frage) == ui::Yes && uFO_KontenplanBearbeitenDM::KontenplanAusJahrUebernehmen(frueher, jahr);
}

// Runs the whole rebuild and returns 1 after the commit or -1 after a failure, which has then
// already been shown to the user. Both dates belong to the period. The three flags choose what is
// booked; debitoren adds the handing over of the debtors.
short FibuTabelleFuellen(bool rechnungen, bool bank, bool kasse, const QDate& von, const QDate& bis, bool debitoren)
{
    try {
        // Has to come before the transaction of the run starts: its snapshot would not contain a
        // chart copied later, and the check of the chart would miss it. The answer is not needed
        // here, because KontenplanPruefen looks at the chart itself.
        KontenplanDesBuchungsjahresAnbieten();
    } catch (const std::exception& e) {
        ui::MessageRequest r;
        r.icon = ui::Icon::Error;
        r.text = QString::fromUtf8(e.what());
        ui::showMessage(r);
        return -1;
    }
    auto dm = std::make_unique<TFO_FibuTabelleFuellenDM>();
    try {
        dm->DebitorenUebergeben = debitoren;
        // Started first, since the steps below query through this transaction. The parameters must
        // be loaded before the settings are checked, and ZeitraumVon must be set before
        // NachtraegeErmitteln.
        dm->IB_TransactionFibuTabelle().start();
        dm->ParameterUebernehmen();
        dm->ZeitraumVon = von;
        // The queries exclude the end date, so a period up to 31 March is stored as 1 April and
        // entries with a time of day on the last day are included.
        dm->ZeitraumBis = bis.addDays(1);
        dm->NachtraegeErmitteln(Global->FIBUExport ? Global->FIBUExport->ExportDatumBis.date() : QDate());
        dm->EinstellungenPruefen(rechnungen, bank, kasse);
        dm->KontenplanPruefen(rechnungen, bank, kasse);

        QStringList bericht = dm->Einstellungsmeldungen;
        if (!bericht.isEmpty()) {
            const QString linie(47, u'#');
            // The three insertions put a framed heading above the messages already in the list;
            // the positions 1 and 2 rely on the line just placed at 0.
            bericht.prepend(linie);
            bericht.insert(1, QStringLiteral("Folgende Standard-Einstellungen sind fehlerhaft"));
            bericht.insert(2, linie);
            bericht << QString();
        }
        bericht << dm->Kontenplanmeldungen;
        // A single message from the checks is enough to stop before anything is deleted.
        bool fehler = !bericht.isEmpty();
        if (!fehler) {
            fb::Statement s(DataModuleMain->IB_ConnectionMain, &dm->IB_TransactionFibuTabelle());
            // Removes the unexported rows of all periods, which makes the run repeatable without
            // double bookings. Exported rows stay, and the fill methods pass over their invoices
            // and payments.
            s.setSql(QStringLiteral("DELETE FROM MOV_FINACC_ACCRECORDS where (EXPORT_JOBNO is null)"));
            s.execute();
            s.setSql(QStringLiteral("DELETE FROM MOV_FINACC_DEBTCRED where (PROCEEDING_JOBNO is null)"));
            s.execute();
            // A part that was not requested keeps 1 and counts as successful.
            int rechnungsErgebnis = 1;
            int zahlungsErgebnis = 1;
            if (rechnungen)
                rechnungsErgebnis = dm->FuelleRechnungsdaten();
            if (bank || kasse)
                zahlungsErgebnis = dm->FuelleZahlungseingaenge(bank, kasse);
            // All debtors are handed over only when nothing else was requested. Together with
            // bookings, debitorFuer already hands over those that occur in them.
            if (rechnungsErgebnis >= 0 && zahlungsErgebnis >= 0 && !rechnungen && !bank && !kasse && debitoren)
                dm->AlleDebitorenUebergeben();
            fehler = rechnungsErgebnis < 0 || zahlungsErgebnis < 0;
        }
        if (fehler) {
            // Also brings back the rows deleted above, and comes before the error window so that
            // no transaction stays open while the user reads.
            dm->IB_TransactionFibuTabelle().rollback();
            if (!dm->Verarbeitungsmeldungen.isEmpty()) {
                const QString linie(20, u'#');
                bericht << QString() << linie << QStringLiteral("Verarbeitungsfehler") << linie
                        << dm->Verarbeitungsmeldungen;
            }
            FibuFehlerAnzeigen(
                QStringLiteral("Es sind Fehler beim Erzeugen der Buchungssätze aufgetreten!\r\n\r\nExport "
                               "kann nicht erzeugt werden."),
                bericht);
            return -1;
        }
        dm->IB_TransactionFibuTabelle().commit();
        return 1;
    } catch (const std::exception& e) {
        // The exception may come from the start itself or after the transaction has ended, so it
        // is rolled back only when it is running.
        if (dm->IB_TransactionFibuTabelle().started())
            dm->IB_TransactionFibuTabelle().rollback();
        ui::MessageRequest r;
        r.icon = ui::Icon::Error;
        r.text = QString::fromUtf8(e.what());
        ui::showMessage(r);
        return -1;
    }
}
