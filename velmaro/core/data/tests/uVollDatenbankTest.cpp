// The main data module and the global settings object on the client database of the
// program's schema version (built by the real schema scripts).
#include "velmaro/core/data/testing/CoreTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/dbadmin/testing/ClientDatabase.h"

#include <gtest/gtest.h>

using namespace core_test;

TEST(VollDatenbankTest, LoginOptionsAndSettingsOnTheCurrentSchema)
{
    if (!testing_support::clientChainComplete())
        GTEST_SKIP() << testing_support::chainIncompleteMessage();
    // The program-wide values are reset before and after the test, so that a login from one test
    // does not reach another.
    programmWerteZuruecksetzen();
    testing_support::ProgramFolder home;
    auto db = testing_support::clientDatabase();
    // The deletes come first so that the insert cannot meet an existing row 4711, and so that 47
    // and 48 are missing when they are read below. The password goes in as plain text, which the
    // first login has to cope with.
    db->runScript(QStringLiteral(
        "delete from BAS_EMPLOYEES where ID = 4711;"
        "insert into BAS_EMPLOYEES (ID, NAME1, NAME2, LOGIN, PASSWD, USERGROUP, USERRIGHT01, USERRIGHT06, USERRIGHT10) "
        "values (4711, 'Test', 'Tina', 'TINA', 'Pass4711', 1, 1, 1, 0);"
        "delete from SYS_OPTIONS where ID in (47, 48);"));
    // The login below passes "1", the number in the section name Database 1.
    const QString ini = TPfade::EinstellungsDatei();
    WriteINI(ini, QStringLiteral("Database 1"), QStringLiteral("DBName"), QStringLiteral("Voll"));
    WriteINI(ini, QStringLiteral("Database 1"), QStringLiteral("DatabasePath"), db->filePath());
    WriteINI(ini, QStringLiteral("Database 1"), QStringLiteral("ServerType"), QStringLiteral("LOCAL"));
    WriteINI(ini, QStringLiteral("Database Server"), QStringLiteral("ProgramUser"), QStringLiteral("SYSDBA"));
    // the country options a database without currency takes from the workstation
    const QString sys = QStringLiteral("System Configuration");
    WriteINI(ini, sys, QStringLiteral("VAT1Percent"), QStringLiteral("19"));
    WriteINI(ini, sys, QStringLiteral("VAT2Percent"), QStringLiteral("7"));
    WriteINI(ini, sys, QStringLiteral("VATDefault"), QStringLiteral("VAT1"));
    WriteINI(ini, sys, QStringLiteral("Currency"), QStringLiteral("EUR"));
    WriteINI(ini, sys, QStringLiteral("Country"), QStringLiteral("D"));

    // The global object is created before the module and released after it.
    GlobalErzeugen();
    ASSERT_EQ(DataModuleMainErzeugen(), 1);
    QString m;
    bool ok = false;
    // The login name is typed in small letters although TINA is stored, so case must not matter.
    // An exception is caught by the macro, and the clean-up at the end still runs.
    EXPECT_NO_THROW(ok = DataModuleMain->AnmeldenAnDerDatenbank(
                        m, QStringLiteral("1"), QStringLiteral("tina"), QStringLiteral("Pass4711")));
    EXPECT_TRUE(ok) << m.toStdString();
    // Not an ASSERT, because that would leave the test at once and skip the release calls below.
    if (ok) {
        // Built from NAME2 followed by NAME1.
        EXPECT_EQ(AktuellerBenutzerAnzeigename, QStringLiteral("Tina Test"));
        EXPECT_TRUE(BenutzerRecht01);
        EXPECT_TRUE(BenutzerRecht06);
        EXPECT_FALSE(BenutzerRecht10);
        // the password is kept as a hash, and the next login checks it
        QString gespeichert;
        DataModuleMain->ErmittleWert_String(nullptr, QStringLiteral("PASSWD"), QStringLiteral("BAS_EMPLOYEES"),
            QStringLiteral("ID = 4711"), gespeichert);
        // The first login has replaced the plain text in PASSWD, so the second one runs against
        // the hash.
        EXPECT_TRUE(gespeichert.startsWith(QLatin1String("$argon2")));
        EXPECT_TRUE(DataModuleMain->AnmeldenAnDerDatenbank(
            m, QStringLiteral("1"), QStringLiteral("TINA"), QStringLiteral("Pass4711")))
            << m.toStdString();
        // missing options 47 and 48 come back with their defaults
        EXPECT_EQ(DataModuleMain->HoleOptionsWert(47), QStringLiteral("0"));
        // Read after 47, whose insert also adds 48.
        EXPECT_EQ(DataModuleMain->HoleOptionsWert(48), QStringLiteral("1000"));
        EXPECT_EQ(DataModuleMain->SchreibeOptionsWert(702, QStringLiteral("x")), 1);
        // every member of the global object loads from the real tables
        EXPECT_NO_THROW(TGlobal::EinstellungenLaden());
        EXPECT_FALSE(Global->Reportvorlagen->StandardVorlageRechnungen.isEmpty());
        // Nobody is editing the record, so it must not be reported as in use.
        EXPECT_FALSE(DataModuleMain->DatenSatzInBearbeitung(QStringLiteral("BAS_EMPLOYEES"), 4711, false));
        DataModuleMain->IB_ConnectionMain.disconnect();
    }
    DataModuleMainFreigeben();
    GlobalFreigeben();
    programmWerteZuruecksetzen();
}
