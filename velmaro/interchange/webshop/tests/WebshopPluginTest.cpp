// The plug-in road on the client database: the test plug-in built in the tree is copied into
// the program folder's PlugIn/ and loaded from there only.
#include "platform/ui/testing/MessageScript.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/interchange/tests/InterchangeTestBasis.h"
#include "velmaro/interchange/webshop/uWebshopPlugin.h"

#include <QDir>
#include <QFile>

namespace {

// Puts a plug-in file at the one path the import loads from, runs the import and compares the row
// count and the receipt file. Setup removes both files, so a result cannot come from an earlier
// run.
class WebshopPluginTest : public interchange_test::InterchangeTestBasis
{
protected:
    void SetUp() override
    {
        ClientDatenbankTest::SetUp();
        // A skip or fatal failure in the base setup does not leave this function by itself, so it
        // has to be asked for before the options and the folder are touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        option(55, QStringLiteral("19"));
        if (HasFatalFailure())
            return;
        QDir(ProgrammOrdner()).mkpath(QStringLiteral("PlugIn"));
        // QFile::copy does not overwrite, so a plug-in left behind would make einsetzen fail.
        QFile::remove(WebshopPluginDatei());
        QFile::remove(quittung());
    }
    void TearDown() override
    {
        QFile::remove(WebshopPluginDatei());
        ClientDatenbankTest::TearDown();
    }
    static void einsetzen(const char* umgebung)
    {
        ASSERT_TRUE(QFile::copy(QString::fromStdString(testing_support::PathFromEnv(umgebung)), WebshopPluginDatei()));
    }
    static QString quittung() { return QDir(ProgrammOrdner()).filePath(QStringLiteral("TemporaryDataFile.xml")); }
    static QByteArray quittiert()
    {
        // A missing receipt reads as empty, which the refusal test relies on. Trimming drops the
        // line break the test plug-in writes at the end.
        QFile f(quittung());
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    }
};

TEST_F(WebshopPluginTest, WithoutThePluginNothingIsFetched)
{
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("Es konnte kein Webshop-Plugin gefunden werden!"), ui::Ok);
    EXPECT_EQ(WebShopBestellungenImportierenKomplettMySQL(nullptr, false), 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_ORDERS")), 0);
}

TEST_F(WebshopPluginTest, PluginRowsAreWrittenAndExactlyTheWrittenOrdersAcknowledged)
{
    einsetzen("VELMARO_WEBSHOP_TEST_PLUGIN");
    {
        // The inner block ends this script before the second import sets up its own.
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Es wurden 2 Bestellungen importiert."), ui::Ok);
        EXPECT_EQ(WebShopBestellungenImportierenKomplettMySQL(nullptr, false), 2);
    }
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_ORDERS")), 2);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_ORDERS_POSITIONS p join EXT_ORDERS o on o.ID = "
                                  "p.EXT_ORDERSID where o.WS_PURCHASEID = 7101")),
        2);
    EXPECT_EQ(quittiert(),
        QByteArray("<Quittung Version=\"6.00.000\"><Bestellung>7101</Bestellung><Bestellung>7102</Bestellung>"
                   "</Quittung>"));

    // all orders: the two present are skipped, only the older one is written and acknowledged
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("Es wurden 1 Bestellungen importiert - 2 Bestellungen sind bereits"), ui::Ok);
    // The plug-in now delivers 7100, 7101 and 7102. The last two are already stored, so one order
    // counts as imported, and the receipt, rewritten from scratch, names 7100 alone.
    EXPECT_EQ(WebShopBestellungenImportierenKomplettMySQL(nullptr, true), 1);
    EXPECT_EQ(quittiert(), QByteArray("<Quittung Version=\"6.00.000\"><Bestellung>7100</Bestellung></Quittung>"));
}

TEST_F(WebshopPluginTest, AForeignPluginIsRefused)
{
    einsetzen("VELMARO_FREMDES_TEST_PLUGIN");
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("Die Schnittstelle der Plugin-BPL wird nicht unterstützt!"), ui::Ok);
    EXPECT_EQ(WebShopBestellungenImportierenKomplettMySQL(nullptr, false), 0);

    // a file that is no plug-in at all
    QFile::remove(WebshopPluginDatei());
    // Plain text under the plug-in's name cannot be loaded as a library, which leads to a
    // different message than a loadable plug-in without the interface.
    QFile kaputt(WebshopPluginDatei());
    ASSERT_TRUE(kaputt.open(QIODevice::WriteOnly));
    kaputt.write("kein Plugin");
    // Closing flushes the text to disk before the import looks at the file.
    kaputt.close();
    boxen.expect(QStringLiteral("In der Plugin-BPL wurde kein Plugin gefunden!"), ui::Ok);
    EXPECT_EQ(WebShopBestellungenImportierenKomplettMySQL(nullptr, false), 0);
    // Covers both refusals, as setup removed the receipt and nothing in between may write one.
    EXPECT_TRUE(quittiert().isEmpty());
}

} // namespace
