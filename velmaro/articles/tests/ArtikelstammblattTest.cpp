// The article master sheet: the captured pipelines of the sample article "SCH-M6" (figures
// by year, stock, prices, suppliers, properties) and the built-in sheet as a PDF read back
// by pdftotext.
#include "platform/fb/Connection.h"
#include "platform/report/layout/Report.h"
#include "platform/report/model/Template.h"
#include "platform/report/output/Pdf.h"
#include "testing/PdfText.h"
#include "velmaro/articles/tests/ArtikelTestDatenbank.h"
#include "velmaro/articles/uFO_ArtikelstammblattDM.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/dbadmin/tools/Musterdaten.h"
#include "velmaro/partners/uFO_Stammblatt.h"

#include <QDate>
#include <QDir>

namespace {

// Runs the article master sheet on sample data plus a few rows of its own, from the database to
// the finished PDF. SetUp fills the database; one test catches what the page preview would
// receive, reads the same data directly to compare single fields, and then renders the built-in
// template. The other test covers an article that lacks a supplier and a VAT rate. Rows are dated
// relative to the current year, because the sheet reports this year and the last one.
class ArtikelstammblattTest : public artikel_test::ArtikelTest
{
protected:
    void SetUp() override
    {
        artikel_test::ArtikelTest::SetUp();
        // A skip or fatal failure in the base SetUp leaves that function only, so it must be asked
        // for here; otherwise the statements below would run without a usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        {
            // The block ends the life of this connection handle before the statements below change
            // the same articles.
            auto c = zweiteVerbindung();
            dbadmin::MusterdatenAnlegen(*c);
        }
        // The rate expected later as VAT_PERCENT of article 1.
        MehrwertSteuerSatz1 = 19;
        // The first arg() fills both %1 with this year and the second fills %2 with the year
        // before. Run in 2025, the movements fall in March 2025 and the order on 2024-12-31, the
        // last day that still counts as last year.
        const int jahr = QDate::currentDate().year();
        // SCH-M6 (ID 1): a default supplier with a price scale, stock movements +10 and -3, an
        // order of 2.5 last year and a property
        sql(QStringLiteral(
            "insert into BAS_SUPPLIER (ID, SUPPNO, NAME1) values (71, 70071, 'Schrauben Groß KG');"
            "update BAS_ARTICLES set SUPPLIERID = 71, STOCKKIND = 2 where ID = 1;"
            "insert into BAS_ARTICLES_SUPPLIERS (ID, ARTID, SUPPLIERID, SUPPLIERARTNO) values (81, 1, 71, 'GK-6');"
            "insert into BAS_ARTICLES_PURCHASEPRICES (ID, ARTSUPPID, ARTID, AMOUNT, PRICE) values (91, 81, 1, 100, "
            "0.12);"
            "insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT, MOVDATE) values (601, 1, 10, '%1-03-01');"
            "insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT, MOVDATE) values (602, 1, -3, '%1-03-02');"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, ORDERDATE) values (701, 5001, 2, '%2-12-31');"
            "insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ARTID, AMOUNT) values (711, 701, 1, 2.5);"
            "insert into BAS_ARTICLES_PROPERTIES (ID, ARTID, LABEL, PROPVALUE) values (51, 1, 'Material', 'Stahl');")
                .arg(jahr)
                .arg(jahr - 1));
    }
    void TearDown() override
    {
        // The preview callback holds references to local variables of the test, so it must not
        // stay set once the test has ended.
        StammblattDienste().SeitenvorschauAnzeigen = nullptr;
        artikel_test::ArtikelTest::TearDown();
    }
};

QVariant feld(const report::RowSetPipeline& p, int row, const char* name)
{
    return p.value(row, QString::fromLatin1(name));
}

TEST_F(ArtikelstammblattTest, PipelinesOfTheSampleArticle)
{
    QString liste, vorlage;
    report::PipelineSet erhalten;
    // Stands in for the page preview and copies its arguments, so that they can be checked after
    // the call has returned.
    StammblattDienste().SeitenvorschauAnzeigen = [&](const QString& l, const QString& v, const report::PipelineSet& p) {
        liste = l;
        vorlage = v;
        erhalten = p;
    };
    ArtikelstammblattSeitenansicht(nullptr, 1);
    EXPECT_EQ(liste, QStringLiteral("30"));
    EXPECT_EQ(vorlage, QStringLiteral("Artikelstammblatt.01"));
    // EXPECT instead of ASSERT lets one run report every missing pipeline by name.
    for (const char* name :
        { "ARTICLES_DATA", "ARTICLE_PRICES", "STOCK_DATA", "SUPPLIER_PRICE_DATA", "ARTICLES_PROPERTIES" })
        EXPECT_NE(erhalten.find(QLatin1String(name)), nullptr) << name;

    const int jahr = QDate::currentDate().year();
    const TArtikelstammblattDaten d = ArtikelstammblattDatenLesen(nullptr, 1, jahr);
    // The fields below are read from row 0, so the test must stop here when that row is missing.
    ASSERT_EQ(d.Artikel->rowCount(), 1);
    EXPECT_EQ(feld(*d.Artikel, 0, "ARTNO").toString(), QStringLiteral("SCH-M6"));
    EXPECT_EQ(feld(*d.Artikel, 0, "DESCRIPTION").toString(), QStringLiteral("Sechskantschraube M6 x 30, verzinkt"));
    EXPECT_EQ(feld(*d.Artikel, 0, "VAT_PERCENT").toDouble(), 19.0);
    EXPECT_EQ(feld(*d.Artikel, 0, "CURRENCY").toString(), QStringLiteral("€"));
    // ordered quantities stay decimal; the sample order of this year counts 100
    EXPECT_EQ(feld(*d.Artikel, 0, "ORDERS_LY").toDouble(), 2.5);
    EXPECT_EQ(feld(*d.Artikel, 0, "ORDERS_CY").toDouble(), 100.0);
    // Last year's 2.5 and this year's 100 add up to 102.5; a sum over whole numbers would lose the
    // half.
    EXPECT_EQ(feld(*d.Artikel, 0, "ORDERS_TOTAL").toDouble(), 102.5);
    // The order of last year has no invoice, so its 2.5 pieces bring no revenue.
    EXPECT_EQ(feld(*d.Artikel, 0, "REVENUE_LY").toDouble(), 0.0);

    ASSERT_EQ(d.Lager->rowCount(), 1);
    EXPECT_EQ(feld(*d.Lager, 0, "STOCK_REAL").toDouble(), 7.0);
    EXPECT_EQ(feld(*d.Lager, 0, "DEFAULT_SUPPLIER").toString(), QStringLiteral("Schrauben Groß KG"));
    EXPECT_EQ(feld(*d.Lager, 0, "STOCKKIND_LABEL").toString(), QStringLiteral("Lagerbestandsführung"));
    ASSERT_EQ(d.Lieferanten->rowCount(), 1);
    EXPECT_EQ(feld(*d.Lieferanten, 0, "SUPPLIERARTNO").toString(), QStringLiteral("GK-6"));
    ASSERT_EQ(d.Merkmale->rowCount(), 1);
    EXPECT_EQ(feld(*d.Merkmale, 0, "PROPVALUE").toString(), QStringLiteral("Stahl"));

    // the built-in sheet, read back by an outside reader
    report::Report blatt(ArtikelstammblattVorlage(), d.alle());
    // The PDF goes to the folder named by the environment variable, or else to test-output below
    // the working directory, and is left there after the run. mkpath also succeeds when the folder
    // already exists.
    const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::currentPath() + "/test-output");
    QDir().mkpath(ordner);
    const QString pdf = ordner + QStringLiteral("/artikelstammblatt.pdf");
    report::writePdf(blatt.render(), pdf);
    const QString gelesen = testing_support::PdfText(pdf);
    // One text comes from the article row and one from its properties, so both pipelines must have
    // reached the page.
    for (const char* erwartet : { "SCH-M6", "Stahl" })
        EXPECT_TRUE(gelesen.contains(QString::fromUtf8(erwartet))) << gelesen.toStdString();
    // The page images are for looking at; no expectation depends on them.
    testing_support::PdfPagesAsPng(pdf, ordner + "/artikelstammblatt");
}

TEST_F(ArtikelstammblattTest, ArticleWithoutSupplierOrVatCode)
{
    // SetUp gives its supplier, movements and order to article 1, so article 2 has none of them.
    sql(QStringLiteral("update BAS_ARTICLES set VATCODE = 3, STOCKKIND = 3 where ID = 2;"));
    const TArtikelstammblattDaten d = ArtikelstammblattDatenLesen(nullptr, 2, QDate::currentDate().year());
    ASSERT_EQ(d.Artikel->rowCount(), 1);
    // A VAT code without a rate must give null, which can be told apart from a rate of 0.
    EXPECT_TRUE(feld(*d.Artikel, 0, "VAT_PERCENT").isNull());
    // no default supplier: no stock row
    EXPECT_EQ(d.Lager->rowCount(), 0);
    // only price rows whose customer exists; the sample's rows are for all customers
    EXPECT_EQ(feld(*d.Artikel, 0, "ORDERS_LY").toDouble(), 0.0);
}

} // namespace
