// The master sheets: the captured pipelines of a customer and a supplier (VAT text, key
// figures by year, contact names, bank-account labels) and the built-in customer sheet as a
// PDF read back by pdftotext.
#include "platform/report/layout/Report.h"
#include "platform/report/model/Template.h"
#include "platform/report/output/Pdf.h"
#include "testing/PdfText.h"
#include "velmaro/partners/tests/PartnerTestDatenbank.h"
#include "velmaro/partners/uFO_Stammblatt.h"

#include <QDate>
#include <QDir>

namespace {

// Fixture on top of the partner test database. It adds customer 51 and supplier 52 to the template
// data, so the tests can call the sheet functions by id and compare the returned row sets with
// these few rows. The preview hook that a test installs is taken out again in TearDown.
class StammblattTest : public partner_test::PartnerTest
{
protected:
    QString vorlagenDaten() const override
    {
        // The dates are built from the running year because the key figures are split by year. In
        // a run in 2030 the orders are dated 2029-12-31 and 2030-01-01, one on either side of the
        // boundary, which gives one order for last year and one for this year.
        const int jahr = QDate::currentDate().year();
        return partner_test::PartnerTest::vorlagenDaten()
            + QStringLiteral(
                "insert into BAS_CUSTOMERS (ID, CUSTNO, CUSTKIND, NAME1, STREET, ZIPCODE, CITY, VATFREE, VATID) values "
                "(51, 10051, 0, 'Gärtnerei Maier', 'Am Anger 3', '96047', 'Bamberg', 1, 'ATU12345678');"
                "insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTNAME1, CONTNAME2, CONTADDR) values "
                "(61, 51, 'Maier', '', '');"
                "insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTNAME1, CONTNAME2, CONTADDR) values "
                "(62, 51, 'Schulz', 'Eva', 'Frau');"
                "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, CUSTID, LABEL, BANKNAME, STATE, DEBITKIND, DEBITONCE, "
                "OPERATIONKIND) values (71, 51, 'Hauskonto', 'Sparkasse', 1, 0, 0, 2);"
                "insert into MOV_ORDERS (ID, CUSTID, ORDERTYPE, ORDERDATE) values (81, 51, 2, '%1-12-31');"
                "insert into MOV_ORDERS (ID, CUSTID, ORDERTYPE, ORDERDATE) values (82, 51, 2, '%2-01-01');"
                "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1, VATFREE) values (52, 70052, 'Holz Lang KG', 0);")
                  .arg(jahr - 1)
                  .arg(jahr);
    }
    void TearDown() override
    {
        // The hook lies in the object behind StammblattDienste() and outlives the test, while the
        // installed lambda refers to locals of the test body. Clearing it here also covers a test
        // that an ASSERT ends early.
        StammblattDienste().SeitenvorschauAnzeigen = nullptr;
        partner_test::PartnerTest::TearDown();
    }
};

QVariant pipelineWert(const report::RowSetPipeline& p, int row, const char* feld)
{
    return p.value(row, QString::fromLatin1(feld));
}

TEST(StammblattTexte, UstUndKontaktName)
{
    // The id appears only together with "ja": in the third case DE1 is passed and still dropped,
    // because the answer is "nein".
    EXPECT_EQ(StammblattUstText(true, true, QStringLiteral("DE1")), QStringLiteral("ja (DE1)"));
    EXPECT_EQ(StammblattUstText(true, false, QString()), QStringLiteral("nein"));
    EXPECT_EQ(StammblattUstText(false, false, QStringLiteral("DE1")), QStringLiteral("nein"));
    // Empty parts leave no stray blanks. The order of the arguments is form of address, first
    // name, surname.
    EXPECT_EQ(StammblattKontaktName(QString(), QString(), QStringLiteral("Maier")), QStringLiteral("Maier"));
    EXPECT_EQ(StammblattKontaktName(QStringLiteral("Frau"), QStringLiteral("Eva"), QStringLiteral("Schulz")),
        QStringLiteral("Frau Eva Schulz"));
}

TEST_F(StammblattTest, KundenblattPipelinesUndPdf)
{
    QString liste, vorlage;
    report::PipelineSet erhalten;
    // With the hook set, the call below hands over list number, template name and row sets here
    // instead of showing a preview. The locals are filled by the time it returns.
    StammblattDienste().SeitenvorschauAnzeigen = [&](const QString& l, const QString& v, const report::PipelineSet& p) {
        liste = l;
        vorlage = v;
        erhalten = p;
    };
    KundenstammblattSeitenansicht(51);
    EXPECT_EQ(liste, QStringLiteral("29"));
    EXPECT_EQ(vorlage, QStringLiteral("Kundenstammblatt.01"));

    // The first argument picks the kind of sheet: 0 reads a customer, 1 a supplier as in the next
    // test.
    const TStammblattDaten d = StammblattDatenLesen(0, 51);
    ASSERT_EQ(d.Daten->rowCount(), 1);
    EXPECT_EQ(d.Daten->name(), QStringLiteral("CUSTOMER_DATA"));
    EXPECT_EQ(pipelineWert(*d.Daten, 0, "VAT_FREE_AND_ID").toString(), QStringLiteral("ja (ATU12345678)"));
    EXPECT_EQ(pipelineWert(*d.Daten, 0, "ORDERS_LY").toInt(), 1);
    EXPECT_EQ(pipelineWert(*d.Daten, 0, "ORDERS_CY").toInt(), 1);
    EXPECT_EQ(pipelineWert(*d.Daten, 0, "ORDERS_TOTAL").toInt(), 2);
    EXPECT_EQ(pipelineWert(*d.Daten, 0, "REVENUE_TOTAL").toDouble(), 0.0);
    EXPECT_TRUE(pipelineWert(*d.Daten, 0, "CUSTOMER_COMPLETE").toString().contains(QStringLiteral("Gärtnerei Maier")));
    ASSERT_EQ(d.Kontakte->rowCount(), 2);
    // Contact 61 has a surname alone, contact 62 all three parts; CONTNAME1 holds the surname and
    // CONTNAME2 the first name.
    EXPECT_EQ(pipelineWert(*d.Kontakte, 0, "CONTACT_COMPLETE").toString(), QStringLiteral("Maier"));
    EXPECT_EQ(pipelineWert(*d.Kontakte, 1, "CONTACT_COMPLETE").toString(), QStringLiteral("Frau Eva Schulz"));
    ASSERT_EQ(d.Konten->rowCount(), 1);
    // The labels come from the codes of account 71: STATE 1, DEBITKIND 0 and OPERATIONKIND 2.
    EXPECT_EQ(pipelineWert(*d.Konten, 0, "STATE_LABEL").toString(), QStringLiteral("ja"));
    EXPECT_EQ(pipelineWert(*d.Konten, 0, "DEBITKIND_LABEL").toString(), QStringLiteral("Lastschrift"));
    EXPECT_EQ(pipelineWert(*d.Konten, 0, "OPERATIONKIND_LABEL").toString(), QStringLiteral("ja"));

    // the built-in sheet, read back by an outside reader
    report::Report blatt(StammblattVorlage(0), { d.Daten, d.Kontakte, d.Konten });
    const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::currentPath() + "/test-output");
    QDir().mkpath(ordner);
    const QString pdf = ordner + QStringLiteral("/kundenstammblatt.pdf");
    report::writePdf(blatt.render(), pdf);
    const QString gelesen = testing_support::PdfText(pdf);
    // One text from the customer row and one from the contact rows, so both row sets must have
    // reached the page.
    for (const char* erwartet : { "Gärtnerei Maier", "Frau Eva Schulz" })
        EXPECT_TRUE(gelesen.contains(QString::fromUtf8(erwartet))) << gelesen.toStdString();
    testing_support::PdfPagesAsPng(pdf, ordner + "/kundenstammblatt");
}

TEST_F(StammblattTest, LieferantenblattOhneUstId)
{
    const TStammblattDaten d = StammblattDatenLesen(1, 52);
    ASSERT_EQ(d.Daten->rowCount(), 1);
    EXPECT_EQ(pipelineWert(*d.Daten, 0, "VAT_FREE_AND_ID").toString(), QStringLiteral("nein"));
    EXPECT_EQ(pipelineWert(*d.Daten, 0, "PURCHASE_TOTAL").toInt(), 0);
    EXPECT_EQ(pipelineWert(*d.Daten, 0, "DELIVERED_OnTIME").toInt(), 0);
    EXPECT_EQ(d.Kontakte->rowCount(), 0);
}

} // namespace
