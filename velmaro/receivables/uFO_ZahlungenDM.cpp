/*
 * Keeps the lines of MOV_BANKINGPAYMENTS in step with the payment groups in MOV_PAYMENTS and sums
 * what was paid on a line or an invoice. The free routines fetch one shared module from
 * FO_ZahlungenDM and open an Arbeit, which points its statements at the caller's transaction or
 * the module's own and ends the work accordingly. They nest by handing that transaction on, and
 * the outermost routine decides on commit or rollback. Since the statements are shared, a nested
 * call closes cursors the outer routine had open, so values are copied out beforehand.
 */
#include "velmaro/receivables/uFO_ZahlungenDM.h"

#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/receivables/uZahlungsstatus.h"

#include <QDateTime>

#include <cmath>
#include <exception>
#include <functional>
#include <memory>

namespace {

constexpr unsigned char Erledigt = 1, Fehler = 255;
constexpr int OptionWaehrung = 54;
// Values of ALLOCATION: no payment rows linked, rows that match the line's amount to the cent, and
// linked rows whose sum differs from it, be it lower or higher.
constexpr int ZuordnungKeine = 0, ZuordnungVoll = 1, ZuordnungTeilweise = 2;
const QString KategorieKeine = QStringLiteral("Keine");
const QString KategorieZahlung = QStringLiteral("Zahlung vom Kunden");
const QString KategorieSplitt = QStringLiteral("Splittbuchung");
const QString KeineAngabe = QStringLiteral("(keine Angabe)");
// the row kinds a line's amount is made of: payments (empty kind) and surcharges
const QString GezaehlteArten
    = QStringLiteral("((FINANCIALACCOUNTING is null) or (FINANCIALACCOUNTING not in (1, 3, 4)))");

std::unique_ptr<TFO_ZahlungenDM> instanz;

QString waehrung()
{
    return DataModuleMain ? DataModuleMain->HoleOptionsWert(OptionWaehrung) : QString();
}

// The transaction a routine works in, and what it does with it at the end: the module's own
// is committed on success and rolled back on failure, the caller's is left alone.
class Arbeit
{
public:
    // eigene_ depends on whether a transaction was handed in, not on which one it is. A routine
    // that passes its t() on, even if that is the module's own transaction, makes the nested
    // Arbeit a guest that neither commits nor rolls back.
    Arbeit(TFO_ZahlungenDM& dm, fb::Transaction* gegeben)
        : dm_(dm)
        , eigene_(gegeben == nullptr)
        , t_(dm.TransaktionWaehlen(gegeben))
    {
    }
    // Covers the ways out that reached neither bestaetigen nor zurueck, such as an exception
    // leaving BankingPaymentErstellen, which has no catch of its own.
    ~Arbeit()
    {
        dm_.Schliessen();
        if (eigene_ && !fertig_)
            zurueck();
    }
    Arbeit(const Arbeit&) = delete;
    Arbeit& operator=(const Arbeit&) = delete;
    fb::Transaction& t() { return t_; }
    // fertig_ is set after the commit: if commit throws, it stays false and a rollback still
    // follows, from the routine's catch or from the destructor.
    void bestaetigen()
    {
        dm_.Schliessen();
        if (eigene_)
            t_.commit();
        fertig_ = true;
    }
    // Sets fertig_ first so that the destructor does not try again, and skips a transaction that
    // was not started. An exception of the rollback is swallowed because this also runs in the
    // destructor, where a throw would end the program.
    void zurueck()
    {
        dm_.Schliessen();
        fertig_ = true;
        if (!eigene_ || !t_.started())
            return;
        try {
            t_.rollback();
        } catch (const std::exception&) {
            // the connection is gone, and the unfinished work with it
        }
    }

private:
    TFO_ZahlungenDM& dm_;
    bool eigene_;
    fb::Transaction& t_;
    bool fertig_ = false;
};

// the hourglass while a sum is read, when the screen showed the default cursor
class SummenCursor
{
public:
    // If another hourglass is already showing, an_ is false and the destructor leaves it alone, so
    // an outer wait is not cut short by a sum read inside it.
    SummenCursor()
        : an_(ui::ScreenCursor::current() == ui::ScreenCursor::Default)
    {
        if (an_)
            ui::ScreenCursor::set(ui::ScreenCursor::Wait);
    }
    ~SummenCursor()
    {
        if (an_)
            ui::ScreenCursor::set(ui::ScreenCursor::Default);
    }
    SummenCursor(const SummenCursor&) = delete;
    SummenCursor& operator=(const SummenCursor&) = delete;

private:
    bool an_;
};

// SUM over no rows yields one row holding NULL, not an empty result; both cases come out as 0.
double summeLesen(fb::Statement& s)
{
    s.execute();
    return s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asDouble() : 0.0;
}

} // namespace

// The transaction is the first member and so is built before the statements that receive its
// address.
TFO_ZahlungenDM::TFO_ZahlungenDM(fb::Connection& verbindung)
    : IB_TransactionZahlungen(verbindung)
    , IBOQueryMOV_BANKINGPAYMENTS(verbindung, &IB_TransactionZahlungen)
    , IBOQueryKundenNrName(verbindung, &IB_TransactionZahlungen)
    , IBOQueryMOV_PAYMENTSGruppiert(verbindung, &IB_TransactionZahlungen)
    , IBOQueryUpdatePayments(verbindung, &IB_TransactionZahlungen)
    , IBOQueryMOV_PAYMENTSEnthalten(verbindung, &IB_TransactionZahlungen)
    , IBOQueryMOV_PAYMENTSEnthaltenBetrag(verbindung, &IB_TransactionZahlungen)
    , IB_CursorBereitsGezahlterBetrag_Hauptzahlung(verbindung, &IB_TransactionZahlungen)
    , IB_CursorBereitsGezahlterBetrag_Rechnung(verbindung, &IB_TransactionZahlungen)
    , verbindung_(verbindung)
{
    // A snapshot: the count, the sum and the line read in one routine belong to the same state of
    // the database, even if others commit in between.
    IB_TransactionZahlungen.setIsolation(fb::Isolation::Concurrency);

    IBOQueryMOV_BANKINGPAYMENTS.setSql(QStringLiteral("select * from MOV_BANKINGPAYMENTS where ID=:ID"));
    // Live, so that edit, append, post and remove reach the table; the generator link gives an
    // appended row its ID, which BankingPaymentErstellen reads back after the post.
    IBOQueryMOV_BANKINGPAYMENTS.setRequestLive(true);
    IBOQueryMOV_BANKINGPAYMENTS.setGeneratorLinks({ QStringLiteral("ID=MOV_BANKPAYM_PRIMARYKEY") });

    IBOQueryKundenNrName.setSql(QStringLiteral("SELECT ID, CUSTNO, NAME1 FROM BAS_CUSTOMERS WHERE (ID=:ID)"));

    // one row per payment date, account and line; a line already linked comes first, so
    // that saving a group again refreshes that line
    IBOQueryMOV_PAYMENTSGruppiert.setSql(
        QStringLiteral("select MAINPAYMENTID, count(ID) as ANZAHL, min(CUSTID) as MINCUSTID, max(CUSTID) as "
                       "MAXCUSTID, PAYDATE, sum(AMOUNT) as SUMME, ACCOUNTNOID, BANKINGPAYMENTID from MOV_PAYMENTS "
                       "where (MAINPAYMENTID = :MPID) and (ACCOUNTNOID <> 0) and ")
        + GezaehlteArten
        + QStringLiteral(" group by MAINPAYMENTID, PAYDATE, ACCOUNTNOID, BANKINGPAYMENTID order by BANKINGPAYMENTID "
                         "nulls last, PAYDATE, ACCOUNTNOID"));

    // Has no condition on the kind, unlike the grouped query: rows of kinds 1, 3 and 4 are linked
    // as well, though their amounts do not count towards the line.
    IBOQueryUpdatePayments.setSql(QStringLiteral(
        "update MOV_PAYMENTS set BANKINGPAYMENTID = :BPID where (MAINPAYMENTID = :MPID) and (ACCOUNTNOID <> 0)"));
    IBOQueryMOV_PAYMENTSEnthalten.setSql(
        QStringLiteral("select count(ID) as ANZAHL from MOV_PAYMENTS where BANKINGPAYMENTID = :BPID"));
    IBOQueryMOV_PAYMENTSEnthaltenBetrag.setSql(
        QStringLiteral("select SUM(AMOUNT) AS SUMME from MOV_PAYMENTS where (BANKINGPAYMENTID = :BPID) and ")
        + GezaehlteArten);
    IB_CursorBereitsGezahlterBetrag_Hauptzahlung.setSql(
        QStringLiteral("select SUM(AMOUNT) AS SUMME from MOV_PAYMENTS where (BANKINGPAYMENTID = :BANKINGPAYMENTID) "
                       "and ")
        + GezaehlteArten);
    IB_CursorBereitsGezahlterBetrag_Rechnung.setSql(
        QStringLiteral("select SUM(AMOUNT) AS SUMME from MOV_PAYMENTS where (INVID = :INVID)"));
}

fb::Transaction& TFO_ZahlungenDM::TransaktionWaehlen(fb::Transaction* transaktion)
{
    // Closing comes before the switch, because an open cursor belongs to the transaction it was
    // opened in. The eight statements move together: one left behind would read or write outside
    // the caller's transaction.
    fb::Transaction* t = transaktion ? transaktion : &IB_TransactionZahlungen;
    Schliessen();
    IBOQueryMOV_BANKINGPAYMENTS.setTransaction(t);
    IBOQueryKundenNrName.setTransaction(t);
    IBOQueryMOV_PAYMENTSGruppiert.setTransaction(t);
    IBOQueryUpdatePayments.setTransaction(t);
    IBOQueryMOV_PAYMENTSEnthalten.setTransaction(t);
    IBOQueryMOV_PAYMENTSEnthaltenBetrag.setTransaction(t);
    IB_CursorBereitsGezahlterBetrag_Hauptzahlung.setTransaction(t);
    IB_CursorBereitsGezahlterBetrag_Rechnung.setTransaction(t);
    return *t;
}

void TFO_ZahlungenDM::Schliessen()
{
    if (IBOQueryMOV_BANKINGPAYMENTS.active()) {
        if (IBOQueryMOV_BANKINGPAYMENTS.state() == fb::DataSetState::Edit
            || IBOQueryMOV_BANKINGPAYMENTS.state() == fb::DataSetState::Insert)
            IBOQueryMOV_BANKINGPAYMENTS.cancel();
        IBOQueryMOV_BANKINGPAYMENTS.close();
    }
    IBOQueryKundenNrName.close();
    IBOQueryMOV_PAYMENTSGruppiert.close();
}

// Leaves kundenNr and name as they were when the customer is not found, so callers must go by the
// result.
bool TFO_ZahlungenDM::KundenNrNameHolen(int kundeID, int& kundenNr, QString& name)
{
    IBOQueryKundenNrName.close();
    IBOQueryKundenNrName.paramByName(QStringLiteral("ID")).setInteger(kundeID);
    IBOQueryKundenNrName.open();
    const bool gefunden = !IBOQueryKundenNrName.eof();
    if (gefunden) {
        kundenNr = IBOQueryKundenNrName.fieldByName(QStringLiteral("CUSTNO")).asInteger();
        name = IBOQueryKundenNrName.fieldByName(QStringLiteral("NAME1")).asString();
    }
    IBOQueryKundenNrName.close();
    return gefunden;
}

// Built on first use. A failure leaves instanz empty, so the next call tries again.
TFO_ZahlungenDM* FO_ZahlungenDM()
{
    if (instanz)
        return instanz.get();
    try {
        if (!DataModuleMain)
            throw std::runtime_error("Das Hauptdatenmodul ist nicht vorhanden.");
        instanz = std::make_unique<TFO_ZahlungenDM>(DataModuleMain->IB_ConnectionMain);
    } catch (const std::exception& e) {
        MeldungException(QStringLiteral("Fehler beim Erzeugen von FO_ZahlungenDM!"), QString::fromUtf8(e.what()));
        return nullptr;
    }
    return instanz.get();
}

void FO_ZahlungenDMFreigeben()
{
    instanz.reset();
}

unsigned char BankingPaymentErstellen(fb::Transaction* transaktion, int kontoID, const QString& empfaenger,
    int& zeilenID, const QString& zahlungstext, const QString& kategorie, int kundeID, double betrag,
    const QDate& buchungsdatum)
{
    TFO_ZahlungenDM* dm = FO_ZahlungenDM();
    if (!dm)
        return Fehler;
    Arbeit arbeit(*dm, transaktion);
    fb::Query& q = dm->IBOQueryMOV_BANKINGPAYMENTS;
    q.paramByName(QStringLiteral("ID")).setInteger(zeilenID);
    q.open();
    auto setzen
        = [&q](const char* feld, const QVariant& wert) { q.fieldByName(QString::fromLatin1(feld)).setValue(wert); };
    const bool vorhanden = !q.isEmpty();
    // a line retrieved from the bank keeps what the bank said; only the assignment is ours
    const bool vonDerBank = vorhanden
        && q.fieldByName(QStringLiteral("PAYMENTTEXT")).asString() != kZahlungAutomatischErfasst
        && zahlungstext == kZahlungAutomatischErfasst;
    if (vorhanden) {
        q.edit();
    } else {
        q.append();
        setzen("LOCATION", Global->Location->ID);
        setzen("ALLOCATION", ZuordnungVoll);
        setzen("CURRENCY", waehrung());
        setzen("INSERTUSER", Global->User->ID);
        setzen("INSERTDATE", QDateTime::currentDateTime());
    }
    // Skipped when the stored text differs from the automatic one and the call brings the
    // automatic one. A call with a text of its own overwrites even a line from the bank, and an
    // appended line is filled in any case, because vonDerBank needs an existing row.
    if (!vonDerBank) {
        setzen("BANKACCOUNT", kontoID);
        const QDate datum = buchungsdatum.isValid() ? buchungsdatum : QDate::currentDate();
        setzen("BOOKINGDATE", QDateTime(datum, QTime(0, 0)));
        setzen("VALUTADATE", QDateTime(datum, QTime(0, 0)));
        // A receiver that was passed in wins over the customer's name. With neither, or with an
        // unknown customer, the field is left untouched, so an existing line keeps its receiver.
        if (!empfaenger.isEmpty()) {
            setzen("RECIEVERNAME", empfaenger);
        } else if (kundeID > 0) {
            int nummer = 0;
            QString name;
            if (dm->KundenNrNameHolen(kundeID, nummer, name))
                setzen("RECIEVERNAME", name);
        }
        setzen("PAYMENTTEXT", zahlungstext);
        setzen("AMOUNT", betrag);
    }
    setzen("EDITUSER", Global->User->ID);
    setzen("CATEGORY", kategorie);
    q.post();
    zeilenID = q.fieldByName(QStringLiteral("ID")).asInteger();
    arbeit.bestaetigen();
    return Erledigt;
}

// Works from the first row of the grouped result: one already linked to a line if there is one,
// otherwise the earliest date. Three ordinary payments of one customer on the same day and
// account, 100.00, 50.00 and 20.00, give ANZAHL 3 and thus a Splittbuchung of 170.00 with that
// customer's name as receiver.
unsigned char BankingPaymentZuMainPaymentIDErstellen(
    fb::Transaction* transaktion, int hauptzahlungID, int hauptzahlungID2, int& zeilenID)
{
    TFO_ZahlungenDM* dm = FO_ZahlungenDM();
    if (!dm)
        return Fehler;
    Arbeit arbeit(*dm, transaktion);
    try {
        fb::Cursor& g = dm->IBOQueryMOV_PAYMENTSGruppiert;
        g.paramByName(QStringLiteral("MPID")).setInteger(hauptzahlungID);
        g.open();
        const int anzahl = g.eof() ? 0 : g.fieldByName(QStringLiteral("ANZAHL")).asInteger();
        if (anzahl < 1 || g.fieldByName(QStringLiteral("ACCOUNTNOID")).asInteger() == kKontoKasse) {
            // no counted row on an own account (a cash payment): no line
            arbeit.zurueck();
            return Fehler;
        }
        // The fields are copied to locals because the nested calls go through TransaktionWaehlen,
        // which closes this cursor.
        const int minKunde = g.fieldByName(QStringLiteral("MINCUSTID")).asInteger();
        const int maxKunde = g.fieldByName(QStringLiteral("MAXCUSTID")).asInteger();
        // Equal minimum and maximum mean a single customer ID among the rows; with several, 0
        // leads to the receiver "(keine Angabe)".
        const int kundeID = minKunde == maxKunde ? minKunde : 0;
        const QString kategorie = anzahl == 1 ? KategorieZahlung : KategorieSplitt;
        const double betrag = g.fieldByName(QStringLiteral("SUMME")).asDouble();
        const int konto = g.fieldByName(QStringLiteral("ACCOUNTNOID")).asInteger();
        const QDate datum = g.fieldByName(QStringLiteral("PAYDATE")).asDate();
        int zeile = g.fieldByName(QStringLiteral("BANKINGPAYMENTID")).asInteger();
        g.close();

        fb::Transaction& t = arbeit.t();
        // &t is never null, so the nested call joins this transaction and leaves the commit to
        // bestaetigen below. Otherwise the line could be stored without its links.
        if (BankingPaymentErstellen(&t, konto, kundeID < 1 ? KeineAngabe : QString(), zeile, kZahlungAutomatischErfasst,
                kategorie, kundeID, betrag, datum)
            != Erledigt) {
            arbeit.zurueck();
            return Fehler;
        }
        fb::Statement& u = dm->IBOQueryUpdatePayments;
        for (int gruppe : { hauptzahlungID, hauptzahlungID2 }) {
            if (gruppe <= 0)
                continue;
            u.paramByName(QStringLiteral("BPID")).setInteger(zeile);
            u.paramByName(QStringLiteral("MPID")).setInteger(gruppe);
            u.execute();
        }
        // a line from the bank keeps its amount: whether the rows cover it is evaluated anew
        dm->IBOQueryMOV_BANKINGPAYMENTS.paramByName(QStringLiteral("ID")).setInteger(zeile);
        dm->IBOQueryMOV_BANKINGPAYMENTS.open();
        const bool vonDerBank = dm->IBOQueryMOV_BANKINGPAYMENTS.fieldByName(QStringLiteral("PAYMENTTEXT")).asString()
            != kZahlungAutomatischErfasst;
        dm->IBOQueryMOV_BANKINGPAYMENTS.close();
        if (vonDerBank && BankingPaymentInhaltPruefen(&t, zeile) != Erledigt) {
            arbeit.zurueck();
            return Fehler;
        }
        arbeit.bestaetigen();
        // Handed out after the commit, so the caller's variable is unchanged on failure.
        zeilenID = zeile;
        return Erledigt;
    } catch (const std::exception&) {
        // the own transaction is rolled back; a given one is left to its owner
        arbeit.zurueck();
        return Fehler;
    }
}

unsigned char BankingPaymentInhaltPruefen(fb::Transaction* transaktion, int zeilenID)
{
    TFO_ZahlungenDM* dm = FO_ZahlungenDM();
    if (!dm)
        return Fehler;
    Arbeit arbeit(*dm, transaktion);
    try {
        fb::Statement& e = dm->IBOQueryMOV_PAYMENTSEnthalten;
        e.paramByName(QStringLiteral("BPID")).setInteger(zeilenID);
        e.execute();
        const int anzahl = e.hasRow() ? e.fields(0).asInteger() : 0;
        fb::Statement& b = dm->IBOQueryMOV_PAYMENTSEnthaltenBetrag;
        b.paramByName(QStringLiteral("BPID")).setInteger(zeilenID);
        const double summe = summeLesen(b);

        fb::Query& q = dm->IBOQueryMOV_BANKINGPAYMENTS;
        q.paramByName(QStringLiteral("ID")).setInteger(zeilenID);
        q.open();
        if (q.isEmpty()) {
            arbeit.zurueck();
            return Fehler;
        }
        if (anzahl == 0 && q.fieldByName(QStringLiteral("BANKACCOUNT")).asInteger() == kKeinKonto) {
            q.remove();
        } else {
            q.edit();
            q.fieldByName(QStringLiteral("EDITUSER")).setValue(Global->User->ID);
            if (anzahl == 0) {
                q.fieldByName(QStringLiteral("CATEGORY")).setValue(KategorieKeine);
                q.fieldByName(QStringLiteral("ALLOCATION")).setValue(ZuordnungKeine);
            } else {
                q.fieldByName(QStringLiteral("CATEGORY")).setValue(anzahl == 1 ? KategorieZahlung : KategorieSplitt);
                // Compared as Money and not as double, because a sum such as 0.1 + 0.2 differs
                // from 0.3 in binary although both are 30 cents.
                const bool gedeckt = rtl::Money::fromAmount(summe)
                    == rtl::Money::fromAmount(q.fieldByName(QStringLiteral("AMOUNT")).asDouble());
                q.fieldByName(QStringLiteral("ALLOCATION")).setValue(gedeckt ? ZuordnungVoll : ZuordnungTeilweise);
            }
            q.post();
        }
        arbeit.bestaetigen();
        return Erledigt;
    } catch (const std::exception&) {
        arbeit.zurueck();
        return Fehler;
    }
}

// An empty list succeeds without creating the module. In the own transaction an error at the third
// line also undoes the first two; in a caller's transaction undoing them is up to the caller.
unsigned char BankingPaymentsAktualisieren(fb::Transaction* transaktion, const QList<int>& zeilenIDs)
{
    if (zeilenIDs.isEmpty())
        return Erledigt;
    TFO_ZahlungenDM* dm = FO_ZahlungenDM();
    if (!dm)
        return Fehler;
    Arbeit arbeit(*dm, transaktion);
    for (int zeile : zeilenIDs) {
        if (BankingPaymentInhaltPruefen(&arbeit.t(), zeile) != Erledigt) {
            arbeit.zurueck();
            return Fehler;
        }
    }
    try {
        arbeit.bestaetigen();
    } catch (const std::exception&) {
        arbeit.zurueck();
        return Fehler;
    }
    return Erledigt;
}

namespace {

// a paid sum read in the chosen transaction under the hourglass: -1 on failure
double summeErmitteln(fb::Transaction* transaktion, const std::function<double(TFO_ZahlungenDM&)>& lesen)
{
    TFO_ZahlungenDM* dm = FO_ZahlungenDM();
    if (!dm)
        return -1;
    // Declared before arbeit and so destroyed after it: the hourglass stays until the transaction
    // has ended.
    SummenCursor cursor;
    Arbeit arbeit(*dm, transaktion);
    try {
        const double summe = lesen(*dm);
        // Nothing was written; the commit ends the own transaction, so that the next call starts
        // from a fresh snapshot.
        arbeit.bestaetigen();
        return summe;
    } catch (const std::exception&) {
        arbeit.zurueck();
        return -1;
    }
}

} // namespace

double BereitsGezahltenBetragZurHauptzahlungErmitteln(fb::Transaction* transaktion, int zeilenID)
{
    return summeErmitteln(transaktion, [zeilenID](TFO_ZahlungenDM& dm) {
        fb::Statement& s = dm.IB_CursorBereitsGezahlterBetrag_Hauptzahlung;
        s.paramByName(QStringLiteral("BANKINGPAYMENTID")).setInteger(zeilenID);
        return rtl::Money::fromAmount(summeLesen(s)).toDouble();
    });
}

double BereitsGezahltenBetragZurRechnungErmitteln(fb::Transaction* transaktion, int rechnungID, bool mitZuschlag)
{
    return summeErmitteln(transaktion, [rechnungID, mitZuschlag](TFO_ZahlungenDM& dm) {
        fb::Statement& s = dm.IB_CursorBereitsGezahlterBetrag_Rechnung;
        // The null test is needed because in SQL null <> 2 is not true, and payments without a
        // kind would drop out of the sum.
        QString sql = QStringLiteral("select SUM(AMOUNT) AS SUMME from MOV_PAYMENTS where (INVID = :INVID)");
        if (!mitZuschlag)
            sql += QStringLiteral(" and ((FINANCIALACCOUNTING <> 2) or (FINANCIALACCOUNTING is null))");
        if (s.sql() != sql)
            s.setSql(sql);
        s.paramByName(QStringLiteral("INVID")).setInteger(rechnungID);
        return summeLesen(s);
    });
}
