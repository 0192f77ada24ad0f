// Schema steps 5.00.000 to 6.00.000: the whole chain from the base schema, the catalogue
// of the result against its golden file, the default chart of 2006, and the data
// migrations of the range on small fixtures.
#include "velmaro/dbadmin/testing/ClientDatabase.h"
#include "velmaro/dbadmin/tests/Katalog.h"
#include "velmaro/dbadmin/tools/DatenbankAnlegen.h"
#include "velmaro/dbadmin/uFormUpdateVerarbeitung.h"
#include "velmaro/dbadmin/uUpdateKontext.h"
#include "velmaro/dbadmin/uUpdateSchritte.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Script.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/testing/MessageScript.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::TestDatabase;

namespace {

// GTEST_SKIP returns from the function it stands in, so the macro belongs directly in a test body
// and not in a helper. It comes first there, so that an incomplete chain skips the test before a
// database is asked for.
#define CHAIN_OR_SKIP()                                                                                                \
    if (!testing_support::clientChainComplete())                                                                       \
    GTEST_SKIP() << testing_support::chainIncompleteMessage()

// Gives the first column of the first row, or a null QVariant when the query returns no row. After
// toInt() or toString() a missing row therefore reads as 0 or as an empty string, just like a
// stored 0 or empty text.
QVariant wert(fb::Connection& c, const QString& sql)
{
    fb::Statement q(c);
    q.setSql(sql);
    q.execute();
    // The value is taken into a QVariant of its own before the commit ends the transaction the
    // query ran in. The commit also lets the next read start in a new transaction.
    const QVariant v = q.hasRow() ? q.fields(0).value() : QVariant();
    c.defaultTransaction().commit();
    return v;
}

// One string per row with the columns joined by '|', as the expected values below spell them, so a
// whole result can be compared with a QStringList.
QStringList zeilen(fb::Connection& c, const QString& sql)
{
    return dbadmin_test::katalogZeilen(c, sql);
}

// Runs a script of one or more statements. A script may hold its own COMMIT and leave no
// transaction open, hence the check before the final commit.
void ausfuehren(fb::Connection& c, const QString& skript)
{
    fb::Script s(c);
    s.setSql(skript);
    s.execute();
    if (c.defaultTransaction().started())
        c.defaultTransaction().commit();
}

// the chain of the program up to and including bis
dbadmin::UpdateKette ketteBis(const QString& bis)
{
    // Copies the steps in chain order. The step is added before its version is compared, which
    // makes bis inclusive; if no step carries that version, the copy holds the whole chain.
    std::vector<dbadmin::UpdateSchritt> s;
    for (const dbadmin::UpdateSchritt& e : dbadmin::updateKette().schritte()) {
        s.push_back(e);
        if (e.version == bis)
            break;
    }
    return dbadmin::UpdateKette(std::move(s));
}

// a program folder with the scripts and, when wanted, the chart file
struct ProgrammOrdner
{
    // The folder has to exist for the whole run that uses its path, so callers keep the object in
    // a local variable until the run is over.
    TempDir dir { "steps5" };
    // Links the folders of the source tree instead of copying them, so a run reads the current
    // scripts. With mitKontenplan false the SKR link is left out, which is how a test provokes the
    // missing chart file.
    explicit ProgrammOrdner(bool mitKontenplan = true)
    {
        const fs::path q = testing_support::sourceDir() / "velmaro/dbadmin";
        fs::create_directory_symlink(q / "sql", dir.path() / "sql");
        if (mitKontenplan)
            fs::create_directory_symlink(q / "data/SKR", dir.path() / "SKR");
    }
    // The closing slash is part of the result, because weiter() appends "sql/" to it without a
    // separator.
    QString pfad() const { return QString::fromStdString(dir.path().string()) + "/"; }
};

// a database brought from the base schema to the version bis (after 4.01.012): the run's
// database of 4.01.012, updated by the later steps in the settings of a new installation
std::unique_ptr<TestDatabase> datenbankBis(const QString& bis)
{
    // One template file per version, built at the first request and reused for the rest of the
    // process. The second static keeps the temporary folders alive, since the stored paths point
    // into them.
    static std::map<QString, std::string> vorlagen;
    static std::vector<std::unique_ptr<TempDir>> ordner;
    // operator[] inserts an empty path for a new version, and empty means not built yet. The path
    // is assigned only at the end, so a build that throws leaves it empty and the next call tries
    // again.
    auto& vorlage = vorlagen[bis];
    if (vorlage.empty()) {
        ProgrammOrdner p;
        ordner.push_back(std::make_unique<TempDir>("steps5tpl"));
        const fs::path datei = ordner.back()->path() / "vorlage.fdb";
        // The steps run on a copy, so the shared template of 4.01.012 stays at its version for
        // other targets.
        fs::copy_file(testing_support::clientTemplatePath("4.01.012"), datei);
        // The options take only a pointer to this chain, so it must stay in scope until the update
        // call has returned.
        const dbadmin::UpdateKette k = ketteBis(bis);
        dbadmin::AnlegenOptionen o;
        o.pfad = QString::fromStdString(datei.string());
        o.programmOrdner = p.pfad();
        o.kette = &k;
        o.sicherung = false;
        const dbadmin::AnlegenErgebnis e = dbadmin::KundenDatenbankAktualisieren(o);
        // A run that stops early must not become a template: the tests built on it would otherwise
        // fail later and far from the cause. The exception names the wanted version and the error
        // of the run.
        if (e.version != bis)
            throw std::runtime_error("database at " + bis.toStdString() + ": " + e.fehler.toStdString());
        vorlage = datei.string();
    }
    return TestDatabase::fromFile(vorlage);
}

// runs the program's chain up to bis on the database; the version reached
QString weiter(
    const TestDatabase& db, const QString& bis, const QString& programmOrdner, const QStringList& weitereMeldungen = {})
{
    // Works like a program start on an existing database: connect, fill the context, let the
    // driver compare the version and run the steps. The result is read back from the database, so
    // after a failed step it is the version that was really kept.
    auto c = db.connect();
    dbadmin::datenbankVerbinden(*c);
    dbadmin::UpdateKontext k;
    k.verbindung = c.get();
    k.anwendungsnameKurz = "Velmaro";
    k.programmOrdner = programmOrdner;
    k.sqlOrdner = programmOrdner + "sql/";
    k.sicherungVorUpdate = false;
    // No pause before a restore, so tests of failing steps do not wait.
    k.wartezeitVorWiederherstellungMs = 0;
    const dbadmin::UpdateKette kette = ketteBis(bis);
    {
        // The script of expected messages is limited to this block, so it covers the driver's run
        // and nothing after it. The question whether to update is answered with Yes; the further
        // texts of the caller follow in their order and are answered with Ok.
        ui::test::MessageScript m;
        m.expect("ist erforderlich.", ui::Yes);
        for (const QString& t : weitereMeldungen)
            m.expect(t, ui::Ok);
        dbadmin::VersionPruefen(k, kette);
    }
    // The driver may leave the connection closed, and the version query below needs an open one.
    if (!c->connected())
        dbadmin::datenbankVerbinden(*c);
    return wert(*c, "select OPTIONVALUE from SYS_OPTIONS where ID = 17").toString();
}

} // namespace

// Compares the complete catalogue with a stored text, so a changed column, trigger or procedure
// anywhere in the chain shows up even if no other test touches it.
TEST(Schema6, DieKetteFuehrtVonDerBasisBis_6_00_000UndDerKatalogEntsprichtDerVorlage)
{
    CHAIN_OR_SKIP();
    auto db = testing_support::clientDatabase();
    auto c = db->connect();
    EXPECT_EQ(wert(*c, "select OPTIONVALUE from SYS_OPTIONS where ID = 17").toString(), "6.00.000");
    EXPECT_EQ(c->databaseSqlDialect(), 3);
    const QStringList ist = dbadmin_test::katalog(*c);
    QFile f(dbadmin_test::goldenKatalogPfad());
    // With the variable set, the current catalogue replaces the golden file, which is then read
    // back and compared as usual. Such a run accepts the present state instead of testing it.
    if (qEnvironmentVariableIsSet("VELMARO_UPDATE_GOLDEN")) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((ist.join('\n') + '\n').toUtf8());
        f.close();
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly))
        << "golden file missing: " << dbadmin_test::goldenKatalogPfad().toStdString();
    // The file ends with a newline, so a plain split would give one empty entry at the end that
    // the catalogue list lacks.
    const QStringList soll = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(dbadmin_test::katalogUnterschied(ist, soll), "")
        << "run with VELMARO_UPDATE_GOLDEN=1 after a deliberate change";
}

// Checks the chart script by its totals, by ten complete rows and by the groups of the kind
// letters. The table is emptied first, so rows from the chain cannot mix with those the script
// writes.
TEST(Schema6, DerStandardKontenplanHat129KontenDesJahres2006WieVorgegeben)
{
    CHAIN_OR_SKIP();
    auto db = testing_support::clientDatabase();
    auto c = db->connect();
    // the chart as step 5.00.030 writes it, on an empty table of the final layout
    ausfuehren(*c, "delete from BAS_FINACC_PLAN;");
    QFile s(QString::fromStdString(
        (testing_support::sourceDir() / "velmaro/dbadmin/sql/step_5_00_030_kontenplan.sql").string()));
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    ausfuehren(*c, QString::fromUtf8(s.readAll()));
    EXPECT_EQ(wert(*c, "select count(*) from BAS_FINACC_PLAN where BOOKINGYEAR = 2006").toInt(), 129);
    EXPECT_EQ(wert(*c, "select count(*) from BAS_FINACC_PLAN where BOOKINGYEAR <> 2006").toInt(), 0);
    // The 22 columns stand in the order of the expected strings below; a column added here needs a
    // value at the same place in each of them. The two casts make decimal columns print as plain
    // integers: account 4650 shows 16 and 30, followed by 4656.
    const QString spalten = "ID, KIND, ACCOUNTTEXT, AUTOACCOUNT, USTCODE, CATEGORY, TERNVERSION, PRIORITY, "
                            "cast(VATDEFAULT as integer), cast(NONREMOVABLEPERC as integer), NONREMOVABLEACCOUNTNO, "
                            "BOOKINGYEAR, REPORTVAT, POSVATNOTIFICATION, POSVATDECLARATION, EUER_SH, EUER_POSTOTAL, "
                            "EUER_CATEGORY, EUER_POSS, EUER_CATEGORY_S, EUER_POSH, EUER_CATEGORY_H";
    const struct
    {
        // Account number for the query and the expected row. Where EUER_SH is 1, as for 1780, the
        // total position is 0 and the S and H pairs are filled instead: 186 with 3 and 141 with 2.
        int konto;
        const char* werte;
    } faelle[] = {
        { 1000, "1000|C|Barkonto/Kasse|0|0|Geld|1|1|0|0|0|2006|0|0|0|0|0|0|0|0|0|0" },
        { 1200, "1200|C|Bankkonto|0|0|Geld|0|1|0|0|0|2006|0|0|0|0|0|0|0|0|0|0" },
        { 1575, "1575|D|Abziehbare Vorsteuer 16%|0|0|Ausgabe|1|4|0|0|0|2006|1|66|320|0|185|3|0|0|0|0" },
        { 1780, "1780|D|Umsatzsteuervorauszahlungen|0|0|Ausgabe|1|1|0|0|0|2006|0|0|0|1|0|0|186|3|141|2" },
        { 1800, "1800|F|Privatentnahmen|0|0|Geld|1|1|0|0|0|2006|0|0|0|1|0|0|122|5|123|5" },
        { 4650, "4650|B|Bewirtungskosten|0|2|Ausgabe|1|2|16|30|4656|2006|0|0|0|0|175|3|0|0|0|0" },
        { 4900, "4900|B|Übrige Bertriebsausgaben|0|2|Ausgabe|1|1|16|0|0|2006|0|0|0|0|183|3|0|0|0|0" },
        { 8400, "8400|A|Erlöse 16% USt|1|1|Einnahme|1|1|16|0|0|2006|1|51|290|0|112|2|0|0|0|0" },
        { 8405, "8405|A|Erlöse 16% Ust. noch offen|1|1|Einnahme|1|4|16|0|0|2006|0|0|0|0|0|0|0|0|0|0" },
        { 8730, "8730|A|Gewährte Skonti|0|1|Einnahme|1|4|0|0|0|2006|0|0|0|0|0|0|0|0|0|0" },
    };
    // value(0) returns an empty string when the account is missing, so that case fails its
    // comparison and the loop goes on with the others.
    for (const auto& f : faelle)
        EXPECT_EQ(zeilen(*c, "select " + spalten + " from BAS_FINACC_PLAN where ID = " + QString::number(f.konto))
                      .value(0)
                      .toStdString(),
            f.werte);
    // the groups of the kind letters and the 17 automatic accounts
    EXPECT_EQ(zeilen(*c, "select KIND, count(*) from BAS_FINACC_PLAN group by KIND order by KIND"),
        QStringList({ "A|26", "B|63", "C|11", "D|11", "E|10", "F|2", "G|6" }));
    // The counts by kind add up to the total checked above: 26 + 63 + 11 + 11 + 10 + 2 + 6 = 129.
    EXPECT_EQ(wert(*c, "select count(*) from BAS_FINACC_PLAN where AUTOACCOUNT = 1").toInt(), 17);
    // The blank at the end belongs to the expected text.
    EXPECT_EQ(wert(*c, "select ACCOUNTTEXT from BAS_FINACC_PLAN where ID = 1360").toString(),
        "Verrechnungskonto für Buchungen nicht über Bank oder Kasse ");
}

TEST(Schema6, LagerbestandUndShopArtikelsuche)
{
    CHAIN_OR_SKIP();
    auto db = testing_support::clientDatabase();
    auto c = db->connect();
    // The order positions are inserted without ID and ARTID, because the checks below read what
    // the database itself fills in. The stock rows include a NULL amount and a movement of another
    // article.
    ausfuehren(*c,
        "insert into BAS_ARTICLES (ID, ARTNO, WS_ARTICLENO) values (7, 'A-7', 'WS-7');"
        "insert into BAS_ARTICLES (ID, ARTNO, WS_ARTICLENO) values (8, 'A-8', 'WS-8');"
        "insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT) values (1, 7, 10);"
        "insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT) values (2, 7, -3.5);"
        "insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT) values (3, 7, NULL);"
        "insert into MOV_STOCKMOVEMENTS (ID, ARTID, AMOUNT) values (4, 8, 99);"
        "insert into EXT_ORDERS (ID, WS_PURCHASEID) values (1, 4711);"
        "insert into EXT_ORDERS_POSITIONS (EXT_ORDERSID, ARTNO, WS_ARTICLENO) values (1, '', 'WS-8');"
        "insert into EXT_ORDERS_POSITIONS (EXT_ORDERSID, ARTNO, WS_ARTICLENO) values (1, 'A-7', 'WS-8');"
        "insert into EXT_ORDERS_POSITIONS (EXT_ORDERSID, ARTNO, WS_ARTICLENO) values (1, '', '');");
    // 10 - 3.5 = 6.5: the NULL amount must not turn the sum into NULL, and the 99 of article 8
    // must not count for article 7.
    EXPECT_DOUBLE_EQ(wert(*c, "select WERT from GET_STOCK_REAL(7)").toDouble(), 6.5);
    EXPECT_DOUBLE_EQ(wert(*c, "select WERT from GET_STOCK_REAL(123)").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(wert(*c, "select WERT from GET_STOCK_RESERVED(7)").toDouble(), 0.0);
    // by the shop number when the article number is empty, else by the article number
    EXPECT_EQ(
        zeilen(*c, "select coalesce(ARTID, 0) from EXT_ORDERS_POSITIONS order by ID"), QStringList({ "8", "7", "0" }));
}

TEST(Schema6, FehlendeKontenplanDateiLaesstSchritt_5_00_014ScheiternUndZurueckrollen)
{
    CHAIN_OR_SKIP();
    auto db = datenbankBis("5.00.013");
    ProgrammOrdner ohneDatei(false);
    // The two messages are the error of the step and the report of the failed update. The returned
    // version must still be the one before the step.
    EXPECT_EQ(
        weiter(*db, "5.00.014", ohneDatei.pfad(), { "SKR03.fkr kann nicht geöffnet werden", "war nicht erfolgreich" }),
        "5.00.013");
    // A new connection sees only what was committed, so these checks show the state the failed
    // step left in the database.
    auto c = db->connect();
    // the work after the script's last commit is rolled back: no chart, no own account,
    // no export start date
    EXPECT_EQ(wert(*c, "select count(*) from BAS_FINACC_PLAN").toInt(), 0);
    EXPECT_EQ(wert(*c, "select count(*) from BAS_CUSTOMERS_BANKACCOUNTS where KIND = 2").toInt(), 0);
    EXPECT_EQ(wert(*c, "select OPTIONVALUE from SYS_OPTIONS where ID = 505").toString(), "");
}

TEST(Schema6, KassenbuchWirdZuZahlungenUndBankumsaetzeEntstehen)
{
    CHAIN_OR_SKIP();
    // Starts from the same template as the test above and moves on with weiter(), so the fixtures
    // can be inserted at 5.00.026, before the three steps that convert them.
    auto db = datenbankBis("5.00.013");
    ProgrammOrdner p;
    ASSERT_EQ(weiter(*db, "5.00.026", p.pfad()), "5.00.026");
    {
        // The block closes this connection before weiter() opens its own for the next steps.
        auto c = db->connect();
        // Payment 101 belongs to cash-book row 1. Payments 103 and 104 share main payment 3 but
        // have different customers; 105 differs by FINANCIALACCOUNTING 4. Cash-book rows 2 and 3
        // have no payment, and row 3 has no location either.
        ausfuehren(*c,
            "insert into BAS_CUSTOMERS (ID, LOCATION, CUSTNO, NAME1) values (1, 1000, 10001, 'Huber GmbH');"
            "insert into BAS_CUSTOMERS (ID, LOCATION, CUSTNO, NAME1) values (2, 1000, 10002, 'Maier');"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, LOCATION, PAYDATE, CUSTID, AMOUNT, NOTES, ACCOUNTNOID) "
            "  values (101, 1, 1000, '2008-03-20', 1, 100, 'eigene Notiz', 0);"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, LOCATION, PAYDATE, CUSTID, AMOUNT, ACCOUNTNOID) "
            "  values (102, 2, 1000, '2008-03-21', 1, 50, 1);"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, LOCATION, PAYDATE, CUSTID, AMOUNT, ACCOUNTNOID) "
            "  values (103, 3, 1000, '2008-03-22', 1, 10, 1);"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, LOCATION, PAYDATE, CUSTID, AMOUNT, ACCOUNTNOID) "
            "  values (104, 3, 1000, '2008-03-22', 2, 20, 1);"
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, LOCATION, PAYDATE, CUSTID, AMOUNT, ACCOUNTNOID, "
            "  FINANCIALACCOUNTING) values (105, 4, 1000, '2008-03-22', 2, 1.5, 1, 4);"
            "insert into MOV_CASHBOOK (ID, LOCATION, KIND, BOOKINGDATE, AMOUNTIN, AMOUNTOUT, DOCNO, PAYMENTID) "
            "  values (1, 1000, 1, '2008-03-20', 100, 0, '1', 101);"
            "insert into MOV_CASHBOOK (ID, LOCATION, KIND, BOOKINGDATE, AMOUNTIN, AMOUNTOUT, DOCNO) "
            "  values (2, 1000, 2, '2008-03-23', 0, 25, '2');"
            "insert into MOV_CASHBOOK (ID, LOCATION, KIND, BOOKINGDATE, AMOUNTIN, AMOUNTOUT, DOCNO) "
            "  values (3, NULL, 1, '2008-03-24', 40, 0, '3');");
    }
    ASSERT_EQ(weiter(*db, "5.00.029", p.pfad()), "5.00.029");
    auto c = db->connect();
    // cash-book rows: the one from a payment marks it, the others become payments
    EXPECT_EQ(zeilen(*c, "select ID, CASHBOOKID, NOTES, DOCNO from MOV_PAYMENTS where ID = 101"),
        QStringList({ "101|-100|eigene Notiz|1" }));
    // The converted rows are recognised by an ID below 101, so the fixture payments must keep
    // higher numbers. Money out becomes negative, 0 in and 25 out giving -25, and the row without
    // a location gets 1000.
    EXPECT_EQ(zeilen(*c,
                  "select cast(AMOUNT as integer), CASHBOOKID, ACCOUNTNOID, LOCATION from MOV_PAYMENTS "
                  "where ID < 101 order by AMOUNT"),
        QStringList({ "-25|-100|0|1000", "40|-100|0|1000" }));
    // bank-statement lines: one payment, a split payment of two customers, no fee, no cash
    EXPECT_EQ(zeilen(*c,
                  "select b.CATEGORY, b.RECIEVERNAME, cast(b.AMOUNT as integer), b.ALLOCATION, b.PAYMENTTEXT from "
                  "MOV_BANKINGPAYMENTS b order by b.AMOUNT"),
        QStringList({ "Splittbuchung|(keine Angabe)|30|1|Zahlung automatisch erfasst",
            "Zahlung vom Kunden|Huber GmbH|50|1|Zahlung automatisch erfasst" }));
    // The linked payments are 102, 103 and 104; the cash payment 101 and the 1.5 of payment 105
    // get no bank line.
    EXPECT_EQ(wert(*c, "select count(*) from MOV_PAYMENTS where BANKINGPAYMENTID is not null").toInt(), 3);
    // the special own accounts
    EXPECT_EQ(zeilen(*c,
                  "select ID, LABEL, FINANCIALACCOUNT from BAS_CUSTOMERS_BANKACCOUNTS where ID in (-100, 0) "
                  "order by ID"),
        QStringList({ "-100|(undefiniertes Bankkonto)|1299", "0|Kasse|1000" }));
}

// the start page and the charts read the month names and the years from these tables
TEST(Schema6, EineNeueDatenbankHatZwoelfMonateUndDieKalenderjahre)
{
    CHAIN_OR_SKIP();
    // the client database of the tests is made as the program makes a new one
    auto db = testing_support::clientDatabase();
    auto c = db->connect();
    // The column of the second language is still NULL in a new database; coalesce makes that
    // visible as '-'.
    EXPECT_EQ(zeilen(*c,
                  "select ID, MONTHDESCR_LONG01, MONTHDESCR_SHORT01, coalesce(MONTHDESCR_LONG02, '-') "
                  "from SYS_MONTHS order by ID"),
        QStringList({ "1|Januar|Jan|-", "2|Februar|Feb|-", "3|März|Mär|-", "4|April|Apr|-", "5|Mai|Mai|-",
            "6|Juni|Jun|-", "7|Juli|Jul|-", "8|August|Aug|-", "9|September|Sep|-", "10|Oktober|Okt|-",
            "11|November|Nov|-", "12|Dezember|Dez|-" }));
    // Both ends of the range count, hence the + 1. Count, smallest and largest year together show
    // that no year in between is missing.
    EXPECT_EQ(zeilen(*c, "select count(*), min(ID), max(ID) from SYS_YEARS"),
        QStringList({ QString("%1|%2|%3")
                          .arg(dbadmin::LetztesKalenderJahr - dbadmin::ErstesKalenderJahr + 1)
                          .arg(dbadmin::ErstesKalenderJahr)
                          .arg(dbadmin::LetztesKalenderJahr) }));
    // the year window of the charts (this year and the nine before) is there in full
    const int jahr = QDate::currentDate().year();
    EXPECT_EQ(
        wert(*c, QString("select count(*) from SYS_YEARS where ID between %1 and %2").arg(jahr - 9).arg(jahr)).toInt(),
        10);

    // filled again, only missing rows come back; a changed name stays
    ausfuehren(*c,
        "update SYS_MONTHS set MONTHDESCR_LONG01 = 'Jänner' where ID = 1;\n"
        "delete from SYS_MONTHS where ID = 5;\ndelete from SYS_YEARS where ID = 2020;\n");
    dbadmin::KalenderTabellenFuellen(*c);
    EXPECT_EQ(wert(*c, "select MONTHDESCR_LONG01 from SYS_MONTHS where ID = 1").toString(), QString("Jänner"));
    EXPECT_EQ(wert(*c, "select MONTHDESCR_LONG01 from SYS_MONTHS where ID = 5").toString(), "Mai");
    // Exactly twelve again, so the second filling added the missing month without doubling the
    // eleven that were there.
    EXPECT_EQ(wert(*c, "select count(*) from SYS_MONTHS").toInt(), 12);
    EXPECT_EQ(wert(*c, "select count(*) from SYS_YEARS where ID = 2020").toInt(), 1);
}
