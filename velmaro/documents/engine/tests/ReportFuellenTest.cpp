// Filling the report record from documents in the database.
#include "velmaro/core/uAnwendungsparameter.h"
#include "velmaro/core/uFormMainWerte.h"
#include "velmaro/core/uGlobalTeile.h"
#include "velmaro/documents/engine/tests/VorgangsTestDatenbank.h"
#include "velmaro/documents/engine/uReportDatensatz.h"

#include <gtest/gtest.h>

namespace {

class ReportFuellenTest : public vorgang_test::VorgangTest
{
protected:
    void SetUp() override
    {
        VorgangTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Global->Anwendungsparameter->Preisformat = QStringLiteral("#,##0.00 €");
        Global->Anwendungsparameter->Waehrung = QStringLiteral("EUR");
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
        int posid;
        QString artno;
        double menge;
        double preis;
        double rabatt = 0;
        int mwst = 1;
        double geliefert = 0;
    };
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

    QVariant feld(int zeile, const char* name)
    {
        memtable::Table& r = engine().dxMemDataReport;
        return r.value(zeile, r.fieldByName(QString::fromLatin1(name)));
    }
};

TEST_F(ReportFuellenTest, AuftragZeilenUndKopf)
{
    auftragAnlegen(1001, { { 1, "A-1", 1, 10 }, { 2, "A-2", 2, 20 }, { 3, "A-3", 3, 30 } });
    auftragOeffnen(1001);
    TDataModuleVorgaenge& e = engine();
    ASSERT_EQ(e.Report_DatenFuellen(), 1);
    memtable::Table& r = e.dxMemDataReport;
    ASSERT_EQ(r.rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(feld(i, "P_POSID").toInt(), i + 1);
        EXPECT_EQ(feld(i, "RecId").toInt(), i + 1);
        EXPECT_EQ(feld(i, "PT_ID").toInt(), 1);
        EXPECT_EQ(feld(i, "M_ID").toInt(), 5001);
        EXPECT_EQ(feld(i, "M_ADDRESSCOMPLETE"), feld(0, "M_ADDRESSCOMPLETE"));
        EXPECT_DOUBLE_EQ(feld(i, "M_TOTALGROSS").toDouble(), 119.0);
        EXPECT_TRUE(feld(i, "M_CONTACT_EMAIL").isNull());
        EXPECT_TRUE(feld(i, "P_ADDINFO06").isNull());
    }
    EXPECT_EQ(feld(0, "M_ADDRESSCOMPLETE").toString(),
        QStringLiteral("Herr\r\nMüller\r\nHauptstr. 1\r\n \r\nD-12345 Musterstadt\r\n"));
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

    // an order without lines leaves the record as it was
    auftragAnlegen(1002, {});
    auftragOeffnen(1002);
    EXPECT_EQ(e.Report_DatenFuellen(), -2);
    EXPECT_EQ(r.rowCount(), 3);
    EXPECT_EQ(feld(0, "M_ID").toInt(), 5001);

    e.Report_DatenSchliessen();
    EXPECT_EQ(r.rowCount(), 0);
}

} // namespace
