// Statement lines made from payment groups, their re-evaluation and the paid sums.
#include "velmaro/receivables/tests/ZahlungenTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"
#include "velmaro/receivables/uZahlungsstatus.h"

using namespace zahlungen_test;

// Adds short queries on MOV_BANKINGPAYMENTS and MOV_PAYMENTS to the shared fixture, so that the
// tests can look at stored rows and not just at return codes. In these tests a return of 1 stands
// for success and 255 for a call that did nothing or failed.
class BankingPaymentTest : public ZahlungenTest
{
protected:
    // The condition is appended to the SQL as it stands; callers pass "1 = 1" to count the whole
    // table.
    int zeilen(const QString& where) const
    {
        return wert(QStringLiteral("select count(*) from MOV_BANKINGPAYMENTS where ") + where).toInt();
    }
    std::map<QString, QVariant> linie(int id) const
    {
        return zeile(QStringLiteral("select * from MOV_BANKINGPAYMENTS where ID = %1").arg(id));
    }
    // Maps a NULL link to 0, so an expected 0 means that the payment row belongs to no statement
    // line.
    int verknuepft(int zahlungID) const
    {
        const QVariant v
            = wert(QStringLiteral("select BANKINGPAYMENTID from MOV_PAYMENTS where ID = %1").arg(zahlungID));
        return v.isNull() ? 0 : v.toInt();
    }
};

TEST_F(BankingPaymentTest, AOneRowGroupOnAnOwnAccountGetsOneLine)
{
    rechnung(5001, KundeA, 100);
    zahlung(51001, 11, 5001, KundeA, 100, -1, Hausbank, QStringLiteral("2026-03-02"));
    int zeile = 0;
    // The 0 after group 11 means that there is no second group to link. The id of the line comes
    // back through the last argument.
    ASSERT_EQ(BankingPaymentZuMainPaymentIDErstellen(nullptr, 11, 0, zeile), 1);
    ASSERT_GT(zeile, 0);
    auto l = linie(zeile);
    EXPECT_EQ(l["CATEGORY"].toString(), "Zahlung vom Kunden");
    EXPECT_EQ(l["ALLOCATION"].toInt(), 1);
    EXPECT_EQ(l["BANKACCOUNT"].toInt(), Hausbank);
    EXPECT_EQ(l["BOOKINGDATE"].toDateTime().date(), QDate(2026, 3, 2));
    EXPECT_EQ(l["VALUTADATE"].toDateTime().date(), QDate(2026, 3, 2));
    EXPECT_EQ(l["RECIEVERNAME"].toString(), "Anna Amsel");
    EXPECT_EQ(l["PAYMENTTEXT"].toString(), "Zahlung automatisch erfasst");
    EXPECT_DOUBLE_EQ(l["AMOUNT"].toDouble(), 100.0);
    EXPECT_EQ(l["CURRENCY"].toString(), "EUR");
    EXPECT_EQ(l["INSERTUSER"].toInt(), 7);
    EXPECT_EQ(l["EDITUSER"].toInt(), 7);
    EXPECT_EQ(l["LOCATION"].toInt(), 1000);
    EXPECT_EQ(verknuepft(51001), zeile);

    // saving the group again refreshes the same line: its rows carry the line's id
    sql(QStringLiteral("update MOV_PAYMENTS set AMOUNT = 80 where ID = 51001;"));
    // The group now holds 80 + 20, so the line's amount stays 100 while its category changes from
    // a single payment to a split one.
    zahlung(51002, 11, 5001, KundeA, 20, -1, Hausbank, QStringLiteral("2026-03-02"));
    // The new row must carry the line's id before the second call, as it would when an existing
    // group is saved again. The expectations below then prove that no second line appears.
    sql(QStringLiteral("update MOV_PAYMENTS set BANKINGPAYMENTID = %1 where ID = 51002;").arg(zeile));
    int wieder = 0;
    ASSERT_EQ(BankingPaymentZuMainPaymentIDErstellen(nullptr, 11, 0, wieder), 1);
    EXPECT_EQ(wieder, zeile);
    EXPECT_EQ(zeilen(QStringLiteral("1 = 1")), 1);
    l = linie(zeile);
    EXPECT_EQ(l["CATEGORY"].toString(), "Splittbuchung");
    EXPECT_DOUBLE_EQ(l["AMOUNT"].toDouble(), 100.0);
    EXPECT_EQ(verknuepft(51002), zeile);
}

TEST_F(BankingPaymentTest, ACashGroupGetsNoLine)
{
    rechnung(5002, KundeA, 100);
    // The account argument is 0 here, where the test above passes Hausbank. That is what makes
    // this a cash group.
    zahlung(52001, 12, 5002, KundeA, 100, -1, 0);
    // A value that no real id would have shows that the call leaves the output argument untouched
    // when it makes no line.
    int zeile = -5;
    EXPECT_EQ(BankingPaymentZuMainPaymentIDErstellen(nullptr, 12, 0, zeile), 255);
    EXPECT_EQ(zeile, -5);
    EXPECT_EQ(zeilen(QStringLiteral("1 = 1")), 0);
    EXPECT_EQ(verknuepft(52001), 0);
    // an unknown group likewise
    EXPECT_EQ(BankingPaymentZuMainPaymentIDErstellen(nullptr, 999, 0, zeile), 255);
}

TEST_F(BankingPaymentTest, CategoryReceiverAndAmountFollowTheCountedRows)
{
    // One case of the table below. The rows are packed into a string, with semicolons between rows
    // and commas between the four values of a row, and are taken apart in the loop.
    struct Fall
    {
        const char* name;
        QString zeilen; // rows: invoice, customer, amount, kind
        const char* kategorie;
        const char* empfaenger;
        double betrag;
    };
    // Kind -1 is an ordinary payment. Kinds 1, 3 and 4 (discount, commission, fee) neither add to
    // the amount nor count as rows for the category, so 50 with 5, 3 and 2 beside it stays a
    // single payment of 50. Kind 2, the surcharge, does both: 50 + 5 gives a split booking of 55.
    // The receiver is named only when the counted rows share one known customer.
    const Fall faelle[] = {
        { "three invoices of one customer", "5101,501,10,-1;5102,501,20,-1;5103,501,30,-1", "Splittbuchung",
            "Anna Amsel", 60 },
        { "two customers", "5101,501,10,-1;5104,502,20,-1", "Splittbuchung", "(keine Angabe)", 30 },
        { "discount, commission and fee left out", "5101,501,50,-1;5101,501,5,1;5101,501,3,3;5101,501,2,4",
            "Zahlung vom Kunden", "Anna Amsel", 50 },
        { "a surcharge counts", "5101,501,50,-1;5101,501,5,2", "Splittbuchung", "Anna Amsel", 55 },
        { "credit without a customer", "-100,0,40,-1", "Zahlung vom Kunden", "(keine Angabe)", 40 },
    };
    rechnung(5101, KundeA, 100);
    rechnung(5102, KundeA, 100);
    rechnung(5103, KundeA, 100);
    rechnung(5104, KundeB, 100);
    int gruppe = 20, id = 53000;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Each case gets its own group number, because the rows of earlier cases stay in the table
        // and would otherwise be counted again.
        ++gruppe;
        std::vector<int> ids;
        for (const QString& z : f.zeilen.split(QLatin1Char(';'))) {
            const QStringList w = z.split(QLatin1Char(','));
            ids.push_back(++id);
            zahlung(id, gruppe, w[0].toInt(), w[1].toInt(), w[2].toDouble(), w[3].toInt());
        }
        int zeile = 0;
        ASSERT_EQ(BankingPaymentZuMainPaymentIDErstellen(nullptr, gruppe, 0, zeile), 1);
        auto l = linie(zeile);
        EXPECT_EQ(l["CATEGORY"].toString(), f.kategorie);
        EXPECT_EQ(l["RECIEVERNAME"].toString(), f.empfaenger);
        EXPECT_DOUBLE_EQ(l["AMOUNT"].toDouble(), f.betrag);
        EXPECT_EQ(l["ALLOCATION"].toInt(), 1);
        // every row of the group, whatever its kind, is linked
        for (int z : ids)
            EXPECT_EQ(verknuepft(z), zeile);
    }
}

// The money and its discount lie in two groups here. Both are linked to one line, but the discount
// of 5 adds nothing, so the line's amount and its paid sum are both 95.
TEST_F(BankingPaymentTest, ASecondGroupIsLinkedToTheSameLine)
{
    rechnung(5201, KundeA, 100);
    zahlung(54001, 31, 5201, KundeA, 95);
    zahlung(54002, 32, 5201, KundeA, 5, zpSkonto);
    int zeile = 0;
    ASSERT_EQ(BankingPaymentZuMainPaymentIDErstellen(nullptr, 31, 32, zeile), 1);
    EXPECT_EQ(verknuepft(54001), zeile);
    EXPECT_EQ(verknuepft(54002), zeile);
    EXPECT_DOUBLE_EQ(linie(zeile)["AMOUNT"].toDouble(), 95.0);
    EXPECT_DOUBLE_EQ(BereitsGezahltenBetragZurHauptzahlungErmitteln(nullptr, zeile), 95.0);
}

TEST_F(BankingPaymentTest, AGivenTransactionIsNeitherCommittedNorRolledBack)
{
    rechnung(5301, KundeA, 100);
    zahlung(55001, 41, 5301, KundeA, 100);
    // The caller owns this transaction: the function may work in it, but must leave it open for
    // the caller to end.
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    t.setIsolation(fb::Isolation::Concurrency);
    int zeile = 0;
    ASSERT_EQ(BankingPaymentZuMainPaymentIDErstellen(&t, 41, 0, zeile), 1);
    EXPECT_TRUE(t.started());
    // The helpers read outside t and so cannot see its uncommitted work. A count of 0 here and of
    // 1 after the commit proves that the function did not commit by itself.
    EXPECT_EQ(zeilen(QStringLiteral("1 = 1")), 0);
    EXPECT_EQ(verknuepft(55001), 0);
    t.commit();
    EXPECT_EQ(zeilen(QStringLiteral("1 = 1")), 1);
    EXPECT_EQ(verknuepft(55001), zeile);
}

TEST_F(BankingPaymentTest, ReEvaluatingALineAfterItsRowsChanged)
{
    // One line of 100 with the rows linked to it, and what should be left after re-evaluation.
    // When zeileBleibt is false, the last two fields are not looked at.
    struct Fall
    {
        const char* name;
        int konto;
        const char* text;
        QString zeilen; // amounts of linked rows with their kind
        bool zeileBleibt;
        const char* kategorie;
        int zuordnung;
    };
    // ALLOCATION is 0 with no rows, 1 when the rows cover the line's 100 and 2 when they fall
    // short: 50 + 49.99 = 99.99 gives 2, 60 + 40 gives 1. A linked discount makes the category a
    // split booking here, unlike when a line is first made from a group. A line without rows is
    // deleted only if it has account -100; on a real account it stays with category "Keine".
    const Fall faelle[] = {
        { "all rows deleted", Hausbank, "vom Konto", "", true, "Keine", 0 },
        { "all rows of a line of no account deleted", -100, "vom Konto", "", false, "", 0 },
        { "rows summing one cent short", Hausbank, "vom Konto", "50,-1;49.99,-1", true, "Splittbuchung", 2 },
        { "rows covering the line", Hausbank, "vom Konto", "60,-1;40,-1", true, "Splittbuchung", 1 },
        { "one row plus a discount", Hausbank, "vom Konto", "100,-1;3,1", true, "Splittbuchung", 1 },
        { "one row", Hausbank, "vom Konto", "99.99,-1", true, "Zahlung vom Kunden", 2 },
    };
    rechnung(5401, KundeA, 200);
    int id = 56000, linieID = 600;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ++linieID;
        // Every case starts from the same stored state, a single payment fully assigned, so a
        // changed category or allocation must come from the re-evaluation.
        sql(QStringLiteral("insert into MOV_BANKINGPAYMENTS (ID, BANKACCOUNT, AMOUNT, PAYMENTTEXT, CATEGORY, "
                           "ALLOCATION) values (%1, %2, 100, '%3', 'Zahlung vom Kunden', 1);")
                .arg(linieID)
                .arg(f.konto)
                .arg(QString::fromUtf8(f.text)));
        if (!f.zeilen.isEmpty())
            for (const QString& z : f.zeilen.split(QLatin1Char(';'))) {
                const QStringList w = z.split(QLatin1Char(','));
                ++id;
                // The row id also serves as the group number, so each row is a group of its own.
                // What ties the rows together is the link to the line set next.
                zahlung(id, id, 5401, KundeA, w[0].toDouble(), w[1].toInt());
                sql(QStringLiteral("update MOV_PAYMENTS set BANKINGPAYMENTID = %1 where ID = %2;")
                        .arg(linieID)
                        .arg(id));
            }
        ASSERT_EQ(BankingPaymentInhaltPruefen(nullptr, linieID), 1);
        ASSERT_EQ(zeilen(QStringLiteral("ID = %1").arg(linieID)), f.zeileBleibt ? 1 : 0);
        // A deleted line has no columns left to compare.
        if (!f.zeileBleibt)
            continue;
        auto l = linie(linieID);
        EXPECT_EQ(l["CATEGORY"].toString(), f.kategorie);
        EXPECT_EQ(l["ALLOCATION"].toInt(), f.zuordnung);
        EXPECT_DOUBLE_EQ(l["AMOUNT"].toDouble(), 100.0); // the amount stays
        EXPECT_EQ(l["EDITUSER"].toInt(), 7);
    }
    EXPECT_EQ(BankingPaymentInhaltPruefen(nullptr, 99999), 255);
}

TEST_F(BankingPaymentTest, ALineListIsReEvaluatedInOneTransaction)
{
    // Neither line has any payment rows, so a successful re-evaluation must turn both to "Keine"
    // and 0. Their stored values differ from that on purpose, which makes a change visible.
    sql(QStringLiteral("insert into MOV_BANKINGPAYMENTS (ID, BANKACCOUNT, AMOUNT, CATEGORY, ALLOCATION) values (701, "
                       "9001, 100, 'Zahlung vom Kunden', 1);"
                       "insert into MOV_BANKINGPAYMENTS (ID, BANKACCOUNT, AMOUNT, CATEGORY, ALLOCATION) values (702, "
                       "9001, 100, 'Zahlung vom Kunden', 1);"));
    // An empty list has nothing to do and counts as success.
    EXPECT_EQ(BankingPaymentsAktualisieren(nullptr, {}), 1);
    // the unknown line ends the run and nothing is kept
    EXPECT_EQ(BankingPaymentsAktualisieren(nullptr, { 701, 99999, 702 }), 255);
    EXPECT_EQ(linie(701)["CATEGORY"].toString(), "Zahlung vom Kunden");
    EXPECT_EQ(BankingPaymentsAktualisieren(nullptr, { 701, 702 }), 1);
    EXPECT_EQ(linie(701)["CATEGORY"].toString(), "Keine");
    EXPECT_EQ(linie(702)["ALLOCATION"].toInt(), 0);
}

TEST_F(BankingPaymentTest, ALineFromTheBankKeepsWhatTheBankSaid)
{
    rechnung(5501, KundeA, 100);
    // This line differs from the payment row below in account, date, amount and receiver spelling.
    // Each expectation can therefore tell whether the bank's value was kept or overwritten.
    sql(QStringLiteral("insert into MOV_BANKINGPAYMENTS (ID, BANKACCOUNT, AMOUNT, PAYMENTTEXT, RECIEVERNAME, "
                       "BOOKINGDATE, VALUTADATE, CATEGORY, ALLOCATION) values (801, 9002, 100, 'RE 5501 Amsel', "
                       "'A. AMSEL', '2026-02-27', '2026-02-28', 'Keine', 0);"));
    zahlung(57001, 51, 5501, KundeA, 60, -1, Hausbank, QStringLiteral("2026-03-04"));
    sql(QStringLiteral("update MOV_PAYMENTS set BANKINGPAYMENTID = 801 where ID = 57001;"));
    int zeile = 0;
    ASSERT_EQ(BankingPaymentZuMainPaymentIDErstellen(nullptr, 51, 0, zeile), 1);
    EXPECT_EQ(zeile, 801);
    auto l = linie(801);
    EXPECT_DOUBLE_EQ(l["AMOUNT"].toDouble(), 100.0);
    EXPECT_EQ(l["BANKACCOUNT"].toInt(), Sparkasse);
    EXPECT_EQ(l["PAYMENTTEXT"].toString(), "RE 5501 Amsel");
    EXPECT_EQ(l["RECIEVERNAME"].toString(), "A. AMSEL");
    EXPECT_EQ(l["BOOKINGDATE"].toDateTime().date(), QDate(2026, 2, 27));
    EXPECT_EQ(l["VALUTADATE"].toDateTime().date(), QDate(2026, 2, 28));
    EXPECT_EQ(l["CATEGORY"].toString(), "Zahlung vom Kunden");
    EXPECT_EQ(l["ALLOCATION"].toInt(), 2); // 60.00 of 100.00 assigned
    EXPECT_EQ(l["EDITUSER"].toInt(), 7);
}

TEST_F(BankingPaymentTest, PaidSums)
{
    rechnung(5601, KundeA, 100);
    rechnung(5602, KundeA, 100);
    // Without any payment row the sum must come back as 0, not as an error or an empty value.
    EXPECT_EQ(BereitsGezahltenBetragZurRechnungErmitteln(nullptr, 5601, true), 0.0);
    zahlung(58001, 61, 5601, KundeA, 60.10);
    zahlung(58002, 61, 5601, KundeA, 5, zpZuschlag);
    zahlung(58003, 62, 5601, KundeA, 4.90, zpSkonto);
    // The last argument decides whether surcharges count. With true the sum is 60.10 + 5 + 4.90 =
    // 70.
    EXPECT_DOUBLE_EQ(BereitsGezahltenBetragZurRechnungErmitteln(nullptr, 5601, true), 70.0);
    // With false the surcharge of 5 drops out and 60.10 + 4.90 = 65 remains. The discount counts
    // in both cases, since it settles part of the invoice.
    EXPECT_DOUBLE_EQ(BereitsGezahltenBetragZurRechnungErmitteln(nullptr, 5601, false), 65.0);

    sql(QStringLiteral("insert into MOV_BANKINGPAYMENTS (ID, BANKACCOUNT, AMOUNT) values (901, 9001, 100);"
                       "insert into MOV_BANKINGPAYMENTS (ID, BANKACCOUNT, AMOUNT) values (902, 9001, 100);"));
    EXPECT_EQ(BereitsGezahltenBetragZurHauptzahlungErmitteln(nullptr, 902), 0.0);
    zahlung(58011, 63, 5602, KundeA, 33.33);
    zahlung(58012, 63, 5602, KundeA, 33.34);
    zahlung(58013, 63, 5602, KundeA, 1, zpSkonto);
    zahlung(58014, 63, 5602, KundeA, 1, zpProvision);
    zahlung(58015, 63, 5602, KundeA, 1, zpBankgebuehr);
    zahlung(58016, 63, 5602, KundeA, 2, zpZuschlag);
    sql(QStringLiteral("update MOV_PAYMENTS set BANKINGPAYMENTID = 901 where MAINPAYMENTID = 63;"));
    // For a statement line the rule differs from that for an invoice: the surcharge counts, but
    // discount, commission and fee do not. So 33.33 + 33.34 + 2 = 68.67, although all six rows are
    // linked.
    EXPECT_DOUBLE_EQ(BereitsGezahltenBetragZurHauptzahlungErmitteln(nullptr, 901), 68.67);

    // the customer's number and name
    int nummer = 0;
    QString name;
    ASSERT_NE(FO_ZahlungenDM(), nullptr);
    EXPECT_TRUE(FO_ZahlungenDM()->KundenNrNameHolen(KundeB, nummer, name));
    EXPECT_EQ(nummer, 10502);
    EXPECT_EQ(name, "Bernd Bussard");
    EXPECT_FALSE(FO_ZahlungenDM()->KundenNrNameHolen(4711, nummer, name));
}

TEST_F(BankingPaymentTest, WithoutAConnectionTheModuleCannotBeMade)
{
    // Drops the module that earlier tests may have created. Otherwise the call below could use the
    // existing one and never try to build it without a connection.
    FO_ZahlungenDMFreigeben();
    TDataModuleMain* haupt = DataModuleMain;
    DataModuleMain = nullptr;
    {
        // Stands in for the user: the error box is expected with this text and answered with Ok.
        // The inner block ends the script before the main module is put back.
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Fehler beim Erzeugen von FO_ZahlungenDM!"), ui::Ok);
        int zeile = 0;
        // EXPECT rather than ASSERT, because an ASSERT would leave the test at once and skip the
        // line that restores DataModuleMain for the tests after it.
        EXPECT_EQ(BankingPaymentZuMainPaymentIDErstellen(nullptr, 1, 0, zeile), 255);
    }
    DataModuleMain = haupt;
}
