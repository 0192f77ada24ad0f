/*
 * Fills the client database with a small fixed set of bookkeeping data before each test, and lets
 * a test add invoices and payments, change options and read back the booking records. SetUp needs
 * the base class to have opened the database; it then runs one SQL script, sets the parameters
 * held in memory and commits the main transaction. The helpers write plain rows through SQL, so a
 * test decides the amounts itself, even ones that do not fit the tax rates. Results are read over
 * a connection of their own, apart from the run under test.
 */
#include "velmaro/bookkeeping/records/tests/BuchungsTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QLocale>

namespace {

// A date as a quoted SQL literal, for example '2008-03-10'.
QString datum(const QDate& d)
{
    return u'\'' + d.toString(QStringLiteral("yyyy-MM-dd")) + u'\'';
}

QString zahlText(double v)
{
    // QString::number ignores the default locale, so the amount keeps its decimal point in the SQL
    // although SetUp switches to German: 21.4 gives 21.40.
    return QString::number(v, 'f', 2);
}

} // namespace

void BuchungsTest::SetUp()
{
    core_testing::ClientDatenbankTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // asked for here before the database is used.
    if (IsSkipped() || HasFatalFailure())
        return;
    // The tests compare messages with German number formats such as "19,00%". The setting holds
    // for the whole process, not just for this fixture.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // account, USTCODE, AUTOACCOUNT, non-deductible percentage and its account
    struct Konto
    {
        int id, ust, automatik;
        double anteil;
        int anteilKonto;
    };
    // Several tests depend on this exact list. The 2009 chart test expects 25 copied accounts, and
    // 8999 and 4999 have to stay out because tests use them as accounts the chart lacks. 4650 is
    // the one account with a non-deductible share: 30 percent goes to 4654.
    const Konto konten[] = { { 1000, 0, 0, 0, 0 }, { 1200, 0, 0, 0, 0 }, { 10000, 0, 0, 0, 0 }, { 12345, 0, 0, 0, 0 },
        { 8100, 1, 0, 0, 0 }, { 8300, 1, 0, 0, 0 }, { 8400, 1, 0, 0, 0 }, { 8401, 1, 1, 0, 0 }, { 8105, 1, 0, 0, 0 },
        { 8305, 1, 0, 0, 0 }, { 8405, 1, 0, 0, 0 }, { 1771, 0, 0, 0, 0 }, { 1775, 0, 0, 0, 0 }, { 1772, 0, 0, 0, 0 },
        { 1776, 0, 0, 0, 0 }, { 1571, 0, 0, 0, 0 }, { 1575, 0, 0, 0, 0 }, { 8730, 1, 0, 0, 0 }, { 4971, 0, 0, 0, 0 },
        { 4760, 0, 0, 0, 0 }, { 4970, 0, 0, 0, 0 }, { 4900, 2, 0, 0, 0 }, { 4930, 2, 0, 0, 0 },
        { 4650, 2, 0, 30, 4654 }, { 4654, 0, 0, 0, 0 } };
    // Invoice positions are deleted before the invoices they refer to.
    QString s = QStringLiteral(
        "delete from MOV_FINACC_ACCRECORDS;\ndelete from MOV_FINACC_DEBTCRED;\ndelete from MOV_PAYMENTS;\n"
        "delete from MOV_INVOICES_POSITIONS;\ndelete from MOV_INVOICES;\ndelete from BAS_FINACC_PLAN;\n");
    // %1 stands twice, and arg replaces both places with the same number, so account 8400 gets the
    // text 'Konto 8400'. The chart belongs to 2008, the year set as current below.
    for (const Konto& k : konten)
        s += QStringLiteral("insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, ACCOUNTTEXT, USTCODE, AUTOACCOUNT, "
                            "NONREMOVABLEPERC, NONREMOVABLEACCOUNTNO, LOCATION) values (%1, 2008, 'Konto %1', %2, "
                            "%3, %4, %5, 1000);\n")
                 .arg(k.id)
                 .arg(k.ust)
                 .arg(k.automatik)
                 .arg(k.anteil)
                 .arg(k.anteilKonto);
    // These are account numbers except for 569, which chooses the kind of taxation: tests set it
    // to "1" to get the cash-basis split. Tests also empty 551 (standard debtor account) and 571
    // (cash-basis revenue at 19 percent) to provoke the errors for them.
    const std::pair<int, const char*> optionen[] = {
        { 550, "1000" },
        { 551, "10000" },
        { 553, "1775" },
        { 554, "1771" },
        { 555, "8730" },
        { 556, "4971" },
        { 557, "4760" },
        { 558, "1575" },
        { 559, "1571" },
        { 560, "4900" },
        { 561, "8400" },
        { 562, "8100" },
        { 563, "8400" },
        { 564, "8300" },
        { 568, "4970" },
        { 569, "2" },
        { 570, "8105" },
        { 571, "8405" },
        { 572, "8305" },
        { 573, "1776" },
        { 574, "1772" },
    };
    // An update changes nothing when the ID has no row, and reports no error; these options must
    // therefore already be in the database.
    for (const auto& [id, wert] : optionen)
        s += QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = '%1' where ID = %2;\n")
                 .arg(QLatin1String(wert))
                 .arg(id);
    // The debtor test repeats the name, address and VAT number of customer 9001 in an earlier
    // debtor row and expects "unchanged", so both places have to be edited together. The empty
    // debtor number of 9002 makes bookings fall back to the standard debtor 10000.
    s += QStringLiteral(
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, NAME2, STREET, COUNTRY, ZIPCODE, CITY, DEBITORNO, VATID) "
        "values (9001, 9001, 'Kunde Eins', 'Erika', 'Hauptstr. 1', 'D', '10115', 'Berlin', '12345', "
        "'DE123456789');\n"
        "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, COUNTRY, CITY, DEBITORNO) values (9002, 9002, 'Kunde "
        "Zwei', 'D', 'Bonn', '');\n"
        "insert into BAS_ARTICLES (ID, ARTNO) values (9001, 'A-1');\n"
        "insert into BAS_ARTICLES (ID, ARTNO, FINANCIALACCOUNTVAT1) values (9002, 'A-2', 8401);\n"
        "insert into BAS_ARTICLES (ID, ARTNO, FINANCIALACCOUNTVAT1) values (9003, 'A-3', 8999);\n"
        "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, LABEL, FINANCIALACCOUNT) values (9001, 2, 'Hausbank', "
        "1200);\n");
    sql(s);
    TAnwendungsparameter& p = *Global->Anwendungsparameter;
    p.MehrwertSteuerSatz1 = 19;
    p.MehrwertSteuerSatz2 = 7;
    p.AktuellesBuchungsjahr = 2008;
    // the current booking year (an option the database may lack)
    ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(14, QStringLiteral("2008")), 1);
    // the main transaction must see the fixture
    DataModuleMain->IB_TransactionMain().commit();
}

void BuchungsTest::option(int id, const QString& wert)
{
    sql(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = '%1' where ID = %2;").arg(wert).arg(id));
    // Ends a running main transaction, so that its next read starts afresh and sees the new value.
    if (DataModuleMain->IB_TransactionMain().started())
        DataModuleMain->IB_TransactionMain().commit();
}

void BuchungsTest::rechnung(int id, int kunde, const QDate& d, const QList<Position>& positionen, int gesperrt)
{
    // the totals and the VAT of codes 1 and 2 as the invoice stores them
    double netto = 0, brutto = 0, mwst[3] {};
    for (const Position& p : positionen) {
        netto += p.netto;
        brutto += p.brutto;
        // The test keeps codes outside 1 and 2 out of the stated VAT and the index inside the
        // array. Lines of 100/119 at code 1 and 100/107 at code 2 give 200 net, 226 gross, VAT1 19
        // and VAT2 7.
        if (p.mwstCode >= 1 && p.mwstCode <= 2)
            mwst[p.mwstCode] += p.brutto - p.netto;
    }
    // The invoice number is the ID plus 10000, which tests use to check the reference. The call
    // with four strings fills %5 to %8 in one go and leaves %9 for the lock flag.
    QString s = QStringLiteral("insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, ZIPCODE, CITY, TOTALNET, "
                               "TOTALGROSS, VAT1, VAT2, LOCKED) values (%1, %2, %3, %4, 'Rechnung %2', '10115', "
                               "'Berlin', %5, %6, %7, %8, %9);\n")
                    .arg(id)
                    .arg(id + 10000)
                    .arg(datum(d))
                    .arg(kunde)
                    .arg(zahlText(netto), zahlText(brutto), zahlText(mwst[1]), zahlText(mwst[2]))
                    .arg(gesperrt);
    int n = 0;
    for (const Position& p : positionen) {
        // The first line of invoice 306 gets ID 30601. This leaves room for 99 lines per invoice
        // before the numbers run into those of the next ID.
        const int pos = id * 100 + ++n;
        // Each invoice line gets an order line of its own with the same ID, inserted first because
        // the invoice line points to it. The gross amount stands in the order line alone; TOTAL of
        // the invoice line is net.
        s += QStringLiteral("insert into MOV_ORDERS_POSITIONS (ID, ARTID, VATCODE, TOTALNET, TOTALNET_AD, TOTALGROSS, "
                            "TOTALGROSS_AD) values (%1, %2, %3, %4, %4, %5, %5);\n"
                            "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ARTID, VATCODE, "
                            "AMOUNT, TOTAL) values (%1, %6, %7, %1, %2, %3, 1, %4);\n")
                 .arg(pos)
                 .arg(p.artikel)
                 .arg(p.mwstCode)
                 .arg(zahlText(p.netto), zahlText(p.brutto))
                 .arg(id)
                 .arg(n);
    }
    sql(s);
}

void BuchungsTest::zahlung(int id, const QDate& d, double betrag, int kunde, int rechnung, int geldkonto, int konto,
    int mwstCode, int art, const QString& text)
{
    // The payment is its own main payment and gets the document number 'B' plus its ID. With no
    // own bank account (`geldkonto` 0) it goes into cash book 1, otherwise the cash book is 0.
    // Tests pass money paid out as a negative amount.
    sql(QStringLiteral("insert into MOV_PAYMENTS (ID, MAINPAYMENTID, PAYDATE, AMOUNT, CUSTID, INVID, ACCOUNTNOID, "
                       "ACCOUNTNO, VATCODE, FINANCIALACCOUNTING, NOTES, DOCNO, CASHBOOKID) values (%1, %1, %2, %3, %4, "
                       "%5, %6, %7, %8, %9, '%10', 'B%1', %11);")
            .arg(id)
            .arg(datum(d))
            .arg(zahlText(betrag))
            .arg(kunde)
            .arg(rechnung)
            .arg(geldkonto)
            .arg(konto)
            .arg(mwstCode)
            .arg(art)
            .arg(text)
            .arg(geldkonto == 0 ? 1 : 0));
}

QList<Buchung> BuchungsTest::buchungen() const
{
    // A connection made for this call sees what the run has committed, so rows of a run that was
    // rolled back do not turn up.
    auto c = db_->connect();
    fb::Cursor q(*c);
    // Tests compare the rows by position, so the order by ID is part of what they check.
    q.setSql(QStringLiteral("select * from MOV_FINACC_ACCRECORDS order by ID"));
    QList<Buchung> liste;
    for (q.open(); !q.eof(); q.next()) {
        auto f = [&](const char* n) { return q.fieldByName(QLatin1String(n)); };
        // Null becomes an invalid QVariant, so that a test can tell an empty amount from 0.
        auto wert = [&](const char* n) { return f(n).isNull() ? QVariant() : QVariant(f(n).asDouble()); };
        Buchung b;
        b.accountingId = f("ACCOUNTINGID").asInteger();
        b.konto = f("ACCOUNTNO").asInteger();
        b.gegenkonto = f("CONTRA_ACCOUNTNO").asInteger();
        b.netto = wert("AMOUNTNET");
        b.brutto = wert("AMOUNTGROSS");
        b.schluessel = f("DATEVVATKEY").isNull() ? QVariant() : QVariant(f("DATEVVATKEY").asInteger());
        b.datevUse = f("DATEVUSE").asInteger();
        b.invId = f("INVID").asInteger();
        b.paymentId = f("PAYMENTID").asInteger();
        b.referenz = f("REFERENCENO").asString();
        b.text = f("ACCOUNTING_TEXT").asString();
        liste << b;
    }
    // The cursor is closed before the transaction it reads in ends.
    q.close();
    c->defaultTransaction().commit();
    return liste;
}

int BuchungsTest::anzahl(const QString& tabelle) const
{
    return zahl(QStringLiteral("select count(*) from ") + tabelle);
}
