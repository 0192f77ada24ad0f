// The reference rows of a database made by velmaro-dbtool: the rows the installation's base
// database brings and the rows the schema steps insert, table by table, in a firm's own
// database (--user) and in the sample database (--sample).
#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "testing/TempDir.h"
#include "testing/TestEnv.h"

#include <QDate>
#include <QProcess>
#include <QProcessEnvironment>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

using testing_support::TempDir;

namespace {

QString S(const char* t)
{
    return QString::fromUtf8(t);
}

// a row by its key: the value of one column
struct Zeile
{
    const char* tabelle;
    const char* schluessel; // key column
    const char* schluesselWert;
    const char* spalte;
    const char* wert;
};

// what the base database and the schema steps put into every new database
const Zeile kZeilen[] = {
    // payment and delivery terms: the none entry that option 6 and 7 name by default
    { "SUP_PAYCONDITIONS", "ID", "0", "LABEL", "(keine Angabe)" },
    { "SUP_PAYCONDITIONS", "ID", "0", "KIND", "5" },
    { "SUP_PAYCONDITIONS", "ID", "0", "PAYDAYS", "7" },
    { "SUP_PAYCONDITIONS", "ID", "0", "REMINDDAYS4", "28" },
    { "SUP_PAYCONDITIONS", "ID", "0", "REMINDTEXTID1", "5" },
    { "SUP_PAYCONDITIONS", "ID", "0", "REMINDTEXTID4", "8" },
    // the invoice text names the due date (placeholder of the text-variable language)
    { "SUP_PAYCONDITIONS", "ID", "0", "TEXT_INVOICE", "Zahlbar bis <ZAHLUNGSZIEL DATUM> ohne Abzug." },
    { "SUP_DELCONDITIONS", "ID", "0", "LABEL", "(keine Angabe)" },
    { "SYS_OPTIONS", "ID", "6", "OPTIONVALUE", "0" },
    { "SYS_OPTIONS", "ID", "7", "OPTIONVALUE", "0" },
    // the dunning fees of the four levels: a dunning run charges them
    { "SYS_OPTIONS", "ID", "18", "OPTIONVALUE", "5,00" },
    { "SYS_OPTIONS", "ID", "21", "OPTIONVALUE", "20,00" },
    // categories: the none entry and the entry for all
    { "SUP_CUSTCATEGORIES", "ID", "0", "ID", "0" },
    { "SUP_CUSTCATEGORIES", "ID", "-100", "LABEL", "(alle)" },
    { "SUP_ARTCATEGORIES", "ID", "0", "ID", "0" },
    { "SUP_ARTCATEGORIES", "ID", "-100", "LABEL", "(alle)" },
    { "SUP_ORDERCATEGORIES", "ID", "0", "ID", "0" },
    { "SUP_ORDERCATEGORIES", "ID", "-100", "LABEL", "(alle)" },
    { "SUP_RATELISTS", "ID", "0", "RATELIST", "- Standard -" },
    { "SUP_MACHINES", "ID", "0", "LABEL", "(k.A.)" },
    { "SUP_PRODSTEPS", "ID", "0", "LABEL", "(k.A.)" },
    { "SUP_TITLES", "ID", "0", "LABEL", "Dipl.-Ing." },
    { "SUP_TITLES", "ID", "12", "LABEL", "Prof. Dr." },
    { "SUP_ARTICLES_UNITS", "ID", "0", "LABEL", "Stk." },
    { "SUP_ARTICLES_UNITS", "ID", "7", "LABEL", "m³" },
    { "SUP_ADDRESSES", "ID", "0", "LABEL", "Herr" },
    { "SUP_ADDRESSES", "ID", "6", "LABEL", "Monsieur" },
    // countries: the entry for all and the list of the base database
    { "SUP_COUNTRIES", "ID", "-100", "CODE", "-ALL-" },
    { "SUP_COUNTRIES", "CODE", "D", "COUNTRY", "Deutschland" },
    { "SUP_COUNTRIES", "CODE", "A", "COUNTRY", "Österreich" },
    { "SUP_COUNTRIES", "CODE", "CH", "COUNTRY", "Schweiz" },
    // the payment states of invoices and the user groups
    { "SYS_PAYSTATES", "ID", "10", "LABEL", "offen" },
    { "SYS_PAYSTATES", "ID", "20", "LABEL", "teilweise bezahlt" },
    { "SYS_PAYSTATES", "ID", "30", "LABEL", "vollständig bezahlt" },
    { "SYS_PAYSTATES", "ID", "40", "LABEL", "in Prüfung" },
    { "SYS_PAYSTATES", "ID", "50", "LABEL", "uneinbringbar" },
    { "SYS_USERGROUPS", "ID", "15", "LABEL", "Sachbearbeiter" },
    { "SYS_USERGROUPS", "ID", "20", "LABEL", "Administrator" },
    // the dunning texts of the four levels (with their heading) and of the account letter
    { "SYS_TEXTMODULES", "ID", "5", "TEXT_HEADER", "Zahlungserinnerung" },
    { "SYS_TEXTMODULES", "ID", "6", "TEXT_HEADER", "1. Mahnung" },
    { "SYS_TEXTMODULES", "ID", "7", "TEXT_HEADER", "2. Mahnung" },
    { "SYS_TEXTMODULES", "ID", "8", "TEXT_HEADER", "3. Mahnung" },
    { "SYS_TEXTMODULES", "ID", "8", "KIND", "5" },
    { "SYS_TEXTMODULES", "ID", "9", "KIND", "5" },
    // every dunning letter opens with its salutation
    { "SYS_TEXTMODULES", "ID", "5", "substring(TEXTMODULE_INTRO from 1 for 17)", "<M_LETTERADDRESS>" },
    { "SYS_TEXTMODULES", "ID", "6", "substring(TEXTMODULE_INTRO from 1 for 17)", "<M_LETTERADDRESS>" },
    { "SYS_TEXTMODULES", "ID", "7", "substring(TEXTMODULE_INTRO from 1 for 17)", "<M_LETTERADDRESS>" },
    { "SYS_TEXTMODULES", "ID", "8", "substring(TEXTMODULE_INTRO from 1 for 17)", "<M_LETTERADDRESS>" },
    { "SYS_TEXTMODULES", "ID", "9", "substring(TEXTMODULE_INTRO from 1 for 17)", "<M_LETTERADDRESS>" },
    { "SYS_TEXTMODULES", "LABEL", "DIN 5008", "KIND", "7" },
    { "SYS_TEXTMODULES", "LABEL", "Bestellung_01", "KIND", "8" },
    { "SYS_INDIVIDUAL_FIELDS", "ID", "1", "NAME", "Feld Kunden 1" },
    { "SYS_INDIVIDUAL_FIELDS", "ID", "40", "NAME", "Feld Rechnung 5" },
    { "SYS_MONTHS", "ID", "3", "MONTHDESCR_LONG01", "März" },
    { "SYS_YEARS", "ID", "2099", "ID", "2099" },
    { "SYS_OPTIONS", "ID", "17", "OPTIONVALUE", "6.00.000" },
    { "BAS_EMPLOYEES", "ID", "-1000", "NAME1", "- Allgemein -" },
    { "BAS_ARTICLES", "ID", "0", "ARTNO", "(intern)" },
};

// tables whose rows the schema steps insert in numbers
const std::pair<const char*, int> kAnzahlen[] = {
    { "SUP_TITLES", 13 },
    { "SUP_ARTICLES_UNITS", 8 },
    { "SUP_ADDRESSES", 7 },
    { "SYS_PAYSTATES", 5 },
    { "SYS_MONTHS", 12 },
    { "SUP_TAXES", 6 },
};

struct Datenbank
{
    TempDir ordner { "reference_rows" };
    QString pfad;
    QString fehler;
    explicit Datenbank(const char* art)
    {
        pfad = QString::fromStdString((ordner.path() / "NEU.FDB").string());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("VELMARO_HOME"));
        p.setProcessEnvironment(env);
        p.start(QString::fromStdString(testing_support::PathFromEnv("VELMARO_DBTOOL")),
            { QStringLiteral("create"), pfad, QString::fromLatin1(art) });
        if (!p.waitForFinished(300000) || p.exitCode() != 0)
            fehler = QString::fromUtf8(p.readAllStandardError());
    }
};

class Grunddaten : public testing::TestWithParam<const char*>
{
};

TEST_P(Grunddaten, EveryTableHoldsTheRowsOfTheBaseDatabaseAndTheSteps)
{
    Datenbank d(GetParam());
    ASSERT_TRUE(d.fehler.isEmpty()) << d.fehler.toStdString();
    fb::Connection c;
    c.setProtocol(fb::Protocol::Local);
    c.setDatabaseName(d.pfad);
    c.setUserName(QStringLiteral("SYSDBA"));
    c.setCharSet(QStringLiteral("ISO8859_1"));
    c.connect();
    for (const Zeile& z : kZeilen) {
        SCOPED_TRACE(std::string(z.tabelle) + " " + z.schluessel + "=" + z.schluesselWert + " " + z.spalte);
        fb::Statement q(c);
        // names from the table above, never from outside
        q.setSql(QString("select %1 from %2 where %3 = :WERT").arg(S(z.spalte), S(z.tabelle), S(z.schluessel)));
        q.paramByName(QStringLiteral("WERT")).setString(S(z.schluesselWert));
        q.execute();
        ASSERT_TRUE(q.hasRow());
        EXPECT_EQ(q.fields(0).asString().trimmed(), S(z.wert));
    }
    for (const auto& [tabelle, anzahl] : kAnzahlen) {
        fb::Statement q(c);
        q.setSql(QString("select count(*) from %1").arg(S(tabelle)));
        q.execute();
        EXPECT_EQ(q.fields(0).asInteger(), anzahl) << tabelle;
    }
    // the next text module and country get keys after the shipped ones
    fb::Statement g(c);
    g.setSql(QStringLiteral("select GEN_ID(SYS_TXT_PRIMARYKEY, 0), GEN_ID(SUP_CNTR_PRIMARYKEY, 0) from RDB$DATABASE"));
    g.execute();
    EXPECT_GE(g.fields(0).asInteger(), 16);
    EXPECT_GE(g.fields(1).asInteger(), 26);
    c.defaultTransaction().commit();
    c.disconnect();
}

INSTANTIATE_TEST_SUITE_P(Werkzeug, Grunddaten, testing::Values("--user", "--sample"));

TEST(Musterdaten, TheSampleInvoiceIsOpenWithItsNextDunningDate)
{
    Datenbank d("--sample");
    ASSERT_TRUE(d.fehler.isEmpty()) << d.fehler.toStdString();
    fb::Connection c;
    c.setProtocol(fb::Protocol::Local);
    c.setDatabaseName(d.pfad);
    c.setUserName(QStringLiteral("SYSDBA"));
    c.connect();
    fb::Statement q(c);
    q.setSql(
        QStringLiteral("select PAYSTATE, REMIND, NEXTREMINDDATE - INVDATE, LOCKED from MOV_INVOICES where ID = 1"));
    q.execute();
    ASSERT_TRUE(q.hasRow());
    EXPECT_EQ(q.fields(0).asInteger(), 10); // "offen"
    EXPECT_EQ(q.fields(1).asInteger(), 1);
    EXPECT_EQ(q.fields(2).asInteger(), 14); // 7 days net, the first reminder 7 days later
    EXPECT_EQ(q.fields(3).asInteger(), 10); // issued: the open-invoice lists of payments and dunning take it
    // delivery notes and invoices take the customers' delivery and invoice addresses
    fb::Statement k(c);
    k.setSql(QStringLiteral("select count(*) from BAS_CUSTOMERS where ID > 0 and (DELNAME1 is distinct from NAME1 or "
                            "INVNAME1 is distinct from NAME1 or DELCITY is distinct from CITY or INVCITY is distinct "
                            "from CITY or DELCONDITIONS is null or PAYCONDITIONS is null)"));
    k.execute();
    EXPECT_EQ(k.fields(0).asInteger(), 0);
    // the article list shows base price, unit and purchase price; order lines their unit
    fb::Statement a(c);
    a.setSql(QStringLiteral("select ARTNO, DEFAULTPRICE, PURCHASEPRICE, SUP_ARTICLES_UNITS.LABEL from BAS_ARTICLES "
                            "left join SUP_ARTICLES_UNITS on SUP_ARTICLES_UNITS.ID = BAS_ARTICLES.UNITCODE where "
                            "ARTNO = 'SCH-M6'"));
    a.execute();
    ASSERT_TRUE(a.hasRow());
    EXPECT_DOUBLE_EQ(a.fields(1).asDouble(), 0.25);
    EXPECT_DOUBLE_EQ(a.fields(2).asDouble(), 0.10);
    EXPECT_EQ(a.fields(3).asString(), QStringLiteral("Stk."));
    fb::Statement p(c);
    p.setSql(QStringLiteral("select count(*) from MOV_ORDERS_POSITIONS where ARTID > 0 and UNITCODE is null"));
    p.execute();
    EXPECT_EQ(p.fields(0).asInteger(), 0);
    // every sample document has its address
    fb::Statement l(c);
    l.setSql(QStringLiteral("select count(*) from MOV_DELIVERIES where STREET is null or ZIPCODE is null or CITY is "
                            "null"));
    l.execute();
    EXPECT_EQ(l.fields(0).asInteger(), 0);
    // the firm is set up: its name (no set-up wizard at the login) and the letterhead made of its data
    fb::Statement f(c);
    f.setSql(QStringLiteral("select NAME1, STREET, ZIPCODE, CITY, LAYOUT_COMPANYNAME, LAYOUT_ADDRESSROW, "
                            "LAYOUT_EDITED from BAS_COMPANY where ID = 1"));
    f.execute();
    ASSERT_TRUE(f.hasRow());
    EXPECT_EQ(f.fields(0).asString(), QStringLiteral("Musterfirma GmbH"));
    EXPECT_EQ(f.fields(4).asString(), f.fields(0).asString());
    EXPECT_EQ(f.fields(5).asString(),
        f.fields(0).asString() + QStringLiteral(" - ") + f.fields(1).asString() + QStringLiteral(" - ")
            + f.fields(2).asString() + QLatin1Char(' ') + f.fields(3).asString());
    EXPECT_EQ(f.fields(6).asInteger(), 1);
    c.defaultTransaction().commit();
    c.disconnect();
}

// what the bookkeeping export reads of the sample firm: the lines' gross amounts as the
// document editor writes them, and a chart of accounts of the booking year, the current one,
// that holds every standard account of the bookkeeping settings
TEST(Musterdaten, TheSampleFirmCanBeExportedToItsBookkeeping)
{
    Datenbank d("--sample");
    ASSERT_TRUE(d.fehler.isEmpty()) << d.fehler.toStdString();
    fb::Connection c;
    c.setProtocol(fb::Protocol::Local);
    c.setDatabaseName(d.pfad);
    c.setUserName(QStringLiteral("SYSDBA"));
    c.connect();
    const auto zahl = [&](const QString& sql) {
        fb::Statement q(c);
        q.setSql(sql);
        q.execute();
        return q.hasRow() && !q.fields(0).isNull() ? q.fields(0).asDouble() : -1.0;
    };
    EXPECT_EQ(zahl(S("select count(*) from MOV_ORDERS_POSITIONS where TOTALGROSS_AD is null or TOTALGROSS is null or "
                     "PRICEGROSS_AD is null")),
        0);
    // each document's lines add up to its gross amount
    for (const char* sql : { "select max(abs(o.TOTALGROSS - (select sum(TOTALGROSS_AD) from MOV_ORDERS_POSITIONS p "
                             "where p.ORDERID = o.ID))) from MOV_ORDERS o",
             "select max(abs(i.TOTALGROSS - (select sum(op.TOTALGROSS_AD) from MOV_INVOICES_POSITIONS ip join "
             "MOV_ORDERS_POSITIONS op on op.ID = ip.ORDPOSID where ip.INVID = i.ID))) from MOV_INVOICES i" })
        EXPECT_LT(zahl(S(sql)), 0.005) << sql;
    const int jahr = QDate::currentDate().year();
    const double konten = zahl(S("select count(*) from BAS_FINACC_PLAN where BOOKINGYEAR = %1").arg(jahr));
    EXPECT_GT(konten, 100);
    EXPECT_EQ(konten,
        zahl(S("select count(*) from BAS_FINACC_PLAN where BOOKINGYEAR = (select min(BOOKINGYEAR) from "
               "BAS_FINACC_PLAN)")));
    // (the standard debtor, 551, is a personal account outside the chart)
    EXPECT_EQ(
        zahl(S("select count(*) from SYS_OPTIONS o where o.ID between 550 and 574 and o.ID not in (551, 552, "
               "565, 566, 567, 569) and o.OPTIONVALUE <> '' and not exists (select 1 from BAS_FINACC_PLAN k where "
               "k.BOOKINGYEAR = %1 and cast(k.ID as varchar(20)) = o.OPTIONVALUE)")
                 .arg(jahr)),
        0);
    c.defaultTransaction().commit();
    c.disconnect();
}

} // namespace
