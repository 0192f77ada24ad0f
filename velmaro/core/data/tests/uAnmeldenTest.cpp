// Login of a user: state values, settings written back, password rules, server login.
#include "velmaro/core/data/testing/CoreTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/MyStringRoutines.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

using namespace core_test;

namespace {

// Reads through the program's own routine, so a check sees the settings file as the login left it.
QString ini(const char* abschnitt, const char* key)
{
    return ReadINI(TPfade::EinstellungsDatei(), QString::fromLatin1(abschnitt), QString::fromLatin1(key));
}

void iniSetzen(const QString& abschnitt, const char* key, const QString& wert)
{
    WriteINI(TPfade::EinstellungsDatei(), abschnitt, QString::fromLatin1(key), wert);
}

// Goes over the main connection, which a login must have opened before.
QString passwortInDb(int id)
{
    fb::Statement s(DataModuleMain->IB_ConnectionMain);
    s.setSql(QStringLiteral("select PASSWD from BAS_EMPLOYEES where ID = :ID"));
    s.paramByName(QStringLiteral("ID")).setInteger(id);
    s.execute();
    return s.fieldByName(QStringLiteral("PASSWD")).asString();
}

} // namespace

using AnmeldenTest = CoreTest;

// One successful login, checked in three places: the program-wide values, the settings file and
// the loaded settings object.
TEST_F(AnmeldenTest, SetsTheLoginStateAndWritesTheSettingsBack)
{
    QString m;
    // Without a login the checks below would only report follow-up errors, so the test stops here
    // and prints the message.
    ASSERT_TRUE(anmelden(m)) << m.toStdString();
    EXPECT_TRUE(m.isEmpty());
    EXPECT_EQ(AktuelleBenutzerID, 1);
    EXPECT_EQ(Global->User->ID, 1);
    EXPECT_EQ(AktuellerBenutzerName, QStringLiteral("Berger"));
    EXPECT_EQ(AktuellerBenutzerAnzeigename, QStringLiteral("Anna Berger"));
    EXPECT_EQ(AktuelleBenutzerGruppe, 2);
    // Rights count from 1 and the array from 0: the entries at 0, 2 and 4 say that ANNA holds the
    // rights 1, 3 and 5.
    const bool erwartet[10] = { true, false, true, false, true, false, false, false, false, false };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(BenutzerRecht(i + 1), erwartet[i]) << "Recht " << i + 1;
    EXPECT_EQ(AktuelleDatenbankNummer, 1);
    EXPECT_EQ(AktuellerMandantenname, QStringLiteral("Testfirma"));
    EXPECT_FALSE(ElsterTestversandAktiv);

    // The database is remembered by its name, not by the number 1 that was passed to the login.
    EXPECT_EQ(ini("Login Settings", "LastDatabase"), QStringLiteral("Testfirma"));
    EXPECT_EQ(ini("Login Settings", "LastUser"), QStringLiteral("ANNA"));
    EXPECT_FALSE(ini("Database 1", "DatabaseCompletePath").isEmpty());
    // missing grid and event settings without a feature-switch file
    EXPECT_EQ(ini("Database 1", "OptimizeRecordCount"), QStringLiteral("0"));
    EXPECT_EQ(ini("Database 1", "RefreshEvents"), QStringLiteral("1"));
    EXPECT_TRUE(Global->Anwendungsparameter->VerwendeEvents);
    // reminders on when the key is missing
    EXPECT_EQ(ini("System Configuration", "Reminder"), QStringLiteral("TRUE"));
    EXPECT_TRUE(ErinnerungenAktiv);
    EXPECT_TRUE(DataModuleMain->ThreadTimerAktiv());
    // the global settings were loaded
    EXPECT_DOUBLE_EQ(Global->Anwendungsparameter->MehrwertSteuerSatz1, 19.0);
    EXPECT_EQ(Global->Kalender->EintragBeschriftung[7], QStringLiteral("Außer Haus"));
}

// The first login compares the plain text in PASSWD and replaces it with an Argon2 hash. The later
// logins then have to pass against that hash.
TEST_F(AnmeldenTest, PlainPasswordIsCheckedOnceAndStoredAsHash)
{
    QString m;
    ASSERT_TRUE(anmelden(m));
    const QString gespeichert = passwortInDb(1);
    EXPECT_TRUE(gespeichert.startsWith(QLatin1String("$argon2"))) << gespeichert.toStdString();
    EXPECT_FALSE(gespeichert.contains(QLatin1String("Geheim1")));

    // the hash is checked from now on, with the same rules
    EXPECT_TRUE(anmelden(m, QStringLiteral("1"), QStringLiteral("anna"), QStringLiteral("Geheim1")));
    EXPECT_FALSE(anmelden(m, QStringLiteral("1"), QStringLiteral("ANNA"), QStringLiteral("geheim1")));
    EXPECT_EQ(m, QStringLiteral("Das eingegebene Kennwort ist falsch!"));
    // The refused "geheim1" must not replace the password kept from the last successful login.
    EXPECT_EQ(DataModuleMain->AngemeldetesPasswort(), QStringLiteral("Geheim1"));
}

TEST_F(AnmeldenTest, NameAndPasswordRules)
{
    struct Fall
    {
        const char* login;
        const char* passwort;
        bool ok;
        const char* meldung;
    };
    // The order counts: KASSE has to stay last, because the checks after the loop read the state
    // its login leaves behind.
    const Fall faelle[] = {
        { "anna", "Geheim1", true, "" }, // other case of the login name
        { "ANNA", "geheim1", false, "Das eingegebene Kennwort ist falsch!" }, // other case of the password
        { "NIEMAND", "Geheim1", false, "Der eingegebene Login-Name ist ungültig!" },
        { "KASSE", "k", true, "" },
    };
    for (const Fall& f : faelle) {
        // A fresh text for each case, so a message left by a refused login cannot show up in the
        // next one.
        QString m;
        EXPECT_EQ(anmelden(m, QStringLiteral("1"), QString::fromUtf8(f.login), QString::fromUtf8(f.passwort)), f.ok)
            << f.login;
        EXPECT_EQ(m, QString::fromUtf8(f.meldung)) << f.login;
    }
    // the last login: NAME2 is empty, only NAME1 is shown
    EXPECT_EQ(AktuellerBenutzerAnzeigename, QStringLiteral("Kasse"));
    EXPECT_EQ(AktuelleBenutzerID, 2);
}

TEST_F(AnmeldenTest, FailedLoginKeepsThePreviousUser)
{
    QString m;
    ASSERT_TRUE(anmelden(m));
    // KASSE exists and has id 2, so the login fails on the password after the user was found. An
    // id of 1 afterwards shows that the state is set only once the password has passed.
    EXPECT_FALSE(anmelden(m, QStringLiteral("1"), QStringLiteral("KASSE"), QStringLiteral("falsch")));
    EXPECT_EQ(AktuelleBenutzerID, 1);
    EXPECT_EQ(AktuellerBenutzerAnzeigename, QStringLiteral("Anna Berger"));
}

// The same login over TCP: the settings describe a remote database, and the test checks the
// connection that comes out of them.
TEST_F(AnmeldenTest, TcpLoginOnTheTestServer)
{
    const auto cfg = testing_support::serverConfig();
    if (!cfg)
        GTEST_SKIP() << testing_support::noServerMessage();
    testing_support::ServerTestDatabase server;
    {
        // The tables are created over a separate connection that is closed again before the
        // program connects.
        auto c = server.connect();
        schemaAnlegen(*c);
        c->disconnect();
    }
    // the host only: the program appends the port
    QString host = cfg->server;
    if (host.endsWith(QLatin1String("/5143")))
        host.chop(5);
    // The 6 in the section name is the number that anmelden() gets below.
    iniSetzen(QStringLiteral("Database 6"), "DBName", QStringLiteral("Server"));
    iniSetzen(QStringLiteral("Database 6"), "ServerIP", host);
    iniSetzen(QStringLiteral("Database 6"), "ServerType", QStringLiteral("REMOTE"));
    iniSetzen(QStringLiteral("Database 6"), "DatabasePath", QString::fromStdString(server.path().string()));
    iniSetzen(QStringLiteral("Database Server"), "ProgramUser", cfg->user);
    // The settings file holds this password sealed, so it goes through the same routine the
    // program uses.
    iniSetzen(QStringLiteral("Database Server"), "ProgramPassword", PasswordVerschluesseln(cfg->password));
    bool geprueft = false;
    // The hook just notes that it was called. Its answer of false does not matter as long as the
    // login gets by without asking, which is checked below.
    DataModuleMainDienste().VerbindungPruefen = [&](const QString&) {
        geprueft = true;
        return false;
    };
    QString m;
    ASSERT_TRUE(anmelden(m, QStringLiteral("6"))) << m.toStdString();
    EXPECT_FALSE(geprueft);
    EXPECT_EQ(DataModuleMain->IB_ConnectionMain.protocol(), fb::Protocol::Tcp);
    EXPECT_EQ(DataModuleMain->IB_ConnectionMain.server(), host + QStringLiteral("/5143"));
    EXPECT_EQ(AktuelleBenutzerID, 1);
    // the record-lock probe over the network: another workstation holds the row
    {
        auto andere = server.connect();
        fb::Transaction t(*andere);
        fb::Statement u(*andere, &t);
        u.setSql(QStringLiteral("update BAS_EMPLOYEES set NAME1 = 'X' where ID = 2"));
        // The update stays uncommitted, so its transaction holds the row with ID 2 while the main
        // connection probes it.
        u.execute();
        EXPECT_TRUE(DataModuleMain->DatenSatzInBearbeitung(QStringLiteral("BAS_EMPLOYEES"), 2, false));
        // The commit releases the row, and the same probe must now find it free. The pair shows
        // that the answer follows the lock and not the changed value.
        t.commit();
        EXPECT_FALSE(DataModuleMain->DatenSatzInBearbeitung(QStringLiteral("BAS_EMPLOYEES"), 2, false));
        andere->disconnect();
    }
    // A wrong password gives the same message as with a local database.
    EXPECT_FALSE(anmelden(m, QStringLiteral("6"), QStringLiteral("ANNA"), QStringLiteral("x")));
    EXPECT_EQ(m, QStringLiteral("Das eingegebene Kennwort ist falsch!"));
    // The server database is a local of this test and goes away before TearDown() runs, so the
    // main connection has to leave it here.
    DataModuleMain->IB_ConnectionMain.disconnect();
}

TEST_F(AnmeldenTest, SchemaVersionAndSampleData)
{
    // Puts the fixture, whose schema is 6.00.000, back to an older version number. The tables
    // themselves stay as they are.
    umgebung->sql(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = '5.00.028' where ID = 17;"
                                 "update SYS_OPTIONS set OPTIONVALUE = '0' where ID = 46;"));
    QString m;
    // nobody to update the database: no login
    EXPECT_FALSE(anmelden(m));
    EXPECT_TRUE(m.isEmpty());

    int pruefungen = 0;
    bool antwort = false;
    // The hook captures antwort by reference, so setting the variable later changes its answer
    // without installing it again.
    DataModuleMainDienste().VersionPruefen = [&] {
        ++pruefungen;
        return antwort;
    };
    EXPECT_FALSE(anmelden(m));
    // A refusal by the hook leaves the message empty too, so a caller cannot take an empty text
    // for success.
    EXPECT_TRUE(m.isEmpty());
    EXPECT_EQ(AktuelleBenutzerID, 0);

    antwort = true;
    QStringList status;
    int angepasst = 0;
    DataModuleMainDienste().SplashStatus = [&](const QString& t) { status.append(t); };
    // Both hooks are installed just before the login that succeeds, so the counter and the status
    // list hold what that one login caused.
    DataModuleMainDienste().DatenAnpassen = [&] { ++angepasst; };
    EXPECT_TRUE(anmelden(m));
    // One call from the refused login and one from the accepted login. The very first login ran
    // before the hook was there.
    EXPECT_EQ(pruefungen, 2);
    EXPECT_EQ(angepasst, 1);
    // first() must not be called on an empty list, so the test stops here if no status came.
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.first(), QStringLiteral("Beispieldaten werden aktualisiert..."));
}

TEST_F(AnmeldenTest, ReminderSwitchAndSampleDatabase)
{
    // Has to be in the file before the login, which reads it. With the key missing, the reminders
    // would be on.
    iniSetzen(QStringLiteral("System Configuration"), "Reminder", QStringLiteral("false"));
    // database 0 is the sample database
    const QString pfad = ini("Database 1", "DatabasePath");
    iniSetzen(QStringLiteral("Database 0"), "DBName", QStringLiteral("Beispiel"));
    // Section 0 names the same database file as section 1, so differences to a login with number 1
    // come from the number and the settings, not from the data.
    iniSetzen(QStringLiteral("Database 0"), "DatabasePath", pfad);
    iniSetzen(QStringLiteral("Database 0"), "ServerType", QStringLiteral("Local"));
    QString m;
    ASSERT_TRUE(anmelden(m, QStringLiteral("0")));
    EXPECT_FALSE(ErinnerungenAktiv);
    EXPECT_FALSE(DataModuleMain->ThreadTimerAktiv());
    // An existing value keeps its spelling. The login fills in the key only when it is missing.
    EXPECT_EQ(ini("System Configuration", "Reminder"), QStringLiteral("false"));
    // A login to database 1 leaves this flag off, as the first test checks.
    EXPECT_TRUE(ElsterTestversandAktiv);
    EXPECT_EQ(ini("Login Settings", "LastDatabase"), QStringLiteral("Beispiel"));
}

// Takes database, user and password from the Autologin section, with no input from the caller.
TEST_F(AnmeldenTest, AutomaticLoginUsesTheSealedPassword)
{
    iniSetzen(QStringLiteral("Autologin"), "DB", QStringLiteral("1"));
    iniSetzen(QStringLiteral("Autologin"), "Username", QStringLiteral("ANNA"));
    iniSetzen(QStringLiteral("Autologin"), "Userpassword", PasswordVerschluesseln(QStringLiteral("Geheim1")));
    QString m;
    EXPECT_TRUE(AutologinAnmeldung(m)) << m.toStdString();
    EXPECT_EQ(AktuelleBenutzerID, 1);

    // The space and the exclamation mark are not Base64 characters, so the text cannot be
    // unsealed. The login then throws instead of returning false with a message.
    iniSetzen(QStringLiteral("Autologin"), "Userpassword", QStringLiteral("kein Base64!"));
    EXPECT_ANY_THROW(AutologinAnmeldung(m));
}
