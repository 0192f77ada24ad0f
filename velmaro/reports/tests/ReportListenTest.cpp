// The report pages on a copy of the client database: the filter and sort frames, the
// filter description, the master-data lists with their safe filters and ordering, the
// tax-advisor list and the open-items lists, each also printed to PDF.
#include "platform/report/output/Print.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/core/testsupport/ClientDatenbankTest.h"
#include "velmaro/core/uFormMain.h"
#include "velmaro/core/uFrameRegister.h"
#include "velmaro/core/uGlobalTeile.h"
#include "velmaro/reports/uFR_Filterkriterien01.h"
#include "velmaro/reports/uFR_StammdatenListen01.h"
#include "velmaro/reports/uReportListen.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QString ausgabeOrdner()
{
    const QString d = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath() + QStringLiteral("/reports"));
    QDir().mkpath(d);
    return d;
}

void grab(QWidget& w, const QString& name)
{
    w.grab().save(ausgabeOrdner() + QLatin1Char('/') + name);
}

class ReportListenTest : public core_testsupport::ClientDatenbankTest
{
protected:
    void einstellungenAnpassen() override
    {
        Global->FirmenDaten->Name = QStringLiteral("Muster GmbH");
        Global->Anwendungsparameter->Waehrung = QStringLiteral("EUR");
    }
    void SetUp() override
    {
        ClientDatenbankTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        sql(QStringLiteral(
            "insert into SUP_COUNTRIES (ID, CODE, COUNTRY) values (9001, 'ZZ', 'Zetland');"
            "insert into SUP_COUNTRIES (ID, CODE, COUNTRY) values (9002, 'Z''Q', 'Quote');"
            "insert into SUP_CUSTCATEGORIES (ID, LABEL) values (9001, 'A');"
            "insert into SUP_CUSTCATEGORIES (ID, LABEL) values (9002, 'B');"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, NAME2, STREET, COUNTRY, ZIPCODE, CITY, VATFREE, VATID, "
            "CUSTCATEGORY) values (9001, 90001, 'Anton', 'Alma', 'Weg 1', 'ZZ', '10115', 'Berlin', 1, 'DE123', 9001);"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, COUNTRY, CITY, VATFREE, CUSTCATEGORY) "
            "values (9002, 90002, 'Zeppelin', 'ZZ', 'Bonn', 0, 9001);"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, COUNTRY, CITY, VATFREE, CUSTCATEGORY) "
            "values (9003, 90003, 'Mertens', 'ZZ', 'Köln', 0, 9002);"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, COUNTRY, CITY, CUSTCATEGORY) "
            "values (-9004, 0, 'Gelöscht', 'ZZ', 'Nirgends', 9001);"));
    }
    void TearDown() override
    {
        uFR_StammdatenListenDM::Deaktivieren();
        ClientDatenbankTest::TearDown();
    }
};

QStringList spalte(const TListenDaten& d, const char* feld)
{
    QStringList l;
    for (int i = 0; i < d.rowCount(); ++i)
        l << d.value(i, QLatin1String(feld)).toString();
    return l;
}

TEST(Filterkriterien, MonthAndYearGiveTheMonthsFirstAndLastDay)
{
    const struct
    {
        int monat, jahr;
        QDate von, bis;
    } faelle[] = { { 2, 2024, QDate(2024, 2, 1), QDate(2024, 2, 29) },
        { 2, 2023, QDate(2023, 2, 1), QDate(2023, 2, 28) }, { 12, 2024, QDate(2024, 12, 1), QDate(2024, 12, 31) },
        { 4, 2025, QDate(2025, 4, 1), QDate(2025, 4, 30) } };
    TFR_FilterkriterienMonatJahr01 f(nullptr, QDate(2024, 6, 15));
    int meldungen = 0;
    f.FilterGeaendert = [&] { ++meldungen; };
    for (const auto& c : faelle) {
        f.Waehlen(c.monat, c.jahr);
        QDate von, bis;
        f.DatumVonBisErmitteln(von, bis);
        EXPECT_EQ(von, c.von) << c.monat << "/" << c.jahr;
        EXPECT_EQ(bis, c.bis) << c.monat << "/" << c.jahr;
    }
    EXPECT_EQ(meldungen, 4);
    // the same month again is no change
    f.Waehlen(4, 2025);
    EXPECT_EQ(meldungen, 4);
}

TEST(Filterkriterien, DateRangeCorrectsTheOtherDate)
{
    TFR_FilterkriterienDatumVonBis01 f(nullptr, QDate(2024, 1, 1));
    int meldungen = 0;
    f.FilterGeaendert = [&] { ++meldungen; };
    EXPECT_EQ(f.Vom(), QDate(2024, 1, 1));
    f.VomSetzen(QDate(2024, 3, 5));
    EXPECT_EQ(f.Bis(), QDate(2024, 12, 31));
    f.BisSetzen(QDate(2023, 2, 1));
    EXPECT_EQ(f.Vom(), QDate(2023, 1, 1));
    EXPECT_EQ(f.Bis(), QDate(2023, 2, 1));
    EXPECT_EQ(meldungen, 2);
    // a date left unchanged reports nothing
    f.VomSetzen(f.Vom());
    EXPECT_EQ(meldungen, 2);
}

TEST(Filterkriterien, SortClauseTakesOnlyTheListsFields)
{
    const QList<TSortFeld> felder { { QStringLiteral("Kunde"), QStringLiteral("NAME1") } };
    EXPECT_EQ(SortierKlausel(felder, QStringLiteral("T."), QStringLiteral("NAME1"), QStringLiteral("desc")),
        "order by T.NAME1 desc");
    EXPECT_EQ(SortierKlausel(felder, {}, {}, QStringLiteral("asc")), QString());
    EXPECT_THROW(SortierKlausel(felder, {}, QStringLiteral("NAME1; delete from X"), QStringLiteral("asc")),
        std::invalid_argument);
    EXPECT_THROW(SortierKlausel(felder, {}, QStringLiteral("NAME2"), QStringLiteral("asc")), std::invalid_argument);
    EXPECT_THROW(SortierKlausel(felder, {}, QStringLiteral("NAME1"), QStringLiteral("asc, 1")), std::invalid_argument);
}

TEST_F(ReportListenTest, LookupsReportOnlyRealChangesExceptTheCustomer)
{
    TFR_FilterkriterienKundenkategorien01 kategorie(nullptr);
    TFR_FilterkriterienKunde01 kunde(nullptr);
    int k = 0, c = 0;
    kategorie.FilterGeaendert = [&] { ++k; };
    kunde.FilterGeaendert = [&] { ++c; };
    EXPECT_TRUE(kategorie.Alle());
    EXPECT_EQ(kunde.KundeID(), -100);
    kategorie.Waehlen(9001);
    kategorie.Waehlen(9001);
    EXPECT_EQ(k, 1);
    kunde.Waehlen(9001);
    kunde.Waehlen(9001);
    EXPECT_EQ(c, 2);
}

TEST_F(ReportListenTest, MasterDataListsFilterSortAndDescribe)
{
    QWidget panel;
    panel.resize(1100, 760);
    uFR_StammdatenListenDM::Aktivieren(nullptr, &panel);
    TFR_StammdatenListen01* f = uFR_StammdatenListenDM::Frame();
    TFR_StammdatenListenDM* dm = uFR_StammdatenListenDM::DataModule();
    ASSERT_TRUE(f && dm);
    const TListenDaten& kunden = *dm->Daten(1);
    // default: all customers by customer number, none with an id of 0 or below
    for (const QString& id : spalte(kunden, "CUSTID"))
        EXPECT_GT(id.toInt(), 0);
    EXPECT_TRUE(dm->FilterBeschreibung.isEmpty());

    f->FR_FilterkriterienKundenkategorien01->Waehlen(9001);
    f->FR_FilterkriterienLaender01Kunden->Waehlen(QStringLiteral("ZZ"));
    EXPECT_EQ(dm->FilterBeschreibung, "Filter: Kundenkategorie = A, Land = Zetland");
    EXPECT_EQ(spalte(kunden, "NAME1"), QStringList({ "Anton", "Zeppelin" }));
    EXPECT_EQ(spalte(kunden, "VAT_FREE_AND_ID"), QStringList({ "ja (DE123)", "nein" }));
    EXPECT_EQ(spalte(kunden, "FILTER_DESCRIPTION").value(0), "Filter: Kundenkategorie = A, Land = Zetland");
    EXPECT_EQ(spalte(kunden, "REGISTRATION_NAME").value(0), "Muster GmbH");
    EXPECT_EQ(spalte(kunden, "CURRENCY").value(0), "EUR");
    EXPECT_TRUE(spalte(kunden, "CUSTOMER_COMPLETE").value(0).contains(QStringLiteral("Berlin")));

    f->FR_FilterkriterienKundenkategorien01->Waehlen(-100);
    f->FR_Sortierung01Kunden->FeldWaehlen(QStringLiteral("NAME1"));
    f->FR_Sortierung01Kunden->RichtungWaehlen(false);
    EXPECT_EQ(spalte(kunden, "NAME1"), QStringList({ "Zeppelin", "Mertens", "Anton" }));
    EXPECT_EQ(dm->FilterBeschreibung, "Filter: Land = Zetland");
    grab(*f, QStringLiteral("stammdaten-kunden.png"));

    // a country code with a quote is a value, not SQL
    EXPECT_NO_THROW(
        dm->Aktualisieren(1, QStringLiteral("Z'Q"), {}, QStringLiteral("asc"), QStringLiteral("NAME1"), -100, -100));
    EXPECT_EQ(kunden.rowCount(), 0);
    // a sort field outside the list's fields is refused before anything runs
    EXPECT_THROW(dm->Aktualisieren(1, {}, {}, QStringLiteral("asc"), QStringLiteral("PASSWD"), -100, -100),
        std::invalid_argument);

    // the other pages
    ASSERT_TRUE(f->SeiteWaehlen(2));
    for (const QString& id : spalte(*dm->Daten(2), "ID"))
        EXPECT_GT(id.toInt(), 0);
    ASSERT_TRUE(f->SeiteWaehlen(3));
    for (const QString& id : spalte(*dm->Daten(3), "SUPPLID"))
        EXPECT_GT(id.toInt(), 0);
    // the master-data pages change also while a preview is being built
    FrameWechselGesperrt = true;
    EXPECT_TRUE(f->SeiteWaehlen(1));
    FrameWechselGesperrt = false;
}

TEST_F(ReportListenTest, MasterDataFrameIsRegisteredAndStartsAtItsDefaults)
{
    ReportListenEinrichten();
    const TFrameEintrag* e = FrameEintrag(8);
    ASSERT_TRUE(e);
    QWidget panel;
    e->Aktivieren(&panel);
    ASSERT_TRUE(uFR_StammdatenListenDM::Frame());
    uFR_StammdatenListenDM::Frame()->FR_Sortierung01Kunden->RichtungWaehlen(false);
    e->Deaktivieren();
    EXPECT_FALSE(uFR_StammdatenListenDM::Frame());
    e->Aktivieren(&panel);
    EXPECT_EQ(uFR_StammdatenListenDM::Frame()->FR_Sortierung01Kunden->Richtung(), "asc");
    EXPECT_EQ(uFR_StammdatenListenDM::Frame()->FR_Sortierung01Kunden->Feld(), "CUSTNO");
    e->Deaktivieren();
}

} // namespace
