/*
 * Prepares the client database for the receivables tests and writes invoice and payment rows on
 * request. SetUp lets the base fixture build the database first, then fills in the user, the
 * location and the master data; TearDown runs the other way round. The row helpers put their
 * arguments into SQL text and run it through sql, so a test arranges its data before it opens a
 * dialog. An invoice takes its name from the customer row, which is why the customers have to be
 * there first.
 */
#include "velmaro/receivables/tests/ZahlungenTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"

#include <QDir>

namespace zahlungen_test {

void bildSichern(QWidget& fenster, const QString& name)
{
    // The temp folder is used when the variable is not set; mkpath also succeeds when the folder
    // already exists.
    const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(ordner);
    EXPECT_TRUE(ui::test::grabTo(&fenster, ordner + QLatin1Char('/') + name + QStringLiteral(".png")));
}

void ZahlungenTest::SetUp()
{
    ClientDatenbankTest::SetUp();
    // A skip or fatal failure in the base returns from the base's SetUp alone, so it is asked for
    // here before Global and the database are used.
    if (IsSkipped() || HasFatalFailure())
        return;
    Global->User->ID = 7;
    Global->Location->ID = 1000;
    // The account rows use "update or insert" and so also work where the ID is already taken; the
    // two customers are plain inserts and need free IDs.
    sql(QStringLiteral(
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (501, 10501, 'Anna Amsel');"
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (502, 10502, 'Bernd Bussard');"
        "update or insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, LABEL, ONLINE) values (0, 2, 1, 'Kasse', "
        "0) matching (ID);"
        "update or insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, LABEL, ONLINE) values (-100, 2, 1, "
        "'(kein Konto)', 1) matching (ID);"
        "update or insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, LABEL, ONLINE) values (9001, 2, 1, "
        "'Hausbank', 0) matching (ID);"
        "update or insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, STATE, LABEL, ONLINE) values (9002, 2, 1, "
        "'Sparkasse', 0) matching (ID);"
        "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (54, 'EUR') matching (ID);"));
}

void ZahlungenTest::TearDown()
{
    // The receivables data module is released while the base fixture is still up; the base
    // teardown comes last.
    FO_ZahlungenDMFreigeben();
    ClientDatenbankTest::TearDown();
}

void ZahlungenTest::rechnung(int id, int kunde, double brutto, int status) const
{
    // %1 appears twice, so the invoice number equals the ID. LOCKED = 10 makes the invoice an
    // issued one; a test that needs a draft sets it to 0 afterwards. The amount is written with a
    // point and two decimals, 364.87 for instance.
    sql(QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, TOTALGROSS, PAYSTATE, LOCKED, "
                       "LOCATION) values (%1, %1, '2026-03-01', %2, (select NAME1 from BAS_CUSTOMERS where ID = %2), "
                       "%3, %4, 10, 1);")
            .arg(id)
            .arg(kunde)
            .arg(brutto, 0, 'f', 2)
            .arg(status));
}

void ZahlungenTest::zahlung(
    int id, int gruppe, int rechnungID, int kunde, double betrag, int art, int konto, const QString& datum) const
{
    // A negative art becomes SQL null, the mark of a plain payment, which the tests look for with
    // "FINANCIALACCOUNTING is null".
    sql(QStringLiteral("insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, CUSTID, AMOUNT, FINANCIALACCOUNTING, "
                       "ACCOUNTNOID, PAYDATE) values (%1, %2, %3, %4, %5, %6, %7, '%8');")
            .arg(id)
            .arg(gruppe)
            .arg(rechnungID)
            .arg(kunde)
            .arg(betrag, 0, 'f', 2)
            .arg(art < 0 ? QStringLiteral("null") : QString::number(art))
            .arg(konto)
            .arg(datum));
}

} // namespace zahlungen_test
