// The statement-line engine on a copy of the client database: removing and assigning lines,
// the payment state of the invoices touched, the suggestion rules and the offsetting of a
// customer payment. What was committed is read through a second attachment.
#include "velmaro/banking/statement/uFO_KontoUmsatzBearbeitenDM.h"
#include "velmaro/banking/statement/uFO_KontoUmsatzDetailKunde01.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"

#include "platform/fb/Statement.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"
#include "velmaro/receivables/uFormZahlungseingangRechnungsUebersicht.h"

#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/receivables/uZahlungsstatus.h"
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QRadioButton>

using namespace banking;

namespace {

// The ids here must match the rows that vorlagenDaten() inserts: 501 is Anna Amsel, 9001 an
// account with ONLINE = 0, so its lines are kept by hand.
constexpr int KundeA = 501;
constexpr int Hausbank = 9001;

// Wording from the two confirmation questions; a changed question text in the module has to be
// followed here.
const QString kFrageLoeschen = QStringLiteral("wirklich löschen");
const QString kFrageZuordnung = QStringLiteral("endgültig überschrieben");
// Plan accounts of booking year 2026. They differ in their default VAT: rent has 0, office
// supplies 19, which the direct assignment turns into a VAT code.
constexpr int KontoMiete = 4210, KontoBuero = 4930;
// The account with ONLINE = 1. Payment rows booked on it must not be removed by hand, which
// several tests below rely on.
constexpr int OnlineKonto = 9003;

// the picker's answer: one invoice of customer A with its total and open amount
TOffeneRechnungenAuswahl rechnungVonKundeA(int rechnung, double gesamt, double offen)
{
    // AnzahlRechnungen and Kundenkonto keep their defaults here; a test that books through
    // AuswahlBuchen sets the number of invoices itself.
    TOffeneRechnungenAuswahl a;
    // One value serves as id and number because rechnung() writes the same number into ID and
    // INVNO.
    a.RechnungsID = a.RechnungsNr = rechnung;
    a.KundeID = KundeA;
    a.Gesamtbetrag = gesamt;
    a.OffenerBetrag = offen;
    return a;
}

} // namespace

// Fixture for the tests. Rows are written with sql(), then dm() starts a module whose snapshot
// sees them, the module works, and Abschliessen(true) ends its transaction. Results are read with
// zahl(), wert() or zeile() after that, since uncommitted changes of the module do not show there.
// Rows needed by a module must therefore be inserted before dm() is called.
class KontoUmsatzTest : public core_testing::ClientDatenbankTest
{
protected:
    // Extends the data of the base class instead of replacing it. The bank accounts use "update or
    // insert ... matching (ID)", so a row that already has the id is overwritten rather than
    // causing a key conflict.
    QString vorlagenDaten() const override
    {
        // Customer numbers are the id plus 10000, so a test can tell whether a text shows CUSTNO
        // (10501) or ID (501).
        return ClientDatenbankTest::vorlagenDaten()
            + QStringLiteral(
                "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (501, 10501, 'Anna Amsel');"
                "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (502, 10502, 'Bernd Bussard');"
                "update or insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, LABEL, ONLINE) values (0, 2, 1, "
                "'Kasse', 0) matching (ID);"
                "update or insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, LABEL, ONLINE) values (9001, 2, 1, "
                "'Hausbank', 0) matching (ID);"
                "update or insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, LABEL, ONLINE) values (9003, 2, 1, "
                "'Online', 1) matching (ID);"
                "insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, ACCOUNTTEXT, VATDEFAULT, CATEGORY) values (4210, 2026, "
                "'Miete', 0, 'A');"
                "insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, ACCOUNTTEXT, VATDEFAULT, CATEGORY) values (4930, 2026, "
                "'Bürobedarf', 19, 'A');");
    }
    // Sets the global values which the module reads while it books: user, location, booking year
    // and the two VAT rates.
    void SetUp() override
    {
        ClientDatenbankTest::SetUp();
        // A skip or a fatal failure in the base SetUp ends just that function, so it has to be
        // asked for here; otherwise the lines below would touch Global without a database behind
        // it.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The new-line test expects this id again as INSERTUSER.
        Global->User->ID = 7;
        Global->Location->ID = 1000;
        // Must equal BOOKINGYEAR of the plan rows in vorlagenDaten().
        Global->Anwendungsparameter->AktuellesBuchungsjahr = 2026;
        // The order of the rates defines the VAT codes: 19 is rate 1, so a category with a default
        // of 19 is booked with VATCODE 1.
        Global->Anwendungsparameter->MehrwertSteuerSatz1 = 19;
        Global->Anwendungsparameter->MehrwertSteuerSatz2 = 7;
    }
    // Takes things down in reverse: first the module under test, then the shared payments module,
    // and the database last, because both modules work on the main connection.
    void TearDown() override
    {
        dm_.reset();
        FO_ZahlungenDMFreigeben(); // it lives on the main connection, which goes now
        ClientDatenbankTest::TearDown();
    }

    // Inserts an invoice dated 2026-03-01 with its id as number. The state is written as given and
    // not derived from payments, so a test that starts with a paid invoice must add the matching
    // payment row itself.
    void rechnung(int id, int kunde, double brutto, int status = 10) const
    {
        // Amounts are formatted with two fixed decimals and a point, independent of the locale, so
        // 119 becomes 119.00 in the SQL text.
        sql(QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, TOTALGROSS, PAYSTATE, LOCKED, "
                           "LOCATION) values (%1, %1, '2026-03-01', %2, 'Kunde', %3, %4, 10, 1);")
                .arg(id)
                .arg(kunde)
                .arg(brutto, 0, 'f', 2)
                .arg(status));
    }
    // a payment row: id, group, invoice, customer, amount, kind (-1 empty), account
    void zahlung(int id, int gruppe, int rechnungID, int kunde, double betrag, int art, int konto) const
    {
        // A negative kind writes NULL, which the module treats like a plain payment. The other ids
        // are written as they are: -1 for the invoice really stores -1, so a test that needs NULL
        // there has to update the row afterwards.
        sql(QStringLiteral("insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, AMOUNT, FINANCIALACCOUNTING, "
                           "ACCOUNTNOID, PAYDATE) values (%1, %2, %3, %4, %5, %6, %7, '2026-03-02');")
                .arg(id)
                .arg(gruppe)
                .arg(rechnungID)
                .arg(kunde)
                .arg(betrag, 0, 'f', 2)
                .arg(art < 0 ? QStringLiteral("null") : QString::number(art))
                .arg(konto));
    }

    // a statement line of the house bank
    void umsatz(int id, double betrag, const QString& text = {}, const QString& zuordnung = QStringLiteral("0"),
        qint64 blz = 0, qint64 konto = 0, int bankkonto = Hausbank) const
    {
        // The allocation is a string that goes into the SQL unquoted, so a caller can pass "null"
        // as well as a number. The text is placed between quotes unchanged and must not contain an
        // apostrophe. The booking date, 2026-03-10, lies nine days after the invoice date of
        // rechnung(), which matters for cash-discount terms.
        sql(QStringLiteral("insert into MOV_BANKINGPAYMENTS (ID, BANKACCOUNT, BOOKINGDATE, AMOUNT, PAYMENTTEXT, "
                           "ALLOCATION, RECIEVERBANKCODE, RECIEVERBANKACCOUNT) values (%1, %2, '2026-03-10', %3, "
                           "'%4', %5, %6, %7);")
                .arg(id)
                .arg(bankkonto)
                .arg(betrag, 0, 'f', 2)
                .arg(text)
                .arg(zuordnung)
                .arg(blz)
                .arg(konto));
    }
    // the line's payment rows are exactly these (kind, amount), one each
    void zahlungenPruefen(int zeilenID, const std::vector<std::pair<int, double>>& zeilen) const
    {
        // The total is compared first, so a surplus row fails the check even if the expected pairs
        // are found.
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID = %1").arg(zeilenID)),
            int(zeilen.size()));
        // A pair must match exactly one row, so the same kind and amount cannot be listed twice.
        // coalesce lets kind 0 match rows with an empty kind too.
        for (const auto& [art, betrag] : zeilen)
            EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID = %1 and "
                                          "coalesce(FINANCIALACCOUNTING, 0) = %2 and AMOUNT = %3")
                               .arg(zeilenID)
                               .arg(art)
                               .arg(betrag, 0, 'f', 2)),
                1)
                << art << " " << betrag;
    }
    // a payment row linked to a line
    void zeilenZahlung(int id, int zeile, int rechnungID, int kunde, double betrag, int konto = Hausbank) const
    {
        // The row's own id is its group, and the kind stays NULL. The invoice's state is left
        // untouched, as nothing is evaluated here.
        zahlung(id, id, rechnungID, kunde, betrag, -1, konto);
        // The link needs a second statement because zahlung() does not write BANKINGPAYMENTID.
        sql(QStringLiteral("update MOV_PAYMENTS set BANKINGPAYMENTID = %1 where ID = %2;").arg(zeile).arg(id));
    }
    // a fresh module on its own snapshot transaction (it sees what was committed before)
    TFO_KontoUmsatzBearbeitenDM& dm(int zeile = 0)
    {
        // Replaces the previous module, so a reference from an earlier dm() call is dead from here
        // on. The new module is built before the old one is destroyed.
        dm_ = std::make_unique<TFO_KontoUmsatzBearbeitenDM>(DataModuleMain->IB_ConnectionMain);
        // Starting the transaction fixes the snapshot: rows inserted through sql() after this
        // point are not visible to the module.
        EXPECT_EQ(dm_->TransaktionSetzen(nullptr), 1);
        // Without a line number the module starts with no line loaded, which is enough for methods
        // that take the line's id as a parameter.
        if (zeile) {
            EXPECT_TRUE(dm_->UmsatzLaden(zeile));
        }
        // Valid until the next dm() call or TearDown.
        return *dm_;
    }
    // Reads the stored payment state, so after work in a module it is meaningful once
    // Abschliessen(true) has run.
    int status(int rechnung) const
    {
        return zahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = %1").arg(rechnung));
    }
    // A whole statement line as a map from column name to value; a column that is NULL comes back
    // as a null QVariant, whose toInt() is 0.
    std::map<QString, QVariant> zeile_(int id) const
    {
        return zeile(QStringLiteral("select * from MOV_BANKINGPAYMENTS where ID = %1").arg(id));
    }
    // Owned here and not in the test body so that TearDown can destroy it before the connection
    // goes, also after a failed ASSERT.
    std::unique_ptr<TFO_KontoUmsatzBearbeitenDM> dm_;
};

// KontenUmsatzLoeschen runs without a module from dm() and ends its own transaction, so the
// results can be checked at once. The two invoices show that the state of each invoice touched is
// evaluated again, not just the first.
TEST_F(KontoUmsatzTest, DeletingALineSetsItsInvoicesBack)
{
    // Both invoices start with a state that does not fit an invoice without payments, so the later
    // zsOffen must come from the deletion.
    rechnung(17, KundeA, 100, 30);
    rechnung(18, KundeA, 50, 30);
    umsatz(700, 150, QStringLiteral("RE 17 und 18"), QStringLiteral("1"));
    zeilenZahlung(7001, 700, 17, KundeA, 100);
    zeilenZahlung(7002, 700, 18, KundeA, 50);
    {
        ui::test::MessageScript boxen;
        boxen.expect(kFrageLoeschen, ui::No);
        // Declined: the result is 0 and both payment rows stay.
        EXPECT_EQ(KontenUmsatzLoeschen(nullptr, 700), 0);
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID = 700")), 2);
    {
        ui::test::MessageScript boxen;
        boxen.expect(kFrageLoeschen, ui::Yes);
        EXPECT_EQ(KontenUmsatzLoeschen(nullptr, 700), 1);
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_BANKINGPAYMENTS where ID = 700")), 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID = 700")), 0);
    // With the linked rows gone no payment is left on either invoice, which makes them open again.
    EXPECT_EQ(status(17), zsOffen);
    EXPECT_EQ(status(18), zsOffen);
}

// What decides is the account of the payment rows: the statement line itself lies on the house
// bank in all three cases, and only ACCOUNTNOID of its payment row changes.
TEST_F(KontoUmsatzTest, RowsOfOnlineAccountsOrTheCashBookAreNotDeletable)
{
    struct Fall
    {
        const char* name;
        int konto;
        bool loeschbar;
    };
    const Fall faelle[] = {
        { "hand-kept account", Hausbank, true },
        { "online account", OnlineKonto, false },
        { "cash book", kKontoKasse, false },
    };
    int zeile = 710;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ++zeile;
        umsatz(zeile, 10);
        zeilenZahlung(zeile * 10, zeile, -1, KundeA, 10, f.konto);
        // A new module per case is needed, since an older snapshot would not contain the rows just
        // inserted.
        EXPECT_EQ(dm().IstLoeschungDerZahlungspositionenMoeglich(zeile), f.loeschbar);
    }
}

// Four lines with different starting points go through one call: 720 has an invoice payment, 721
// an empty allocation, 722 allocation 0, and 723 is marked as assigned although it has no payment
// rows. The first three are rewritten and the last is passed over.
TEST_F(KontoUmsatzTest, DirectAssignmentReplacesTheRowsByOneIncomeRow)
{
    rechnung(21, KundeA, 80, 30);
    umsatz(720, 80, QStringLiteral("RE 21"), QStringLiteral("1"));
    zeilenZahlung(7201, 720, 21, KundeA, 80);
    // An empty allocation has to count as "not assigned", the same as 0.
    umsatz(721, -500, QStringLiteral("Miete März"), QStringLiteral("null"));
    umsatz(722, -23.80, QStringLiteral("Papier"), QStringLiteral("0"));
    umsatz(723, 5, QStringLiteral("schon zugeordnet"), QStringLiteral("1")); // ALLOCATION 1, no rows
    {
        // One question covers the whole selection, not one per line.
        ui::test::MessageScript boxen;
        boxen.expect(kFrageZuordnung, ui::Yes);
        EXPECT_EQ(
            DirekteZuordnungDurchfuehren(nullptr, { 720, 721, 722, 723 }, KontoBuero, QStringLiteral("Bürobedarf")), 1);
    }
    for (int id : { 720, 721, 722 }) {
        SCOPED_TRACE(id);
        const auto z = zeile_(id);
        EXPECT_EQ(z.at(QStringLiteral("ALLOCATION")).toInt(), 1);
        EXPECT_EQ(z.at(QStringLiteral("CATEGORY")).toString(), QStringLiteral("Bürobedarf"));
        // The aggregates squeeze the line's rows into one result; with N = 1 the maxima and the
        // sum are simply the values of that single row.
        const auto p
            = zeile(QStringLiteral("select count(*) as N, max(ACCOUNTNO) as K, max(VATCODE) as M, "
                                   "sum(AMOUNT) as B, max(INVID) as R from MOV_PAYMENTS where BANKINGPAYMENTID = %1")
                        .arg(id));
        EXPECT_EQ(p.at(QStringLiteral("N")).toInt(), 1);
        EXPECT_EQ(p.at(QStringLiteral("K")).toInt(), KontoBuero);
        EXPECT_EQ(p.at(QStringLiteral("M")).toInt(), 1); // 19 % is the first rate
        EXPECT_EQ(p.at(QStringLiteral("B")).toDouble(), z.at(QStringLiteral("AMOUNT")).toDouble());
        EXPECT_TRUE(p.at(QStringLiteral("R")).isNull());
    }
    EXPECT_EQ(status(21), zsOffen); // its payment row went
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID = 723")), 0);
    EXPECT_TRUE(zeile_(723).at(QStringLiteral("CATEGORY")).isNull());

    // to no account: the rows go, the line keeps the text and no assignment
    {
        ui::test::MessageScript boxen;
        boxen.expect(kFrageZuordnung, ui::Yes);
        EXPECT_EQ(DirekteZuordnungDurchfuehren(nullptr, { 721 }, 0, QStringLiteral("Keine")), 1);
    }
    EXPECT_EQ(zeile_(721).at(QStringLiteral("ALLOCATION")).toInt(), 0);
    EXPECT_EQ(zeile_(721).at(QStringLiteral("CATEGORY")).toString(), QStringLiteral("Keine"));
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID = 721")), 0);

    // declined: nothing changes
    {
        ui::test::MessageScript boxen;
        boxen.expect(kFrageZuordnung, ui::No);
        EXPECT_EQ(DirekteZuordnungDurchfuehren(nullptr, { 722 }, KontoMiete, QStringLiteral("Miete")), 0);
    }
    // The text from the first assignment is still there after the refusal.
    EXPECT_EQ(zeile_(722).at(QStringLiteral("CATEGORY")).toString(), QStringLiteral("Bürobedarf"));
}

// The state follows from the sum of the payment rows compared with the gross amount in cents.
// Payments count towards it, a surcharge does not.
TEST_F(KontoUmsatzTest, WrittenRowsSetThePaymentStateAtCents)
{
    struct Fall
    {
        const char* name;
        double brutto;
        std::vector<std::pair<double, int>> zeilen; // amount, kind
        int status;
    };
    // 0.10 + 0.20 gives slightly more than 0.30 in binary floating point, so that case fails if
    // the sums are compared as raw doubles. 118.99 on 119 guards the other side: a tolerance of a
    // whole cent would wrongly call it paid. With 95 paid and 5 as surcharge, 100 is reached on
    // paper but the invoice has received 95.
    const Fall faelle[] = {
        { "paid in full", 119, { { 119, zpZahlung } }, zsVollstaendigBezahlt },
        { "one cent short", 119, { { 118.99, zpZahlung } }, zsTeilweiseBezahlt },
        { "cents summed", 0.30, { { 0.10, zpZahlung }, { 0.20, zpZahlung } }, zsVollstaendigBezahlt },
        { "a surcharge pays nothing", 100, { { 95, zpZahlung }, { 5, zpZuschlag } }, zsTeilweiseBezahlt },
    };
    int rechnungID = 30, zeile = 730;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ++rechnungID;
        ++zeile;
        rechnung(rechnungID, KundeA, f.brutto);
        // The line's own amount is 0, which shows that the state depends on the written rows and
        // not on the amount of the statement line.
        umsatz(zeile, 0);
        auto& m = dm(zeile);
        for (const auto& [betrag, art] : f.zeilen) {
            TZahlungsdatensatz p;
            p.RechnungsID = rechnungID;
            p.KundenID = KundeA;
            p.Betrag = betrag;
            p.Art = static_cast<std::int16_t>(art);
            // A positive result means that the row was written.
            EXPECT_GT(m.ZahlungspositionEintragen(p), 0);
        }
        // Ends the transaction with the changes kept; read before this, the state would still be
        // the old one.
        m.Abschliessen(true);
        EXPECT_EQ(status(rechnungID), f.status);
    }
}

// The rules are tried in order: an invoice number in the text with a fitting amount, then the
// customer of that invoice, then the customer with these bank details, and last the category on
// which the counterparty was booked before.
TEST_F(KontoUmsatzTest, TheSuggestionFollowsTheRules)
{
    // The two amounts around 110 probe the 10 % limit with a line of 100, from exactly on it to
    // one cent beyond.
    rechnung(4711, KundeA, 119);
    rechnung(5500, KundeA, 110);
    rechnung(5501, KundeA, 110.01);
    // The date of invoice 4711 is set to the one named in the text of the cases. The bank details
    // 37040044/1234567 belong to customer 502 alone, while 50010517/777 is entered for 502 and
    // 503, so it cannot tell who paid.
    sql(QStringLiteral(
        "update MOV_INVOICES set INVDATE = '2026-05-03' where ID = 4711;"
        "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, CUSTID, KIND, STATE, BANKCODE, CUSTACCNO) values (9101, 502, 1, "
        "1, '37040044', '1234567');"
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (503, 10503, 'Carla Kranich');"
        "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, CUSTID, KIND, STATE, BANKCODE, CUSTACCNO) values (9102, 502, 1, "
        "1, '50010517', '777');"
        "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, CUSTID, KIND, STATE, BANKCODE, CUSTACCNO) values (9103, 503, 1, "
        "1, '50010517', '777');"));
    // the counterparty 60050101/999 was last booked on rent
    umsatz(790, -500, QStringLiteral("Miete Februar"), QStringLiteral("1"), 60050101, 999);
    // Written with -1 for invoice and customer first; the update below turns both into NULL and
    // adds the plan account, so the row looks like a booking on a category.
    zahlung(7901, 7901, -1, -1, -500, 0, Hausbank);
    sql(QStringLiteral("update MOV_PAYMENTS set BANKINGPAYMENTID = 790, ACCOUNTNO = 4210, INVID = null, CUSTID = null, "
                       "VATCODE = 0 where ID = 7901;"));

    struct Position
    {
        int art;
        double betrag;
    };
    // One statement line and the suggestion expected for it. With kunde set the suggestion merely
    // names a customer, so there are no positions to write.
    struct Fall
    {
        const char* name;
        double betrag;
        QString text;
        qint64 blz, konto;
        QString vorschlag; // empty: none
        std::vector<Position> positionen;
        bool kunde;
    };
    const QString re = QStringLiteral("RE 4711 vom 3.5.");
    // The 10 % are measured on the line's amount, not on the invoice. With 100 received, an open
    // 110 leaves 10, exactly 10 % of 100, and is accepted; 110.01 leaves 10.01 and is refused,
    // although that is just 9.1 % of the invoice. 110 on 119 becomes 110 payment plus 9 discount,
    // 130 becomes 119 plus 11 surcharge. 100 on 119 falls short by 19 and names the customer
    // instead.
    const Fall faelle[] = {
        { "underpayment within 10 %", 110, re, 0, 0,
            QStringLiteral("Zahlung zur Rechnung-Nr.: 4711, Differenz als Skonto"), { { 0, 110 }, { 1, 9 } }, false },
        { "overpayment within 10 %", 130, re, 0, 0, QStringLiteral("Zahlung zur Rechnung-Nr.: 4711, Rest als Zuschlag"),
            { { 0, 119 }, { 2, 11 } }, false },
        { "exact", 119, re, 0, 0, QStringLiteral("Zahlung zur Rechnung-Nr.: 4711"), { { 0, 119 } }, false },
        { "too far below: the invoice's customer, not the bank details'", 100, re, 37040044, 1234567,
            QStringLiteral("Zahlung von Kunde Anna Amsel (Nr.: 10501), ggf. Rechnungen ausbuchen"), {}, true },
        { "rest exactly 10 % above", 100, QStringLiteral("RE 5500"), 0, 0,
            QStringLiteral("Zahlung zur Rechnung-Nr.: 5500, Differenz als Skonto"), { { 0, 100 }, { 1, 10 } }, false },
        { "rest one cent more than 10 % above", 100, QStringLiteral("RE 5501"), 0, 0,
            QStringLiteral("Zahlung von Kunde Anna Amsel (Nr.: 10501), ggf. Rechnungen ausbuchen"), {}, true },
        { "a negative line never matches an invoice", -119, re, 0, 0,
            QStringLiteral("Zahlung von Kunde Anna Amsel (Nr.: 10501), ggf. Rechnungen ausbuchen"), {}, true },
        { "known bank details", 50, QStringLiteral("Danke"), 37040044, 1234567,
            QStringLiteral("Zahlung von Kunde Bernd Bussard (Nr.: 10502), ggf. Rechnungen ausbuchen"), {}, true },
        { "bank details of two customers", 50, QStringLiteral("Danke"), 50010517, 777, {}, {}, false },
        { "the counterparty's last category", -480, QStringLiteral("Miete März"), 60050101, 999,
            QStringLiteral("Buchung auf Kategorie: Miete"), { { 0, -480 } }, false },
    };
    int zeile = 800;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ++zeile;
        umsatz(zeile, f.betrag, f.text, QStringLiteral("0"), f.blz, f.konto);
        auto& m = dm(zeile);
        QString vorschlag;
        // The return value says whether there is a suggestion; for the details shared by two
        // customers it is false and the text stays empty.
        EXPECT_EQ(m.VorschlagErmitteln(vorschlag), !f.vorschlag.isEmpty());
        EXPECT_EQ(vorschlag, f.vorschlag);
        EXPECT_EQ(m.KundenzahlungVorgeschlagen, f.kunde);
        // Has to be an ASSERT because the loop below indexes both lists by the expected size.
        ASSERT_EQ(m.Vorschlagspositionen.size(), qsizetype(f.positionen.size()));
        for (size_t i = 0; i < f.positionen.size(); ++i) {
            // The order counts as well: the payment comes first, the difference as discount or
            // surcharge second.
            EXPECT_EQ(m.Vorschlagspositionen[i].Art, f.positionen[i].art);
            EXPECT_DOUBLE_EQ(m.Vorschlagspositionen[i].Betrag, f.positionen[i].betrag);
        }
    }
    // a suggestion is written once: the second save finds it empty
    auto& m = dm(801);
    QString vorschlag;
    ASSERT_TRUE(m.VorschlagErmitteln(vorschlag));
    EXPECT_EQ(m.VorschlagEintragen(110), 1);
    // Nothing left to write still counts as success, so the result 1 cannot be used to tell
    // whether rows were added.
    EXPECT_EQ(m.VorschlagEintragen(110), 1);
    m.Abschliessen(true);
    // Two rows, the payment and the discount; writing the suggestion twice would give four.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID = 801")), 2);
    // 110 payment plus 9 discount makes 119: unlike a surcharge, a discount counts towards paying
    // the invoice.
    EXPECT_EQ(status(4711), zsVollstaendigBezahlt);
}

// Of 300, the February invoice takes 250 and the March one the remaining 50 of its 100. Of 400,
// both are paid in full and 50 is left, which is kept as credit under the invoice id -100.
TEST_F(KontoUmsatzTest, OffsettingPaysTheOldestInvoicesFirst)
{
    struct Fall
    {
        const char* name;
        double betrag;
        int statusFeb, statusMaerz;
        double gezahltMaerz, guthaben;
    };
    const Fall faelle[] = {
        { "300 against 250 and 100", 300, zsVollstaendigBezahlt, zsTeilweiseBezahlt, 50, 0 },
        { "400: the rest becomes credit", 400, zsVollstaendigBezahlt, zsVollstaendigBezahlt, 100, 50 },
    };
    int basis = 50;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Steps by two because a case uses two invoice ids, basis and basis + 1. The customer gets
        // an id of his own, so that invoices of the earlier case are not offset again.
        basis += 2;
        const int kunde = 600 + basis;
        sql(QStringLiteral("insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (%1, %1, 'Kunde');").arg(kunde));
        rechnung(basis, kunde, 100); // March
        rechnung(basis + 1, kunde, 250);
        // The older invoice has the higher id on purpose: sorting by id instead of by date would
        // pay March first and fail the test.
        sql(QStringLiteral("update MOV_INVOICES set INVDATE = '2026-02-02' where ID = %1;").arg(basis + 1));
        umsatz(900 + basis, f.betrag);
        auto& m = dm(900 + basis);
        EXPECT_EQ(m.OffeneRechnungenDesKundenAusgleichen(kunde, 1, f.betrag, false), 1);
        m.Abschliessen(true);
        EXPECT_EQ(status(basis + 1), f.statusFeb);
        EXPECT_EQ(status(basis), f.statusMaerz);
        EXPECT_DOUBLE_EQ(
            wert(QStringLiteral("select sum(AMOUNT) from MOV_PAYMENTS where INVID = %1").arg(basis)).toDouble(),
            f.gezahltMaerz);
        // An aggregate without grouping returns a row even when nothing matches, so N can be read
        // as 0 in the case without credit.
        const auto g
            = zeile(QStringLiteral("select count(*) as N, sum(AMOUNT) as B, max(NOTES) as T, max(VATCODE) as M "
                                   "from MOV_PAYMENTS where INVID = -100 and CUSTID = %1")
                        .arg(kunde));
        EXPECT_EQ(g.at(QStringLiteral("N")).toInt(), f.guthaben > 0 ? 1 : 0);
        // Without credit the other aggregates are NULL and there is nothing to compare.
        if (f.guthaben > 0) {
            EXPECT_DOUBLE_EQ(g.at(QStringLiteral("B")).toDouble(), f.guthaben);
            EXPECT_EQ(g.at(QStringLiteral("T")).toString(), QStringLiteral("Guthaben des Kunden"));
            EXPECT_EQ(g.at(QStringLiteral("M")).toInt(), 1);
        }
    }
}

namespace {

// answers the next options dialog with a choice (0: as preselected) or cancels it (-1)
void optionWaehlen(ui::test::ModalScript& modals, const QString& dialog, int wahl)
{
    // The handler runs later, when the dialog opens, so wahl is captured by value. The script must
    // be in place before the call that opens the dialog.
    modals.on(dialog, [wahl](QDialog& d) {
        if (wahl < 0) {
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen")));
            return;
        }
        // The choice is the number in the radio button's name; with 0 the dialog is confirmed
        // untouched, which tests the preselection.
        if (wahl > 0)
            ui::test::click(ui::test::find<QRadioButton>(d, QStringLiteral("RadioButtonOption%1").arg(wahl)));
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
    });
}

} // namespace

// The invoice of 119 is already paid when another amount arrives. A negative amount takes payment
// back first, up to what was paid, and only the part beyond it raises a question; a positive
// amount has nothing to pay and becomes a surcharge here.
TEST_F(KontoUmsatzTest, MoneyForAPaidInvoice)
{
    struct Fall
    {
        const char* name;
        double betrag;
        int wahl; // the answer of the question for a paid invoice; -2: no question
        int ergebnis;
        std::vector<std::pair<int, double>> zeilen; // kind, amount of the line's rows
        int status;
    };
    // -50 leaves 69 of 119 paid, so the invoice is partly paid and no question comes up. -125
    // takes back the 119 and leaves -6, which the preselected option books as a fee of kind 4. If
    // that question is cancelled the result is 0, yet the row of -119 has been written and stays,
    // so the invoice is open in both cases.
    const Fall faelle[] = {
        { "returned debit within the invoice", -50, -2, 6, { { 0, -50 } }, zsTeilweiseBezahlt },
        { "returned debit beyond it, rest as fee", -125, 0, 3, { { 0, -119 }, { 4, -6 } }, zsOffen },
        { "returned debit beyond it, question cancelled", -125, -1, 0, { { 0, -119 } }, zsOffen },
        { "paid twice: surcharge", 20, 1, 1, { { 2, 20 } }, zsVollstaendigBezahlt },
    };
    int rechnungID = 60, zeilenID = 960;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ++rechnungID;
        ++zeilenID;
        rechnung(rechnungID, KundeA, 119, zsVollstaendigBezahlt);
        // The earlier payment is not linked to a statement line, so the row check below sees just
        // what the new line wrote.
        zahlung(rechnungID * 100, rechnungID * 100, rechnungID, KundeA, 119, -1, Hausbank);
        umsatz(zeilenID, f.betrag);
        auto& m = dm(zeilenID);
        ui::test::ModalScript modals;
        // For -2 no handler is registered, as this case must get by without the dialog.
        if (f.wahl != -2)
            optionWaehlen(modals, QStringLiteral("FormZahlungseingangOptionenBezahlteRechnung"), f.wahl);
        EXPECT_EQ(m.RechnungsauswahlAuswerten(true, rechnungID, KundeA, rechnungID, 0, 119, f.betrag), f.ergebnis);
        m.Abschliessen(true);
        zahlungenPruefen(zeilenID, f.zeilen);
        EXPECT_EQ(status(rechnungID), f.status);
    }
}

// Books an open invoice of 119 that was chosen in the picker. An exact amount needs no question, a
// difference opens the options dialog, and a discount beyond the invoice's term must be confirmed
// on top of that.
TEST_F(KontoUmsatzTest, AChosenInvoiceTakesThePaymentAndTheDifference)
{
    struct Fall
    {
        const char* name;
        double betrag;
        int wahl; // -1 cancelled, -2 no dialog
        int ergebnis;
        std::vector<std::pair<int, double>> zeilen; // kind, amount
        int status;
        bool zweiProzent = false; // the invoice's term: 2 % cash discount within 14 days (else none)
        const char* frage = nullptr; // the question before a discount the term does not grant (answered Yes)
    };
    // Option 2 means discount for too little and surcharge for too much. 100 leaves 19, which is
    // 15.97 % of 119. A term of 2 % grants 2.38, so 19 is still questioned, while 116.62 + 2.38 =
    // 119 passes without a message; the line is booked nine days after the invoice, within the 14.
    // Cancelling leaves no row at all, in contrast to the paid invoice above.
    const Fall faelle[] = {
        { "exact", 119, -2, 1, { { 0, 119 } }, zsVollstaendigBezahlt },
        { "underpayment as cash discount, the term grants none", 100, 2, 1, { { 0, 100 }, { 1, 19 } },
            zsVollstaendigBezahlt, false,
            "Der Minderbetrag von 19,00 EUR sind 15,97 % des Rechnungsbetrags. Die Zahlungsbedingung der Rechnung "
            "gewährt kein Skonto." },
        { "underpayment as cash discount beyond the term's", 100, 2, 1, { { 0, 100 }, { 1, 19 } },
            zsVollstaendigBezahlt, true, "gewährt 2,00 % Skonto, das sind 2,38 EUR." },
        { "the term's cash discount within its days", 116.62, 2, 1, { { 0, 116.62 }, { 1, 2.38 } },
            zsVollstaendigBezahlt, true },
        { "underpayment as part payment", 100, 1, 1, { { 0, 100 } }, zsTeilweiseBezahlt },
        { "overpayment as surcharge", 130, 2, 1, { { 0, 119 }, { 2, 11 } }, zsVollstaendigBezahlt },
        { "options cancelled", 100, -1, 0, {}, zsOffen },
    };
    int rechnungID = 70, zeilenID = 970;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ++rechnungID;
        ++zeilenID;
        rechnung(rechnungID, KundeA, 119);
        // The term has to be stored before dm(), or the module's snapshot would not know it.
        if (f.zweiProzent)
            sql(QStringLiteral("update MOV_INVOICES set CASHDISCPERC = 2, CASHDISCDAYS = 14 where ID = %1;")
                    .arg(rechnungID));
        umsatz(zeilenID, f.betrag);
        auto& m = dm(zeilenID);
        TOffeneRechnungenAuswahl a = rechnungVonKundeA(rechnungID, 119, 119);
        a.AnzahlRechnungen = 1;
        ui::test::ModalScript modals;
        ui::test::MessageScript boxen;
        // The texts contain umlauts and are kept as UTF-8 char arrays, hence the explicit
        // conversion.
        if (f.frage)
            boxen.expect(QString::fromUtf8(f.frage), ui::Yes);
        if (f.wahl != -2)
            optionWaehlen(modals, QStringLiteral("FormZahlungseingangOptionen"), f.wahl);
        // The result is 1 whether one row or two were written; the rows themselves are checked
        // after the commit.
        EXPECT_EQ(m.AuswahlBuchen(a, f.betrag, 0), f.ergebnis);
        m.Abschliessen(true);
        zahlungenPruefen(zeilenID, f.zeilen);
        EXPECT_EQ(status(rechnungID), f.status);
    }
}

// Rebooking removes the invoice's earlier payment and lets the new line pay it. A row on an online
// account cannot be removed, so the option is withheld there and the second amount ends as a
// surcharge.
TEST_F(KontoUmsatzTest, RebookingIsOfferedOnlyWhenEveryRowOfTheInvoiceMayGo)
{
    // invoice 81 was paid through line 980 of the house bank, invoice 82 through the online account
    rechnung(81, KundeA, 119, zsVollstaendigBezahlt);
    umsatz(980, 119, QStringLiteral("RE 81"), QStringLiteral("1"));
    zeilenZahlung(8100, 980, 81, KundeA, 119);
    // Gives the line the look of a finished assignment, so that taking its payment away has
    // something to set back.
    sql(QStringLiteral("update MOV_BANKINGPAYMENTS set CATEGORY = 'Zahlung vom Kunden' where ID = 980;"));
    rechnung(82, KundeA, 119, zsVollstaendigBezahlt);
    // This payment hangs on no statement line; its account alone has to block the rebooking.
    zahlung(8200, 8200, 82, KundeA, 119, -1, OnlineKonto);

    struct Fall
    {
        const char* name;
        int rechnung, zeile;
        bool angeboten;
    };
    const Fall faelle[] = {
        { "rows of a hand-kept account", 81, 981, true },
        { "a row of an online account", 82, 982, false },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        umsatz(f.zeile, 119);
        auto& m = dm(f.zeile);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FormZahlungseingangOptionenBezahlteRechnung"), [&f](QDialog& d) {
            auto* umbuchen = ui::test::find<QRadioButton>(d, QStringLiteral("RadioButtonOption2"));
            // isVisibleTo asks about visibility relative to the dialog. Hidden or disabled both
            // count as not offered.
            EXPECT_EQ(umbuchen->isVisibleTo(&d) && umbuchen->isEnabled(), f.angeboten);
            if (f.angeboten)
                ui::test::click(umbuchen);
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
        });
        // 2 reports the rebooking. In the other case the dialog is confirmed with its
        // preselection, which gives 1, the result for a surcharge.
        EXPECT_EQ(m.RechnungsauswahlAuswerten(true, f.rechnung, KundeA, f.rechnung, 0, 119, 119), f.angeboten ? 2 : 1);
        m.Abschliessen(true);
    }
    // the earlier payment went and its line was re-evaluated; the new line pays the invoice
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where ID = 8100")), 0);
    EXPECT_EQ(zahl(QStringLiteral("select coalesce(ALLOCATION, 0) from MOV_BANKINGPAYMENTS where ID = 980")), 0);
    EXPECT_EQ(
        zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID = 981 and AMOUNT = 119")), 1);
    EXPECT_EQ(status(81), zsVollstaendigBezahlt);
    // the online account's row stays, the second amount is a surcharge
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where ID = 8200")), 1);
    EXPECT_EQ(
        zahl(QStringLiteral("select FINANCIALACCOUNTING from MOV_PAYMENTS where BANKINGPAYMENTID = 982")), zpZuschlag);
}

// Goes through the editor for a single customer row three times: refusing too high an amount,
// saving a new row, and confirming an existing one without a change. Neu() and Bearbeiten() return
// 1 when confirmed and 0 when cancelled.
TEST_F(KontoUmsatzTest, TheCustomerRowEditor)
{
    rechnung(91, KundeA, 100, zsTeilweiseBezahlt);
    zahlung(9100, 9100, 91, KundeA, 50, -1, Hausbank);
    umsatz(991, 60, QStringLiteral("Rest RE 91"));
    {
        // 60 more on 100 with 50 paid: refused, the amount restored, nothing left after cancelling
        auto& m = dm(991);
        ui::test::ModalScript modals;
        ui::test::MessageScript boxen;
        // 50 paid and 60 more would make 110 on an invoice of 100.
        boxen.expect(QStringLiteral("Die Summe einzelner Zahlungen zur Rechnung darf die Höhe des Rechnungsbetrags "
                                    "nicht überschreiten!"),
            ui::Ok);
        modals.on(QStringLiteral("FO_KontoUmsatzDetailKunde01"), [](QDialog& d) {
            // The cast relies on the script handing over the dialog registered under this name.
            auto& f = static_cast<TFO_KontoUmsatzDetailKunde01&>(d);
            EXPECT_FALSE(f.ActionOK->isEnabled()); // no invoice yet
            TOffeneRechnungenAuswahl a = rechnungVonKundeA(91, 100, 50);
            a.KundeName = QStringLiteral("Anna Amsel");
            f.RechnungUebernehmen(a);
            EXPECT_TRUE(f.ActionOK->isEnabled());
            // The picture goes to the folder named in the environment variable, or to the temp
            // folder if it is not set. The folder is created first, as it may not exist yet.
            const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath());
            QDir().mkpath(ordner);
            EXPECT_TRUE(ui::test::grabTo(&d, ordner + QStringLiteral("/BuchungZuRechnungKunde.png")));
            // OK is triggered but the check refuses, so the dialog has to stay open and the amount
            // field must show 60 again.
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
            EXPECT_TRUE(d.isVisible()); // still open
            EXPECT_DOUBLE_EQ(f.cxDBCalcEditBetrag->value(), 60);
            // F1 explains the amount in a balloon
            f.cxDBCalcEditBetrag->setFocus();
            ui::test::pressKey(f.cxDBCalcEditBetrag, Qt::Key_F1);
            ui::BalloonHint* b = f.helpBalloon()->balloon();
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(b->text().contains(QStringLiteral("Bruttobetrag")));
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen")));
        });
        EXPECT_EQ(Neu(m, 60), 0);
        m.Abschliessen(true);
        // Just the payment 9100 from the start is left, even though the module's transaction was
        // committed.
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where INVID = 91")), 1);
        EXPECT_EQ(status(91), zsTeilweiseBezahlt);
    }
    {
        // 50 is accepted and pays the invoice
        auto& m = dm(991);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FO_KontoUmsatzDetailKunde01"), [](QDialog& d) {
            auto& f = static_cast<TFO_KontoUmsatzDetailKunde01&>(d);
            TOffeneRechnungenAuswahl a = rechnungVonKundeA(91, 100, 50);
            f.RechnungUebernehmen(a);
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
        });
        EXPECT_EQ(Neu(m, 50), 1);
        m.Abschliessen(true);
        // Leaves out 9100, so the single row read here is the one the editor wrote.
        const auto z
            = zeile(QStringLiteral("select AMOUNT, NOTES, BANKINGPAYMENTID, FINANCIALACCOUNTING, MAINPAYMENTID, "
                                   "ID from MOV_PAYMENTS where INVID = 91 and ID <> 9100"));
        EXPECT_DOUBLE_EQ(z.at(QStringLiteral("AMOUNT")).toDouble(), 50);
        EXPECT_EQ(z.at(QStringLiteral("NOTES")).toString(), QStringLiteral("Zahlung zur Rechnung-Nr.: 91"));
        EXPECT_EQ(z.at(QStringLiteral("BANKINGPAYMENTID")).toInt(), 991);
        // A row entered alone is the head of its own group.
        EXPECT_EQ(z.at(QStringLiteral("MAINPAYMENTID")).toInt(), z.at(QStringLiteral("ID")).toInt());
        EXPECT_EQ(status(91), zsVollstaendigBezahlt);
    }
    {
        // a cash-discount row opened and confirmed stays what it was
        zeilenZahlung(9200, 991, 91, KundeA, 3);
        sql(QStringLiteral("update MOV_PAYMENTS set FINANCIALACCOUNTING = 1, NOTES = 'Skonto alt', VATCODE = 1 where "
                           "ID = 9200;"));
        // Taken before the editor opens; the comparison at the end covers the full row, not just
        // the amount.
        const auto vorher = zeile(QStringLiteral("select * from MOV_PAYMENTS where ID = 9200"));
        auto& m = dm(991);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FO_KontoUmsatzDetailKunde01"), [](QDialog& d) {
            auto& f = static_cast<TFO_KontoUmsatzDetailKunde01&>(d);
            // The kind is read from the stored row and shown as the selected button.
            EXPECT_TRUE(f.ArtButton[zpSkonto]->isChecked());
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
        });
        EXPECT_EQ(Bearbeiten(m, 9200), 1);
        m.Abschliessen(true);
        EXPECT_EQ(zeile(QStringLiteral("select * from MOV_PAYMENTS where ID = 9200")), vorher);
    }
}

// The line is inserted before the dialog appears, so that the dialog can edit it, and must vanish
// again when the dialog is not confirmed. A callback takes the place of the dialog and returns
// whether it was confirmed.
TEST_F(KontoUmsatzTest, ANewLineLivesOnlyWhenTheDialogIsConfirmed)
{
    // Fills in the number and bank code from which the account's caption is put together.
    sql(QStringLiteral("update BAS_CUSTOMERS_BANKACCOUNTS set CUSTACCNO = '123456', BANKCODE = '37040044', "
                       "FINANCIALACCOUNT = 1200 where ID = 9001;"));
    const int vorher = zahl(QStringLiteral("select count(*) from MOV_BANKINGPAYMENTS"));
    QString bezeichnung;
    bool manuell = false;
    // Sets a date although it then declines, so the count below proves that an edited line is
    // dropped too. The captured values are compared after the call, outside the callback.
    KontoUmsatzDialogAnzeigen = [&](TFO_KontoUmsatzBearbeitenDM& m) {
        bezeichnung = m.Kontobezeichnung;
        manuell = m.ManuellesKonto;
        m.BuchungsdatumSetzen(QDate(2026, 4, 1));
        return false;
    };
    EXPECT_EQ(KontenUmsatzNeu(nullptr, Hausbank), 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_BANKINGPAYMENTS")), vorher);
    EXPECT_EQ(bezeichnung, QStringLiteral("Hausbank (Kto.: 123456, BLZ: 37040044)"));
    EXPECT_TRUE(manuell);

    KontoUmsatzDialogAnzeigen = [](TFO_KontoUmsatzBearbeitenDM& m) {
        m.BuchungsdatumSetzen(QDate(2026, 4, 1));
        return true;
    };
    // Confirmed: the result is the id of the new line instead of 0.
    const int id = KontenUmsatzNeu(nullptr, Hausbank);
    // Cleared before the ASSERT, so that a failure there cannot leave the callback set for a later
    // test.
    KontoUmsatzDialogAnzeigen = nullptr;
    ASSERT_GT(id, 0);
    const auto z = zeile_(id);
    EXPECT_EQ(z.at(QStringLiteral("BANKACCOUNT")).toInt(), Hausbank);
    EXPECT_EQ(z.at(QStringLiteral("ALLOCATION")).toInt(), 0);
    // The id from SetUp.
    EXPECT_EQ(z.at(QStringLiteral("INSERTUSER")).toInt(), 7);
    // a hand-kept account's booking date is its value date too
    EXPECT_EQ(z.at(QStringLiteral("VALUTADATE")).toDate(), QDate(2026, 4, 1));
}

// Going back and forth stops at lines that are not assigned. This is judged by the list handed
// over by the caller: in the database all five lines have allocation 0, while the list marks three
// of them as assigned.
TEST_F(KontoUmsatzTest, NavigationSkipsAssignedLines)
{
    for (int id : { 1001, 1002, 1003, 1004, 1005 })
        umsatz(id, 10);
    auto& m = dm(1001);
    TFO_KontoUmsatzBearbeitenDM::TUmsatzListe liste;
    // Pairs of line id and allocation. An empty allocation counts as not assigned, so the targets
    // are 1001 and 1003.
    liste.Zeilen = { { 1001, 0 }, { 1002, 1 }, { 1003, std::nullopt }, { 1004, 1 }, { 1005, 1 } };
    liste.Fokus = 0;
    // Both callbacks share one list: the module moves the focus through FokusSetzen and gets the
    // new position with its next UmsatzListeHolen.
    m.UmsatzListeHolen = [&liste] { return liste; };
    m.FokusSetzen = [&liste](int i) { liste.Fokus = i; };
    // Works out both flags from the focus. At index 0 nothing lies above, but 1003 lies below.
    m.VorherigerNaechsterMoeglich();
    EXPECT_FALSE(m.VorherigerMoeglich);
    EXPECT_TRUE(m.NaechsterMoeglich);
    EXPECT_TRUE(m.NaechsterUmsatz()); // over 1002 to the empty assignment of 1003
    EXPECT_EQ(m.Umsatz.ID, 1003);
    EXPECT_TRUE(m.VorherigerMoeglich);
    EXPECT_FALSE(m.NaechsterMoeglich); // only assigned lines below
    // With no target below, the call returns false and stays on 1003, from which the next step
    // goes back.
    EXPECT_FALSE(m.NaechsterUmsatz());
    EXPECT_TRUE(m.VorherigerUmsatz());
    EXPECT_EQ(m.Umsatz.ID, 1001);
}

// The kind shown depends on the row: 20 for a booking on a category, 1 for customer credit, and 10
// plus the payment kind for a row on an invoice, so a fee of kind 4 becomes 14 and an empty kind
// 10.
TEST_F(KontoUmsatzTest, TheRowsOfALineAreShownByKind)
{
    rechnung(95, KundeA, 100);
    umsatz(1100, 100);
    struct Fall
    {
        int id;
        // The set clause which turns the common starting row, a payment of 1 on invoice 95, into
        // the case.
        const char* update;
        int art;
        const char* info;
    };
    const Fall faelle[] = {
        { 11001, "INVID = null, CUSTID = null, ACCOUNTNO = 4930", 20, "Bürobedarf" },
        { 11002, "INVID = -100", 1, "Guthaben Kunde: 10501" },
        { 11003, "FINANCIALACCOUNTING = null", 10, "Zahlung Re.: 95" },
        { 11004, "FINANCIALACCOUNTING = 1", 11, "Skonto Re.: 95" },
        { 11005, "FINANCIALACCOUNTING = 2", 12, "Zuschlag Re.: 95" },
        { 11006, "FINANCIALACCOUNTING = 3", 13, "Prov. Re.: 95" },
        { 11007, "FINANCIALACCOUNTING = 4", 14, "Bankgeb. Re.: 95" },
    };
    // The rows are completed in a loop of their own before dm() takes its snapshot; one module
    // then serves all cases.
    for (const Fall& f : faelle) {
        zeilenZahlung(f.id, 1100, 95, KundeA, 1);
        sql(QStringLiteral("update MOV_PAYMENTS set %1 where ID = %2;").arg(QString::fromLatin1(f.update)).arg(f.id));
    }
    auto& m = dm(1100);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.info);
        const auto a = m.ZahlungspositionAnzeige(f.id);
        EXPECT_EQ(a.Art, f.art);
        // For credit the text carries the customer number 10501 and not the id 501.
        EXPECT_EQ(a.DocInfo, QString::fromUtf8(f.info));
    }
}

// The customer account was chosen instead of one invoice, and 150 arrives with 100 open. Option 3
// pays the invoice and keeps 50 as credit, option 1 leaves the invoice alone and keeps the full
// 150.
TEST_F(KontoUmsatzTest, ACustomerAccountTakesTheWholeAmount)
{
    struct Fall
    {
        const char* name;
        int wahl;
        double gezahlt, guthaben; // on the invoice / as credit
    };
    const Fall faelle[] = {
        { "offsetting, rest as credit", 3, 100, 50 },
        { "all as credit", 1, 0, 150 },
    };
    int kunde = 700, zeilenID = 1200;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ++kunde;
        ++zeilenID;
        sql(QStringLiteral("insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (%1, %1, 'Kunde');").arg(kunde));
        // Customer and invoice share one number, which is why both queries below can use it.
        rechnung(kunde, kunde, 100);
        umsatz(zeilenID, 150);
        auto& m = dm(zeilenID);
        TOffeneRechnungenAuswahl a;
        // No single invoice is chosen; Kundenkonto marks the answer as the customer's account, and
        // the amounts are the sums over his open invoices, here one.
        a.RechnungsID = a.RechnungsNr = -1000;
        a.KundeID = kunde;
        a.Kundenkonto = true;
        a.Gesamtbetrag = a.OffenerBetrag = 100;
        a.AnzahlRechnungen = 1;
        ui::test::ModalScript modals;
        ui::test::MessageScript boxen;
        // The notice about the rest belongs to offsetting; with option 1 the credit was the choice
        // itself and no message is expected.
        if (f.wahl == 3)
            boxen.expect(QStringLiteral("Der Restbetrag wird als Guthaben des Kunden vermerkt"), ui::Ok);
        optionWaehlen(modals, QStringLiteral("FormZahlungseingangOptionen"), f.wahl);
        EXPECT_EQ(m.AuswahlBuchen(a, 150, 0), 1);
        m.Abschliessen(true);
        // coalesce is needed for option 1, where no row on the invoice exists and the sum would be
        // NULL.
        EXPECT_DOUBLE_EQ(
            wert(QStringLiteral("select coalesce(sum(AMOUNT), 0) from MOV_PAYMENTS where INVID = %1").arg(kunde))
                .toDouble(),
            f.gezahlt);
        EXPECT_DOUBLE_EQ(wert(QStringLiteral("select coalesce(sum(AMOUNT), 0) from MOV_PAYMENTS where INVID = -100 and "
                                             "CUSTID = %1")
                                  .arg(kunde))
                             .toDouble(),
            f.guthaben);
    }
}

// Before another invoice is searched, the rows the line already has must go, and the user is asked
// about that.
TEST_F(KontoUmsatzTest, ExistingRowsGoOnlyAfterTheQuestion)
{
    rechnung(97, KundeA, 40, zsVollstaendigBezahlt);
    umsatz(1300, 40, QStringLiteral("RE 97"), QStringLiteral("1"));
    zeilenZahlung(13001, 1300, 97, KundeA, 40);
    auto& m = dm(1300);
    TOffeneRechnungenAuswahl a;
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Sollen diese Positionen gelöscht werden?"), ui::No);
        EXPECT_EQ(m.RechnungKundenkontoSuchen(0, a), 0);
    }
    // Asked through the module, whose own transaction is still open at this point.
    EXPECT_EQ(m.AnzahlZahlungspositionen(1300), 1);
    {
        ui::test::MessageScript boxen;
        ui::test::ModalScript modals;
        boxen.expect(QStringLiteral("Sollen diese Positionen gelöscht werden?"), ui::Yes);
        // The picker is closed without a choice. The result is 0 as in the refusal above, yet the
        // rows have been deleted by then, so 0 does not mean that nothing changed.
        modals.on(QStringLiteral("FormZahlungseingangRechnungsUebersicht"), [](QDialog& d) { d.reject(); });
        EXPECT_EQ(m.RechnungKundenkontoSuchen(0, a), 0);
    }
    m.Abschliessen(true);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID = 1300")), 0);
    // The deletion also set the invoice back, since its one payment was among the rows.
    EXPECT_EQ(status(97), zsOffen);
}

// Invoice 98 already has a discount of 3 and a fee of 2, so 95 of 100 is open. The editor blocks
// the kinds that are taken; commission is still free, and payments and surcharges may occur
// repeatedly.
TEST_F(KontoUmsatzTest, TheEditorOffersOneDiscountCommissionAndFeePerInvoice)
{
    rechnung(98, KundeA, 100);
    zahlung(9800, 9800, 98, KundeA, 3, zpSkonto, Hausbank);
    zahlung(9801, 9801, 98, KundeA, 2, zpBankgebuehr, Hausbank);
    umsatz(1400, 95);
    auto& m = dm(1400);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_KontoUmsatzDetailKunde01"), [](QDialog& d) {
        auto& f = static_cast<TFO_KontoUmsatzDetailKunde01&>(d);
        TOffeneRechnungenAuswahl a = rechnungVonKundeA(98, 100, 95);
        f.RechnungUebernehmen(a);
        EXPECT_TRUE(f.ArtButton[zpZahlung]->isEnabled());
        EXPECT_FALSE(f.ArtButton[zpSkonto]->isEnabled());
        EXPECT_TRUE(f.ArtButton[zpZuschlag]->isEnabled());
        EXPECT_TRUE(f.ArtButton[zpProvision]->isEnabled());
        EXPECT_FALSE(f.ArtButton[zpBankgebuehr]->isEnabled());
        EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen")));
    });
    EXPECT_EQ(Neu(m, 95), 0);
}

// Two ways out of the editor that do not end in a plain payment on an open invoice: a credit for a
// customer, and an invoice that turns out to be paid already.
TEST_F(KontoUmsatzTest, TheEditorBooksCreditOrHandsAPaidInvoiceOn)
{
    umsatz(1500, 30);
    {
        auto& m = dm(1500);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FO_KontoUmsatzDetailKunde01"), [](QDialog& d) {
            auto& f = static_cast<TFO_KontoUmsatzDetailKunde01&>(d);
            f.cxRadioButtonKundenguthaben->setChecked(true);
            // Switching to credit is not enough; OK needs a valid customer, and the answer without
            // one must not enable it.
            EXPECT_FALSE(f.ActionOK->isEnabled());
            TOffeneRechnungenAuswahl a;
            a.KundeID = -1000; // no customer
            f.KundeUebernehmen(a);
            EXPECT_FALSE(f.ActionOK->isEnabled());
            a.KundeID = KundeA;
            f.KundeUebernehmen(a);
            EXPECT_TRUE(f.ActionOK->isEnabled());
            // Selected by the stored VAT code and not by position, so the order of the entries
            // does not matter.
            f.cxDBImageComboBoxMehrwertsteuer->setCurrentIndex(f.cxDBImageComboBoxMehrwertsteuer->findData(2));
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
        });
        EXPECT_EQ(Neu(m, 30), 1);
        m.Abschliessen(true);
    }
    const auto z = zeile(QStringLiteral("select INVID, CUSTID, AMOUNT, NOTES, VATCODE, FINANCIALACCOUNTING from "
                                        "MOV_PAYMENTS where BANKINGPAYMENTID = 1500"));
    // Credit is recorded under the invoice id -100, with the real customer in CUSTID.
    EXPECT_EQ(z.at(QStringLiteral("INVID")).toInt(), -100);
    EXPECT_EQ(z.at(QStringLiteral("CUSTID")).toInt(), KundeA);
    EXPECT_DOUBLE_EQ(z.at(QStringLiteral("AMOUNT")).toDouble(), 30);
    EXPECT_EQ(z.at(QStringLiteral("NOTES")).toString(), QStringLiteral("Guthaben des Kunden"));
    EXPECT_EQ(z.at(QStringLiteral("VATCODE")).toInt(), 2);
    EXPECT_EQ(z.at(QStringLiteral("FINANCIALACCOUNTING")).toInt(), 0);

    // a paid invoice chosen in the editor: the line's amount goes the way of a paid invoice
    rechnung(99, KundeA, 119, zsVollstaendigBezahlt);
    // Covers invoice 99 in full, so that the refund of 50 has a payment to reduce.
    zahlung(9900, 9900, 99, KundeA, 119, -1, Hausbank);
    umsatz(1501, -50);
    {
        auto& m = dm(1501);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FO_KontoUmsatzDetailKunde01"), [](QDialog& d) {
            auto& f = static_cast<TFO_KontoUmsatzDetailKunde01&>(d);
            TOffeneRechnungenAuswahl a = rechnungVonKundeA(99, 119, 0);
            f.RechnungUebernehmen(a); // closes the editor as confirmed
        });
        // -20 is just the amount proposed to the editor. For a paid invoice the whole amount of
        // the line is booked, so the row must carry -50.
        EXPECT_EQ(Neu(m, -20), 1);
        m.Abschliessen(true);
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID = 1501")), 1);
    EXPECT_DOUBLE_EQ(
        wert(QStringLiteral("select AMOUNT from MOV_PAYMENTS where BANKINGPAYMENTID = 1501")).toDouble(), -50);
    // 119 - 50 leaves 69 paid.
    EXPECT_EQ(status(99), zsTeilweiseBezahlt);
}

TEST_F(KontoUmsatzTest, ASuggestionIsDroppedWhenAnotherLineIsLoaded)
{
    rechnung(4712, KundeA, 50);
    umsatz(1600, 50, QStringLiteral("RE 4712"));
    umsatz(1601, 50, QStringLiteral("nichts"));
    auto& m = dm(1600);
    QString vorschlag;
    ASSERT_TRUE(m.VorschlagErmitteln(vorschlag));
    ASSERT_EQ(m.Vorschlagspositionen.size(), 1);
    // The same module loads the second line, as happens when moving on in the list; a new dm()
    // would start without a suggestion and prove nothing.
    ASSERT_TRUE(m.UmsatzLaden(1601));
    EXPECT_TRUE(m.Vorschlagspositionen.isEmpty());
    EXPECT_EQ(m.VorschlagEintragen(50), 1);
    m.Abschliessen(true);
    // Counts the whole table, as this test inserts no payment itself: a row on either line would
    // show.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS")), 0);
}

// Taking over an invoice counts as a change, so closing the editor without OK asks whether to
// save. Cancel keeps it open, No drops the input and Yes saves as OK would.
TEST_F(KontoUmsatzTest, ClosingTheChangedEditorAsksFirst)
{
    rechnung(96, KundeA, 100);
    umsatz(1700, 40);
    const QString frage = QStringLiteral("Möchten Sie diese Änderungen speichern?");
    {
        // Cancel keeps it open, No closes it without a row
        auto& m = dm(1700);
        ui::test::ModalScript modals;
        ui::test::MessageScript boxen;
        // The same question comes twice and the answers are used up in this order, one for each
        // reject() below.
        boxen.expect(frage, ui::Cancel).expect(frage, ui::No);
        modals.on(QStringLiteral("FO_KontoUmsatzDetailKunde01"), [](QDialog& d) {
            auto& f = static_cast<TFO_KontoUmsatzDetailKunde01&>(d);
            f.RechnungUebernehmen(rechnungVonKundeA(96, 100, 100));
            d.reject();
            // The first reject() was stopped by Cancel; the second one really closes.
            EXPECT_TRUE(d.isVisible());
            d.reject();
        });
        EXPECT_EQ(Neu(m, 40), 0);
        m.Abschliessen(true);
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID = 1700")), 0);
    }
    {
        // Yes saves
        auto& m = dm(1700);
        ui::test::ModalScript modals;
        ui::test::MessageScript boxen;
        boxen.expect(frage, ui::Yes);
        modals.on(QStringLiteral("FO_KontoUmsatzDetailKunde01"), [](QDialog& d) {
            auto& f = static_cast<TFO_KontoUmsatzDetailKunde01&>(d);
            f.RechnungUebernehmen(rechnungVonKundeA(96, 100, 100));
            d.reject();
        });
        // Although the dialog was left through reject(), the answer Yes makes it count as
        // confirmed, so the result is 1 and the row exists.
        EXPECT_EQ(Neu(m, 40), 1);
        m.Abschliessen(true);
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID = 1700")), 1);
        // 40 of 100 is paid.
        EXPECT_EQ(status(96), zsTeilweiseBezahlt);
    }
}
