// Conversion of a first-generation client database on a database server (server way).
#include "velmaro/dbadmin/tests/DbadminFixture.h"
#include "velmaro/dbadmin/uFormDBConvert.h"

#include "platform/ui/testing/MessageScript.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace dbadmin_test;

namespace {

// The server way: the database lies on a server whose files this computer does not move;
// the data pass through a temporary database on the server, which stays there.
TEST(KonvertierungServer, ServerWegUeberTemporaereDatenbank)
{
    auto cfg = testing_support::serverConfig();
    if (!cfg)
        GTEST_SKIP() << testing_support::noServerMessage();
    testing_support::ServerTestDatabase db(1, "MANDANT2.GDB");
    // "localhost" is not one of the names of the local way
    const QString port = cfg->server.contains('/') ? cfg->server.mid(cfg->server.indexOf('/')) : QString();
    const QString server = "localhost" + port;
    const QString pfad = QString::fromStdString(db.path().string());
    fb::Connection programm;
    programm.setConnectString(server + ":" + pfad);
    programm.setUserName(cfg->user);
    programm.setPassword(cfg->password);
    dbadmin::datenbankVerbinden(programm);
    skript(programm, AlteDatenbank);
    programm.disconnect();

    testing_support::ProgramFolder ordner;
    dbadmin::UpdateKontext kontext;
    kontext.verbindung = &programm;
    kontext.sqlOrdner = sqlOrdner();
    kontext.programmZugang = { cfg->user, cfg->password };
    ui::test::MessageScript keineMeldung;
    ASSERT_EQ(dbadmin::DBConvert(kontext), 1);
    EXPECT_FALSE(programm.connected());

    const QString temp = pfad.left(pfad.lastIndexOf('/') + 1) + "UPDMANDANT2.GDB";
    EXPECT_TRUE(QFile::exists(temp));
    dbadmin::datenbankVerbinden(programm);
    EXPECT_EQ(wert(programm, "select OPTIONVALUE from SYS_OPTIONS where ID = 17").toString(), "1.99.999.9");
    EXPECT_EQ(wert(programm, "select NAME1 from BAS_CUSTOMERS where ID = 1").toString(), QString("Müller & Söhne"));
    EXPECT_EQ(wert(programm, "select MAINPAYMENTID from MOV_PAYMENTS where ID = 1").toInt(), 1);
    EXPECT_EQ(wert(programm, "select count(*) from SYS_INDIVIDUAL_FIELDS").toInt(), 25);
    EXPECT_EQ(wert(programm, "select MON$FORCED_WRITES from MON$DATABASE").toInt(), 1);
    programm.disconnect();

    // the temporary database on the server holds the same data
    fb::Connection t;
    t.setConnectString(server + ":" + temp);
    t.setUserName(cfg->user);
    t.setPassword(cfg->password);
    dbadmin::datenbankVerbinden(t);
    EXPECT_EQ(wert(t, "select count(*) from BAS_CUSTOMERS").toInt(), 2);
    t.dropDatabase();
}

} // namespace
