#pragma once
// A test on a fresh copy of the client database of the program's version: the global
// settings object and the main data module are created for each test and connected to
// that copy (no login), client database 0 is the current one. Subsystems above the core
// derive their database fixtures from it and add what their tests need on top.
#include "platform/fb/testing/TestDatabase.h"
#include "testing/TempDir.h"

#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

namespace testing_support {
class OwnServer;
}

namespace core_testing {

class ClientDatenbankTest : public ::testing::Test
{
protected:
    ClientDatenbankTest();
    ~ClientDatenbankTest() override;
    void SetUp() override;
    void TearDown() override;

    // called after the settings object exists and before the main data module is created:
    // the place to point settings at folders of the test
    virtual void einstellungenAnpassen() { }
    // the rows every test of a fixture starts from, as statements: they run once per process
    // into a template of the client database, and each test gets a copy of that template
    // (empty: a copy of the plain client database). A derived fixture appends its rows to
    // those of its base.
    virtual QString vorlagenDaten() const { return {}; }

    // Moves the client database onto a Firebird server of the test's own (testing_support::
    // OwnServer), which the test stops and starts (eigenerServer()) to see what the program
    // meets when its server goes away: the main data module and the reads and statements
    // below connect there from then on. Skips the test without an account for the test
    // server; a fatal failure where the server does not start.
    void aufEigenenServer();
    testing_support::OwnServer& eigenerServer() const { return *server_; }

    // runs statements on a connection of its own and commits them
    void sql(const QString& text) const;
    // a second attachment to the same database (another workstation)
    std::unique_ptr<fb::Connection> zweiteVerbindung() const;
    // a single integer of the committed data (-1 without a row or for null)
    int zahl(const QString& select) const;
    // a single number of the committed data (-1 without a row, -2 for null)
    double einzelZahl(const QString& select) const;
    // a single text of the committed data ("<null>" for null, "<none>" without a row)
    QString einzelText(const QString& select) const;
    // the first column of the first committed row of a select (invalid without a row)
    QVariant wert(const QString& select) const;
    // the columns of the first committed row of a select by name (empty without a row)
    std::map<QString, QVariant> zeile(const QString& select) const;

    std::unique_ptr<testing_support::ProgramFolder> home_;
    std::unique_ptr<testing_support::TestDatabase> db_;

private:
    // the settings of a connection to the client database (on the own server after the move)
    void einrichten(fb::Connection& c) const;

    std::unique_ptr<testing_support::OwnServer> server_;
    std::optional<testing_support::FbServerConfig> konto_;
    std::filesystem::path aufServer_; // the database file on the own server
};

} // namespace core_testing
