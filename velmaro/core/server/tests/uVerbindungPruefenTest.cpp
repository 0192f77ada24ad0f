/*
 * Checks VerbindungPruefen with its outside calls replaced: ping, service queries, waiting and the
 * server choice are lambdas in the shared table VerbindungPruefenDienste(), and messages land in a
 * list instead of on the screen. The fixture resets that table before and after a test. Two tests
 * need no server and compare the message texts and the course of the server choice. The last one
 * logs in on a real test server and is skipped where none is configured.
 */
#include "velmaro/core/server/uVerbindungPruefen.h"

#include "platform/fb/Services.h"
#include "platform/fb/testing/TestDatabase.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/core/Message.h"
#include "testing/TempDir.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/routines/MyStringRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QFile>

#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

namespace {

class VerbindungPruefenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("VELMARO_HOME", QByteArray::fromStdString(home_.str()));
        VerbindungPruefenDiensteZuruecksetzen();
        auto& d = VerbindungPruefenDienste();
        d.ServerWaehlen = nullptr;
        d.Warten = [this](std::chrono::milliseconds) { ++gewartet_; };
        d.PingServer = [](const QString&, signed char) { return true; };
        // Answers Ok at once, so nothing blocks on a dialog. The previous handler is kept for
        // TearDown: this one captures the fixture and must not be called after the fixture is
        // gone.
        vorher_ = ui::setMessageHandler([this](const ui::MessageRequest& r) {
            meldungen_ << r.text;
            EXPECT_EQ(r.caption, QStringLiteral("Verbindungsfehler..."));
            return ui::Ok;
        });
    }
    void TearDown() override
    {
        ui::setMessageHandler(vorher_);
        VerbindungPruefenDienste().ServerWaehlen = nullptr;
        VerbindungPruefenDiensteZuruecksetzen();
        qunsetenv("VELMARO_HOME");
    }

    testing_support::TempDir home_ { "vpruef" };
    QStringList meldungen_;
    int gewartet_ = 0;
    ui::MessageHandler vorher_;
};

// Declared to return int although it only throws, so that it can stand beside an int in the ?: of
// the lambdas below and their return type is still deduced as int.
int werfen()
{
    throw std::runtime_error("service manager");
}

} // namespace

TEST_F(VerbindungPruefenTest, ServiceCodesGiveTheirMessages)
{
    const QString install = "Der Datenbank-Dienst ist auf dem Server %1nicht installiert.\r\n"
                            "Bitte installieren Sie diesen Dienst.";
    // The comparison is exact, blanks included. manager and manager1 differ only in the blank
    // after %1: dbhost with 255 from the installed query expects manager1, dbhost with 254 from
    // the running query expects manager.
    const QString manager = "Der Service-Manager auf dem Server %1konnte nicht geöffnet werden.\r\n"
                            "Eventuell haben Sie nicht die notwendigen Berechtigungen.";
    const QString manager1 = "Der Service-Manager auf dem Server %1 konnte nicht geöffnet werden.\r\n"
                             "Eventuell haben Sie nicht die notwendigen Berechtigungen.";
    const QString notfound = "Der Datenbank-Dienst konnte auf dem Server %1nicht gefunden werden.\r\n"
                             "Stellen Sie sicher, dass der Dienst installiert ist.";
    const QString notstarted = "Der Datenbank-Dienst ist auf dem Server %1nicht gestartet.\r\n"
                               "Stellen Sie sicher, dass der Dienst gestartet ist.";
    const QString startfail = "Der Datenbank-Dienst auf dem Server %1konnte nicht gestartet werden.\r\n"
                              "Eventuell haben Sie nicht die notwendigen Berechtigungen.";
    const QString startfailLokal = "DerDatenbank-Dienst auf dem Server %1konnte nicht gestartet werden.\r\n"
                                   "Eventuell haben Sie nicht die notwendigen Berechtigungen.";
    // One row is one path through the service queries. 0 from the installed query leads on to the
    // running query, and 255 from that one leads on to the start. So 0, 255, 254 gets as far as
    // the start and expects the manager text, while 254, 0, 0 already ends at the first query.
    struct Fall
    {
        const char* server;
        int installiert; // -1: raises
        int laeuft; // -1: raises
        int start;
        QString meldung;
    };
    const Fall faelle[] = {
        { "127.0.0.1/5143", 254, 0, 0, install.arg("''") },
        { "127.0.0.1/5143", 255, 0, 0, manager.arg("''") },
        { "dbhost/5143", 255, 0, 0, manager1.arg("'dbhost/5143'") },
        { "127.0.0.1/5143", -1, 0, 0, notfound.arg("''") },
        { "127.0.0.1/5143", 0, 253, 0, install.arg("''") },
        { "dbhost/5143", 0, 254, 0, manager.arg("'dbhost/5143'") },
        { "127.0.0.1/5143", 0, -1, 0, notstarted.arg("''") },
        { "127.0.0.1/5143", 0, 255, 253, install.arg("''") },
        { "127.0.0.1/5143", 0, 255, 254, manager.arg("''") },
        { "127.0.0.1/5143", 0, 255, 255, startfailLokal.arg("''") },
        { "dbhost/5143", 0, 255, 255, startfail.arg("'dbhost/5143'") },
    };
    for (const Fall& f : faelle) {
        auto& d = VerbindungPruefenDienste();
        QStringList gefragt;
        // Records its arguments for the check at the end of the round. The lambdas refer to f and
        // gefragt of this round, so they are set anew for each row before the call.
        d.IsServiceInstalledNT = [&](const QString& s, const QString& n) {
            gefragt << s + "|" + n;
            return f.installiert < 0 ? werfen() : f.installiert;
        };
        d.IsServiceRunningNT = [&](const QString&, const QString&) { return f.laeuft < 0 ? werfen() : f.laeuft; };
        d.StartServiceNT = [&](const QString&, const QString&) { return f.start; };
        meldungen_.clear();
        TDataModuleMain dm;
        EXPECT_FALSE(VerbindungPruefen(dm, QString::fromUtf8(f.server))) << f.server;
        ASSERT_EQ(meldungen_.size(), 1) << f.server;
        EXPECT_EQ(meldungen_[0], f.meldung) << f.server << " " << f.installiert << f.laeuft << f.start;
        // the local machine is asked with an empty server text
        const QString s = QString::fromUtf8(f.server).startsWith("127.") ? QString() : QString::fromUtf8(f.server);
        // The list must match as a whole, so the query may run just once per check. For dbhost the
        // entry is "dbhost/5143|MorvikDBGuard", port included.
        EXPECT_EQ(gefragt, QStringList { s + "|MorvikDBGuard" });
    }
}

TEST_F(VerbindungPruefenTest, UnreachableServerOffersTheChoice)
{
    auto& d = VerbindungPruefenDienste();
    d.PingServer = [](const QString& s, signed char) { return s != "dbhost/5143"; };
    d.IsServiceInstalledNT = [](const QString&, const QString&) { return 254; };
    int gewaehlt = 0;
    // The first call returns a name, the second the empty string that means cancelled. The course
    // is: the ping of dbhost/5143 fails, anderer is chosen and answers, its service query gives
    // 254, and the second choice is cancelled.
    d.ServerWaehlen = [&] {
        ++gewaehlt;
        return gewaehlt == 1 ? QStringLiteral("anderer") : QString();
    };
    TDataModuleMain dm;
    EXPECT_FALSE(VerbindungPruefen(dm, QStringLiteral("dbhost/5143")));
    ASSERT_EQ(meldungen_.size(), 2);
    EXPECT_EQ(meldungen_[0],
        QString::fromUtf8("Der ausgewählte Server (dbhost/5143) konnte nicht erreicht werden.\r\n"
                          "Bitte überprüfen Sie die Einstellungen in der '")
            + QFileInfo(ProgrammEinstellungsDatei()).fileName() + "'");
    EXPECT_EQ(meldungen_[1],
        QString::fromUtf8("Der Datenbank-Dienst ist auf dem Server 'anderer'nicht installiert.\r\n"
                          "Bitte installieren Sie diesen Dienst."));
    // the chosen server was checked and failed: chosen again, cancelled
    EXPECT_EQ(gewaehlt, 2);
    EXPECT_EQ(dm.IB_ConnectionMain.server(), QStringLiteral("anderer/5143"));
}

TEST_F(VerbindungPruefenTest, OnTheTestServer)
{
    const auto cfg = testing_support::serverConfig();
    if (!cfg)
        GTEST_SKIP() << testing_support::noServerMessage();
    testing_support::ServerTestDatabase db;
    const QString ini = ProgrammEinstellungsDatei();
    // The process id keeps runs that share a server apart: process 4711 uses QVPRUEF4711.
    const QString benutzer = QStringLiteral("QVPRUEF%1").arg(::getpid());
    const QString kennwort = QStringLiteral("Pr8fung");
    const QString pfad = QString::fromStdString(db.path().string());
    rtl::IniFile::write(ini, "Database Server", "ProgramUser", benutzer);
    rtl::IniFile::write(ini, "Database Server", "ProgramPassword", PasswordVerschluesseln(kennwort));
    // Creating the missing user needs the administrator's login, so the test server's password is
    // put into the settings, encoded like the program's own.
    rtl::IniFile::write(ini, "Database Server", "AdminPassword", PasswordVerschluesseln(cfg->password));
    rtl::IniFile::write(ini, "Database 2", "DatabasePath", pfad);
    rtl::IniFile::write(ini, "Database 2", "ServerIP", "dbhost");
    // The same old server, but a path that differs by one letter: a control entry to show that the
    // new server is written only to the entry of the connected database.
    rtl::IniFile::write(ini, "Database 3", "DatabasePath", pfad + "x");
    rtl::IniFile::write(ini, "Database 3", "ServerIP", "dbhost");

    auto& d = VerbindungPruefenDienste();
    // a stopped service is started
    d.IsServiceInstalledNT = [](const QString&, const QString&) { return 0; };
    d.IsServiceRunningNT = [](const QString&, const QString&) { return 255; };
    int gestartet = 0;
    d.StartServiceNT = [&](const QString&, const QString&) { return ++gestartet, 0; };
    // the unreachable server is replaced by the test server
    d.PingServer = [](const QString& s, signed char) { return s != "dbhost/5143"; };
    d.ServerWaehlen = [] { return QStringLiteral("127.0.0.1"); };

    TDataModuleMain dm;
    dm.IB_ConnectionMain.setProtocol(fb::Protocol::Tcp);
    dm.IB_ConnectionMain.setServer(QStringLiteral("dbhost/5143"));
    dm.IB_ConnectionMain.setDatabaseName(pfad);
    dm.IB_ConnectionMain.setUserName(benutzer);
    dm.IB_ConnectionMain.setPassword(kennwort);
    // the server does not know the program's user yet: it is created, then the login works
    EXPECT_TRUE(VerbindungPruefen(dm, QStringLiteral("dbhost/5143"))) << meldungen_.join("\n").toStdString();
    EXPECT_TRUE(dm.IB_ConnectionMain.connected());
    // The ping of dbhost fails and adds no start of its own; the single start and the single wait
    // belong to 127.0.0.1.
    EXPECT_EQ(gestartet, 1);
    EXPECT_EQ(gewartet_, 1);
    EXPECT_EQ(meldungen_.size(), 1); // the ping message only
    EXPECT_EQ(rtl::IniFile::read(ini, "Database 2", "ServerIP"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(rtl::IniFile::read(ini, "Database 3", "ServerIP"), QStringLiteral("dbhost"));
    // The login is closed before its user is deleted. The user needs this separate removal because
    // it is stored with the server, not in the test database.
    dm.IB_ConnectionMain.disconnect();

    fb::Services s;
    s.setServer(cfg->server);
    s.setUserName(cfg->user);
    s.setPassword(cfg->password);
    s.deleteUser(benutzer);
}
