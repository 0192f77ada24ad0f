/*
 * Builds the database environment for a test and takes it down again, and offers helpers that look
 * at the data from outside the main connection. Each helper opens its own attachment or runs a
 * script on the test database, so it sees what the program has committed, not what it still holds
 * in an open transaction. Whether server_ is set decides where connections go: to the local copy,
 * or to the test's own server after aufEigenenServer().
 */
#include "velmaro/core/data/testing/ClientDatenbankTest.h"

#include "platform/fb/Script.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/testing/OwnServer.h"
#include "platform/rtl/SecretStore.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/dbadmin/testing/ClientDatabase.h"

namespace core_testing {

namespace {

// a copy of the client database holding the rows of daten; the template of each text of
// rows is built once per process
std::unique_ptr<testing_support::TestDatabase> datenbankKopie(const QString& daten)
{
    if (daten.isEmpty())
        return testing_support::clientDatabase();
    // Keyed by the script text, so fixtures that return the same rows share one template, and a
    // derived fixture with more rows gets its own.
    static std::map<QString, std::unique_ptr<testing_support::TestDatabase>> vorlagen;
    auto& vorlage = vorlagen[daten];
    if (!vorlage) {
        auto neu = testing_support::clientDatabase();
        neu->runScript(daten);
        // The map entry is filled after the script has run. If the script throws, the entry stays
        // null and the next test builds the template again instead of copying a half-filled one.
        vorlage = std::move(neu);
    }
    return testing_support::TestDatabase::fromFile(vorlage->path());
}

} // namespace

ClientDatenbankTest::ClientDatenbankTest() = default;
ClientDatenbankTest::~ClientDatenbankTest() = default;

void ClientDatenbankTest::SetUp()
{
    if (!testing_support::clientChainComplete())
        GTEST_SKIP() << testing_support::chainIncompleteMessage();
    // passwords stored by a test are hashed with the least work (64 MB each otherwise)
    rtl::setPasswordHashMinimumCost(true);
    // The program folder has to stand before GlobalErzeugen(), so that the settings object works
    // in the test's folder.
    home_ = std::make_unique<testing_support::ProgramFolder>();
    db_ = datenbankKopie(vorlagenDaten());
    GlobalErzeugen();
    einstellungenAnpassen();
    AktuelleDatenbankNummer = 0;
    ASSERT_EQ(DataModuleMainErzeugen(), 1);
    db_->configure(DataModuleMain->IB_ConnectionMain);
    DataModuleMain->IB_ConnectionMain.connect();
}

void ClientDatenbankTest::TearDown()
{
    // Google Test calls TearDown() after a skipped or failed SetUp() too, so the data module may
    // not exist here.
    if (DataModuleMain)
        DataModuleMain->IB_ConnectionMain.disconnect();
    DataModuleMainFreigeben();
    GlobalFreigeben();
}

void ClientDatenbankTest::aufEigenenServer()
{
    konto_ = testing_support::serverConfig();
    // The skip and the ASSERT below leave this method only. A test that must not go on has to
    // check IsSkipped() or HasFatalFailure() after the call.
    if (!konto_)
        GTEST_SKIP() << testing_support::noServerMessage();
    server_ = std::make_unique<testing_support::OwnServer>();
    ASSERT_TRUE(server_->start()) << server_->output().toStdString();
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    // The main connection lets go of the file before it is copied. Rows committed up to here move
    // along to the server.
    c.disconnect();
    aufServer_ = server_->folder() / db_->path().filename();
    std::filesystem::copy_file(db_->path(), aufServer_);
    // server_ is set by now, so this call takes the TCP branch, and so do later calls of sql() and
    // zweiteVerbindung().
    einrichten(c);
    c.connect();
}

void ClientDatenbankTest::einrichten(fb::Connection& c) const
{
    if (!server_) {
        db_->configure(c);
        return;
    }
    c.setProtocol(fb::Protocol::Tcp);
    c.setServer(server_->server());
    c.setDatabaseName(QString::fromStdString(aufServer_.string()));
    c.setUserName(konto_->user);
    c.setPassword(konto_->password);
}

void ClientDatenbankTest::sql(const QString& text) const
{
    if (!server_) {
        db_->runScript(text);
        return;
    }
    auto c = zweiteVerbindung();
    fb::Transaction t(*c);
    fb::Script s(*c, &t);
    s.setAutoDDL(true);
    s.setSql(text);
    s.execute();
    t.commit();
}

std::unique_ptr<fb::Connection> ClientDatenbankTest::zweiteVerbindung() const
{
    auto c = std::make_unique<fb::Connection>();
    einrichten(*c);
    c->connect();
    return c;
}

int ClientDatenbankTest::zahl(const QString& select) const
{
    auto c = zweiteVerbindung();
    fb::Statement s(*c);
    s.setSql(select);
    s.execute();
    // A stored -1 cannot be told from a missing row or null here.
    const int n = s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asInteger() : -1;
    // The value is taken out before the commit ends the transaction it was read in.
    c->defaultTransaction().commit();
    return n;
}

double ClientDatenbankTest::einzelZahl(const QString& select) const
{
    auto c = zweiteVerbindung();
    fb::Statement s(*c);
    s.setSql(select);
    s.execute();
    const double w = !s.hasRow() ? -1 : s.fields(0).isNull() ? -2 : s.fields(0).asDouble();
    c->defaultTransaction().commit();
    return w;
}

QString ClientDatenbankTest::einzelText(const QString& select) const
{
    auto c = zweiteVerbindung();
    fb::Statement s(*c);
    s.setSql(select);
    s.execute();
    const QString t = !s.hasRow() ? QStringLiteral("<none>")
        : s.fields(0).isNull()    ? QStringLiteral("<null>")
                                  : s.fields(0).asString();
    c->defaultTransaction().commit();
    return t;
}

QVariant ClientDatenbankTest::wert(const QString& select) const
{
    auto c = zweiteVerbindung();
    QVariant w;
    {
        // The block destroys the statement before its transaction is committed.
        fb::Statement s(*c);
        s.setSql(select);
        s.execute();
        if (s.hasRow())
            w = s.fields(0).value();
    }
    c->defaultTransaction().commit();
    return w;
}

std::map<QString, QVariant> ClientDatenbankTest::zeile(const QString& select) const
{
    auto c = zweiteVerbindung();
    std::map<QString, QVariant> m;
    {
        fb::Statement s(*c);
        s.setSql(select);
        s.execute();
        // Two columns of the same name share one entry, and the later one wins, so such selects
        // need aliases.
        if (s.hasRow())
            for (int i = 0; i < s.fieldCount(); ++i)
                m[s.column(i).name] = s.fields(i).value();
    }
    c->defaultTransaction().commit();
    return m;
}

} // namespace core_testing
