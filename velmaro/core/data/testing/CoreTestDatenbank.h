#pragma once
// A small client database with the tables the main data module and the global settings
// object read and write, in the shape of schema version 6.00.000, and a temporary program
// folder whose settings file points at it. When the full test database of that version is
// available, CoreTestDatenbank::erzeugen() is the one place to switch over.
#include "platform/fb/testing/TestDatabase.h"
#include "testing/TempDir.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace core_test {

// creates the fixture's tables and rows on a fresh database
void schemaAnlegen(fb::Connection& c);

class CoreTestUmgebung
{
public:
    // a copy of the fixture database and a program folder (VELMARO_HOME) with a settings
    // file whose "Database <n>" names it (local, embedded engine)
    explicit CoreTestUmgebung(int datenbankNummer = 1);
    ~CoreTestUmgebung();

    QString ini() const; // the settings file
    QString ordner() const; // the program folder, ending with '/'
    const testing_support::TestDatabase& db() const { return *db_; }
    // runs statements on a connection of its own (committed)
    void sql(const QString& text) const;

private:
    testing_support::ProgramFolder home_;
    std::unique_ptr<testing_support::TestDatabase> db_;
};

// A test with the fixture database, the global settings object and the main data module;
// everything is created anew for each test and the program-wide values are reset.
class CoreTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // logs in to database 1 as ANNA with her password
    bool anmelden(QString& meldung, const QString& nummer = QStringLiteral("1"),
        const QString& login = QStringLiteral("ANNA"), const QString& passwort = QStringLiteral("Geheim1"));

    std::unique_ptr<CoreTestUmgebung> umgebung;
};

// the program-wide login values back to their start
void programmWerteZuruecksetzen();

} // namespace core_test
