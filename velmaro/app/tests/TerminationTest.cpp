// The business program ends on a termination request (a logout, a service stop) while a
// modal window is open: the real program, started offscreen with an installation of its own.
#include "platform/rtl/GermanFormat.h"
#include "testing/TempDir.h"
#include "testing/TestEnv.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/MyStringRoutines.h"

#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

QString q(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

// What starts the program without a person and without the network: no update check
// today, update addresses on the loopback address.
void grundeinstellungen(const QString& home)
{
    const QString ini = home + "/velmaro.ini";
    WriteINI(ini, "ONLINE_UPDATE", "STARTUP", "0");
    WriteINI(ini, "ONLINE_UPDATE", "DAYINTERVALL", "7");
    WriteINI(ini, "ONLINE_UPDATE", "LASTCHECK", rtl::DateToStr(QDate::currentDate()));
    WriteINI(home + "/qvOnlUpd.ini", "CONNECTION", "INFURL", "http://127.0.0.1:9/");
    WriteINI(home + "/qvOnlUpd.ini", "CONNECTION", "COUNTERFILE", "http://127.0.0.1:9/counter");
    WriteINI(home + "/qvc.dll", "LAYOUT", "APPNAME_SHORT", "Velmaro");
    // the embedded engine's owner of the databases, as the program's set-up writes it
    WriteINI(ini, "System Configuration", "DatabaseUser", "SYSDBA");
    WriteINI(ini, "Database Server", "ProgramUser", "SYSDBA");
    WriteINI(ini, "Login Settings", "ShowLogin", "false");
    WriteINI(ini, "Autologin", "DB", "1");
}

constexpr int kEndeMs = 60000;

struct Lauf
{
    bool beendet = false; // ended on its own after the request
    bool normal = false; // by returning from main, not by a signal
    qint64 millisekunden = -1;
    QString ausgabe;
};

// Starts the program, waits until its output shows `fenster` (the line the offscreen
// platform writes when a modal window opens), sends SIGTERM and waits for the end.
Lauf beendeMitOffenemFenster(const QString& home, const QString& fenster)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELMARO_HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromStdString(testing_support::PathFromEnv("VELMARO_PROGRAM")), {});
    Lauf lauf;
    if (!p.waitForStarted(30000))
        return lauf;
    QElapsedTimer start;
    start.start();
    while (!lauf.ausgabe.contains(fenster) && p.state() == QProcess::Running && start.elapsed() < 240000) {
        p.waitForReadyRead(500);
        lauf.ausgabe += QString::fromUtf8(p.readAll());
    }
    if (!lauf.ausgabe.contains(fenster) || p.state() != QProcess::Running) {
        p.kill();
        p.waitForFinished(10000);
        lauf.ausgabe += QString::fromUtf8(p.readAll());
        return lauf;
    }
    // the window's own loop runs once the line is written
    QThread::msleep(1000);
    lauf.ausgabe += QString::fromUtf8(p.readAll());
    const auto pid = static_cast<pid_t>(p.processId());
    if (p.state() != QProcess::Running || pid <= 0)
        return lauf;
    QElapsedTimer ende;
    ende.start();
    ::kill(pid, SIGTERM);
    // a program that ignores the request runs on for good; one that follows it ends within
    // a moment, which a loaded machine (and the sanitizer's checks at exit) can stretch to
    // many seconds
    lauf.beendet = p.waitForFinished(kEndeMs);
    lauf.millisekunden = ende.elapsed();
    if (!lauf.beendet) {
        p.kill();
        p.waitForFinished(10000);
    }
    lauf.normal = lauf.beendet && p.exitStatus() == QProcess::NormalExit;
    lauf.ausgabe += QString::fromUtf8(p.readAll());
    return lauf;
}

} // namespace

// The automatic login fails (the client database is missing): the error box is open.
TEST(VelmaroBeenden, TerminationRequestEndsTheProgramWithTheLoginErrorOpen)
{
    testing_support::TempDir home("velmarosigterm");
    const QString h = q(home.path());
    grundeinstellungen(h);
    const QString ini = h + "/velmaro.ini";
    WriteINI(ini, "Database 1", "DBName", "Fehlt");
    WriteINI(ini, "Database 1", "ServerIP", "localhost");
    WriteINI(ini, "Database 1", "ServerType", "LOCAL");
    WriteINI(ini, "Database 1", "DatabasePath", h + "/Datenbanken/FEHLT.FDB");
    const Lauf r = beendeMitOffenemFenster(h, "Es konnte keine Verbindung zur Datenbank");
    ASSERT_TRUE(r.ausgabe.contains("message box without a script")) << r.ausgabe.toStdString();
    EXPECT_TRUE(r.beendet) << r.ausgabe.toStdString();
    EXPECT_TRUE(r.normal) << r.ausgabe.toStdString();
    EXPECT_LT(r.millisekunden, kEndeMs);
}

// A new client database without company data: the set-up wizard is open over the main window.
TEST(VelmaroBeenden, TerminationRequestEndsTheProgramWithTheSetUpWizardOpen)
{
    testing_support::TempDir home("velmarosigwiz");
    const QString h = q(home.path());
    grundeinstellungen(h);
    const QString db = h + "/Datenbanken/MeineFirma.fdb";
    std::filesystem::create_directories(home / "Datenbanken");
    QProcess anlegen;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELMARO_DBTOOL_ECHT", QString::fromStdString(testing_support::PathFromEnv("DBTOOL")));
    anlegen.setProcessEnvironment(env);
    anlegen.setProcessChannelMode(QProcess::MergedChannels);
    anlegen.start("bash",
        { q(testing_support::sourceDir() / "velmaro/dbadmin/tests/dbtool_vorlage.sh"), "create", db, "--user" });
    ASSERT_TRUE(anlegen.waitForFinished(300000));
    ASSERT_EQ(anlegen.exitCode(), 0) << anlegen.readAll().toStdString();
    const QString ini = h + "/velmaro.ini";
    WriteINI(ini, "Database 1", "DBName", "Meine Firma");
    WriteINI(ini, "Database 1", "ServerIP", "localhost");
    WriteINI(ini, "Database 1", "ServerType", "LOCAL");
    WriteINI(ini, "Database 1", "DatabasePath", db);
    WriteINI(ini, "Autologin", "Username", "admin");
    WriteINI(ini, "Autologin", "Userpassword", PasswordVerschluesseln("admin", h));
    const Lauf r = beendeMitOffenemFenster(h, "FO_KonfigurationFirmendatenAssistent01");
    ASSERT_TRUE(r.ausgabe.contains("modal dialog without a script")) << r.ausgabe.toStdString();
    EXPECT_TRUE(r.beendet) << r.ausgabe.toStdString();
    EXPECT_TRUE(r.normal) << r.ausgabe.toStdString();
    EXPECT_LT(r.millisekunden, kEndeMs);
}
