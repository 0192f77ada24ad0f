// Payments the engine books itself, on the client database; the rows are read back through an
// attachment of its own.
#include "velmaro/documents/engine/testing/KopfTest.h"

#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uGlobalTeile.h"

using namespace vorgang_test;

// These tests book payments through the engine and check the stored rows and the invoice state.
// SetUp seeds invoice 3001 over 100.00 with 30.00 already paid, so 70.00 is the open amount
// several cases work with. Each test adds its own rows, calls a booking method of the engine and
// counts the result with zahlungen and zahl, which see committed rows. The last two tests run a
// second engine on a second connection against the same invoice. Services replaced by a test are
// shared with the engine, so the tests set them back to null.
class VorgangZahlungenTest : public KopfTest
{
protected:
    void SetUp() override
    {
        KopfTest::SetUp();
        // A skipped or failed base SetUp may leave no database behind, so nothing below may run in
        // that case.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Cash bookings are expected under this cash book: the row for invoice 3101 must carry
        // CASHBOOKID 3.
        Global->User->KassenbuchID = 3;
        sql(QStringLiteral(
            "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, STATE, LABEL) values (9001, 1, 'Hausbank');"
            "insert into MOV_INVOICES (ID, INVNO, CUSTID, TOTALGROSS, PAYSTATE, PAYCONDITION, LOCATION) values (3001, "
            "3001, 501, 100, 20, 11, 1);"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, AMOUNT) values (3011, 1, 3001, 501, 30);"));
    }
    // The condition is pasted into the SQL text as it stands, so it must be a complete where
    // expression; "1 = 1" counts the whole table.
    int zahlungen(const QString& bedingung) const
    {
        return zahl(QStringLiteral("select count(*) from MOV_PAYMENTS where ") + bedingung);
    }
};

TEST_F(VorgangZahlungenTest, ACustomersCreditsAreOffsetAgainstTheOpenInvoice)
{
    struct Fall
    {
        const char* name;
        const char* guthaben; // credit rows
        ui::Button antwort;
        int zeilenDanach, statusDanach;
    };
    // Both accepted cases cover the open 70.00 and end at state 30. 20 + 50 fits exactly, so the
    // two credit rows are reused and three rows remain in total. 80 is too much, so the credit is
    // split and one row is added, again giving three. Declined, the payment and the credit stay as
    // two rows.
    const Fall faelle[] = {
        { "two credits used up", "(3021, 5, -100, 501, 20, '2026-02-01', 0),(3022, 6, -100, 501, 50, '2026-02-02', 0)",
            ui::Yes, 3, 30 },
        { "one credit keeps a remainder", "(3021, 5, -100, 501, 80, '2026-02-01', 9001)", ui::Yes, 3, 30 },
        { "declined", "(3021, 5, -100, 501, 80, '2026-02-01', 9001)", ui::No, 2, 20 },
    };
    TDataModuleVorgaenge& e = engine();
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The cases share invoice 3001, so the rows and the state left by the previous case are
        // put back first.
        QString s = QStringLiteral("delete from MOV_PAYMENTS where ID <> 3011; update MOV_INVOICES set PAYSTATE = 20 "
                                   "where ID = 3001;");
        // Splitting at "),(" leaves an opening bracket on the first piece and a closing one on the
        // last. Both are stripped, so each piece becomes the value list of its own insert.
        for (const QString& z : QString::fromLatin1(f.guthaben).split(QStringLiteral("),(")))
            s += QStringLiteral("insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, AMOUNT, PAYDATE, "
                                "ACCOUNTNOID) values (")
                + QString(z).remove(QLatin1Char('(')).remove(QLatin1Char(')')) + QStringLiteral(");");
        sql(s);
        // GuthabenDesKundenVerrechnen receives just the customer number; the invoice to offset
        // against is the one opened here.
        bearbeiten(vaRechnung, e.IBOQueryMOV_INVOICES, 3001);
        e.IBOQueryMOV_INVOICES.post();
        {
            ui::test::MessageScript boxen;
            boxen.expect(QStringLiteral("Dieser Kunde hat ein Guthaben"), f.antwort);
            e.GuthabenDesKundenVerrechnen(501);
            // An assertion that stops the test, because first() on an empty list is not allowed.
            ASSERT_EQ(boxen.shown().size(), 1);
            EXPECT_EQ(boxen.shown().first().caption, QStringLiteral("Guthaben vorhanden"));
        }
        // The offset is still uncommitted at this point, and the checks read through another
        // attachment.
        e.IB_TransactionVorgang.commit();
        EXPECT_EQ(zahlungen(QStringLiteral("1 = 1")), f.zeilenDanach);
        EXPECT_EQ(zahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 3001")), f.statusDanach);
    }
    // the last split: 10.00 stays credit, 70.00 in a new group with the credit's date and account
    sql(QStringLiteral("delete from MOV_PAYMENTS where ID <> 3011; update MOV_INVOICES set PAYSTATE = 20 where ID = "
                       "3001; insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, AMOUNT, PAYDATE, "
                       "ACCOUNTNOID) values (3021, 5, -100, 501, 80, '2026-02-01', 9001);"));
    bearbeiten(vaRechnung, e.IBOQueryMOV_INVOICES, 3001);
    e.IBOQueryMOV_INVOICES.post();
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Guthaben"), ui::Yes);
        e.GuthabenDesKundenVerrechnen(501);
    }
    e.IB_TransactionVorgang.commit();
    // The credit row itself is reduced, 80 - 70 = 10, and keeps INVID -100, the value the credit
    // rows are inserted with.
    pruefen(
        zeile(QStringLiteral("select * from MOV_PAYMENTS where ID = 3021")), { { "INVID", -100 }, { "AMOUNT", 10.0 } });
    // The new row has a generated ID, so it is found by excluding the two known ones.
    pruefen(zeile(QStringLiteral("select * from MOV_PAYMENTS where INVID = 3001 and ID not in (3011, 3021)")),
        { { "AMOUNT", 70.0 }, { "PAYDATE", QDate(2026, 2, 1) }, { "ACCOUNTNOID", 9001 }, { "CASHBOOKID", 0 },
            { "NOTES", "Verrechnetes Guthaben (automatisch erfasst)" }, { "EMPLNAME", "Muster" } });
    // Group 5 belongs to the remaining credit; the amount moved to the invoice must not stay in
    // it.
    EXPECT_NE(zahl(QStringLiteral("select MAINPAYMENTID from MOV_PAYMENTS where INVID = 3001 and ID not in (3011, "
                                  "3021)")),
        5);
}

TEST_F(VorgangZahlungenTest, AnInvoiceIsSetPaidInOneStep)
{
    // 3101 is unpaid with payment condition 13, 3102 is covered but still in state 10, 3103 is
    // unpaid and 3104 has 60 of 100 paid. Option 50 holds the account that the origin dialog is
    // expected to propose.
    sql(QStringLiteral(
        "insert into MOV_INVOICES (ID, INVNO, CUSTID, TOTALGROSS, PAYSTATE, PAYCONDITION, LOCATION) values (3101, "
        "3101, 501, 119, 10, 13, 1);"
        "insert into MOV_INVOICES (ID, INVNO, CUSTID, TOTALGROSS, PAYSTATE, PAYCONDITION, LOCATION) values (3102, "
        "3102, 501, 100, 10, 11, 1);"
        "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, AMOUNT) values (3111, 1, 3102, 501, 100);"
        "insert into MOV_INVOICES (ID, INVNO, CUSTID, TOTALGROSS, PAYSTATE, PAYCONDITION, LOCATION) values (3103, "
        "3103, 501, 100, 10, 11, 1);"
        "insert into MOV_INVOICES (ID, INVNO, CUSTID, TOTALGROSS, PAYSTATE, PAYCONDITION, LOCATION) values (3104, "
        "3104, 501, 100, 10, 11, 1);"
        "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, AMOUNT) values (3112, 2, 3104, 501, 60);"
        "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (50, '9001') matching (ID);"));
    TDataModuleVorgaenge& e = engine();
    QList<int> vorgaben, gruppen;
    // Returning -1 plays a user who cancels the choice of origin.
    VorgaengeDienste().ZahlungsherkunftAuswaehlen = [&vorgaben](int vorgabe) {
        vorgaben << vorgabe;
        return -1;
    };
    VorgaengeDienste().BankingPaymentZuMainPaymentIDErstellen
        = [&gruppen](fb::Transaction&, int g1, int g2) { gruppen << g1 << g2; };
    struct Fall
    {
        const char* name;
        int rechnung, konto;
        double zuschlag, skonto, betrag;
        int ergebnis, neueZeilen, status;
    };
    // Account -1000 leaves the origin open: 3101 then books cash, 3103 asks. Both cases on 3103
    // use the same invoice, so the cancelled one has to leave it untouched for the next. There 97
    // paid and 3 discount reach 100, and the surcharge of 5 is a third row.
    const Fall faelle[] = {
        { "a term paid on the spot books cash", 3101, -1000, 0, 0, 0, 1, 1, 30 },
        { "payments already cover the total", 3102, -1000, 0, 0, 0, 1, 0, 30 },
        { "the origin dialog cancelled", 3103, -1000, 0, 0, 0, 0, 0, 10 },
        { "surcharge and cash discount", 3103, 9001, 5, 3, 97, 1, 3, 30 },
        // earlier payments count: 60 + 40 reach the total
        { "the rest of an invoice", 3104, 9001, 0, 0, 40, 1, 1, 30 },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QString bedingung = QStringLiteral("INVID = %1").arg(f.rechnung);
        const int vorher = zahlungen(bedingung);
        e.Vorgangsart = vaKeiner;
        EXPECT_EQ(e.Versteckt_RechnungAufBezahltSetzen(
                      f.rechnung, f.konto, 0, 0, 0, 0, 0, nullptr, f.zuschlag, f.skonto, f.betrag),
            f.ergebnis);
        // No commit is made here, so the booking must have committed by itself to be counted. The
        // difference is compared because 3102 and 3104 start with a payment.
        EXPECT_EQ(zahlungen(bedingung), vorher + f.neueZeilen);
        EXPECT_EQ(zahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = %1").arg(f.rechnung)), f.status);
    }
    // The dialog came up once, for the cancelled case; 3102 needed no origin because nothing was
    // left to pay.
    EXPECT_EQ(vorgaben, QList<int> { 9001 });
    // An amount of 0 was passed, so the whole open total of 119.00 is booked, to the cash book and
    // not to an account.
    pruefen(zeile(QStringLiteral("select * from MOV_PAYMENTS where INVID = 3101")),
        { { "AMOUNT", 119.0 }, { "ACCOUNTNOID", 0 }, { "CASHBOOKID", 3 }, { "PAYCONDITION", 13 },
            { "NOTES", "Zahlung zur Rechnung-Nr.: 3101 (automatisch erfasst)" }, { "PAYDATE", Heute },
            { "EMPLID", Mitarbeiter }, { "FINANCIALACCOUNTING", QVariant() } });
    // payment and surcharge share a group, the discount has its own; the surcharge is not paid
    pruefen(zeile(QStringLiteral("select * from MOV_PAYMENTS where INVID = 3103 and FINANCIALACCOUNTING = 2")),
        { { "AMOUNT", 5.0 }, { "NOTES", "Zuschlag zur Rechnung-Nr.: 3103 (automatisch erfasst)" }, { "CASHBOOKID", 0 },
            { "PAYCONDITION", QVariant() } });
    EXPECT_EQ(zahl(QStringLiteral("select count(distinct MAINPAYMENTID) from MOV_PAYMENTS where INVID = 3103")), 2);
    EXPECT_EQ(zahl(QStringLiteral("select MAINPAYMENTID from MOV_PAYMENTS where INVID = 3103 and FINANCIALACCOUNTING "
                                  "= 2")),
        zahl(QStringLiteral("select MAINPAYMENTID from MOV_PAYMENTS where INVID = 3103 and FINANCIALACCOUNTING is "
                            "null")));
    // 97 + 3 = 100; counting the surcharge would give 105.
    EXPECT_DOUBLE_EQ(e.GezahltenBetragRechnungHolen(3103, 501), 100.0);
    e.IB_TransactionVorgang.rollback();
    EXPECT_EQ(gruppen.size(), 6); // three bookings with payment rows, two groups each
    // Both functions hold references to local lists of this test and must not outlive them.
    VorgaengeDienste().ZahlungsherkunftAuswaehlen = nullptr;
    VorgaengeDienste().BankingPaymentZuMainPaymentIDErstellen = nullptr;
}

TEST_F(VorgangZahlungenTest, AnInvoiceAnotherWorkstationHoldsIsNotBookedTwice)
{
    TDataModuleVorgaenge& a = engine();
    // False means that nobody else holds the invoice; the call also locks it for A, which is what
    // stops B below.
    EXPECT_FALSE(a.RechnungDatenSatzInBearbeitung(3001, nullptr, true));
    auto verbindungB = zweiteVerbindung();
    TDataModuleVorgaenge b(*verbindungB);
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Versteckt_RechnungAufBezahltSetzen:"), ui::Ok);
        // 255 is the result for an invoice that is locked elsewhere.
        EXPECT_EQ(b.Versteckt_RechnungAufBezahltSetzen(3001, 9001, 0, 0, 0, 0, 0, nullptr, 0, 0, 0), 255);
    }
    // The rollback releases A's lock, so B's second attempt can succeed.
    a.IB_TransactionVorgang.rollback();
    EXPECT_EQ(zahlungen(QStringLiteral("INVID = 3001")), 1);
    // once A is done, B books the rest
    EXPECT_EQ(b.Versteckt_RechnungAufBezahltSetzen(3001, 9001, 0, 0, 0, 0, 0, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(zahlungen(QStringLiteral("INVID = 3001")), 2);
    EXPECT_EQ(zahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 3001")), 30);
}

TEST_F(VorgangZahlungenTest, TwoWorkstationsSettingOneInvoicePaidAtOnceBookItOnce)
{
    TDataModuleVorgaenge& a = engine();
    auto verbindungB = zweiteVerbindung();
    TDataModuleVorgaenge b(*verbindungB);
    // A start value that no booking returns here shows whether the hook ran at all.
    int ergebnisB = -1;
    // B sets the invoice paid while A has booked its rows and not yet committed them
    VorgaengeDienste().BankingPaymentZuMainPaymentIDErstellen = [&](fb::Transaction&, int, int) {
        // The call is nested in A's own booking, so B meets A's uncommitted rows without threads
        // or timing. B's message box is answered by the script opened around A's call.
        ergebnisB = b.Versteckt_RechnungAufBezahltSetzen(3001, 9001, 0, 0, 0, 0, 0, nullptr, 0, 0, 0);
    };
    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Versteckt_RechnungAufBezahltSetzen:"), ui::Ok);
        EXPECT_EQ(a.Versteckt_RechnungAufBezahltSetzen(3001, 9001, 0, 0, 0, 0, 0, nullptr, 0, 0, 0), 1);
    }
    VorgaengeDienste().BankingPaymentZuMainPaymentIDErstellen = nullptr;
    EXPECT_EQ(ergebnisB, 255);
    // The refused call must end its own transaction, otherwise B would go on holding it.
    EXPECT_FALSE(b.IB_TransactionVorgang.started());
    EXPECT_EQ(zahlungen(QStringLiteral("INVID = 3001")), 2);
    // 100 - 30 = 70, booked once.
    EXPECT_EQ(zahlungen(QStringLiteral("INVID = 3001 and AMOUNT = 70")), 1);
    EXPECT_EQ(zahl(QStringLiteral("select PAYSTATE from MOV_INVOICES where ID = 3001")), 30);
}
