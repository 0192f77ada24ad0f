// Option table, single-value services and country options of the main data module.
#include "velmaro/core/data/testing/CoreTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/testing/TestDatabase.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/data/uOptionenLeser.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QDate>

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace core_test;

namespace {

// A snapshot of one SYS_OPTIONS row as it stands in the table. A missing row leaves gefunden false
// and the other fields at their empty or zero defaults, so gefunden is what tells a missing row
// from one with empty columns.
struct Zeile
{
    bool gefunden = false;
    QString name, wert, gruppenname;
    int location = 0, gruppe = 0, typ = 0, benutzer = 0;
};

// Reads the row with its own SQL instead of HoleOptionsWert, because that call can insert a
// missing default and would change what the test wants to look at. The main connection must be
// open.
Zeile zeile(int id)
{
    fb::Statement s(DataModuleMain->IB_ConnectionMain);
    s.setSql(QStringLiteral("select * from SYS_OPTIONS where ID = :ID"));
    s.paramByName(QStringLiteral("ID")).setInteger(id);
    s.execute();
    Zeile z;
    if (!s.hasRow())
        return z;
    z.gefunden = true;
    z.name = s.fieldByName(QStringLiteral("OPTIONNAME")).asString();
    z.wert = s.fieldByName(QStringLiteral("OPTIONVALUE")).asString();
    z.gruppenname = s.fieldByName(QStringLiteral("GROUPNAME")).asString();
    z.location = s.fieldByName(QStringLiteral("LOCATION")).asInteger();
    z.gruppe = s.fieldByName(QStringLiteral("GROUPID")).asInteger();
    z.typ = s.fieldByName(QStringLiteral("DATATYPE")).asInteger();
    z.benutzer = s.fieldByName(QStringLiteral("EDITUSER")).asInteger();
    return z;
}

// Changes the file only. A location number the module has already read stays in use until
// LocationVergessen is called.
void sysConf(const char* key, const QString& wert)
{
    WriteINI(TPfade::EinstellungsDatei(), QStringLiteral("System Configuration"), QString::fromLatin1(key), wert);
}

// connects the module to the fixture without a login (no password hashing)
class OptionenTest : public CoreTest
{
protected:
    // The base set-up has to run first, since the lines after it use umgebung and the module's
    // connection. configure sets the connection up for the fixture database before connect opens
    // it.
    void SetUp() override
    {
        CoreTest::SetUp();
        fb::Connection& c = DataModuleMain->IB_ConnectionMain;
        umgebung->db().configure(c);
        c.connect();
    }
};

} // namespace

TEST_F(OptionenTest, MissingOptionsAreInsertedWithTheirDefaults)
{
    // Shows that the row is really absent, so that finding it after the next call proves the
    // insert.
    EXPECT_FALSE(zeile(47).gefunden);
    // Reading has a side effect here: the default is returned and also stored as a complete row
    // with name, group, type and location.
    EXPECT_EQ(DataModuleMain->HoleOptionsWert(47), QStringLiteral("0"));
    const Zeile z47 = zeile(47);
    ASSERT_TRUE(z47.gefunden);
    EXPECT_EQ(z47.name, QStringLiteral("Alphanumerische Artikelnummern"));
    EXPECT_EQ(z47.location, 1000);
    EXPECT_EQ(z47.gruppe, 100);
    EXPECT_EQ(z47.gruppenname, QStringLiteral("Systemeinstellungen"));
    EXPECT_EQ(z47.typ, 1);
    // No test user is set here and -100 is expected. WritingInsertsOrUpdates sets
    // AktuelleBenutzerID to 5 and finds 5 in the row it writes.
    EXPECT_EQ(z47.benutzer, -100);
    // 48 came with 47
    EXPECT_EQ(zeile(48).name, QStringLiteral("Referenzwert numerische Artikelnummern"));
    // The order matters: 48 has its value because 47 was read before it.
    // MissingOption48AloneIsNotInserted shows the same read without 47.
    EXPECT_EQ(DataModuleMain->HoleOptionsWert(48), QStringLiteral("1000"));

    struct Fall
    {
        int id;
        QString wert;
    };
    // The default of 14 is the current year, so it is worked out at run time. 702 has an empty
    // default, which looks like no default in the returned text; only the inserted row tells it
    // apart from 999 below.
    const Fall faelle[] = {
        { 14, QString::number(QDate::currentDate().year()) },
        { 49, QStringLiteral("30") },
        { 568, QStringLiteral("4970") },
        { 702, QString() },
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(DataModuleMain->HoleOptionsWert(f.id), f.wert) << f.id;
        EXPECT_TRUE(zeile(f.id).gefunden) << f.id;
    }
    // other missing options read empty and are not inserted
    EXPECT_TRUE(DataModuleMain->HoleOptionsWert(999).isEmpty());
    EXPECT_FALSE(zeile(999).gefunden);
    // the location was read once and written back
    EXPECT_EQ(ReadINI(TPfade::EinstellungsDatei(), QStringLiteral("System Configuration"), QStringLiteral("Location")),
        QStringLiteral("1000"));
    // The number read for the insert is also published in the global settings object.
    EXPECT_EQ(Global->Location->ID, 1000);
}

TEST_F(OptionenTest, AStoreReadsTheTableOnceAndSeesWhatThisProgramWritesMeanwhile)
{
    // Both rows are written before the store exists, so the store finds them when it reads the
    // table.
    DataModuleMain->SchreibeOptionsWert(54, QStringLiteral("EUR"));
    DataModuleMain->SchreibeOptionsWert(61, QStringLiteral("D"));
    // a change that does not pass through the main data module, as another workstation's
    auto aendern = [](int id, const char* wert) {
        // Uses the main connection but its own SQL, so neither SchreibeOptionsWert nor the reader
        // learns of the change.
        fb::Statement s(DataModuleMain->IB_ConnectionMain);
        s.setSql(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = :WERT where ID = :ID"));
        s.paramByName(QStringLiteral("WERT")).setString(QString::fromLatin1(wert));
        s.paramByName(QStringLiteral("ID")).setInteger(id);
        s.execute();
    };
    TOptionenLeser& leser = OptionenLeser();
    {
        // The block sets the life of the store: it ends at the closing brace, and the last check
        // of the test runs without it.
        const TOptionenVorrat vorrat;
        EXPECT_EQ(leser.Option(54), QStringLiteral("EUR"));
        // the table was read once: a change made since is not seen while the store lives
        aendern(61, "CH");
        // Option 61 is asked for here for the first time, yet it still gives D although the table
        // already holds CH. The read of 54 had therefore fetched the whole table and not just one
        // row.
        EXPECT_EQ(leser.Option(61), QStringLiteral("D"));
        {
            // It ends at the inner brace. The check after that brace shows that the end of an
            // inner store does not drop the rows of the outer one.
            const TOptionenVorrat innen; // an inner store shares the outer one's rows
            EXPECT_EQ(leser.Option(61), QStringLiteral("D"));
        }
        EXPECT_EQ(leser.Option(61), QStringLiteral("D"));
        // the settings written through the main data module (the settings dialog) are seen at once
        leser.OptionSchreiben(54, QStringLiteral("CHF"));
        EXPECT_EQ(leser.Option(54), QStringLiteral("CHF"));
        // Only 54 was written, but the outside change to 61 now shows too. A write thus makes the
        // store read the table again instead of replacing the one value it holds.
        EXPECT_EQ(leser.Option(61), QStringLiteral("CH"));
        // a missing option is read (and its default inserted) as without a store; 48 came
        // with 47 and is seen
        EXPECT_FALSE(zeile(47).gefunden);
        // The insert of a default has to renew the store's rows as well, otherwise 48, which is
        // added along with 47, would still read as missing.
        EXPECT_EQ(leser.Option(47), QStringLiteral("0"));
        EXPECT_TRUE(zeile(47).gefunden);
        EXPECT_EQ(leser.Option(48), QStringLiteral("1000"));
        // and what the program writes after a default was inserted is seen as well
        leser.OptionSchreiben(61, QStringLiteral("F"));
        EXPECT_EQ(leser.Option(61), QStringLiteral("F"));
        // one without a default reads empty and is not inserted
        EXPECT_TRUE(leser.Option(999).isEmpty());
        EXPECT_FALSE(zeile(999).gefunden);
    }
    // without a store every option is read when asked for
    aendern(61, "A");
    // The value changed one line earlier is seen at once, since no rows are held any more.
    EXPECT_EQ(leser.Option(61), QStringLiteral("A"));
}

TEST_F(OptionenTest, MissingOption48AloneIsNotInserted)
{
    // The default of 48 is tied to the read of 47. Code that needs it on a new database has to ask
    // for 47 first.
    EXPECT_TRUE(DataModuleMain->HoleOptionsWert(48).isEmpty());
    EXPECT_FALSE(zeile(48).gefunden);
}

TEST_F(OptionenTest, LocationFromTheSettingsFile)
{
    // A text that is not a number counts as no location: 1000 is used and written over it in the
    // file.
    sysConf("Location", QStringLiteral("abc"));
    // Drops the remembered number so that the next insert reads the file again. Without this call
    // the new entry would have no effect.
    DataModuleMain->LocationVergessen();
    // Called just for the insert it causes; the row then shows which location was used.
    DataModuleMain->HoleOptionsWert(49);
    EXPECT_EQ(zeile(49).location, 1000);
    EXPECT_EQ(ReadINI(TPfade::EinstellungsDatei(), QStringLiteral("System Configuration"), QStringLiteral("Location")),
        QStringLiteral("1000"));

    sysConf("Location", QStringLiteral("7"));
    DataModuleMain->LocationVergessen();
    // 333 is not in the table yet, so this write inserts a row, and the row carries the location 7
    // from the file.
    DataModuleMain->SchreibeOptionsWert(333, QStringLiteral("x"));
    EXPECT_EQ(zeile(333).location, 7);
    // read once per process: a later change is not seen
    sysConf("Location", QStringLiteral("8"));
    // A new id is used so that a row is inserted again. As LocationVergessen was not called, it
    // gets the remembered 7 and not the 8 in the file.
    DataModuleMain->SchreibeOptionsWert(334, QStringLiteral("y"));
    EXPECT_EQ(zeile(334).location, 7);
}

TEST_F(OptionenTest, WritingInsertsOrUpdates)
{
    // A written row records this user in EDITUSER.
    AktuelleBenutzerID = 5;
    // The result is a code: 1 for a written row, 255 for a failed write, as the last check of this
    // test shows.
    EXPECT_EQ(DataModuleMain->SchreibeOptionsWert(702, QStringLiteral("abc")), 1);
    Zeile z = zeile(702);
    // The caller passes just id and value; the name is supplied by the module for the ids it
    // knows.
    EXPECT_EQ(z.name, QStringLiteral("SMS Passwort"));
    EXPECT_EQ(z.wert, QStringLiteral("abc"));
    EXPECT_EQ(z.benutzer, 5);
    EXPECT_EQ(z.gruppe, 0); // no group for written rows

    // a missing option outside the named ones gets no name
    EXPECT_EQ(DataModuleMain->SchreibeOptionsWert(18, QStringLiteral("7#50")), 1);
    EXPECT_TRUE(zeile(18).name.isEmpty());

    // an existing row keeps its name
    EXPECT_EQ(DataModuleMain->SchreibeOptionsWert(17, QStringLiteral("6.00.001")), 1);
    // Row 17 comes with the fixture and has a name already, so the call takes the update path and
    // changes the value alone.
    z = zeile(17);
    EXPECT_EQ(z.name, QStringLiteral("Datenbankversion"));
    EXPECT_EQ(z.wert, QStringLiteral("6.00.001"));

    // a value longer than the column fails and reports it
    EXPECT_EQ(DataModuleMain->SchreibeOptionsWert(17, QString(150, QLatin1Char('x'))), 255);
}

TEST_F(OptionenTest, WritingInAGivenTransactionWaitsForItsCommit)
{
    // The caller owns this transaction. SchreibeOptionsWert works inside it and leaves commit or
    // rollback to the caller.
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    EXPECT_EQ(DataModuleMain->SchreibeOptionsWert(&t, 555, QStringLiteral("1200")), 1);
    t.rollback();
    // Had the method committed by itself, the row would have survived the rollback.
    EXPECT_FALSE(zeile(555).gefunden);
    // The same transaction object is used again after its rollback, and this time the commit makes
    // the row stay.
    EXPECT_EQ(DataModuleMain->SchreibeOptionsWert(&t, 555, QStringLiteral("1200")), 1);
    t.commit();
    EXPECT_EQ(zeile(555).wert, QStringLiteral("1200"));
}

TEST_F(OptionenTest, SingleValues)
{
    TDataModuleMain& dm = *DataModuleMain;
    // The arguments are transaction, column expression, table and condition. The fixture has two
    // employees.
    EXPECT_EQ(dm.ErmittleWert_Integer(nullptr, QStringLiteral("count(*)"), QStringLiteral("BAS_EMPLOYEES"), {}), 2);
    // No row gives 0, so a caller cannot tell a missing row from a stored 0 by the result.
    EXPECT_EQ(dm.ErmittleWert_Integer(nullptr, QStringLiteral("ID"), QStringLiteral("MOV_CALENDARITEMS"), {}), 0);
    // Filled beforehand so that the check below proves the method empties the text when no row is
    // found.
    QString s = QStringLiteral("alt");
    dm.ErmittleWert_String(nullptr, QStringLiteral("LABEL"), QStringLiteral("MOV_CALENDARITEMS"), {}, s);
    EXPECT_TRUE(s.isEmpty());
    dm.ErmittleWert_String(nullptr, QStringLiteral("NAME1"), QStringLiteral("BAS_EMPLOYEES"),
        QStringLiteral("LOGIN = :LOGIN"), s, { { QStringLiteral("LOGIN"), QStringLiteral("kasse") } });
    EXPECT_EQ(s, QStringLiteral("Kasse"));
    // a value that tries to change the statement stays a value
    dm.ErmittleWert_String(nullptr, QStringLiteral("NAME1"), QStringLiteral("BAS_EMPLOYEES"),
        QStringLiteral("LOGIN = :LOGIN"), s, { { QStringLiteral("LOGIN"), QStringLiteral("x' or '1'='1") } });
    // The value is bound as a parameter and compared as a whole with LOGIN. Spliced into the text,
    // it would have made the condition true for each row and returned a name.
    EXPECT_TRUE(s.isEmpty());
    // The highest ID below 5 is 2, and 2 / 2.0 gives 1.0. The numeric condition is accepted as
    // plain text, unlike a quoted literal.
    EXPECT_DOUBLE_EQ(dm.ErmittleWert_Float(nullptr, QStringLiteral("max(ID) / 2.0"), QStringLiteral("BAS_EMPLOYEES"),
                         QStringLiteral("ID < 5")),
        1.0);
    // When there is no date to return, the result is an invalid QDateTime.
    EXPECT_FALSE(dm.ErmittleWert_DateTime(
                       nullptr, QStringLiteral("EDITDATE"), QStringLiteral("SYS_OPTIONS"), QStringLiteral("ID = 17"))
                     .isValid());

    // texts that carry literals, comments or a second statement are refused
    const char* const falsch[][3] = {
        { "ID", "BAS_EMPLOYEES;", "" },
        { "ID", "BAS_EMPLOYEES B", "" },
        { "ID", "BAS_EMPLOYEES", "LOGIN = 'ANNA'" },
        { "ID", "BAS_EMPLOYEES", "ID = 1 -- x" },
        { "ID from RDB$DATABASE; select ID", "BAS_EMPLOYEES", "" },
        { "ID", "BAS_EMPLOYEES", "ID = 1 /* x */" },
    };
    // Each row holds column, table and condition. An alias after the table name is refused too,
    // and a text value has to come in as a parameter: LOGIN = :LOGIN passes above, LOGIN = 'ANNA'
    // throws here.
    for (const auto& f : falsch)
        EXPECT_THROW(dm.ErmittleWert_Integer(
                         nullptr, QString::fromLatin1(f[0]), QString::fromLatin1(f[1]), QString::fromLatin1(f[2])),
            TUnzulaessigerSqlText)
            << f[0] << " " << f[1] << " " << f[2];
}

TEST_F(OptionenTest, SetValue)
{
    TDataModuleMain& dm = *DataModuleMain;
    // An empty assignment list or an empty table name gives false instead of an exception.
    EXPECT_FALSE(dm.SetzeWert(nullptr, QStringLiteral("BAS_EMPLOYEES"), QString(), QStringLiteral("ID = 1")));
    EXPECT_FALSE(dm.SetzeWert(nullptr, QString(), QStringLiteral("USERGROUP = 3"), QString()));
    // The apostrophe in the value needs no doubling because it is bound, and it is read back
    // unchanged below.
    EXPECT_TRUE(dm.SetzeWert(nullptr, QStringLiteral("BAS_EMPLOYEES"), QStringLiteral("NAME2 = :N"),
        QStringLiteral("ID = :ID"), { { QStringLiteral("N"), QStringLiteral("Ann'a") }, { QStringLiteral("ID"), 1 } }));
    QString s;
    dm.ErmittleWert_String(
        nullptr, QStringLiteral("NAME2"), QStringLiteral("BAS_EMPLOYEES"), QStringLiteral("ID = 1"), s);
    EXPECT_EQ(s, QStringLiteral("Ann'a"));
    // without a condition every row changes
    EXPECT_TRUE(dm.SetzeWert(nullptr, QStringLiteral("BAS_EMPLOYEES"), QStringLiteral("USERGROUP = 9"), QString()));
    // Both employees of the fixture now have group 9. A caller that leaves the condition empty by
    // mistake changes the whole table.
    EXPECT_EQ(dm.ErmittleWert_Integer(nullptr, QStringLiteral("count(*)"), QStringLiteral("BAS_EMPLOYEES"),
                  QStringLiteral("USERGROUP = 9")),
        2);
    // a failing update and a spliced literal give false
    EXPECT_FALSE(dm.SetzeWert(nullptr, QStringLiteral("BAS_EMPLOYEES"), QStringLiteral("KEINE = 1"), QString()));
    EXPECT_FALSE(dm.SetzeWert(nullptr, QStringLiteral("BAS_EMPLOYEES"), QStringLiteral("NAME2 = 'x'"), QString()));
}

TEST_F(OptionenTest, CountryNameAddressTemplateAndUserFields)
{
    TDataModuleMain& dm = *DataModuleMain;
    QString name;
    dm.HoleLaenderBezeichnung(QStringLiteral("CH"), name);
    EXPECT_EQ(name, QStringLiteral("Schweiz"));
    // name still holds Schweiz from the call before, so the empty result shows that an unknown
    // code clears it.
    dm.HoleLaenderBezeichnung(QStringLiteral("XX"), name);
    EXPECT_TRUE(name.isEmpty());

    QString vorlage;
    dm.HoleAnschriftVorlage(vorlage);
    EXPECT_EQ(vorlage.count(QStringLiteral("\r\n")), 6); // five line ends plus the one inside the condition
    EXPECT_TRUE(vorlage.startsWith(QLatin1String("<FIRMENANREDE><!if <FIRMENANREDE>=\"\" then \"\" else \" \" !>")));
    EXPECT_TRUE(vorlage.endsWith(QLatin1String("<PLZ><!if <PLZ>=\"\" then \"\" else \" \" !><ORT>")));
    umgebung->sql(
        QStringLiteral("insert into SYS_TEXTMODULES (ID, KIND, DEFAULTTXT, TEXTMODULE_INTRO) values (1, 7, 1, "
                       "'<FIRMENNAME>');"));
    dm.HoleAnschriftVorlage(vorlage);
    // A default text module of kind 7 takes the place of the built-in template as a whole.
    EXPECT_EQ(vorlage, QStringLiteral("<FIRMENNAME>"));

    QString feld = QStringLiteral("vorher");
    bool verwendet = false;
    // The result is 1 when the field was found, 0 when there is no such field and 255 when the
    // database call fails.
    EXPECT_EQ(dm.HoleIndividuellesFeld(1, feld, verwendet), 1);
    EXPECT_EQ(feld, QStringLiteral("Branche"));
    EXPECT_TRUE(verwendet);
    EXPECT_EQ(dm.HoleIndividuellesFeld(2, feld, verwendet), 1);
    // Field 2 exists, so the result is still 1; whether it is in use is reported separately.
    EXPECT_FALSE(verwendet);
    feld = QStringLiteral("vorher");
    EXPECT_EQ(dm.HoleIndividuellesFeld(99, feld, verwendet), 0);
    // With no row found the caller's text stays as it was, unlike ErmittleWert_String, which
    // empties it.
    EXPECT_EQ(feld, QStringLiteral("vorher"));
    // Closing the connection provokes the database error. This has to be the last step, since the
    // other calls need the connection.
    dm.IB_ConnectionMain.disconnect();
    EXPECT_EQ(dm.HoleIndividuellesFeld(1, feld, verwendet), 255);
}

TEST_F(OptionenTest, CountryOptionsFromTheSettingsFile)
{
    struct Fall
    {
        const char* vat1;
        const char* waehrung;
        const char* swiss;
        const char* opt55;
        const char* opt58;
        const char* opt59;
        const char* opt60;
    };
    // Comma and point both count as decimal separator, and the percentage is stored with # and two
    // decimals: 7.6 becomes 7#60, 16 becomes 16#00. chf stands before the number in the formats,
    // EUR and € behind it. SWISSROUND is true for TRUE and true, false for an empty text or no.
    const Fall faelle[] = {
        { "19,5", "EUR", "", "19#50", "#,##0.00 EUR", "#,##0 EUR", "false" },
        { "19.5", "EUR", "TRUE", "19#50", "#,##0.00 EUR", "#,##0 EUR", "true" },
        { "7.6", "chf", "true", "7#60", "chf #,##0.00", "chf #,##0", "true" },
        { "16", "€", "no", "16#00", "#,##0.00 €", "#,##0 €", "false" },
    };
    // The rounds share one database, so from the second one on the options already exist and are
    // overwritten.
    for (const Fall& f : faelle) {
        sysConf("VAT1Percent", QString::fromUtf8(f.vat1));
        sysConf("VAT2Percent", QStringLiteral("7"));
        sysConf("VATDefault", QStringLiteral("VAT1"));
        sysConf("Currency", QString::fromUtf8(f.waehrung));
        sysConf("Country", QStringLiteral("D"));
        sysConf("SWISSROUND", QString::fromUtf8(f.swiss));
        DataModuleMain->LaenderOptionenInDBeintragen();
        EXPECT_EQ(zeile(55).wert, QString::fromUtf8(f.opt55)) << f.vat1;
        EXPECT_EQ(zeile(56).wert, QStringLiteral("7#00"));
        EXPECT_EQ(zeile(54).wert, QString::fromUtf8(f.waehrung));
        EXPECT_EQ(zeile(58).wert, QString::fromUtf8(f.opt58));
        EXPECT_EQ(zeile(59).wert, QString::fromUtf8(f.opt59));
        EXPECT_EQ(zeile(60).wert, QString::fromUtf8(f.opt60));
        EXPECT_EQ(zeile(61).wert, QStringLiteral("D"));
        EXPECT_EQ(Global->Kunde->Country, QStringLiteral("D"));
    }
    // A percentage that cannot be read as a number raises an exception.
    sysConf("VAT1Percent", QStringLiteral("neunzehn"));
    EXPECT_ANY_THROW(DataModuleMain->LaenderOptionenInDBeintragen());
}

// ---------------------------------------------------------------------------------------
// Workstations that start at once on a new database over the test server: each one finds a
// default option missing and inserts it.

namespace {

class OptionenServerTest : public OptionenTest
{
protected:
    void SetUp() override
    {
        OptionenTest::SetUp();
        // A skip in the base set-up only returns from that function, so it has to be asked for
        // here before going on.
        if (IsSkipped())
            return;
        const auto cfg = testing_support::serverConfig();
        if (!cfg)
            GTEST_SKIP() << testing_support::noServerMessage();
        konfig = *cfg;
        fb::Connection& c = DataModuleMain->IB_ConnectionMain;
        // The fixture's connection is closed before its parameters change, then opened again
        // through the server.
        c.disconnect();
        tcp(c);
        c.connect();
    }
    // Shared by the main module, the second connection and the twelve modules, so that they all
    // reach the same database file in the same way.
    void tcp(fb::Connection& c) const
    {
        c.setProtocol(fb::Protocol::Tcp);
        c.setServer(konfig.server);
        c.setDatabaseName(QString::fromStdString(umgebung->db().path().string()));
        c.setUserName(konfig.user);
        c.setPassword(konfig.password);
        c.setCharSet(QStringLiteral("ISO8859_1"));
        c.setSqlDialect(3);
    }
    // Kept as a member because the tests call tcp again for further connections after SetUp.
    testing_support::FbServerConfig konfig;
};

} // namespace

// Another workstation's insert of the same option is still open when this one inserts
// its own; it commits a moment later. Reading takes the other's row (also through a store
// that read the table before the other's commit), writing goes over it.
TEST_F(OptionenServerTest, DieZeileEinesAnderenArbeitsplatzesGilt)
{
    struct Fall
    {
        int id;
        bool schreiben; // SchreibeOptionsWert instead of HoleOptionsWert
        bool vorrat = false; // read through a store of the option table
    };
    // 49 and 47 are read directly, 333 is written, and 14 is read through a store.
    for (const Fall f : { Fall { 49, false }, Fall { 47, false }, Fall { 333, true }, Fall { 14, false, true } }) {
        SCOPED_TRACE(f.id);
        fb::Connection andere;
        tcp(andere);
        andere.connect();
        fb::Transaction t(andere);
        // Tied to t, so the inserted row stays uncommitted and its key blocked until the thread
        // commits.
        fb::Statement s(andere, &t);
        s.setSql(QStringLiteral("insert into SYS_OPTIONS (ID, LOCATION, OPTIONVALUE) values (:ID, 1000, 'anderer')"));
        s.paramByName(QStringLiteral("ID")).setInteger(f.id);
        s.execute();
        // the other workstation commits while this one waits for the key
        std::thread festschreiben([&t] {
            // The delay gives the main thread time to reach its own insert while the key is still
            // held.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            t.commit();
        });
        QString gelesen;
        int geschrieben = 0;
        // An exception must not leave the loop before the join: destroying a thread that can still
        // be joined ends the program.
        try {
            if (f.schreiben)
                geschrieben = DataModuleMain->SchreibeOptionsWert(f.id, QStringLiteral("eigener"));
            else if (f.vorrat) {
                const TOptionenVorrat vorrat;
                gelesen = OptionenLeser().Option(f.id);
                // The second read must give the same value, so the store has to hold the other's
                // row and not its own default.
                EXPECT_EQ(OptionenLeser().Option(f.id), gelesen);
            } else
                gelesen = DataModuleMain->HoleOptionsWert(f.id);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        // The join comes first because the thread still uses t, which belongs to the connection
        // closed next.
        festschreiben.join();
        andere.disconnect();
        if (f.schreiben) {
            EXPECT_EQ(geschrieben, 1);
            EXPECT_EQ(zeile(f.id).wert, QStringLiteral("eigener"));
        } else {
            EXPECT_EQ(gelesen, QStringLiteral("anderer"));
            EXPECT_EQ(zeile(f.id).wert, QStringLiteral("anderer"));
        }
    }
}

// Twelve workstations read every default option at the same moment.
TEST_F(OptionenServerTest, ZwoelfArbeitsplaetzeStartenGleichzeitig)
{
    constexpr int Arbeitsplaetze = 12;
    const int ids[] = { 14, 47, 49, 53, 121, 122, 123, 568, 700, 701, 702, 703 };
    std::vector<std::unique_ptr<TDataModuleMain>> module;
    for (int i = 0; i < Arbeitsplaetze; ++i) {
        auto m = std::make_unique<TDataModuleMain>();
        tcp(m->IB_ConnectionMain);
        m->IB_ConnectionMain.connect();
        // Called here, one module after the other, so the location number is known before the
        // threads start.
        m->LocationNummer();
        module.push_back(std::move(m));
    }
    // The count equals the number of threads, so none begins to read before the last one has
    // arrived.
    std::latch start(Arbeitsplaetze);
    // One slot for each thread, so the threads need no lock. The slots are read after all joins.
    std::vector<std::string> fehler(Arbeitsplaetze);
    std::vector<std::thread> threads;
    for (int i = 0; i < Arbeitsplaetze; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // An exception that leaves a thread function would end the whole program, so its text
            // is kept for the check afterwards.
            try {
                for (int id : ids)
                    module[size_t(i)]->HoleOptionsWert(id);
            } catch (const std::exception& e) {
                fehler[size_t(i)] = e.what();
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < Arbeitsplaetze; ++i)
        EXPECT_EQ(fehler[size_t(i)], "") << "workstation " << i;
    // Closes the twelve modules before the table is checked through the main connection.
    module.clear();
    for (int id : ids)
        EXPECT_TRUE(zeile(id).gefunden) << id;
    EXPECT_EQ(zeile(49).wert, QStringLiteral("30"));
    // 48 is not in ids; it came in with 47.
    EXPECT_EQ(zeile(48).wert, QStringLiteral("1000"));
}
