// The report pages on a copy of the client database: the filter and sort frames, the
// filter description, the master-data lists with their safe filters and ordering, the
// tax-advisor list and the open-items lists, each also printed to PDF.
#include "platform/desktop/OpenWith.h"
#include "platform/desktop/Workbook.h"
#include "platform/report/layout/Report.h"
#include "platform/report/model/Template.h"
#include "platform/report/output/Pdf.h"
#include "platform/report/output/Print.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TempDir.h"
#include "velmaro/core/contextmenus/uFormEingabeParameter.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/output/uVorlagenAblage.h"
#include "velmaro/reports/uFR_Filterkriterien01.h"
#include "velmaro/reports/uFR_OffenePostenListen01.h"
#include "velmaro/reports/uFR_Rechnungslisten01.h"
#include "velmaro/reports/uFR_StammdatenListen01.h"
#include "velmaro/reports/uFormExcelViewer.h"
#include "velmaro/reports/uReportListen.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPixmap>
#include <QProcess>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Gives the folder for the PDFs and images that the tests leave behind. The fallback under the
// temp directory applies when the variable is not set. The path has no trailing slash, so callers
// put one before the file name.
QString ausgabeOrdner()
{
    const QString d = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath() + QStringLiteral("/reports"));
    // mkpath also succeeds on an existing directory, so each call may repeat it.
    QDir().mkpath(d);
    return d;
}

// Renders the widget into a pixmap and saves it in the output folder; the extension in name picks
// the image format. The result of save is not checked, so a picture that cannot be written does
// not fail a test.
void grab(QWidget& w, const QString& name)
{
    w.grab().save(ausgabeOrdner() + QLatin1Char('/') + name);
}

// Runs a program, waits up to 30 seconds and returns what it wrote to standard output, read as
// UTF-8. Exit code and error output are not looked at: a program that does not start gives an
// empty string, which the callers notice when they look for their texts.
QString ausfuehren(const QString& programm, const QStringList& argumente)
{
    QProcess p;
    // The arguments go to the program as a list without a shell, so a value with spaces or line
    // breaks, like the Python script further down, arrives as one argument.
    p.start(programm, argumente);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Prints a list with its shipped template to a PDF in the test output (with a page image
// at 60 dpi to look at) and returns the PDF's text as pdftotext lays it out.
QString drucken(std::shared_ptr<report::Pipeline> daten, const QString& liste, const QString& vorlage)
{
    // For list 25 with Kundenliste.01 this gives <VELMARO_LISTENVORLAGEN>/25/Kundenliste.01.rtm.
    // The ".01" belongs to the template name; the extension comes after it.
    const QString datei = qEnvironmentVariable("VELMARO_LISTENVORLAGEN") + QLatin1Char('/') + liste + QLatin1Char('/')
        + vorlage + ".rtm";
    report::Report r(report::Template::load(datei), { std::move(daten) });
    // The PDF is named after the list number, so printing the same list again replaces the earlier
    // file.
    const QString pdf = ausgabeOrdner() + QStringLiteral("/liste-") + liste + QStringLiteral(".pdf");
    report::writePdf(r.render(), pdf);
    // Converts page 1 alone (-f 1 -l 1). The last argument is a prefix to which pdftoppm adds page
    // number and extension. Its output is not evaluated, and it needs the PDF written just before.
    ausfuehren(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), QStringLiteral("-f"), QStringLiteral("1"),
            QStringLiteral("-l"), QStringLiteral("1"), pdf, ausgabeOrdner() + QStringLiteral("/liste-") + liste });
    // "-" as the output file sends the text to standard output, where ausfuehren picks it up;
    // -layout keeps the cells of a row on one line.
    return ausfuehren(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
}

// puts a shipped list template into the client's list folder, as the installation does
void vorlageInstallieren(const QString& liste, const QString& vorlage)
{
    // The folder is joined with the file name below without a separator, so ListenOrdner has to
    // return it with a trailing slash.
    const QString ordner = output::ListenOrdner(liste.toInt());
    QDir().mkpath(ordner);
    // QFile::copy does not overwrite: a template already in the folder stays as it is, and the
    // result is not checked.
    QFile::copy(qEnvironmentVariable("VELMARO_LISTENVORLAGEN") + QLatin1Char('/') + liste + QLatin1Char('/') + vorlage
            + QStringLiteral(".rtm"),
        ordner + vorlage + QStringLiteral(".rtm"));
}

// Fixture for the report pages. It adds its own rows to the database, with ids from 9001 on and
// the country ZZ, so that tests can pick them out by filter or number whatever else the database
// holds. Invoices and payments are left to belege(), which a test calls when it needs them.
class ReportListenTest : public core_testing::ClientDatenbankTest
{
protected:
    // These settings come back in the lists: the name as REGISTRATION_NAME, the currency as
    // CURRENCY and in the open-items title "Offene Posten (1.234,50 EUR)".
    void einstellungenAnpassen() override
    {
        Global->FirmenDaten->Name = QStringLiteral("Muster GmbH");
        Global->Anwendungsparameter->Waehrung = QStringLiteral("EUR");
    }
    void SetUp() override
    {
        ClientDatenbankTest::SetUp();
        // A skip or fatal failure in the base SetUp merely returns from that function, so without
        // this check the inserts below would run without a prepared database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Anton and Zeppelin share category A, Mertens has B, so a category filter splits them.
        // The customer with id -9004 matches both ZZ and category A and would show up if a list
        // did not leave out ids of 0 and below. The doubled quote stores the code Z'Q, which no
        // customer uses. VATFREE and VATID are set to give "ja (DE123)" for Anton and "nein" for
        // Zeppelin.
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
    // invoices and payments of February and March 2024 (numbers from 990101 on)
    void belege()
    {
        // One invoice per case: 990101 has reminder dates 1 and 3 but no 2; 990102 is partly paid,
        // with one payment row for each kind of FINANCIALACCOUNTING; 990103 points to a customer
        // and a payment condition that do not exist; 990104 is not issued (LOCKED 0) yet has a
        // payment; 990105 is in state 40; 990106 is dated one day after February; 990107 is in
        // state 30, settled by 100 plus a cash discount of 3. Changing a date or amount here
        // changes expected values in several tests.
        sql(QStringLiteral(
            "insert into SUP_PAYCONDITIONS (ID, LABEL) values (9001, 'Überweisung');"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE, DEFAULTPRICE) "
            "values (9001, 'A-9001', 'Schraube M8', 1, 1234.5);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE) values (9002, 'A-9002', 'Gutschein', 3);"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, CITY, PAYCONDITION, PAYDAYS, PAYSTATE, "
            "LOCKED, TOTALNET, TOTALGROSS, VATID, REMINDDATE1, REMINDDATE3) values (9101, 990101, '2024-02-29', "
            "9001, 'Anton', 'Berlin', 9001, 14, 10, 1, 1037.39, 1234.50, 'XX999', '2024-03-20', '2024-04-10');"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, PAYCONDITION, PAYDAYS, PAYSTATE, LOCKED, "
            "TOTALGROSS, VATID) values (9102, 990102, '2024-02-20', 9002, 'Zeppelin', 9001, 14, 20, 1, 200, 'AA111');"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, CITY, PAYCONDITION, PAYDAYS, PAYSTATE, "
            "LOCKED, TOTALGROSS) values (9103, 990103, '2024-02-10', 9999, 'Ohne Kunde', 'Hamm', 9999, 0, 10, 1, 50);"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, PAYCONDITION, PAYDAYS, PAYSTATE, LOCKED, "
            "TOTALGROSS) values (9104, 990104, '2024-02-15', 9001, 'Anton', 9001, 14, 10, 0, 300);"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, PAYCONDITION, PAYDAYS, PAYSTATE, LOCKED, "
            "TOTALGROSS) values (9105, 990105, '2024-02-01', 9003, 'Mertens', 9001, 14, 40, 1, 70);"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, PAYCONDITION, PAYDAYS, PAYSTATE, LOCKED, "
            "TOTALGROSS) values (9106, 990106, '2024-03-01', 9003, 'Mertens', 9001, 14, 10, 1, 80);"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, NAME1, PAYCONDITION, PAYDAYS, PAYSTATE, LOCKED, "
            "TOTALGROSS) values (9107, 990107, '2024-02-05', 9003, 'Mertens', 9001, 14, 30, 1, 103);"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, PAYDATE, INVID, CUSTID, AMOUNT, FINANCIALACCOUNTING) "
            "values (9201, 9201, '2024-05-03', 9102, 9002, 100, null);"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, PAYDATE, INVID, CUSTID, AMOUNT, FINANCIALACCOUNTING) "
            "values (9202, 9201, '2024-05-03', 9102, 9002, 5, 1);"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, PAYDATE, INVID, CUSTID, AMOUNT, FINANCIALACCOUNTING) "
            "values (9203, 9201, '2024-05-03', 9102, 9002, 2.5, 4);"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, PAYDATE, INVID, CUSTID, AMOUNT, FINANCIALACCOUNTING) "
            "values (9204, 9201, '2024-05-03', 9102, 9002, 10, 2);"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, PAYDATE, INVID, CUSTID, AMOUNT, FINANCIALACCOUNTING) "
            "values (9205, 9205, '2024-05-04', 9104, 9001, 40, null);"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, PAYDATE, INVID, CUSTID, AMOUNT, FINANCIALACCOUNTING) "
            "values (9206, 9206, '2024-05-03', 9107, 9003, 100, null);"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, PAYDATE, INVID, CUSTID, AMOUNT, FINANCIALACCOUNTING) "
            "values (9207, 9206, '2024-05-03', 9107, 9003, 3, 1);"));
        ::Preisformat = QStringLiteral("#,##0.00 €");
    }
    // the row of an invoice number (-1 when not listed)
    static int zeileDerRechnung(const TListenDaten& d, int nummer)
    {
        // Returns the first match. The index holds until the list is sorted or filtered again, so
        // tests look the row up anew after such a change.
        for (int i = 0; i < d.rowCount(); ++i)
            if (d.value(i, QStringLiteral("INVNO")).toInt() == nummer)
                return i;
        return -1;
    }
    // Removes the three report pages before the base class tears down the database they read from.
    // It also runs after a test that stopped at a failed ASSERT, so no page stays active for the
    // next test; Deaktivieren is therefore also called for pages the test did not open.
    void TearDown() override
    {
        uFR_StammdatenListenDM::Deaktivieren();
        uFR_RechnungslistenDM::Deaktivieren();
        uFR_OffenePostenListenDM::Deaktivieren();
        ClientDatenbankTest::TearDown();
    }
};

// Collects one column in row order, so comparing it with a QStringList checks content, order and
// row count at once. A NULL becomes an empty string.
QStringList spalte(const TListenDaten& d, const char* feld)
{
    QStringList l;
    for (int i = 0; i < d.rowCount(); ++i)
        l << d.value(i, QLatin1String(feld)).toString();
    return l;
}

TEST(Filterkriterien, MonthAndYearGiveTheMonthsFirstAndLastDay)
{
    // February in a leap year and in a common year, then a month of 31 days and one of 30.
    const struct
    {
        int monat, jahr;
        QDate von, bis;
    } faelle[] = { { 2, 2024, QDate(2024, 2, 1), QDate(2024, 2, 29) },
        { 2, 2023, QDate(2023, 2, 1), QDate(2023, 2, 28) }, { 12, 2024, QDate(2024, 12, 1), QDate(2024, 12, 31) },
        { 4, 2025, QDate(2025, 4, 1), QDate(2025, 4, 30) } };
    // Starts in June 2024, which is none of the cases, so the first choice below is already a
    // change. The second case differs from the first in the year alone, and that must count as a
    // change too: four cases, four reports.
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
    // The end date follows to the last day of the start date's year: 5 March 2024 gives 31
    // December 2024.
    f.VomSetzen(QDate(2024, 3, 5));
    EXPECT_EQ(f.Bis(), QDate(2024, 12, 31));
    // 1 February 2023 lies before the start of 5 March 2024, so the start moves back to the first
    // day of the end date's year, 1 January 2023.
    f.BisSetzen(QDate(2023, 2, 1));
    EXPECT_EQ(f.Vom(), QDate(2023, 1, 1));
    EXPECT_EQ(f.Bis(), QDate(2023, 2, 1));
    // Two settings, two reports, although the second one moved both dates: the corrected date does
    // not report on its own.
    EXPECT_EQ(meldungen, 2);
    // a date left unchanged reports nothing
    f.VomSetzen(f.Vom());
    EXPECT_EQ(meldungen, 2);
}

TEST(Filterkriterien, SortClauseTakesOnlyTheListsFields)
{
    // Field and direction become part of the SQL text and cannot be bound as parameters, so both
    // are checked against fixed values. The prefix is put directly before the field name and must
    // bring its own dot.
    const QList<TSortFeld> felder { { QStringLiteral("Kunde"), QStringLiteral("NAME1") } };
    EXPECT_EQ(SortierKlausel(felder, QStringLiteral("T."), QStringLiteral("NAME1"), QStringLiteral("desc")),
        "order by T.NAME1 desc");
    // Without a field there is no sorting at all; the direction alone does not produce a clause.
    EXPECT_EQ(SortierKlausel(felder, {}, {}, QStringLiteral("asc")), QString());
    // The field is compared as a whole, so a valid name followed by more text is refused.
    EXPECT_THROW(SortierKlausel(felder, {}, QStringLiteral("NAME1; delete from X"), QStringLiteral("asc")),
        std::invalid_argument);
    // A plain column name that the list does not offer is refused like any other text.
    EXPECT_THROW(SortierKlausel(felder, {}, QStringLiteral("NAME2"), QStringLiteral("asc")), std::invalid_argument);
    // The direction is checked in the same way; an added second sort column does not get through.
    EXPECT_THROW(SortierKlausel(felder, {}, QStringLiteral("NAME1"), QStringLiteral("asc, 1")), std::invalid_argument);
}

TEST_F(ReportListenTest, LookupsReportOnlyRealChangesExceptTheCustomer)
{
    TFR_FilterkriterienKundenkategorien01 kategorie(nullptr);
    TFR_FilterkriterienKunde01 kunde(nullptr);
    int k = 0, c = 0;
    kategorie.FilterGeaendert = [&] { ++k; };
    kunde.FilterGeaendert = [&] { ++c; };
    // Nothing is chosen at the start. For the customer this is the id -100, the value that the
    // data modules also take for "all".
    EXPECT_TRUE(kategorie.Alle());
    EXPECT_EQ(kunde.KundeID(), -100);
    kategorie.Waehlen(9001);
    kategorie.Waehlen(9001);
    EXPECT_EQ(k, 1);
    kunde.Waehlen(9001);
    kunde.Waehlen(9001);
    // The customer frame reports the repeated choice as well, unlike the category frame above.
    EXPECT_EQ(c, 2);
}

TEST_F(ReportListenTest, ExpenseAccountsOfThePeriodAndTheYearField)
{
    // The two accounts differ in booking year and in the year of their payment, so a period in
    // 2024 may offer Porto-Test but not Miete-Test.
    sql(QStringLiteral(
        "insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, ACCOUNTTEXT, CATEGORY) values (99001, 2024, 'Porto-Test', "
        "'Ausgabe');"
        "insert into BAS_FINACC_PLAN (ID, BOOKINGYEAR, ACCOUNTTEXT, CATEGORY) values (99002, 2023, 'Miete-Test', "
        "'Ausgabe');"
        "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, PAYDATE, AMOUNT, ACCOUNTNO) values (9301, 9301, '2024-03-01', 5, "
        "99001);"
        "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, PAYDATE, AMOUNT, ACCOUNTNO) values (9302, 9302, '2023-03-01', "
        "500, "
        "99002);"));
    // The date given here sets the first period: the choices are already those of 2024 before
    // anything is selected.
    TFR_FilterkriterienAusgabenkategorien01 f(nullptr, QDate(2024, 6, 1));
    int meldungen = 0;
    f.FilterGeaendert = [&] { ++meldungen; };
    EXPECT_EQ(f.Text(), "(alle)");
    EXPECT_GE(f.wwDBComboBoxAusgabenkategorie->findText(QStringLiteral("Porto-Test")), 0);
    EXPECT_LT(f.wwDBComboBoxAusgabenkategorie->findText(QStringLiteral("Miete-Test")), 0);
    // Choosing by text also sets AusgabenkontoID to the id of the account.
    f.Waehlen(QStringLiteral("Porto-Test"));
    EXPECT_EQ(f.AusgabenkontoID, 99001);
    f.Waehlen(QStringLiteral("Porto-Test"));
    EXPECT_EQ(meldungen, 1);
    // a year without payments to the account falls back to all
    f.KontenauswahlAktualisieren(QDate(2023, 1, 1), QDate(2023, 12, 31));
    EXPECT_EQ(f.Text(), "(alle)");
    // The id is reset together with the text; an id left at 99001 would keep filtering by an
    // account no longer shown.
    EXPECT_EQ(f.AusgabenkontoID, -100);

    TFR_FilterkriterienJahr01 jahr(nullptr, QDate(2024, 6, 1));
    int jahre = 0;
    jahr.FilterGeaendert = [&] { ++jahre; };
    // The signal is sent by hand, as when the user leaves the field. Leaving it with the year
    // unchanged is no report.
    emit jahr.wwDBComboBoxJahr->lineEdit()->editingFinished();
    EXPECT_EQ(jahre, 0);
    // Setting the text and leaving the field twice gives one report in total, since the second
    // time the year is already 2021.
    jahr.wwDBComboBoxJahr->setEditText(QStringLiteral("2021"));
    emit jahr.wwDBComboBoxJahr->lineEdit()->editingFinished();
    emit jahr.wwDBComboBoxJahr->lineEdit()->editingFinished();
    EXPECT_EQ(jahre, 1);
    EXPECT_EQ(jahr.Jahr(), 2021);
}

TEST_F(ReportListenTest, MasterDataListsFilterSortAndDescribe)
{
    vorlageInstallieren(QStringLiteral("25"), QStringLiteral("Kundenliste.01"));
    QWidget panel;
    panel.resize(1100, 760);
    // Creates frame and data module inside the panel. Both are reached through static accessors,
    // and Frame() returns null again once the page is deactivated.
    uFR_StammdatenListenDM::Aktivieren(nullptr, &panel);
    TFR_StammdatenListen01* f = uFR_StammdatenListenDM::Frame();
    TFR_StammdatenListenDM* dm = uFR_StammdatenListenDM::DataModule();
    ASSERT_TRUE(f && dm);
    // Taken once and read after each change of filter or sorting below: the module refills the
    // same object, so the reference shows the current rows.
    const TListenDaten& kunden = *dm->Daten(1);
    // default: all customers by customer number, none with an id of 0 or below
    for (const QString& id : spalte(kunden, "CUSTID"))
        EXPECT_GT(id.toInt(), 0);
    EXPECT_TRUE(dm->FilterBeschreibung.isEmpty());

    // Choosing in a filter frame is enough: the page refreshes the list and composes the
    // description by itself, without a call to Aktualisieren.
    f->FR_FilterkriterienKundenkategorien01->Waehlen(9001);
    f->FR_FilterkriterienLaender01Kunden->Waehlen(QStringLiteral("ZZ"));
    EXPECT_EQ(dm->FilterBeschreibung, "Filter: Kundenkategorie = A, Land = Zetland");
    // Mertens drops out by category and "Gelöscht" by its negative id. The order is the default
    // one by customer number, 90001 before 90002.
    EXPECT_EQ(spalte(kunden, "NAME1"), QStringList({ "Anton", "Zeppelin" }));
    EXPECT_EQ(spalte(kunden, "VAT_FREE_AND_ID"), QStringList({ "ja (DE123)", "nein" }));
    EXPECT_EQ(spalte(kunden, "FILTER_DESCRIPTION").value(0), "Filter: Kundenkategorie = A, Land = Zetland");
    // Company name and currency come from the settings, and the filter text from the module; they
    // are delivered as columns of the rows so that a template can print them like other fields.
    EXPECT_EQ(spalte(kunden, "REGISTRATION_NAME").value(0), "Muster GmbH");
    EXPECT_EQ(spalte(kunden, "CURRENCY").value(0), "EUR");
    EXPECT_TRUE(spalte(kunden, "CUSTOMER_COMPLETE").value(0).contains(QStringLiteral("Berlin")));

    // -100 takes the category filter back while the country stays, so Mertens joins the list and
    // the description names the country alone.
    f->FR_FilterkriterienKundenkategorien01->Waehlen(-100);
    f->FR_Sortierung01Kunden->FeldWaehlen(QStringLiteral("NAME1"));
    // false means descending, true ascending.
    f->FR_Sortierung01Kunden->RichtungWaehlen(false);
    EXPECT_EQ(spalte(kunden, "NAME1"), QStringList({ "Zeppelin", "Mertens", "Anton" }));
    EXPECT_EQ(dm->FilterBeschreibung, "Filter: Land = Zetland");
    grab(*f, QStringLiteral("stammdaten-kunden.png"));

    // a country code with a quote is a value, not SQL
    EXPECT_NO_THROW(
        dm->Aktualisieren(1, QStringLiteral("Z'Q"), {}, QStringLiteral("asc"), QStringLiteral("NAME1"), -100, -100));
    // The code Z'Q exists as a country but no customer has it, so a statement that takes the quote
    // as part of the value finds nothing.
    EXPECT_EQ(kunden.rowCount(), 0);
    // a sort field outside the list's fields is refused before anything runs
    EXPECT_THROW(dm->Aktualisieren(1, {}, {}, QStringLiteral("asc"), QStringLiteral("PASSWD"), -100, -100),
        std::invalid_argument);

    // the other pages
    ASSERT_TRUE(f->SeiteWaehlen(2));
    // The page change has already loaded the second list, so its rows can be read at once.
    for (const QString& id : spalte(*dm->Daten(2), "ID"))
        EXPECT_GT(id.toInt(), 0);
    ASSERT_TRUE(f->SeiteWaehlen(3));
    for (const QString& id : spalte(*dm->Daten(3), "SUPPLID"))
        EXPECT_GT(id.toInt(), 0);
    // like the other report frames, no page change while a preview is being built
    FrameWechselGesperrt = true;
    // Returns false and leaves the page alone. Berichtsart counts from 1 and the tab index from 0,
    // so page 3 goes with index 2.
    EXPECT_FALSE(f->SeiteWaehlen(1));
    EXPECT_EQ(f->Berichtsart, 3);
    EXPECT_EQ(f->Seiten->currentIndex(), 2);
    // a tab click goes back to the page shown
    f->Seiten->setCurrentIndex(0);
    EXPECT_EQ(f->Seiten->currentIndex(), 2);
    EXPECT_EQ(f->Berichtsart, 3);
    // The lock is a global, so it has to be released or later page changes, also in other tests,
    // would be refused. The checks between setting and releasing it are EXPECTs, which do not
    // leave the test early.
    FrameWechselGesperrt = false;
    EXPECT_TRUE(f->SeiteWaehlen(1));
}

TEST_F(ReportListenTest, MasterDataFrameIsRegisteredAndStartsAtItsDefaults)
{
    // Enters the report pages in the register; the lookup of entry 8 needs that first.
    ReportListenEinrichten();
    const TFrameEintrag* e = FrameEintrag(8);
    ASSERT_TRUE(e);
    QWidget panel;
    e->Aktivieren(&panel);
    ASSERT_TRUE(uFR_StammdatenListenDM::Frame());
    // Moves the sorting away from its default, so that the checks after the second activation show
    // a newly built frame and not the old state.
    uFR_StammdatenListenDM::Frame()->FR_Sortierung01Kunden->RichtungWaehlen(false);
    e->Deaktivieren();
    EXPECT_FALSE(uFR_StammdatenListenDM::Frame());
    e->Aktivieren(&panel);
    EXPECT_EQ(uFR_StammdatenListenDM::Frame()->FR_Sortierung01Kunden->Richtung(), "asc");
    EXPECT_EQ(uFR_StammdatenListenDM::Frame()->FR_Sortierung01Kunden->Feld(), "CUSTNO");
    e->Deaktivieren();
}

TEST_F(ReportListenTest, TaxAdvisorListOfOneMonthWithItsPayments)
{
    // The invoices must be there before the list for the month is loaded.
    belege();
    QWidget panel;
    panel.resize(1100, 760);
    uFR_RechnungslistenDM::Aktivieren(nullptr, &panel);
    TFR_Rechnungslisten01* f = uFR_RechnungslistenDM::Frame();
    ASSERT_TRUE(f);
    // Picks February 2024 and reloads the list with the first and last day of that month.
    f->FR_FilterkriterienMonatJahr01Rechnungslisten->Waehlen(2, 2024);
    const TListenDaten& d = *uFR_RechnungslistenDM::DataModule()->Daten();
    // 29 February in, 1 March out; the invoice without its customer row is listed
    EXPECT_GE(zeileDerRechnung(d, 990101), 0);
    EXPECT_EQ(zeileDerRechnung(d, 990106), -1);
    const int ohneKunde = zeileDerRechnung(d, 990103);
    ASSERT_GE(ohneKunde, 0);
    // Customer 9999 has no row, so the address is made from the invoice's own fields, here the
    // city Hamm.
    EXPECT_TRUE(d.value(ohneKunde, QStringLiteral("CUSTOMER_COMPLETE")).toString().contains(QStringLiteral("Hamm")));
    // one payment; the cash discount is no payment, the bank fee is
    EXPECT_EQ(d.value(zeileDerRechnung(d, 990107), QStringLiteral("PAYMENTS")).toString(),
        "Zahlung:\r\nDatum: 03.05.24\tBetrag: 100,00 €");
    // With more than one payment the heading changes from "Zahlung:" to "Zahlungen:". Of the four
    // rows, the fee of 2.50 (FINANCIALACCOUNTING 4) is listed and the cash discount of 5
    // (FINANCIALACCOUNTING 1) is not.
    const QString mehrere = d.value(zeileDerRechnung(d, 990102), QStringLiteral("PAYMENTS")).toString();
    EXPECT_TRUE(mehrere.startsWith(QStringLiteral("Zahlungen:\r\n"))) << mehrere.toStdString();
    EXPECT_TRUE(mehrere.contains(QStringLiteral("Betrag: 2,50 €")));
    EXPECT_FALSE(mehrere.contains(QStringLiteral("Betrag: 5,00 €")));
    // Without payments the text is empty; there is no heading on its own.
    EXPECT_TRUE(d.value(zeileDerRechnung(d, 990101), QStringLiteral("PAYMENTS")).toString().isEmpty());
    EXPECT_EQ(d.value(0, QStringLiteral("REGISTRATION_NAME")).toString(), "Muster GmbH");

    // by gross amount descending; by VAT id in the order of the shown (customer's) column
    f->FR_Sortierung01Rechnungslisten->FeldWaehlen(QStringLiteral("TOTALGROSS"));
    f->FR_Sortierung01Rechnungslisten->RichtungWaehlen(false);
    // Descending by gross amount puts 1234.50 before 200.
    EXPECT_LT(zeileDerRechnung(d, 990101), zeileDerRechnung(d, 990102));
    EXPECT_TRUE(uFR_RechnungslistenDM::DataModule()->LetzteAbfrage.endsWith(
        QStringLiteral("order by MOV_INVOICES.TOTALGROSS desc")));
    // Invoice and customer both have a VATID, and they differ in the test data: invoice 990101
    // carries XX999, its customer DE123. The clause has to name the customer's table, or the rows
    // would not follow the column on display. The direction is still the descending one set above.
    f->FR_Sortierung01Rechnungslisten->FeldWaehlen(QStringLiteral("VATID"));
    EXPECT_TRUE(uFR_RechnungslistenDM::DataModule()->LetzteAbfrage.endsWith(
        QStringLiteral("order by BAS_CUSTOMERS.VATID desc")));
    grab(*f, QStringLiteral("rechnungsliste.png"));
}

TEST_F(ReportListenTest, OpenItemsPagesAndTitle)
{
    // Activating the page loads the list, and the first checks read it without a further refresh,
    // so the invoices have to be inserted before.
    belege();
    vorlageInstallieren(QStringLiteral("22"), QStringLiteral("Offene Posten.01"));
    QWidget panel;
    panel.resize(1100, 760);
    uFR_OffenePostenListenDM::Aktivieren(nullptr, &panel);
    TFR_OffenePostenListen01* f = uFR_OffenePostenListenDM::Frame();
    TFR_OffenePostenListenDM* dm = uFR_OffenePostenListenDM::DataModule();
    ASSERT_TRUE(f && dm);
    const TListenDaten& posten = *dm->Daten(1);
    // unissued invoices never; state 40 on page 1 after the open ones
    EXPECT_EQ(zeileDerRechnung(posten, 990104), -1);
    // State 30 is settled and not an open item.
    EXPECT_EQ(zeileDerRechnung(posten, 990107), -1);
    EXPECT_GT(zeileDerRechnung(posten, 990105), zeileDerRechnung(posten, 990101));
    EXPECT_EQ(posten.value(zeileDerRechnung(posten, 990105), QStringLiteral("PAYSTATE_LABEL")).toString(),
        "Zahlungsstatus \"in Prüfung\"");
    // Kept for the checks up to the next sorting, which moves the rows.
    const int anton = zeileDerRechnung(posten, 990101);
    ASSERT_GE(anton, 0);
    // The second reminder date is empty, but the level follows the highest date set: REMINDDATE3
    // gives "2. Mahnung", and its date is the last reminder.
    EXPECT_EQ(posten.value(anton, QStringLiteral("REMIND_LEVEL")).toString(), "2. Mahnung");
    EXPECT_EQ(posten.value(anton, QStringLiteral("LAST_REMIND")).toDate(), QDate(2024, 4, 10));
    // 29 February 2024 plus 14 days of payment is 14 March.
    EXPECT_EQ(posten.value(anton, QStringLiteral("DUEDATE")).toDate(), QDate(2024, 3, 14));
    // surcharges do not reduce the open amount, cash discounts and fees do
    EXPECT_DOUBLE_EQ(posten.value(zeileDerRechnung(posten, 990102), QStringLiteral("xOPEN")).toDouble(), 92.5);
    // the invoice without customer row and payment condition is still an open item
    EXPECT_GE(zeileDerRechnung(posten, 990103), 0);

    // page 1 sorted by customer descending keeps the state-40 invoices last
    f->FR_Sortierung01OffenePosten->FeldWaehlen(QStringLiteral("NAME1"));
    f->FR_Sortierung01OffenePosten->RichtungWaehlen(false);
    EXPECT_GT(zeileDerRechnung(posten, 990105), zeileDerRechnung(posten, 990102));
    // Adds up the open amounts per customer for comparison with page 2, leaving out state 40. From
    // the test data: 9001 has 1234.50; 9002 has 200 - 100 - 5 - 2.50 = 92.50, the surcharge of 10
    // not being deducted; 9999 has 50.
    QMap<QString, double> proKunde;
    for (int i = 0; i < posten.rowCount(); ++i)
        if (posten.value(i, QStringLiteral("PAYSTATE")).toInt() < 30)
            proKunde[posten.value(i, QStringLiteral("CUSTID")).toString()]
                += posten.value(i, QStringLiteral("xOPEN")).toDouble();
    grab(*f, QStringLiteral("offene-posten-1.png"));

    // page 2: one rule with page 1 (the payment on the unissued invoice does not count)
    ASSERT_TRUE(f->SeiteWaehlen(2));
    const TListenDaten& konten = *dm->Daten(2);
    // Counts the two customers found, since the comparisons in the loop would also pass if neither
    // were listed.
    int gefunden = 0;
    for (int i = 0; i < konten.rowCount(); ++i) {
        const QString id = konten.value(i, QStringLiteral("ID")).toString();
        if (id == QLatin1String("9001") || id == QLatin1String("9002")) {
            ++gefunden;
            EXPECT_DOUBLE_EQ(konten.value(i, QStringLiteral("xOPEN")).toDouble(), proKunde.value(id))
                << id.toStdString();
        }
        // On page 2 the id comes from the customer row, so it is null for an invoice without one.
        // Page 1 takes the CUSTID from the invoice, which is why the same amount stands under 9999
        // in the map.
        if (konten.value(i, QStringLiteral("ID")).isNull()) {
            EXPECT_DOUBLE_EQ(
                konten.value(i, QStringLiteral("xOPEN")).toDouble(), proKunde.value(QStringLiteral("9999")));
        }
    }
    EXPECT_EQ(gefunden, 2);

    // page 3 for one customer: the title shows its open total
    ASSERT_TRUE(f->SeiteWaehlen(3));
    // For customer 9001 the total is invoice 990101 alone; 990104 is not issued and adds nothing.
    f->FR_FilterkriterienKunde01->Waehlen(9001);
    EXPECT_EQ(f->LabelTitel->text(), "Offene Posten (1.234,50 EUR)");
    EXPECT_EQ(dm->FilterBeschreibung, "Filter: Kunde = Anton");
    grab(*f, QStringLiteral("offene-posten-3.png"));

    // no page change while a preview is being built
    FrameWechselGesperrt = true;
    EXPECT_FALSE(f->SeiteWaehlen(1));
    EXPECT_EQ(f->Berichtsart, 3);
    // Released again because the lock is global and would block page changes elsewhere.
    FrameWechselGesperrt = false;
}

TEST_F(ReportListenTest, EachListPrintsWithItsShippedTemplate)
{
    belege();
    QWidget panel;
    panel.resize(1100, 760);
    uFR_StammdatenListenDM::Aktivieren(nullptr, &panel);
    // Here the module's Aktualisieren is called directly, bypassing the filter frames, so the
    // description is passed in as text and printed as given.
    TFR_StammdatenListenDM& stamm = *uFR_StammdatenListenDM::DataModule();
    stamm.Aktualisieren(1, QStringLiteral("ZZ"), QStringLiteral("Filter: Land = Zetland"), QStringLiteral("asc"),
        QStringLiteral("NAME1"), -100, -100);
    QString t = drucken(stamm.Daten(1), QStringLiteral("25"), QStringLiteral("Kundenliste.01"));
    // The texts cover the template's own title and column heading as well as company name, filter
    // line and customer data, so a template that prints without its data fails too.
    for (const char* s :
        { "Kundenliste", "Kd.-Nr.", "Muster GmbH", "Filter: Land = Zetland", "Zeppelin", "ja (DE123)" })
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s << "\n" << t.toStdString();
    stamm.Aktualisieren(2, {}, {}, QStringLiteral("asc"), QStringLiteral("ARTNO"), -100, -100);
    t = drucken(stamm.Daten(2), QStringLiteral("26"), QStringLiteral("Artikelliste.01"));
    // 1.234,50 is the default price 1234.5 of article 9001 in the format that belege() set.
    for (const char* s : { "Artikelbeschreibung", "Schraube M8", "1.234,50" })
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s << "\n" << t.toStdString();
    // VAT code 1 takes the first rate, an unknown code leaves the rate empty
    const TListenDaten& artikel = *stamm.Daten(2);
    for (int i = 0; i < artikel.rowCount(); ++i) {
        const QVariant satz = artikel.value(i, QStringLiteral("VAT_PERCENT"));
        // Picks out the two test articles: 9001 has VAT code 1, 9002 has code 3.
        const int id = artikel.value(i, QStringLiteral("ID")).toInt();
        if (id == 9001) {
            EXPECT_DOUBLE_EQ(satz.toDouble(), Global->Anwendungsparameter->MehrwertSteuerSatz1);
        } else if (id == 9002) {
            EXPECT_TRUE(satz.isNull());
        }
    }
    stamm.Aktualisieren(3, {}, {}, QStringLiteral("asc"), QStringLiteral("SUPPNO"), -100, -100);
    t = drucken(stamm.Daten(3), QStringLiteral("44"), QStringLiteral("Lieferantenliste.01"));
    // The test data has no supplier of its own, so the check is for the wording of the list and
    // not for a row.
    EXPECT_TRUE(t.contains(QStringLiteral("Lieferant"))) << t.toStdString();

    // The module also works on its own, without an active page and its frame.
    TFR_RechnungslistenDM rechnungen;
    rechnungen.Aktualisieren(
        1, QStringLiteral("INVNO"), QDate(2024, 2, 1), QDate(2024, 2, 29), QStringLiteral("asc"), {});
    t = drucken(rechnungen.Daten(), QStringLiteral("01"), QStringLiteral("Rechnungsliste Steuerberater.01"));
    // 990101 is the invoice of 29 February, so its number and date show that the last day of the
    // period is printed.
    for (const char* s : { "Rechnungsliste Steuerberater", "Brutto", "990101", "1.234,50", "29.02.2024",
             "Zahlung:", "Betrag: 100,00 €" })
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s << "\n" << t.toStdString();

    TFR_OffenePostenListenDM op;
    // -100 stands for all customers.
    op.Aktualisieren(1, -100, {}, QStringLiteral("asc"), QStringLiteral("INVNO"));
    t = drucken(op.Daten(1), QStringLiteral("22"), QStringLiteral("Offene Posten.01"));
    // 92,50 is the open amount of invoice 990102 after its payments, "2. Mahnung" the level of
    // 990101.
    for (const char* s : { "Offene Posten", "Offen", "1.234,50", "2. Mahnung", "92,50" })
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s << "\n" << t.toStdString();
    op.Aktualisieren(2, -100, {}, QStringLiteral("asc"), QStringLiteral("NAME1"));
    t = drucken(op.Daten(2), QStringLiteral("23"), QStringLiteral("Offene Kundenkonten.01"));
    EXPECT_TRUE(t.contains(QStringLiteral("Offene Kundenkonten"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("1.234,50"))) << t.toStdString();
    // Page 3 for customer 9001, without a sort field.
    op.Aktualisieren(3, 9001, QStringLiteral("Filter: Kunde = Anton"), QStringLiteral("asc"), {});
    t = drucken(op.Daten(3), QStringLiteral("24"), QStringLiteral("Offene Posten je Kunde.01"));
    for (const char* s : { "Offene Posten je Kunde", "Filter: Kunde = Anton", "1.234,50", "Summe offen" })
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s << "\n" << t.toStdString();
}

// Fixture for the reports filled into a workbook. Such a report is a pair of files with the same
// base name in the report folder: an .xlsx with placeholders and an .rdf with the SELECT that
// supplies the rows. SetUp writes one valid pair, "Kunden ab", and a test may replace or remove
// the .rdf.
class ArbeitsmappenTest : public ReportListenTest
{
protected:
    void SetUp() override
    {
        ReportListenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Must come before the first use of ReportOrdner(), so that the test files land in the
        // temporary folder.
        Global->Pfade->Reports = QString::fromStdString(ordner_.str());
        QDir().mkpath(uFormExcelViewer::ReportOrdner());
        // The command "true" does nothing and succeeds, so a finished workbook does not start a
        // spreadsheet program during the test.
        desktop::setOpener(QStringLiteral("true"));
        // the template: a title with the first parameter, the six parameters, a header, the
        // data row and a line below it
        desktop::Workbook w(uFormExcelViewer::ReportOrdner() + QStringLiteral("Kunden ab.xlsx"));
        w.addSheet(QStringLiteral("Liste"));
        w.write(0, 0, QStringLiteral("Kunden in <#ParameterWert0>"));
        // Six placeholders for a statement with three parameters, so the test also sees what
        // becomes of the ones without a value.
        for (int k = 0; k < 6; ++k)
            w.write(1, k, QStringLiteral("<#ParameterWert%1>").arg(k));
        w.write(2, 0, QStringLiteral("Kd.-Nr."));
        w.write(2, 1, QStringLiteral("Kunde"));
        // The row with Datenquelle fields is repeated for each record; "Ende" below it shows
        // whether the rows after it move down.
        w.write(3, 0, QStringLiteral("<#Datenquelle.CUSTNO>"));
        w.write(3, 1, QStringLiteral("<#Datenquelle.NAME1>"));
        w.write(4, 0, QStringLiteral("Ende"));
        // The file has to be complete before a report reads it; a failure here ends SetUp and the
        // test body is not run.
        ASSERT_TRUE(w.close());
        // The parameters are asked for in the order LAND, VON, OHNE, and that order also numbers
        // the placeholders ParameterWert0 to ParameterWert2.
        rdf(QStringLiteral("Kunden ab"),
            QStringLiteral("select CUSTNO, NAME1 from BAS_CUSTOMERS where COUNTRY = :LAND and CUSTNO >= :VON and "
                           "NAME1 <> :OHNE order by CUSTNO"));
    }
    void TearDown() override
    {
        // The opener is set outside the fixture object, so it is cleared here and does not carry
        // over to other tests.
        desktop::setOpener(QString());
        ReportListenTest::TearDown();
    }
    // Writes the statement file of a report. An existing file is truncated, so a test can swap the
    // statement; the file is closed when the function returns, before a report reads it.
    static void rdf(const QString& name, const QString& sql)
    {
        QFile f(uFormExcelViewer::ReportOrdner() + name + QStringLiteral(".rdf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sql.toUtf8());
    }
    // answers the parameter questions in turn: a text, a number, or cancel (empty variant)
    void antworten(ui::test::ModalScript& dialoge, QVariantList werte)
    {
        // The handler outlives this function and is called once per dialog, so the remaining
        // answers are held in a shared list from which each call takes the first.
        auto rest = std::make_shared<QVariantList>(std::move(werte));
        dialoge.always(QStringLiteral("FormEingabeParameter"), [rest](QDialog& d) {
            // The cast relies on the dialog name: FormEingabeParameter has to be a
            // TFormEingabeParameter.
            auto& form = static_cast<TFormEingabeParameter&>(d);
            // When the answers run out the question is cancelled, so an unexpected extra question
            // ends the report instead of leaving the dialog open.
            const QVariant v = rest->isEmpty() ? QVariant() : rest->takeFirst();
            if (!v.isValid())
                return form.ActionAbbrechen->trigger();
            // A number goes into both the integer and the decimal field, so it counts whichever of
            // the two the question uses.
            if (v.typeId() == QMetaType::Int) {
                form.RzNumericEditInteger->setValue(v.toInt());
                form.RzNumericEditFloat->setText(v.toString());
            } else
                form.RzEditString->setText(v.toString());
            form.ActionOK->trigger();
        });
    }
    // A member, so it exists before SetUp takes its path and lives until after TearDown.
    testing_support::TempDir ordner_;
};

TEST_F(ArbeitsmappenTest, FillsTheTemplateWithRowsAndParameters)
{
    ui::test::ModalScript dialoge;
    // Country ZZ, customer number from 90002 on and a name that nobody has: Zeppelin and Mertens
    // remain, Anton with 90001 is cut off.
    antworten(dialoge, { QStringLiteral("ZZ"), 90002, QStringLiteral("niemand") });
    // the accelerator mark of the menu caption is no part of the name
    EXPECT_EQ(uFormExcelViewer::ExcelReportZeigen(true, QStringLiteral("&Kunden ab"), {}, 0), 1);
    EXPECT_EQ(uFormExcelViewer::ExcelReports(), QStringList({ "Kunden ab" }));
    const QString datei = uFormExcelViewer::AusgabeDatei(QStringLiteral("Kunden ab"));
    const QString kopie = ausgabeOrdner() + QStringLiteral("/arbeitsmappe.xlsx");
    // QFile::copy does not overwrite, so a copy from an earlier run would otherwise be compared.
    QFile::remove(kopie);
    QFile::copy(datei, kopie);
    // read back with an outside reader
    const QString zellen = ausfuehren(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import openpyxl,sys\n"
                           "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                           "for r in ws.iter_rows(values_only=True): print('|'.join('' if v is None else str(v) for v "
                           "in r))"),
            kopie });
    // Five template rows become six: the data row is there twice, for 90002 and 90003, and "Ende"
    // has moved down by one. The three placeholders without a parameter read !NV.
    EXPECT_EQ(zellen,
        "Kunden in ZZ|||||\n"
        "ZZ|90002|niemand|!NV|!NV|!NV\n"
        "Kd.-Nr.|Kunde||||\n"
        "90002|Zeppelin||||\n"
        "90003|Mertens||||\n"
        "Ende|||||\n");
}

TEST_F(ArbeitsmappenTest, MissingFilesCancelAndStatementsThatWrite)
{
    ui::test::MessageScript meldungen;
    // Announced before the call, since the message appears while the report function is still
    // running.
    meldungen.expect(QStringLiteral("Die XLS- bzw. die RDF-Datei sind fehlerhaft."), ui::Ok);
    QFile::remove(uFormExcelViewer::ReportOrdner() + QStringLiteral("Kunden ab.rdf"));
    EXPECT_EQ(uFormExcelViewer::ExcelReportZeigen(true, QStringLiteral("Kunden ab"), {}, 0), 255);
    // An ASSERT, because the next line reads the first message.
    ASSERT_EQ(meldungen.shown().size(), 1);
    EXPECT_EQ(meldungen.shown()[0].caption, "Fehler...");

    // cancelling the second question fills nothing
    rdf(QStringLiteral("Kunden ab"),
        QStringLiteral("select NAME1 from BAS_CUSTOMERS where COUNTRY = :LAND and ID > :AB"));
    // Clears the output file first, so that its absence afterwards shows that the cancelled report
    // wrote none.
    QFile::remove(uFormExcelViewer::AusgabeDatei(QStringLiteral("Kunden ab")));
    {
        // The block limits the scripted answers to this one report.
        ui::test::ModalScript dialoge;
        antworten(dialoge, { QStringLiteral("ZZ"), QVariant() });
        // Cancelling returns 0, apart from 1 for a filled report and 255 for an error.
        EXPECT_EQ(uFormExcelViewer::ExcelReportZeigen(true, QStringLiteral("Kunden ab"), {}, 0), 0);
    }
    EXPECT_FALSE(QFile::exists(uFormExcelViewer::AusgabeDatei(QStringLiteral("Kunden ab"))));

    // a statement that would change data is refused and changes nothing
    const int vorher = zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS where COUNTRY = 'ZZ'"));
    rdf(QStringLiteral("Kunden ab"), QStringLiteral("delete from BAS_CUSTOMERS where COUNTRY = 'ZZ'"));
    // The refused statement gives the same message as the missing file, unlike the wrong column
    // further down, which fails as a statement.
    meldungen.expect(QStringLiteral("Die XLS- bzw. die RDF-Datei sind fehlerhaft."), ui::Ok);
    EXPECT_EQ(uFormExcelViewer::ExcelReportZeigen(true, QStringLiteral("Kunden ab"), {}, 0), 255);
    // The count is compared with the one taken before, so the return code alone does not have to
    // prove that no row was deleted.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS where COUNTRY = 'ZZ'")), vorher);
    // a wrong column gives the statement's message
    rdf(QStringLiteral("Kunden ab"), QStringLiteral("select GIBTESNICHT from BAS_CUSTOMERS"));
    meldungen.expect(QStringLiteral("Die SQL-Anweisung bzw. die eingegebenen Parameterwerte sind fehlerhaft."), ui::Ok);
    EXPECT_EQ(uFormExcelViewer::ExcelReportZeigen(true, QStringLiteral("Kunden ab"), {}, 0), 255);
    // Each announced message has really been shown.
    EXPECT_EQ(meldungen.pending(), 0);
}

TEST(OffenePosten, DunningLevelOfTheHighestReminderDate)
{
    // x is a default-constructed and therefore invalid date and stands for "no reminder". Two such
    // dates compare equal, so the first case can expect x as the last reminder.
    const QDate a(2024, 1, 1), b(2024, 2, 1), c(2024, 3, 1), d(2024, 4, 1), x;
    // The fourth case leaves out the second date: the gap does not lower the level, the third date
    // still gives "2. Mahnung".
    const struct
    {
        QDate d1, d2, d3, d4;
        const char* text;
        QDate letzte;
    } faelle[] = { { x, x, x, x, "", x }, { a, x, x, x, "Zahlungserinnerung", a }, { a, b, x, x, "1. Mahnung", b },
        { a, x, c, x, "2. Mahnung", c }, { a, b, c, d, "Letzte Mahnung", d } };
    for (const auto& f : faelle) {
        // Declared anew for each case, so a date from the case before cannot satisfy the check.
        QDate letzte;
        EXPECT_EQ(MahnstufeText(f.d1, f.d2, f.d3, f.d4, letzte), QString::fromUtf8(f.text));
        EXPECT_EQ(letzte, f.letzte);
    }
}

} // namespace
