// What a schema statement still has to do on a database that has some of its objects:
// one table of statements read against a small catalogue, in dialect 1 as the early
// steps run and in dialect 3.
#include "velmaro/dbadmin/uSchemaAbgleich.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Script.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/testing/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Builds a fresh database from this small catalogue script, asks AnweisungNachSchema about each
// statement of a fixed table and compares the text it returns: empty when nothing is left to do,
// the same text when the statement still has to run, or a CREATE OR ALTER form for views, triggers
// and procedures that exist. The round runs once in dialect 1 and once in dialect 3. The script
// switches the terminator to ^ around the trigger and the procedure, because their bodies contain
// semicolons.
const char* Katalog = R"(
CREATE TABLE ART (ID INTEGER NOT NULL, NAME VARCHAR(20), WEIGHT DOUBLE PRECISION, NEWNAME INTEGER,
    CONSTRAINT ART_PK PRIMARY KEY (ID));
CREATE TABLE OHNE (ID INTEGER NOT NULL);
CREATE INDEX ART_NAME ON ART (NAME);
CREATE GENERATOR ART_GEN;
CREATE DOMAIN D_ZAHL AS INTEGER;
CREATE EXCEPTION E_FEHLER 'Fehler';
CREATE VIEW V_ART (ID) AS SELECT ID FROM ART;
SET TERM ^ ;
CREATE TRIGGER ART_BI FOR ART BEFORE INSERT AS BEGIN NEW.ID = COALESCE(NEW.ID, 0); END ^
CREATE PROCEDURE P_ART RETURNS (N INTEGER) AS BEGIN N = 1; SUSPEND; END ^
SET TERM ; ^
COMMIT;
)";

struct Fall
{
    const char* sql;
    const char* erwartet; // "" left out, "=" unchanged, otherwise the text to run
};

// The loop does not run these statements, so each row is judged against the same catalogue and the
// order of rows does not matter. Objects count by name, not by definition: ART_NAME is found
// although the row asks for a unique descending index. A primary key counts by its table, so
// ART_PRIMARY is left out because ART_PK exists. A statement with two ADD clauses stays whole even
// when one column is there.
const Fall Faelle[] = {
    // what a step creates and finds there
    { "CREATE TABLE ART (ID INTEGER)", "" },
    { "create table NEU (ID integer)", "=" },
    { "CREATE INDEX ART_NAME ON ART (NAME)", "" },
    { "CREATE UNIQUE DESCENDING INDEX ART_NAME ON ART (NAME)", "" },
    { "CREATE INDEX ART_NEU ON ART (NAME)", "=" },
    { "CREATE GENERATOR ART_GEN", "" },
    { "CREATE SEQUENCE ART_GEN", "" },
    { "CREATE GENERATOR NEU_GEN", "=" },
    { "CREATE DOMAIN D_ZAHL AS INTEGER", "" },
    { "CREATE EXCEPTION E_FEHLER 'x'", "" },
    { "/* a column */\n  ALTER TABLE ART ADD WEIGHT DOUBLE PRECISION", "" },
    { "ALTER TABLE ART ADD COLUMN WEIGHT DOUBLE PRECISION", "" },
    { "ALTER TABLE ART ADD VOLUME NUMERIC(15, 2)", "=" },
    { "ALTER TABLE OHNE ADD WEIGHT DOUBLE PRECISION", "=" },
    { "ALTER TABLE ART ADD WEIGHT DOUBLE PRECISION, ADD VOLUME INTEGER", "=" },
    { "ALTER TABLE ART ADD CONSTRAINT ART_PK PRIMARY KEY (ID)", "" },
    { "ALTER TABLE ART ADD CONSTRAINT ART_PRIMARY PRIMARY KEY (ID)", "" },
    { "ALTER TABLE OHNE ADD CONSTRAINT OHNE_PK PRIMARY KEY (ID)", "=" },
    { "ALTER TABLE ART ADD PRIMARY KEY (ID)", "" },
    { "ALTER TABLE ART ADD CONSTRAINT ART_UQ UNIQUE (NAME)", "=" },
    // what a step removes and finds gone
    { "ALTER TABLE ART DROP VOLUME", "" },
    { "ALTER TABLE ART DROP WEIGHT", "=" },
    { "ALTER TABLE FEHLT DROP WEIGHT", "=" },
    { "ALTER TABLE ART DROP CONSTRAINT ART_UQ", "" },
    { "ALTER TABLE ART DROP CONSTRAINT ART_PK", "=" },
    { "DROP TABLE NEU", "" },
    { "DROP TABLE OHNE", "=" },
    { "DROP TRIGGER FEHLT_BI", "" },
    { "DROP INDEX ART_NAME", "=" },
    { "DROP GENERATOR NEU_GEN", "" },
    // a rename done before
    { "ALTER TABLE ART ALTER OLDNAME TO NEWNAME", "" },
    { "ALTER TABLE ART ALTER NAME TO NEWNAME", "=" },
    { "ALTER TABLE ART ALTER WEIGHT POSITION 2", "=" },
    // code and views take the statement's definition
    { "CREATE VIEW V_ART (ID) AS SELECT ID FROM ART", "CREATE OR ALTER VIEW V_ART (ID) AS SELECT ID FROM ART" },
    { "create trigger ART_BI for ART before insert as begin end",
        "create OR ALTER trigger ART_BI for ART before insert as begin end" },
    { "CREATE PROCEDURE P_ART AS BEGIN END", "CREATE OR ALTER PROCEDURE P_ART AS BEGIN END" },
    { "CREATE PROCEDURE P_NEU AS BEGIN END", "=" },
    { "CREATE OR ALTER PROCEDURE P_ART AS BEGIN END", "=" },
    // anything else
    { "INSERT INTO ART (ID) VALUES (1)", "=" },
    { "UPDATE ART SET WEIGHT = 0", "=" },
    { "SET GENERATOR ART_GEN TO 5", "=" },
};

// The caller chooses the dialect for the whole database, and a new one is built per call, so the
// two rounds cannot see each other's objects.
void pruefen(int dialekt)
{
    testing_support::TestDatabase db(dialekt);
    db.runScript(QString::fromLatin1(Katalog));
    auto c = db.connect();
    fb::Transaction t(*c);
    for (const Fall& f : Faelle) {
        const QString sql = QString::fromLatin1(f.sql);
        // "=" is swapped for the statement itself, so an unchanged answer must match character for
        // character, including lower case.
        const QString soll = QLatin1String(f.erwartet) == u"=" ? sql : QString::fromLatin1(f.erwartet);
        EXPECT_EQ(dbadmin::AnweisungNachSchema(*c, t, sql), soll) << f.sql;
    }
    // the transaction's own uncommitted work counts
    fb::Script s(*c, &t);
    // The catalogue has no VOLUME, and the table above expects this kind of ADD to run. After the
    // script has added the column inside t, without a commit, the same question must give an empty
    // text.
    s.setSql(QStringLiteral("ALTER TABLE ART ADD VOLUME INTEGER;"));
    s.execute();
    EXPECT_EQ(dbadmin::AnweisungNachSchema(*c, t, QStringLiteral("ALTER TABLE ART ADD VOLUME INTEGER")), "");
    // The added column was never committed, so it goes with the transaction.
    t.rollback();
}

TEST(SchemaAbgleich, AnweisungenNachDemKatalog)
{
    for (int dialekt : { 1, 3 }) {
        // A failure inside pruefen is reported with its dialect, since the same rows run twice.
        SCOPED_TRACE(dialekt);
        pruefen(dialekt);
    }
}

} // namespace
