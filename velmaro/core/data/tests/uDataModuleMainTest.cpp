// Connection settings, connect failures, reminder poll and record-lock probe of the main data module.
#include "velmaro/core/data/testing/CoreTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/MyStringRoutines.h"
#include "velmaro/core/routines/uGlobal.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

using namespace core_test;

namespace {

// Changes one key in the settings file that TPfade names at that moment. A key keeps its value
// until it is written again, so a test that reuses a section must set each key it depends on.
void iniSetzen(const QString& abschnitt, const char* key, const QString& wert)
{
    WriteINI(TPfade::EinstellungsDatei(), abschnitt, QString::fromLatin1(key), wert);
}

} // namespace

using DatenModulTest = CoreTest;

// Takes the login through three kinds of unusable settings and checks the text handed back in m.
// The case without a file comes last because it removes the file the first two cases need.
TEST_F(DatenModulTest, MissingOrIncompleteSettings)
{
    QString m;
    // section without a database path
    EXPECT_FALSE(anmelden(m, QStringLiteral("4")));
    // The path is fetched while the file still exists. It is part of the expected texts both
    // before and after the removal.
    const QString datei = TPfade::EinstellungsDatei();
    EXPECT_EQ(m,
        QStringLiteral("Die Einstellungen für die Datenbank 'DB4' sind in der Datei '") + datei
            + QStringLiteral("' nicht vorhanden.\r\nDas Programm kann nicht gestartet werden. Bitte überpüfen Sie die "
                             "Einstellungen in der Datei '")
            + datei + QStringLiteral("'"));
    // remote without a server
    iniSetzen(QStringLiteral("Database 5"), "DatabasePath", QStringLiteral("/tmp/x.fdb"));
    // With type "remote" a database path is not enough: without a ServerIP the section counts as
    // missing. An empty type is judged differently and goes on to the connection check, as the
    // last row of the server name table shows.
    iniSetzen(QStringLiteral("Database 5"), "ServerType", QStringLiteral("remote"));
    EXPECT_FALSE(anmelden(m, QStringLiteral("5")));
    // The full wording is compared above, so the start is enough here. It shows that the number
    // given to anmelden appears in the text as 'DB5'.
    EXPECT_TRUE(m.startsWith(QStringLiteral("Die Einstellungen für die Datenbank 'DB5'"))) << m.toStdString();

    // no settings file at all
    QFile::remove(datei);
    // The missing file has its own message, which names the file but no database number.
    EXPECT_FALSE(anmelden(m));
    EXPECT_EQ(m,
        QStringLiteral("Die Datei '") + datei
            + QStringLiteral("' konnte nicht gefunden werden!\r\nDie Einstellungen für die Verbindung zur Datenbank "
                             "können daher nicht ausgelesen werden."));
}

// A failed local connect must end in false with a message that carries the error code, and not in
// an exception that leaves anmelden.
TEST_F(DatenModulTest, LocalConnectFailureShowsTheErrorCode)
{
    // a file that is no database
    QFile kaputt(umgebung->ordner() + QStringLiteral("kaputt.fdb"));
    ASSERT_TRUE(kaputt.open(QIODevice::WriteOnly));
    // The file exists and has 16384 bytes of content, so the connect fails on what is in the file
    // and not because the path is missing or the file is empty.
    kaputt.write(QByteArray(16384, 'x'));
    // Closing flushes the buffered bytes to disk before the login opens the same path.
    kaputt.close();
    iniSetzen(QStringLiteral("Database 3"), "DatabasePath", kaputt.fileName());
    iniSetzen(QStringLiteral("Database 3"), "ServerType", QStringLiteral("local"));
    QString m;
    EXPECT_FALSE(anmelden(m, QStringLiteral("3")));
    // Only the leading digits 3355 and the closing bracket are fixed. The digits between them are
    // left open.
    EXPECT_TRUE(
        m.startsWith(QStringLiteral("Die Anmeldung an der Datenbank war nicht erfolgreich.\r\n(Fehlercode: 3355")))
        << m.toStdString();
    EXPECT_TRUE(m.endsWith(QLatin1Char(')')));
    // the values of step 2 are already set
    EXPECT_EQ(AktuelleDatenbankNummer, 3);
}

// The check service is replaced by a recorder that reports failure. This shows which server string
// the login built and that a failed check ends in false without a message of its own.
TEST_F(DatenModulTest, ServerNamesGetThePortAndFailuresGoToTheConnectionCheck)
{
    // One case: the two settings as stored and the server string expected at the check.
    struct Fall
    {
        const char* serverIP;
        const char* serverTyp;
        const char* geprueft;
    };
    // The port is appended as "/5143" unless the name already carries it. A different port does
    // not count as one, so "srv.invalid/3050" becomes "srv.invalid/3050/5143". The second row also
    // shows that an empty type with a server name is treated as remote.
    const Fall faelle[] = {
        { "srv.invalid", "REMOTE", "srv.invalid/5143" }, { "srv.invalid/5143", "", "srv.invalid/5143" },
        { "srv.invalid/3050", "REMOTE", "srv.invalid/3050/5143" },
        { "", "", "/5143" }, // no type and no server: TCP with the port alone
    };
    QStringList geprueft;
    // The lambda holds geprueft by reference and may therefore be called only while this test body
    // runs.
    DataModuleMainDienste().VerbindungPruefen = [&](const QString& server) {
        geprueft.append(server);
        return false;
    };
    for (const Fall& f : faelle) {
        // All three keys are written in each pass, because the cases share section 2 and would
        // otherwise inherit values from the case before.
        iniSetzen(QStringLiteral("Database 2"), "ServerIP", QString::fromLatin1(f.serverIP));
        iniSetzen(QStringLiteral("Database 2"), "ServerType", QString::fromLatin1(f.serverTyp));
        iniSetzen(QStringLiteral("Database 2"), "DatabasePath", QStringLiteral("/tmp/keine.fdb"));
        // The old text makes the later check meaningful: m is empty only if anmelden clears it.
        QString m = QStringLiteral("alt");
        EXPECT_FALSE(anmelden(m, QStringLiteral("2"))) << f.serverIP;
        EXPECT_TRUE(m.isEmpty()) << f.serverIP;
        // last() must not be called on an empty list, so the test stops here if the check was
        // never reached.
        ASSERT_FALSE(geprueft.isEmpty());
        EXPECT_EQ(geprueft.last(), QString::fromLatin1(f.geprueft));
    }
    // Four logins give exactly four entries, so each failed login asks the check once.
    EXPECT_EQ(geprueft.size(), 4);
}

// Calls the timer handler directly instead of waiting for the interval, and reads the rows through
// the replaced display service.
TEST_F(DatenModulTest, ReminderPollFindsDueRowsOfTheUserAndOfEveryone)
{
    // Row 1 is the user's own and due, row 2 belongs to everyone through EMPLID -1000. The other
    // three each fail one condition: row 3 is due tomorrow, row 4 belongs to employee 2 and row 5
    // has REMIND 0. The times are relative to the server clock, so the rows do not age.
    umgebung->sql(QStringLiteral("insert into MOV_CALENDARITEMS (ID, EMPLID, REMIND, REMINDTIMESTAMP, LABEL) values "
                                 "(1, 1, 1, dateadd(-1 hour to current_timestamp), 'eigen');"
                                 "insert into MOV_CALENDARITEMS (ID, EMPLID, REMIND, REMINDTIMESTAMP, LABEL) values "
                                 "(2, -1000, 1, dateadd(-2 day to current_timestamp), 'alle');"
                                 "insert into MOV_CALENDARITEMS (ID, EMPLID, REMIND, REMINDTIMESTAMP, LABEL) values "
                                 "(3, 1, 1, dateadd(1 day to current_timestamp), 'spaeter');"
                                 "insert into MOV_CALENDARITEMS (ID, EMPLID, REMIND, REMINDTIMESTAMP, LABEL) values "
                                 "(4, 2, 1, dateadd(-1 hour to current_timestamp), 'fremd');"
                                 "insert into MOV_CALENDARITEMS (ID, EMPLID, REMIND, REMINDTIMESTAMP, LABEL) values "
                                 "(5, 1, 0, dateadd(-1 hour to current_timestamp), 'still');"));
    QString m;
    ASSERT_TRUE(anmelden(m));
    QList<int> ids;
    QStringList texte;
    int aufrufe = 0;
    DataModuleMainDienste().ErinnerungenZeigen = [&] {
        ++aufrufe;
        // The service gets no rows passed in. It reads the module's own query, which the poll has
        // opened and positioned on the first row.
        fb::Cursor& q = *DataModuleMain->IBOQueryKalenderErinnerungen;
        for (; !q.eof(); q.next()) {
            ids.append(q.fieldByName(QStringLiteral("ID")).asInteger());
            texte.append(q.fieldByName(QStringLiteral("LABEL")).asString());
        }
        return 1;
    };
    DataModuleMain->JvThreadTimerKalenderErinnerungenTimer();
    EXPECT_EQ(aufrufe, 1);
    // Row 2 was due two days ago and row 1 an hour ago, hence 2 before 1.
    EXPECT_EQ(ids, (QList<int> { 2, 1 })); // ordered by the reminder time
    // The poll closes the query once the service returns, so a display handler must copy what it
    // wants to keep.
    EXPECT_FALSE(DataModuleMain->IBOQueryKalenderErinnerungen->active());

    // nobody logged in: no poll
    AktuelleBenutzerID = 0;
    // The counter stays at 1, so with user ID 0 the service is not reached.
    DataModuleMain->JvThreadTimerKalenderErinnerungenTimer();
    EXPECT_EQ(aufrufe, 1);

    // a disconnect stops the timer
    EXPECT_TRUE(DataModuleMain->ThreadTimerAktiv());
    DataModuleMain->IB_ConnectionMain.disconnect();
    EXPECT_FALSE(DataModuleMain->ThreadTimerAktiv());
}

// The probe must recognise a row lock held by a second connection, and must see it end with that
// connection's transaction.
TEST_F(DatenModulTest, LockProbeSeesARowHeldByAnotherConnection)
{
    QString m;
    ASSERT_TRUE(anmelden(m));
    auto andere = umgebung->db().connect();
    fb::Transaction t(*andere);
    fb::Statement u(*andere, &t);
    u.setSql(QStringLiteral("update BAS_EMPLOYEES set NAME1 = 'Bergerin' where ID = 2"));
    // The update stays uncommitted. The open transaction is what holds row 2 until the commit
    // further down.
    u.execute();

    {
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("Dieser Datensatz wird derzeit von einem anderen Benutzer bearbeitet!"), ui::Ok);
        // The flag true adds the message box. The return value is the same with and without it.
        EXPECT_TRUE(DataModuleMain->DatenSatzInBearbeitung(QStringLiteral("BAS_EMPLOYEES"), 2, true));
    }
    // without the message flag nothing is shown
    {
        ui::test::MessageScript boxen;
        EXPECT_TRUE(DataModuleMain->DatenSatzInBearbeitung(QStringLiteral("BAS_EMPLOYEES"), 2, false));
        EXPECT_TRUE(boxen.shown().isEmpty());
    }
    // another row is free
    EXPECT_FALSE(DataModuleMain->DatenSatzInBearbeitung(QStringLiteral("BAS_EMPLOYEES"), 1, false));

    t.commit();
    // The flag is true again, but a free row gives no message, so no script is needed.
    EXPECT_FALSE(DataModuleMain->DatenSatzInBearbeitung(QStringLiteral("BAS_EMPLOYEES"), 2, true));
    andere->disconnect();

    // The table name becomes part of the SQL text and cannot be bound as a parameter. A name with
    // further SQL in it is refused with an exception, not answered with false.
    EXPECT_THROW(DataModuleMain->DatenSatzInBearbeitung(QStringLiteral("BAS_EMPLOYEES where 1=1 or ID"), 2, false),
        TUnzulaessigerSqlText);
}

TEST_F(DatenModulTest, DynamicSqlErrorsAreRaised)
{
    QString m;
    ASSERT_TRUE(anmelden(m));
    // A catch block is used because the error code has to be examined, which a plain check for the
    // exception type would not do.
    try {
        DataModuleMain->ErmittleWert_Integer(
            nullptr, QStringLiteral("KEINE_SPALTE"), QStringLiteral("SYS_OPTIONS"), {});
        FAIL() << "no error";
    } catch (const fb::Error& e) {
        EXPECT_TRUE(e.hasCode(fb::isc::dsql_error)) << e.what();
    }
}

// The name has two sources. After Edition is set to 3 it comes from Global->FirmenDaten in memory;
// no table is changed between the two calls.
TEST_F(DatenModulTest, ClientNameForLists)
{
    QString m;
    ASSERT_TRUE(anmelden(m));
    QString name;
    DataModuleMain->MandantennamenFuerListenHolen(name);
    EXPECT_EQ(name, QStringLiteral("Testfirma"));
    Global->Frontend->Edition = 3;
    Global->FirmenDaten->Name = QStringLiteral("Muster GmbH");
    DataModuleMain->MandantennamenFuerListenHolen(name);
    EXPECT_EQ(name, QStringLiteral("Muster GmbH"));
}

TEST_F(DatenModulTest, ExceptionLogAtRunTime)
{
    EXPECT_TRUE(DataModuleMain->ErrorLogAktivieren());
    EXPECT_TRUE(ExceptionLogAktiv());
    // Switching on a log that is already active is no error and returns true again.
    EXPECT_TRUE(DataModuleMain->ErrorLogAktivieren());
    ExceptionLogAusschalten();

    // A new module is created for the failure cases, so nothing the first one remembers can
    // influence them.
    DataModuleMainFreigeben();
    ASSERT_EQ(DataModuleMainErzeugen(), 1);
    // An exception from the start service must not leave ErrorLogAktivieren; it becomes false.
    DataModuleMainDienste().ExceptionLogStarten = []() -> bool { throw std::runtime_error("kein Protokoll"); };
    EXPECT_FALSE(DataModuleMain->ErrorLogAktivieren());
    // The failure is not remembered: the next call tries the service again and succeeds.
    DataModuleMainDienste().ExceptionLogStarten = [] { return true; };
    EXPECT_TRUE(DataModuleMain->ErrorLogAktivieren());
}

// A poll that fails must report the error in a box, close its query and stop the timer. Otherwise
// a lasting error would bring up a new box at each interval.
TEST_F(DatenModulTest, ReminderPollErrorIsShownOnceAndStopsThePoll)
{
    QString m;
    ASSERT_TRUE(anmelden(m));
    ASSERT_TRUE(DataModuleMain->ThreadTimerAktiv());
    // a poll that fails (here: its statement no longer fits the database)
    DataModuleMain->IBOQueryKalenderErinnerungen->setSql(
        QStringLiteral("SELECT ID FROM KEINE_ERINNERUNGEN WHERE EMPLID=:EMPLID"));
    ui::test::MessageScript boxen;
    // The missing table's name is expected in the box, so the text has to carry the database's own
    // error and not just a general notice.
    boxen.expect(QStringLiteral("KEINE_ERINNERUNGEN"), ui::Ok);
    DataModuleMain->JvThreadTimerKalenderErinnerungenTimer();
    EXPECT_FALSE(DataModuleMain->ThreadTimerAktiv());
    EXPECT_FALSE(DataModuleMain->IBOQueryKalenderErinnerungen->active());
}
