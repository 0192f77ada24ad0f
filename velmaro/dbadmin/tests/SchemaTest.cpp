// The base schema script, the server functions and the SQL dialect of client databases.
#include "velmaro/dbadmin/tests/DbadminFixture.h"
#include "velmaro/dbadmin/uUpdateKontext.h"
#include "velmaro/dbadmin/uUpdateSchritte_4.h"

#include "platform/rtl/ProgramFolder.h"
#include "velmaro/core/routines/MyStringRoutines.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace dbadmin_test;

namespace {

// Checks what a database built from the base script contains and how its views, its server
// functions and the change from dialect 1 to 3 behave. After that come the splitting of database
// names, the login taken from the settings file and the search for script files. The schema tests
// take their database from basisDatenbank(), write with ausfuehren or a parameter statement and
// read single values back through wert. The login tests need the program folder object to exist
// before anything is read from it.
TEST(BasisSchema, NeueDatenbankHatTabellenGeneratorenUndStartzeilen)
{
    auto db = basisDatenbank();
    auto c = db->connect();
    // Views have rows in RDB$RELATIONS too. The condition on RDB$VIEW_BLR leaves them out, so 35
    // is the number of tables alone.
    EXPECT_EQ(
        wert(*c, "select count(*) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0 and RDB$VIEW_BLR is null").toInt(), 35);
    EXPECT_EQ(wert(*c, "select count(*) from RDB$GENERATORS where RDB$SYSTEM_FLAG = 0").toInt(), 25);

    // every generator at 0: the first key drawn is 1
    fb::Cursor gens(*c);
    // The system column pads names with blanks, and trim removes them because the name is pasted
    // into the next statement.
    gens.setSql("select trim(RDB$GENERATOR_NAME) as N from RDB$GENERATORS where RDB$SYSTEM_FLAG = 0");
    gens.open();
    int anzahl = 0;
    while (!gens.eof()) {
        const QString name = gens.fieldByName("N").asString();
        // Each generator is read and committed in a transaction of its own, apart from the cursor
        // that is still walking over the names.
        fb::Transaction t(*c);
        fb::Statement g(*c, &t);
        // A step of 0 reads the value without drawing a key. The generator's name is an identifier
        // and cannot be a parameter, hence the joined text.
        g.setSql("select gen_id(" + name + ", 0) from RDB$DATABASE");
        g.execute();
        EXPECT_EQ(g.fields(0).asInt64(), 0) << name.toStdString();
        t.commit();
        ++anzahl;
        gens.next();
    }
    // Ties the loop to the count above. Without it, a cursor that found nothing would let the
    // checks inside the loop pass unseen.
    EXPECT_EQ(anzahl, 25);
    // This call draws a key and moves the generator from 0 to 1, so it has to come after the loop
    // that expects 0 everywhere.
    EXPECT_EQ(c->genId("BAS_CUST_PRIMARYKEY"), 1);

    EXPECT_EQ(
        wert(*c, "select count(*) from SYS_INDIVIDUAL_FIELDS where LOCATION = 1000 and USED = 0 and EDITUSER = -100")
            .toInt(),
        25);
    // The three samples fit blocks of five rows: 13 is the third row of the third block and 25 the
    // fifth row of the fifth.
    EXPECT_EQ(wert(*c, "select NAME from SYS_INDIVIDUAL_FIELDS where ID = 1").toString(), "Feld Kunden 1");
    EXPECT_EQ(wert(*c, "select NAME from SYS_INDIVIDUAL_FIELDS where ID = 13").toString(), "Feld Vorgang 3");
    EXPECT_EQ(wert(*c, "select NAME from SYS_INDIVIDUAL_FIELDS where ID = 25").toString(), "Feld Briefe 5");
    // These tables must start without rows; the base script fills the individual fields but leaves
    // these to later work.
    for (const char* leer : { "SYS_OPTIONS", "BAS_CUSTOMERS", "SUP_COUNTRIES", "SYS_MONTHS" })
        EXPECT_EQ(wert(*c, QString("select count(*) from %1").arg(leer)).toInt(), 0) << leer;

    // the two-valued domain and the unique descending country key
    EXPECT_EQ(wert(*c,
                  "select trim(RDB$FIELD_SOURCE) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = "
                  "'MOV_INVOICES' and RDB$FIELD_NAME = 'REMIND'")
                  .toString(),
        "D_BOOLEAN");
    // Packs two flags into one number: unique 1 times 10 plus index type 1 for descending gives
    // 11. A unique ascending index could not reach it, and a descending one that is not unique
    // would give 1.
    EXPECT_EQ(wert(*c,
                  "select RDB$UNIQUE_FLAG * 10 + RDB$INDEX_TYPE from RDB$INDICES where RDB$INDEX_NAME = "
                  "'SUP_CNTR_ID'")
                  .toInt(),
        11);
    // MOV_PAYMENTS keeps its own column order
    EXPECT_EQ(wert(*c,
                  "select RDB$FIELD_POSITION from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'MOV_PAYMENTS' "
                  "and RDB$FIELD_NAME = 'MAINPAYMENTID'")
                  .toInt(),
        1);
}

// Three invoices cover the cases: one paid in part, one marked paid and one without a payment. The
// result is read in ID order, so the rows can be checked one after the other.
TEST(BasisSchema, NotPayedInvoicesSummiertZahlungenUndLaesstBezahlteWeg)
{
    auto db = basisDatenbank();
    auto c = db->connect();
    ausfuehren(
        *c, "insert into MOV_INVOICES (ID, INVNO, NAME1, TOTALGROSS, PAYSTATE) values (1, 100, 'Offen', 119.00, 10)");
    ausfuehren(
        *c, "insert into MOV_INVOICES (ID, INVNO, NAME1, TOTALGROSS, PAYSTATE) values (2, 101, 'Bezahlt', 10.00, 30)");
    ausfuehren(
        *c, "insert into MOV_INVOICES (ID, INVNO, NAME1, TOTALGROSS, PAYSTATE) values (3, 102, 'Ohne', 20.00, 0)");
    // Two payments belong to invoice 1: 50 + 20 = 70 paid, and 119 - 70 = 49 remain. The third
    // belongs to the paid invoice and must not show up in another row.
    ausfuehren(*c, "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, AMOUNT) values (1, 1, 1, 50.00)");
    ausfuehren(*c, "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, AMOUNT) values (2, 2, 1, 20.00)");
    ausfuehren(*c, "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, INVID, AMOUNT) values (3, 3, 2, 10.00)");

    fb::Cursor q(*c);
    q.setSql("select ID, PAYEDAMOUNT, RESTAMOUNT, TOTALGROSS from NOT_PAYED_INVOICES order by ID");
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldByName("ID").asInteger(), 1);
    EXPECT_DOUBLE_EQ(q.fieldByName("PAYEDAMOUNT").asDouble(), 70.00);
    EXPECT_DOUBLE_EQ(q.fieldByName("RESTAMOUNT").asDouble(), 49.00);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.fieldByName("ID").asInteger(), 3);
    EXPECT_DOUBLE_EQ(q.fieldByName("PAYEDAMOUNT").asDouble(), 0.0);
    // A sum over no payments is null in SQL and would make the rest null as well. The full 20.00
    // shows that missing payments are counted as 0.
    EXPECT_DOUBLE_EQ(q.fieldByName("RESTAMOUNT").asDouble(), 20.00);
    EXPECT_FALSE(q.next()); // the paid invoice (PAYSTATE 30) is left out
}

TEST(BasisSchema, UmsatzsichtenZaehlenNurOffeneAuftragszeilen)
{
    auto db = basisDatenbank();
    auto c = db->connect();
    ausfuehren(*c, "insert into MOV_ORDERS (ID, ORDERTYPE) values (1, 1)"); // quote
    ausfuehren(*c, "insert into MOV_ORDERS (ID, ORDERTYPE) values (2, 2)"); // order
    const QDate morgen = QDate::currentDate().addDays(1);
    // Dates and amounts go in as parameters, so no number or date format gets into the SQL text.
    // The date is bound as midnight, and each row is committed by itself.
    auto zeile = [&](int id, int auftrag, int komplett, QDate d, double menge, double preis) {
        fb::Statement q(*c);
        q.setSql("insert into MOV_ORDERS_POSITIONS (ID, ORDERID, DELCOMPLETE, DELDATE, TMPAMOUNT, PRICE) values "
                 "(:ID, :O, :K, :D, :M, :P)");
        q.paramByName("ID").setInteger(id);
        q.paramByName("O").setInteger(auftrag);
        q.paramByName("K").setInteger(komplett);
        q.paramByName("D").setDateTime(QDateTime(d, QTime(0, 0)));
        q.paramByName("M").setDouble(menge);
        q.paramByName("P").setDouble(preis);
        q.execute();
        c->defaultTransaction().commit();
    };
    zeile(1, 1, 0, morgen, 2, 10); // quote: ignored
    zeile(2, 2, 0, morgen, 3, 10); // counts 30
    zeile(3, 2, 1, morgen, 5, 10); // completely delivered: ignored
    zeile(4, 2, 0, QDate::currentDate().addDays(-40), 7, 10); // in the past: ignored
    zeile(5, 2, 0, QDate::currentDate(), 1, 4); // today counts
    // Tomorrow's month is the one queried. Normally today lies in it too and the sum is 3 * 10 + 1
    // * 4 = 34. On the last day of a month today's line belongs to the month before, and 30
    // remain.
    const double erwartet = morgen.month() == QDate::currentDate().month() ? 34.0 : 30.0;
    EXPECT_DOUBLE_EQ(wert(*c,
                         QString("select TURNOVER from TURNOVER_FUTURE where TURNOVER_YEAR = %1 and "
                                 "TURNOVER_MONTH = %2")
                             .arg(morgen.year())
                             .arg(morgen.month()))
                         .toDouble(),
        erwartet);
    // Counts the lines that pass the conditions, numbers 2 and 5, whatever month they fall in.
    EXPECT_EQ(wert(*c, "select count(*) from TURNOVER_FUTURE_SQ01").toInt(), 2);

    // March has 100 + 50 = 150. The April invoice would turn the sum into 157 if the month were
    // not kept apart.
    ausfuehren(*c, "insert into MOV_INVOICES (ID, INVDATE, TOTALNET) values (1, '2024-03-05', 100)");
    ausfuehren(*c, "insert into MOV_INVOICES (ID, INVDATE, TOTALNET) values (2, '2024-03-20', 50)");
    ausfuehren(*c, "insert into MOV_INVOICES (ID, INVDATE, TOTALNET) values (3, '2024-04-01', 7)");
    EXPECT_DOUBLE_EQ(
        wert(*c, "select TURNOVER from TURNOVER_PER_MONTH where TURNOVER_YEAR = 2024 and TURNOVER_MONTH = 3")
            .toDouble(),
        150.0);
}

// The client database is created in SQL dialect 1: DATE keeps the time of day (the
// schema steps up to 4.00.013 rely on it), the connection follows the database's dialect
// so that DDL is accepted, and moving the database to dialect 3 keeps the stored times.
TEST(BasisSchema, Dialekt1BisZumWechselAufDialekt3)
{
    auto db = basisDatenbank();
    fb::Connection c;
    db->configure(c);
    // Asks for the wrong dialect on purpose. datenbankVerbinden has to bring the connection back
    // to the database's own dialect 1.
    c.setSqlDialect(3);
    dbadmin::datenbankVerbinden(c);
    EXPECT_EQ(c.databaseSqlDialect(), 1);
    EXPECT_EQ(c.sqlDialect(), 1);
    ausfuehren(c, "alter table BAS_CUSTOMERS add TESTCOL D_BOOLEAN"); // DDL works
    ausfuehren(c, "insert into MOV_INVOICES (ID, INVDATE) values (1, '2024-03-05 10:11:12')");
    EXPECT_EQ(
        wert(c, "select INVDATE from MOV_INVOICES").toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12)));
    // Dialect 1 divides two integers as floating point numbers, so 1/4 is 0.25. The same query
    // after the change gives 0 and shows which dialect is really in force.
    EXPECT_DOUBLE_EQ(wert(c, "select 1/4 from RDB$DATABASE").toDouble(), 0.25);
    // The connection is closed before the service changes the database, and it is opened again
    // afterwards to take up the new dialect.
    c.disconnect();

    // the step to dialect 3: the service's "set dialect" for the connection's database
    dbadmin::datenbankDialektUeberDienste(c, 3);
    dbadmin::datenbankVerbinden(c);
    EXPECT_EQ(c.sqlDialect(), 3);
    EXPECT_EQ(
        wert(c, "select INVDATE from MOV_INVOICES").toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12)));
    // Dialect 3 divides integers as integers and drops the remainder.
    EXPECT_EQ(wert(c, "select 1/4 from RDB$DATABASE").toInt(), 0);
}

TEST(BasisSchema, ServerfunktionenDerSchemaSchritte)
{
    auto db = basisDatenbank();
    auto c = db->connect();
    // The script has to run first, because the F_ functions used below come from it and not from
    // the base schema.
    skript(*c, skriptText("freeudf_3_01_007.sql"));
    fb::Statement ins(*c);
    // NOTES is a text blob in the base schema (DESCRIPTION becomes one in a later step)
    ins.setSql("insert into BAS_ARTICLES (ID, NOTES) values (1, :D)");
    // "Schraube M6 äöü " has 16 characters, and with 1500 times x the text has 1516. The umlauts
    // would push the size to 1519 if it were counted in UTF-8 bytes.
    ins.paramByName("D").setString(QString("Schraube M6 äöü ") + QString(1500, 'x'));
    ins.execute();
    c->defaultTransaction().commit();
    ausfuehren(*c, "insert into BAS_ARTICLES (ID) values (2)");

    EXPECT_EQ(wert(*c, "select F_BLOBSIZE(NOTES) from BAS_ARTICLES where ID = 1").toInt(), 1516);
    // A null blob has the size 0, not null, so comparisons with the size work for articles without
    // notes.
    EXPECT_EQ(wert(*c, "select F_BLOBSIZE(NOTES) from BAS_ARTICLES where ID = 2").toInt(), 0);
    // Reads the size inside an aggregate and with the table name in front of the column. The 0 of
    // article 2 does not disturb the maximum.
    EXPECT_EQ(wert(*c, "select max(F_BLOBSIZE(BAS_ARTICLES.NOTES)) from BAS_ARTICLES").toInt(), 1516);
    // The first 15 characters end right before the blank, so a cut that counted bytes would lose
    // part of the umlauts.
    EXPECT_EQ(
        wert(*c, "select F_BLOBLEFT(NOTES, 15) from BAS_ARTICLES where ID = 1").toString(), QString("Schraube M6 äöü"));
    EXPECT_EQ(
        wert(*c, "select char_length(f_blobleft(BAS_ARTICLES.NOTES,1024)) from BAS_ARTICLES where ID = 1").toInt(),
        1024);
    EXPECT_EQ(wert(*c, "select F_BLOBLEFT(NOTES, 10) from BAS_ARTICLES where ID = 2").toString(), QString());
    EXPECT_EQ(wert(*c, "select F_STRIPTIME(cast('2024-03-05 23:59:59' as timestamp)) from RDB$DATABASE").toDateTime(),
        QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    // Null goes through as null and does not become a date.
    EXPECT_TRUE(wert(*c, "select F_STRIPTIME(null) from RDB$DATABASE").isNull());
}

TEST(DatenbankName, ServerPfadUndDateiname)
{
    // The colon separates server and path, but not after a drive letter: "C:\Daten\Q.GDB" has no
    // server. A port written after a slash stays with the server, as in "srv/5143". The file name
    // starts after the last slash or backslash.
    struct Fall
    {
        const char* name;
        const char* server;
        const char* pfad;
        const char* datei;
    } faelle[] = {
        { "/data/MANDANT1.GDB", "", "/data/MANDANT1.GDB", "MANDANT1.GDB" },
        { "srv/5143:/data/M.fdb", "srv/5143", "/data/M.fdb", "M.fdb" },
        { "127.0.0.1:/x/y.fdb", "127.0.0.1", "/x/y.fdb", "y.fdb" },
        { "C:\\Daten\\Q.GDB", "", "C:\\Daten\\Q.GDB", "Q.GDB" },
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(dbadmin::datenbankServer(f.name), f.server) << f.name;
        EXPECT_EQ(dbadmin::datenbankPfad(f.name), f.pfad) << f.name;
        EXPECT_EQ(dbadmin::datenbankDateiName(f.name), f.datei) << f.name;
    }
}

} // namespace

namespace {

TEST(DatenbankZugang, EinstellungMitEingebautemStandard)
{
    // Created before the first call, since the settings file is looked for in this folder. At this
    // point it holds no settings, so the built-in values come back.
    testing_support::ProgramFolder ordner;
    const dbadmin::DatenbankZugang standard = dbadmin::programmDatenbankZugang();
    EXPECT_EQ(standard.benutzer, "PARVELIN");
    EXPECT_FALSE(standard.kennwort.isEmpty());

    const QString datei = dbadmin::programmEinstellungsDatei();
    EXPECT_TRUE(datei.startsWith(QString::fromStdString(ordner.str())));
    ordner.writeFile(QFileInfo(datei).fileName().toStdString(),
        "[Database Server]\r\nProgramUser=VELUSER\r\nProgramPassword=anders\r\n");
    // The new values arrive in the same process, so the settings are read again on this call and
    // not kept from the first one.
    const dbadmin::DatenbankZugang gesetzt = dbadmin::programmDatenbankZugang();
    EXPECT_EQ(gesetzt.benutzer, "VELUSER");
    EXPECT_EQ(gesetzt.kennwort, "anders");

    // sealed under the installation's key
    ordner.writeFile(QFileInfo(datei).fileName().toStdString(),
        ("[Database Server]\r\nProgramPassword=" + PasswordVerschluesseln("versiegelt") + "\r\n").toStdString());
    EXPECT_EQ(dbadmin::programmDatenbankZugang().kennwort, "versiegelt");
    // The file now has a password but no user. Each value falls back to its default by itself, so
    // a missing user does not discard the password.
    EXPECT_EQ(dbadmin::programmDatenbankZugang().benutzer, "PARVELIN");
}

} // namespace

namespace {

// a program of the build finds the scripts in the "sql" folder beside it
TEST(SkriptOrdner, SkripteNebenDemProgramm)
{
    dbadmin::UpdateKontext k;
    k.programmOrdner = rtl::executableFolder();
    EXPECT_TRUE(dbadmin::sqlSkriptLesen(k, "base_2_00_000_0.sql").contains("CREATE PROCEDURE NOT_PAYED_INVOICES"));
    // A missing script ends in an exception. An empty text would look like a script with nothing
    // to do.
    EXPECT_THROW(dbadmin::sqlSkriptLesen(k, "gibt_es_nicht.sql"), std::runtime_error);
}

} // namespace
