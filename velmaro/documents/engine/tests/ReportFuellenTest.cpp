// Filling the report record from documents in the database.
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"
#include "velmaro/documents/engine/uPositionsBetraege.h"
#include "velmaro/documents/engine/uReportDatensatz.h"
#include "velmaro/documents/engine/uReportFuellen.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"

#include "platform/report/data/MemTablePipeline.h"
#include "platform/report/layout/Report.h"
#include "platform/report/model/Template.h"
#include "platform/report/output/Pdf.h"
#include "testing/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>

#include <utility>

namespace {

// Fixture for the fills. A test writes its documents with sql(), opens the header query of one
// document kind, calls Report_DatenFuellen() and reads the record through feld(). The order
// matters: the fill works from the kind, the ID and the open header query set on the engine.
// Customer 801 and payment term 901 exist in each test and are referred to by those numbers.
class ReportFuellenTest : public vorgang_test::VorgangTest
{
protected:
    void SetUp() override
    {
        // The base class may skip the test or fail. Either one returns from its own SetUp, not
        // from this one, so the state is asked before Global and the database are used.
        VorgangTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The format shows up where a text quotes an amount, as in "119,00 €" for 119; the
        // currency is what the tests expect in M_CURRENCY.
        Global->Anwendungsparameter->Preisformat = QStringLiteral("#,##0.00 €");
        Global->Anwendungsparameter->Waehrung = QStringLiteral("EUR");
        // the slip settings of a Swiss client firm (used while SchweizVersion is on)
        TESREinstellungen& esr = *Global->ESREinstellungen;
        // These two come back in the slip's code line: 01 opens it, and account 01-12345-6 closes
        // it as 010123456, its middle part padded to six digits.
        esr.BelegArt = QStringLiteral("01");
        esr.Konto = QStringLiteral("01-12345-6");
        esr.BESRIndex = 0;
        // The term has different texts for orders and invoices, so a test can tell from the result
        // which one was taken. CUSTNO, EMAIL and DEBITORNO stand in the customer row and not in
        // the document inserts, so finding them in a result shows the lookup through CUSTID.
        sql(QStringLiteral(
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, EMAIL, DEBITORNO) values (801, 4711, 'Müller', "
            "'info@mueller.example', '10001');"
            "insert into SUP_PAYCONDITIONS (ID, LABEL, PAYDAYS, CASHDISCDAYS, CASHDISCPERC, TEXT_ORDER, TEXT_INVOICE) "
            "values (901, '14 Tage', 14, 7, 2, 'Zahlbar bis <ZAHLUNGSZIEL DATUM>, Skonto bis <SKONTO DATUM> "
            "<SKONTO PROZENT> %: <M_TOTALGROSS>', 'Bis <ZAHLUNGSZIEL DATUM>, <SKONTO BETRAG>');"));
    }

    // an order (ORDERTYPE 2) with lines: (POSID, ARTNO, AMOUNT, net price after discount, discount, VAT code)
    struct Zeile
    {
        // Also the last digit of the line's ID, which is order ID times 10 plus posid; keep it
        // between 1 and 9 so that IDs of neighbouring orders don't meet.
        int posid;
        // Empty makes a blank line: the description is then stored as null.
        QString artno;
        double menge;
        double preis;
        double rabatt = 0;
        // 1 picks the header's VAT1PERC, which is 19 here.
        int mwst = 1;
        // Stored as DELAMOUNT on the order line. It doesn't create a delivery note; tests that
        // need one insert it themselves with a matching amount.
        double geliefert = 0;
    };
    // Writes one order with its lines as a single script. The order number is the ID plus 4000, so
    // order 1001 has number 5001, and the two can't be mixed up in a check. An empty list gives a
    // header without lines.
    void auftragAnlegen(int id, const std::vector<Zeile>& zeilen, int preisart = 0, double brutto = 119.0) const
    {
        QString s = QStringLiteral(
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE, LOCATION, CUSTKIND, CUSTID, "
            "ADDRESS, NAME1, STREET, COUNTRY, ZIPCODE, CITY, PAYCONDITION, PRICEKIND, VAT1PERC, VAT2PERC, TOTALNET, "
            "TOTALGROSS, TEXT1) values (%1, %2, 2, '2026-03-01', '2026-03-01 10:00', 1, 1, 801, 'Herr', 'Müller', "
            "'Hauptstr. 1', 'D', '12345', 'Musterstadt', 901, %3, 19, 7, 100, %4, 'Auftrag <M_ID>');")
                        .arg(id)
                        .arg(id + 4000)
                        .arg(preisart)
                        .arg(brutto);
        for (const Zeile& z : zeilen) {
            const double netto = z.preis;
            // Gross is net times 1.19 whatever the VAT code of the line, for example 59.5 for a
            // net price of 50.
            const double bruttoPreis = z.preis * 1.19;
            s += QStringLiteral(
                "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, DELAMOUNT, "
                "ARTNO, ARTDESCR, PRICENET, PRICENET_AD, PRICEGROSS, PRICEGROSS_AD, TOTALNET, "
                "TOTALNET_AD, TOTALGROSS, TOTALGROSS_AD, DISCOUNT, VATCODE) values (%1, %2, %3, %4, %5, "
                "%6, '%7', %8, %9, %9, %10, %10, %11, %11, %12, %12, %13, %14);")
                     .arg(id * 10 + z.posid)
                     .arg(id)
                     .arg(id + 4000)
                     .arg(z.posid)
                     .arg(z.menge)
                     .arg(z.geliefert)
                     .arg(z.artno)
                     .arg(z.artno.isEmpty() ? QStringLiteral("null") : QStringLiteral("'Ware <P_PRICENET>'"))
                     .arg(netto)
                     .arg(bruttoPreis)
                     .arg(netto * z.menge)
                     .arg(bruttoPreis * z.menge)
                     .arg(z.rabatt)
                     .arg(z.mwst);
        }
        sql(s);
    }

    // Puts the engine into the state the fill expects. The query is closed first so that open()
    // runs again with the new ID, and the header data source is pointed at it because it may still
    // be on another document kind from an earlier call.
    void auftragOeffnen(int id, TVorgangsart art = vaAuftrag)
    {
        TDataModuleVorgaenge& e = engine();
        e.Vorgangsart = art;
        e.AuftragID = id;
        e.IBOQueryMOV_ORDERS.close();
        e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&e.IBOQueryMOV_ORDERS);
        e.IBOQueryMOV_ORDERS.paramByName(QStringLiteral("ID")).setInteger(id);
        e.IBOQueryMOV_ORDERS.open();
    }

    // Needs two keys: the engine keeps the ID, while the header query searches by delivery number.
    // Both must belong to the same note, such as 3001 and 7001.
    void lieferscheinOeffnen(int id, int nr)
    {
        TDataModuleVorgaenge& e = engine();
        e.Vorgangsart = vaLieferschein;
        e.LieferscheinID = id;
        e.IBOQueryDELIVERIES.close();
        e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&e.IBOQueryDELIVERIES);
        e.IBOQueryDELIVERIES.paramByName(QStringLiteral("DELNO")).setInteger(nr);
        e.IBOQueryDELIVERIES.open();
    }

    // Same steps as for an order, but on the invoice query, which is keyed by ID.
    void rechnungOeffnen(int id)
    {
        TDataModuleVorgaenge& e = engine();
        e.Vorgangsart = vaRechnung;
        e.RechnungID = id;
        e.IBOQueryMOV_INVOICES.close();
        e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&e.IBOQueryMOV_INVOICES);
        e.IBOQueryMOV_INVOICES.paramByName(QStringLiteral("ID")).setInteger(id);
        e.IBOQueryMOV_INVOICES.open();
    }

    // Reads from the engine's record as it is now, so the result changes with the next fill. Rows
    // count from 0: position 1 is row 0.
    QVariant feld(int zeile, const char* name)
    {
        memtable::Table& r = engine().dxMemDataReport;
        return r.value(zeile, r.fieldByName(QString::fromLatin1(name)));
    }
};

// Follows a three-line order through the fill, then tries an order without lines on the filled
// record, and closes the record at the end.
TEST_F(ReportFuellenTest, AuftragZeilenUndKopf)
{
    auftragAnlegen(1001, { { 1, "A-1", 1, 10 }, { 2, "A-2", 2, 20 }, { 3, "A-3", 3, 30 } });
    // the second line is counted in a unit of its own
    sql(QStringLiteral("insert into SUP_ARTICLES_UNITS (ID, LABEL) values (77, 'Karton');"
                       "update MOV_ORDERS_POSITIONS set UNITCODE = 77 where ID = 10012;"));
    auftragOeffnen(1001);
    TDataModuleVorgaenge& e = engine();
    // 1 means the record was filled; the order without lines further down gets -2.
    ASSERT_EQ(e.Report_DatenFuellen(), 1);
    memtable::Table& r = e.dxMemDataReport;
    ASSERT_EQ(r.rowCount(), 3);
    // The record is flat: header values are repeated on each line's row, while P_POSID and RecId
    // run from 1 to 3.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(feld(i, "P_POSID").toInt(), i + 1);
        EXPECT_EQ(feld(i, "RecId").toInt(), i + 1);
        EXPECT_EQ(feld(i, "PT_ID").toInt(), 1);
        // The order number, 1001 + 4000, and not the ID.
        EXPECT_EQ(feld(i, "M_ID").toInt(), 5001);
        EXPECT_EQ(feld(i, "M_ADDRESSCOMPLETE"), feld(0, "M_ADDRESSCOMPLETE"));
        EXPECT_DOUBLE_EQ(feld(i, "M_TOTALGROSS").toDouble(), 119.0);
        // Fields the fill has no value for stay null.
        EXPECT_TRUE(feld(i, "M_CONTACT_EMAIL").isNull());
        EXPECT_TRUE(feld(i, "P_ADDINFO06").isNull());
    }
    // Lines end in CR LF, the last one too. The line between street and town holds a single blank,
    // and the country code is set before the postcode with a hyphen.
    EXPECT_EQ(feld(0, "M_ADDRESSCOMPLETE").toString(),
        QStringLiteral("Herr\r\nMüller\r\nHauptstr. 1\r\n \r\nD-12345 Musterstadt\r\n"));
    // Made from ADDRESS and NAME1 of the order; "Frau" gives "Sehr geehrte Frau" in the letter
    // test.
    EXPECT_EQ(feld(0, "M_LETTERADDRESS").toString(), QStringLiteral("Sehr geehrter Herr Müller,"));
    EXPECT_EQ(feld(0, "M_CUSTNO").toString(), QStringLiteral("4711"));
    EXPECT_EQ(e.EMailEmpfaenger, QStringLiteral("info@mueller.example"));
    EXPECT_EQ(feld(0, "M_TEXT1").toString(), QStringLiteral("Auftrag 5001"));
    // the payment text sees the totals, written before it; dates from the order date
    EXPECT_EQ(feld(0, "M_PAYCONDITION").toString().toStdString(),
        QStringLiteral("Zahlbar bis 15.03.2026, Skonto bis 08.03.2026 2 %: 119,00 €").toStdString());
    // article variables of the description need the full field name
    EXPECT_EQ(feld(1, "P_ARTDESCR").toString(), QStringLiteral("Ware 20,00"));
    EXPECT_EQ(feld(1, "P_ART_PICTURE").toByteArray(), ImageLeeresArtikelPhoto());
    // The unit is stored as a code and printed as its label; a line without a code gets an empty
    // text.
    EXPECT_EQ(feld(1, "P_UNIT").toString(), QStringLiteral("Karton"));
    EXPECT_TRUE(feld(0, "P_UNIT").toString().isEmpty());

    // an order without lines leaves the record as it was
    auftragAnlegen(1002, {});
    auftragOeffnen(1002);
    // The old rows are still there after -2, so a caller has to look at the result before it
    // prints, or it shows the previous document.
    EXPECT_EQ(e.Report_DatenFuellen(), -2);
    EXPECT_EQ(r.rowCount(), 3);
    EXPECT_EQ(feld(0, "M_ID").toInt(), 5001);

    e.Report_DatenSchliessen();
    EXPECT_EQ(r.rowCount(), 0);
}

// Checks how discount, price kind and a VAT-free customer act together on the amounts, and what a
// line without an article leaves empty.
TEST_F(ReportFuellenTest, RabattPreisartUndLeerzeilen)
{
    auftragAnlegen(1001, { { 1, "A-1", 2, 50, 10 } });
    // The same line as in order 1001, with the price kind set to gross.
    auftragAnlegen(1002, { { 1, "A-1", 2, 50, 10 } }, 1);
    auftragAnlegen(1003, { { 1, "", 0, 0 } });
    TDataModuleVorgaenge& e = engine();
    struct Fall
    {
        const char* fall;
        int auftrag;
        bool mwstFrei;
        // Expected gross discount for one piece.
        double rabattBrutto;
        // True if P_PRICE and its siblings should follow the gross columns.
        bool brutto;
    };
    // The net discount is 10 for each piece. With VAT it grows to 10 x 1.19 = 11.9; for a VAT-free
    // customer gross equals net and it stays 10.
    const Fall faelle[] = {
        { "VAT-free customer", 1001, true, 10.0, false },
        { "customer with VAT", 1001, false, 11.9, false },
        { "gross price kind", 1002, false, 11.9, true },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.fall);
        e.KundeMwstFrei = f.mwstFrei;
        auftragOeffnen(f.auftrag);
        ASSERT_EQ(e.Report_DatenFuellen(), 1);
        // Compared with a tolerance, as 11.9 comes out of a multiplication in doubles. The line
        // has 2 pieces, so the total discount is 20 or 23.8.
        EXPECT_NEAR(feld(0, "P_DISCOUNTGROSS").toDouble(), f.rabattBrutto, 1e-9);
        EXPECT_NEAR(feld(0, "P_TOTALDISCOUNTGROSS").toDouble(), 2 * f.rabattBrutto, 1e-9);
        // The rate is still 19 for the VAT-free customer; the exemption shows in the amounts, not
        // in the percentage.
        EXPECT_DOUBLE_EQ(feld(0, "P_VATPERC").toDouble(), 19.0);
        const char* art = f.brutto ? "GROSS" : "NET";
        for (const char* n : { "PRICE", "TOTAL", "DISCOUNT", "TOTALDISCOUNT" }) {
            SCOPED_TRACE(n);
            // Puts the names together, so PRICE with the gross kind compares P_PRICE with
            // P_PRICEGROSS. The unsuffixed field is what a template prints without having to know
            // the price kind.
            EXPECT_EQ(feld(0, (QByteArray("P_") + n).constData()), feld(0, (QByteArray("P_") + n + art).constData()));
        }
        EXPECT_EQ(feld(0, "M_CURRENCY").toString(), QStringLiteral("EUR"));
    }
    // The record still holds the last case, the gross order: 50 x 1.19 = 59.5.
    EXPECT_DOUBLE_EQ(feld(0, "P_PRICE").toDouble(), 59.5);

    // a blank line carries its number and dates but no article, price or currency
    for (const bool einfaerben : { false, true }) {
        SCOPED_TRACE(einfaerben);
        // With this switch on, the empty description is replaced by a prompt to click on; with it
        // off, the text stays empty.
        e.DatenEinfaerben = einfaerben;
        auftragOeffnen(1003);
        ASSERT_EQ(e.Report_DatenFuellen(), 1);
        EXPECT_EQ(feld(0, "P_POSID").toInt(), 1);
        // Null although the database holds 0, so a blank line doesn't print as zero pieces at
        // price zero.
        EXPECT_TRUE(feld(0, "P_AMOUNT").isNull());
        EXPECT_TRUE(feld(0, "P_PRICE").isNull());
        EXPECT_TRUE(feld(0, "M_CURRENCY").isNull());
        EXPECT_EQ(feld(0, "P_ARTDESCR").toString(),
            einfaerben ? QStringLiteral("Hier klicken um Artikel einzugeben") : QString());
    }
}

// Covers the delivery kinds, the difference between the amounts on a delivery note and on an
// invoice, and the flag for a changed sign.
TEST_F(ReportFuellenTest, LieferscheinLieferartenUndRechnungsbetraege)
{
    // order 2001: 10 delivered at once; order 2002: 4 then 6; order 2003: 2 of 5 delivered and invoiced
    auftragAnlegen(2001, { { 1, "A-1", 10, 10, 0, 1, 10 } });
    auftragAnlegen(2002, { { 1, "A-1", 10, 10, 0, 1, 10 } });
    auftragAnlegen(2003, { { 1, "A-1", 5, 10, 0, 1, 2 } });
    sql(QStringLiteral(
        "update MOV_ORDERS set ORDERDELSTATE=2 where ID in (2001, 2002);"
        "update MOV_ORDERS set ORDERDELSTATE=1 where ID=2003;"
        "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, EDITDATE, LOCATION, CUSTKIND, CUSTID, NAME1) values "
        "(3001, 7001, '2026-03-02', '2026-03-02 10:00', 1, 1, 801, 'Müller');"
        "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, EDITDATE, LOCATION, CUSTKIND, CUSTID, NAME1) values "
        "(3002, 7002, '2026-03-02', '2026-03-02 10:00', 1, 1, 801, 'Müller');"
        "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, EDITDATE, LOCATION, CUSTKIND, CUSTID, NAME1) values "
        "(3003, 7003, '2026-03-03', '2026-03-03 10:00', 1, 1, 801, 'Müller');"
        "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, EDITDATE, LOCATION, CUSTKIND, CUSTID, NAME1) values "
        "(3004, 7004, '2026-03-03', '2026-03-03 10:00', 1, 1, 801, 'Müller');"
        "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT) values "
        "(30011, 3001, 1, 20011, 6001, 10);"
        "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT) values "
        "(30021, 3002, 1, 20021, 6002, 4);"
        "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT) values "
        "(30031, 3003, 1, 20021, 6002, 6);"
        "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT) values "
        "(30041, 3004, 1, 20031, 6003, 2);"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE, LOCATION, CUSTKIND, CUSTID, NAME1, PAYCONDITION, "
        "PAYDAYS, CASHDISCPERC, TOTALNET, TOTALGROSS) values (4001, 9001, '2026-03-01', '2026-03-01 10:00', 1, 1, "
        "801, 'Müller', 901, 14, 2, 20, 100);"
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO, AMOUNT, VATCODE) "
        "values (40011, 4001, 1, 20031, 6003, 30041, 7004, 2, 1);"));
    TDataModuleVorgaenge& e = engine();
    struct Fall
    {
        int id, nr;
        const char* art;
        const char* auftragsart;
    };
    // V is a line delivered whole in one go, T a part with something left to come, R the rest.
    // Note 7002 with 4 of 10 stays T even though 7003 has since brought the other 6.
    const Fall faelle[] = {
        { 3001, 7001, "V", "V" },
        { 3002, 7002, "T", "T" },
        { 3003, 7003, "R", "R" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.nr);
        lieferscheinOeffnen(f.id, f.nr);
        ASSERT_EQ(e.Report_DatenFuellen(), 1);
        EXPECT_EQ(feld(0, "M_ID").toInt(), f.nr);
        EXPECT_EQ(feld(0, "P_DELIVERYKIND").toString(), QLatin1String(f.art));
        EXPECT_EQ(feld(0, "P_DELIVERYKIND_ORDER").toString(), QLatin1String(f.auftragsart));
        EXPECT_EQ(feld(0, "M_CURRENCY").toString(), QStringLiteral("EUR"));
    }

    // the delivery note shows the order line's total, the invoice bills its own amount
    lieferscheinOeffnen(3004, 7004);
    ASSERT_EQ(e.Report_DatenFuellen(), 1);
    // 5 ordered pieces at 10 make 50, while the amount next to it is the 2 pieces on this note.
    EXPECT_DOUBLE_EQ(feld(0, "P_TOTALNET").toDouble(), 50.0);
    EXPECT_DOUBLE_EQ(feld(0, "P_AMOUNT").toDouble(), 2.0);
    EXPECT_EQ(feld(0, "P_DELIVERYKIND").toString(), QStringLiteral("T"));

    e.Report_DatenSchliessen();
    rechnungOeffnen(4001);
    ASSERT_EQ(e.Report_DatenFuellen(), 1);
    // 2 billed pieces at 10.
    EXPECT_DOUBLE_EQ(feld(0, "P_TOTALNET").toDouble(), 20.0);
    EXPECT_EQ(feld(0, "P_DELNO").toInt(), 7004);
    // The invoice text of the term this time: 14 days from 1 March, and 2 % Skonto on the gross
    // total of 100 is 2,00 €.
    EXPECT_EQ(feld(0, "M_PAYCONDITION").toString(), QStringLiteral("Bis 15.03.2026, 2,00 €"));
    EXPECT_FALSE(e.VorzeichenGewechselt);

    // the invoice turns into a credit note and stays one
    auto neuerBetrag = [&](double brutto) {
        e.IBOQueryMOV_INVOICES.close();
        e.IB_TransactionVorgang.commit();
        sql(QStringLiteral("update MOV_INVOICES set TOTALGROSS=%1 where ID=4001;").arg(brutto));
        rechnungOeffnen(4001);
        return e.Report_DatenFuellen();
    };
    ASSERT_EQ(neuerBetrag(-20), 1);
    // The flag marks the change and not the negative amount: going from 100 to -20 sets it, and
    // the second fill with -20 leaves it off.
    EXPECT_TRUE(e.VorzeichenGewechselt);
    ASSERT_EQ(neuerBetrag(-20), 1);
    EXPECT_FALSE(e.VorzeichenGewechselt);
}

// The printed invoice line is the stored line: 3,29 x 0,335 less 7 % is 1,0249995, stored as
// 1,02 by the line arithmetic, where the product of quantity and unit price in doubles read
// 1,025 and printed 1,03. Net and gross price kinds alike.
TEST_F(ReportFuellenTest, TheInvoiceLinePrintsAsItIsStored)
{
    // Just the entered values are set here; prices after discount, discount and totals are worked
    // out by PositionsBetraegeErrechnen and must not be read before that call.
    TAuftragsposition p;
    p.NETENTRY = 1;
    p.AMOUNT = 3.29;
    p.PRICENET = 0.335;
    p.DISCPERC = 7;
    p.VAT_PERC = 19;
    PositionsBetraegeErrechnen(p, TZeilenRundung::Cent);
    // Fatal, because the rest of the test means something only if the stored line really is 1.02
    // and not 1.03.
    ASSERT_EQ(p.TOTALNET_AD, 1.02);
    // 17 significant digits bring a double back unchanged from its text form. The default of arg()
    // has 6 digits and would store a slightly different number, which the exact comparisons below
    // would notice.
    const auto zahlText = [](double v) { return QString::number(v, 'g', 17); };
    // The first arg call fills %1 to %9, the second %10. %1, %7 and %9 occur again in the invoice
    // part, so order line, invoice line and invoice header hold identical numbers.
    sql(QStringLiteral(
        "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE, EDITDATE, LOCATION, CUSTKIND, CUSTID, NAME1, "
        "PRICEKIND, VAT1PERC, VAT2PERC) values (2005, 6005, 2, '2026-03-01', '2026-03-01 10:00', 1, 1, 801, "
        "'Müller', 0, 19, 7);"
        "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, AMOUNT, ARTNO, ARTDESCR, PRICENET, "
        "PRICENET_AD, PRICEGROSS, PRICEGROSS_AD, TOTALNET, TOTALNET_AD, TOTALGROSS, TOTALGROSS_AD, DISCPERC, "
        "DISCOUNT, VATCODE) values (20051, 2005, 6005, 1, %1, 'A-1', 'Ware', %2, %3, %4, %5, %6, %7, %8, %9, 7, "
        "%10, 1);"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE, LOCATION, CUSTKIND, CUSTID, NAME1, PRICEKIND, "
        "VAT1PERC, VAT2PERC, TOTALNET, TOTALGROSS) values (4005, 9005, '2026-03-01', '2026-03-01 10:00', 1, 1, 801, "
        "'Müller', 0, 19, 7, %7, %9);"
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, AMOUNT, TOTAL, VATCODE) values "
        "(40051, 4005, 1, 20051, 6005, %1, %7, 1);")
            .arg(zahlText(p.AMOUNT), zahlText(p.PRICENET), zahlText(p.PRICENET_AD), zahlText(p.PRICEGROSS),
                zahlText(p.PRICEGROSS_AD), zahlText(p.TOTALNET), zahlText(p.TOTALNET_AD), zahlText(p.TOTALGROSS),
                zahlText(p.TOTALGROSS_AD))
            .arg(zahlText(p.DISCOUNT)));
    // 0 is the net price kind, 1 the gross one. The stored amounts are the same in both rounds.
    for (const int preisart : { 0, 1 }) {
        SCOPED_TRACE(preisart);
        sql(QStringLiteral("update MOV_INVOICES set PRICEKIND = %1 where ID = 4005;").arg(preisart));
        rechnungOeffnen(4005);
        ASSERT_EQ(engine().Report_DatenFuellen(), 1);
        // Exact comparison on purpose: the fill has to pass on the stored total, and a tolerance
        // could hide that it was multiplied out again.
        EXPECT_EQ(feld(0, "P_TOTALNET").toDouble(), p.TOTALNET_AD);
        EXPECT_EQ(feld(0, "P_TOTALGROSS").toDouble(), p.TOTALGROSS_AD);
        // The _WOD fields are the totals before the 7 % discount.
        EXPECT_EQ(feld(0, "P_TOTALNET_WOD").toDouble(), p.TOTALNET);
        EXPECT_EQ(feld(0, "P_TOTALGROSS_WOD").toDouble(), p.TOTALGROSS);
        EXPECT_EQ(feld(0, "P_TOTAL").toDouble(), preisart == 0 ? p.TOTALNET_AD : p.TOTALGROSS_AD);
        // Ends this round's reading, so the next update of PRICEKIND meets no open query or
        // transaction of the engine.
        engine().Report_DatenSchliessen();
        engine().IBOQueryMOV_INVOICES.close();
        engine().IB_TransactionVorgang.commit();
    }
}

// Fills the same invoice twice with a different country setting: the slip fields must be empty
// without it and complete with it.
TEST_F(ReportFuellenTest, RechnungMitEinzahlungsschein)
{
    auftragAnlegen(2003, { { 1, "A-1", 5, 10 } });
    sql(QStringLiteral(
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE, LOCATION, CUSTKIND, CUSTID, NAME1, TOTALNET, "
        "TOTALGROSS) values (4001, 1234, '2026-03-01', '2026-03-01 10:00', 1, 1, 801, 'Müller', 100, 123.45);"
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, AMOUNT, VATCODE) "
        "values (40011, 4001, 1, 20031, 6003, 2, 1);"));
    for (const bool schweiz : { false, true }) {
        SCOPED_TRACE(schweiz);
        SchweizVersion = schweiz;
        rechnungOeffnen(4001);
        ASSERT_EQ(engine().Report_DatenFuellen(), 1);
        // The code line reads: kind 01, amount 123.45 as 0000012345, check digit 8; after the
        // first > the invoice number 1234 with its check digit 7, padded with zeros to 27 digits;
        // after the + the account. That makes 53 characters, the exact size of M_ESRCODE.
        EXPECT_EQ(feld(0, "M_ESRCODE").toString(),
            schweiz ? QStringLiteral("0100000123458>000000000000000000000012347+ 010123456>") : QString());
        // The same 27 digits for the reader, split into a group of two and five groups of five.
        EXPECT_EQ(feld(0, "M_ESRREFERENCE").toString(),
            schweiz ? QStringLiteral("00 00000 00000 00000 00000 12347") : QString());
    }
    // SchweizVersion is global and outlives the test, so it is put back for those that follow.
    SchweizVersion = false;
}

// Two kinds that differ from orders and invoices: a letter has no lines, and a purchase order
// takes its partner from the suppliers.
TEST_F(ReportFuellenTest, BriefUndBestellung)
{
    // Letter 5001 has null texts and 5002 has real ones, one of them nothing but a tag. The
    // purchase price has three decimals to make the rounding visible.
    sql(QStringLiteral(
        "insert into MOV_LETTERS (ID, LETTERDATE, EDITDATE, LOCATION, CUSTKIND, CUSTID, ADDRESS, NAME1, TEXT1, "
        "TEXT2) values (5001, '2026-03-01', '2026-03-01 10:00', 1, 1, 801, 'Frau', 'Müller', null, null);"
        "insert into MOV_LETTERS (ID, LETTERDATE, EDITDATE, LOCATION, CUSTKIND, CUSTID, ADDRESS, NAME1, TEXT1, "
        "TEXT2) values (5002, '2026-03-01', '2026-03-01 10:00', 1, 1, 801, 'Frau', 'Müller', 'Betreff', "
        "'<M_LETTERADDRESS>');"
        "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1, KREDITORNO) values (851, 77, 'Lieferant', '70001');"
        "insert into MOV_PURCHASE (ID, PURCHASENO, PURCHASEDATE, EDITDATE, LOCATION, SUPPLIERID, NAME1, "
        "TOTALNET, VAT1PERC) values (6001, 8001, '2026-03-01', '2026-03-01 10:00', 1, 851, 'Lieferant', 10, 19);"
        "insert into MOV_PURCHASE_POSITIONS (ID, PURCHASEID, PURCHASENO, POSID, AMOUNT, ARTNO, ARTDESCR, PRICE, "
        "PRICE_AD, TOTAL, TOTAL_AD, VATCODE) values (60011, 6001, 8001, 1, 3, 'B-1', 'Teil <P_PRICE>', 3.333, "
        "3.333, 9.999, 9.999, 1);"));
    TDataModuleVorgaenge& e = engine();
    // The letter counterpart of auftragOeffnen, with the fill included; it returns the result of
    // the fill.
    auto briefFuellen = [&](int id, bool einfaerben) {
        e.Vorgangsart = vaBrief;
        e.BriefID = id;
        e.DatenEinfaerben = einfaerben;
        e.IBOQueryMOV_LETTERS.close();
        e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&e.IBOQueryMOV_LETTERS);
        e.IBOQueryMOV_LETTERS.paramByName(QStringLiteral("ID")).setInteger(id);
        e.IBOQueryMOV_LETTERS.open();
        return e.Report_DatenFuellen();
    };
    for (const bool einfaerben : { true, false }) {
        SCOPED_TRACE(einfaerben);
        ASSERT_EQ(briefFuellen(5001, einfaerben), 1);
        // The fill makes a single row with position 1 for a letter, so a template finds something
        // to print although there are no lines.
        ASSERT_EQ(e.dxMemDataReport.rowCount(), 1);
        EXPECT_EQ(feld(0, "M_ID").toInt(), 5001);
        EXPECT_EQ(feld(0, "P_POSID").toInt(), 1);
        // The prompts appear just while the switch is on. The second round fills the same letter
        // with it off and must not find them still in the record.
        EXPECT_EQ(feld(0, "M_TEXT1").toString(),
            einfaerben ? QStringLiteral("Hier klicken um die Betreffzeile einzugeben") : QString());
        EXPECT_EQ(feld(0, "M_TEXT2").toString(),
            einfaerben ? QStringLiteral("Hier klicken um den Text einzugeben") : QString());
    }
    ASSERT_EQ(briefFuellen(5002, true), 1);
    // The switch is on here too, but a stored text wins over the prompt, and its tag becomes the
    // salutation.
    EXPECT_EQ(feld(0, "M_TEXT2").toString(), QStringLiteral("Sehr geehrte Frau Müller,"));

    e.Vorgangsart = vaBestellung;
    e.BestellungID = 6001;
    e.IBOQueryMOV_PURCHASE.close();
    e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&e.IBOQueryMOV_PURCHASE);
    e.IBOQueryMOV_PURCHASE.paramByName(QStringLiteral("ID")).setInteger(6001);
    e.IBOQueryMOV_PURCHASE.open();
    ASSERT_EQ(e.Report_DatenFuellen(), 1);
    EXPECT_EQ(feld(0, "M_ID").toInt(), 8001);
    // The supplier's numbers use the customer's fields: KREDITORNO goes to M_DEBITORNO and SUPPNO
    // to M_CUSTNO.
    EXPECT_EQ(feld(0, "M_DEBITORNO").toString(), QStringLiteral("70001"));
    EXPECT_EQ(feld(0, "M_CUSTNO").toString(), QStringLiteral("77"));
    // The stored 3.333 is rounded to cents in the record.
    EXPECT_DOUBLE_EQ(feld(0, "P_PRICENET").toDouble(), 3.33);
    EXPECT_DOUBLE_EQ(feld(0, "P_PRICE").toDouble(), 3.33);
    EXPECT_DOUBLE_EQ(feld(0, "P_VATPERC").toDouble(), 19.0);
    // purchase orders get no article variables and no payment term
    EXPECT_EQ(feld(0, "P_ARTDESCR").toString(), QStringLiteral("Teil <P_PRICE>"));
    EXPECT_TRUE(feld(0, "M_PAYDAYS").isNull());
}

// A letter whose text leaves a block open: the fill goes on with the text as it stands and
// hands the box to whoever shows the engine's messages, once for the text.
TEST_F(ReportFuellenTest, AnOpenBlockInTheTextIsHandedToTheMessageSlot)
{
    // The block starts with "<!if" and has no end. The inner <M_ID> would match this letter, so a
    // result with the tag replaced would be noticed.
    const QString text = QStringLiteral("<!if <M_ID>=5003 then \"ja\" else \"nein\"");
    sql(QStringLiteral("insert into MOV_LETTERS (ID, LETTERDATE, EDITDATE, LOCATION, CUSTKIND, CUSTID, ADDRESS, NAME1, "
                       "TEXT1, TEXT2) values (5003, '2026-03-01', '2026-03-01 10:00', 1, 1, 801, 'Frau', 'Müller', "
                       "'Betreff', '%1');")
            .arg(text));
    QList<TVorgangsMeldung> gezeigt;
    auto& slot = VorgaengeDienste().MeldungZeigen;
    // Puts a collecting function in place of the message slot and keeps the old one. The lambda
    // refers to the local list, so it must not stay in the slot after the test.
    const auto vorher = std::exchange(slot, [&gezeigt](const TVorgangsMeldung& m) { gezeigt.append(m); });
    TDataModuleVorgaenge& e = engine();
    e.Vorgangsart = vaBrief;
    e.BriefID = 5003;
    e.DatenEinfaerben = false;
    e.IBOQueryMOV_LETTERS.close();
    e.wwDataSourceAktuellerVorgangskopf.SetDataSet(&e.IBOQueryMOV_LETTERS);
    e.IBOQueryMOV_LETTERS.paramByName(QStringLiteral("ID")).setInteger(5003);
    e.IBOQueryMOV_LETTERS.open();
    const int gefuellt = e.Report_DatenFuellen();
    // Comes before the first ASSERT, since a failing ASSERT leaves the function at once and would
    // leave the lambda behind.
    slot = vorher;
    ASSERT_EQ(gefuellt, 1);
    EXPECT_EQ(feld(0, "M_TEXT1").toString(), QStringLiteral("Betreff"));
    // Unchanged to the last character, with the inner tag still in it, while the intact subject
    // line is filled as usual.
    EXPECT_EQ(feld(0, "M_TEXT2").toString(), text);
    // One message for the text, not one for each tag or pass.
    ASSERT_EQ(gezeigt.size(), 1);
    EXPECT_EQ(gezeigt.first().art, TVorgangsMeldung::Art::Fehler);
    EXPECT_EQ(gezeigt.first().titel, QStringLiteral("Fehlerhafte Daten..."));
    EXPECT_TRUE(gezeigt.first().text.endsWith(QStringLiteral("Überprüfen Sie die Textdefinition.")));
}

// A filled Swiss invoice printed through a small template on the record, as a reader of the
// PDF sees it.
TEST_F(ReportFuellenTest, SchweizerRechnungAlsPdf)
{
    auftragAnlegen(2003, { { 1, "A-1", 5, 10 } });
    sql(QStringLiteral(
        "update BAS_CUSTOMERS set NAME2='Hans' where ID=801;"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE, LOCATION, CUSTKIND, CUSTID, ADDRESS, NAME1, NAME2, "
        "STREET, COUNTRY, ZIPCODE, CITY, PAYCONDITION, PAYDAYS, TOTALNET, TOTALGROSS) values (4001, 1234, "
        "'2026-03-01', '2026-03-01 10:00', 1, 1, 801, 'Herr', 'Müller', 'Hans', 'Bahnhofstr. 5', 'CH', '8001', "
        "'Zürich', 901, 14, 114.71, 123.45);"
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, AMOUNT, VATCODE) "
        "values (40011, 4001, 1, 20031, 6003, 2, 1);"));
    SchweizVersion = true;
    rechnungOeffnen(4001);
    const signed char ergebnis = engine().Report_DatenFuellen();
    // Switched back before the result is checked, so a failed fill doesn't leave the global set
    // for other tests.
    SchweizVersion = false;
    ASSERT_EQ(ergebnis, 1);

    QFile vorlage(
        QString::fromStdString(testing_support::PathFromEnv("VELMARO_ENGINE_TESTDATA") + "/rechnung-krel.xml"));
    ASSERT_TRUE(vorlage.open(QIODevice::ReadOnly));
    report::Template t = report::Template::fromXml(vorlage.readAll());
    report::PipelineSet pipelines;
    // The name has to be the one under which the template addresses its data. The record is still
    // filled at this point and must stay so until the document is rendered.
    pipelines.add(std::make_shared<report::MemTablePipeline>(QStringLiteral("Krel"), engine().dxMemDataReport));
    const report::RenderedDocument doc = report::Report(std::move(t), pipelines).render();

    // The folder can be set from outside; without that the output lands below the working
    // directory.
    const QString ordner
        = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::currentPath() + QStringLiteral("/test-output/documents"));
    QDir().mkpath(ordner);
    const QString pdf = ordner + QStringLiteral("/rechnung-mueller.pdf");
    // Removes the file of an earlier run, which could otherwise pass for this one if writing
    // failed.
    QFile::remove(pdf);
    report::writePdf(doc, pdf);

    // Runs a program for at most 60 seconds and returns its standard output. A program that can't
    // be started, runs too long or ends with an error counts as a failure. EXPECT is used because
    // ASSERT can't stand in a function that returns a value.
    auto aufruf = [](const QString& programm, const QStringList& argumente) {
        QProcess p;
        p.start(programm, argumente);
        const bool fertig = p.waitForFinished(60000);
        EXPECT_TRUE(fertig && p.exitCode() == 0) << programm.toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    // The last "-" sends the text to standard output, where the lambda picks it up; -layout keeps
    // words of one printed line together.
    const QString text = aufruf(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    for (const char* erwartet : { "Herr", "Hans Müller", "Bahnhofstr. 5", "CH-8001 Zürich", "Rechnung", "1234", "20,00",
             "00 00000 00000 00000 00000 12347", "0100000123458>000000000000000000000012347+ 010123456>" }) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(erwartet))) << erwartet << "\n" << text.toStdString();
    }
    // With -singlefile no page number is added to the name, so the picture has exactly the name
    // checked below.
    aufruf(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
            ordner + QStringLiteral("/rechnung-mueller") });
    EXPECT_TRUE(QFile::exists(ordner + QStringLiteral("/rechnung-mueller.png")));
}

} // namespace

// A payment term made in the master data without "Text auf Rechnungen" prints the standard
// sentence built from the invoice's days and Skonto, as the built-in term's text reads; kinds
// that need no deadline stay without one, and a term's own text wins.
TEST_F(ReportFuellenTest, ATermWithoutItsOwnTextPrintsTheStandardSentence)
{
    // Delivery note and invoice below both refer to this line as 20031.
    auftragAnlegen(2003, { { 1, "A-1", 5, 10, 0, 1, 2 } });
    // Term 902 has no text, 903 is another kind without one, 904 is already paid, and 905 has its
    // own text. The invoice is created once and changed for each case.
    sql(QStringLiteral(
        "insert into SUP_PAYCONDITIONS (ID, LABEL, KIND, PAYDAYS) values (902, 'ohne Text', 1, 14);"
        "insert into SUP_PAYCONDITIONS (ID, LABEL, KIND, PAYDAYS) values (903, 'Sonstiges', 5, 10);"
        "insert into SUP_PAYCONDITIONS (ID, LABEL, KIND, PAYDAYS, PAYED) values (904, 'Bar', 2, 0, 1);"
        "insert into SUP_PAYCONDITIONS (ID, LABEL, KIND, PAYDAYS, TEXT_INVOICE) values (905, 'eigen', 1, 14, "
        "'Eigener Text bis <ZAHLUNGSZIEL DATUM>');"
        "insert into MOV_INVOICES (ID, INVNO, INVDATE, EDITDATE, LOCATION, CUSTKIND, CUSTID, NAME1, PAYCONDITION, "
        "TOTALNET, TOTALGROSS) values (4002, 9002, '2026-03-01', '2026-03-01 10:00', 1, 1, 801, 'Müller', 902, 100, "
        "119);"
        "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, EDITDATE, LOCATION, CUSTKIND, CUSTID, NAME1) values "
        "(3004, 7004, '2026-03-01', '2026-03-01 10:00', 1, 1, 801, 'Müller');"
        "insert into MOV_DELIVERIES_POSITIONS (ID, DELID, POSID, ORDPOSID, ORDERNO, AMOUNT) values "
        "(30041, 3004, 1, 20031, 6003, 2);"
        "insert into MOV_INVOICES_POSITIONS (ID, INVID, POSID, ORDPOSID, ORDERNO, DELPOSID, DELNO, AMOUNT, VATCODE) "
        "values (40021, 4002, 1, 20031, 6003, 30041, 7004, 2, 1);"));
    TDataModuleVorgaenge& e = engine();
    const struct
    {
        // Term ID, days to pay and days for Skonto, all written to the invoice before the fill.
        int bedingung, tage, skontoTage;
        double skonto;
        const char* soll;
    } faelle[] = {
        { 902, 14, 7, 2, "Zahlbar bis 08.03.2026 mit 2 % Skonto, bis 15.03.2026 ohne Abzug." },
        { 902, 14, 0, 0, "Zahlbar bis 15.03.2026 ohne Abzug." },
        { 902, 0, 0, 0, "Zahlbar sofort ohne Abzug." },
        { 903, 10, 3, 1.5, "Zahlbar bis 04.03.2026 mit 1,5 % Skonto, bis 11.03.2026 ohne Abzug." },
        { 904, 0, 0, 0, "" },
        { 905, 14, 7, 2, "Eigener Text bis 15.03.2026" },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.soll);
        e.IBOQueryMOV_INVOICES.close();
        // In the first round there may be no transaction yet, so one is committed only if it has
        // been started.
        if (e.IB_TransactionVorgang.started())
            e.IB_TransactionVorgang.commit();
        // The days stand on the invoice and may differ from the term: 902 has 14 days, yet the
        // case with 0 on the invoice has to print "sofort".
        sql(QStringLiteral("update MOV_INVOICES set PAYCONDITION=%1, PAYDAYS=%2, CASHDISCDAYS=%3, CASHDISCPERC=%4 "
                           "where ID=4002;")
                .arg(f.bedingung)
                .arg(f.tage)
                .arg(f.skontoTage)
                .arg(f.skonto));
        rechnungOeffnen(4002);
        ASSERT_EQ(e.Report_DatenFuellen(), 1);
        // Counted from 1 March: 7 and 14 days give the 8th and the 15th, 3 and 10 days the 4th and
        // the 11th. Zero Skonto days drop that half of the sentence, and 1.5 prints as "1,5".
        EXPECT_EQ(feld(0, "M_PAYCONDITION").toString(), QString::fromUtf8(f.soll));
        e.Report_DatenSchliessen();
    }
    // the term editor proposes the same sentence
    EXPECT_EQ(StandardZahlungstext(1, 14, 7, 2),
        QStringLiteral(
            "Zahlbar bis <SKONTO DATUM> mit <SKONTO PROZENT> % Skonto, bis <ZAHLUNGSZIEL DATUM> ohne Abzug."));
}
