/*
 * Checks the server helpers: splitting server texts, reaching ports and hosts, the result codes
 * for services and for adding the program user, the network neighbourhood and registry lookups.
 * The functions take their input from settings files, so the fixture gives each test a home folder
 * of its own and the tests write the keys before they call. Remote service questions go to a small
 * guardian that runs on a thread in this process; the user test needs a real database server and
 * is skipped without one. In the codes checked here 0 means success and values just below 256 tell
 * the failures apart.
 */
#include "velmaro/core/server/uServerFunktionen.h"
#include "guardian/protocol/uGuardianRecord.h"
#include "velmaro/core/server/uNetworks.h"

#include "platform/fb/Error.h"
#include "platform/fb/Services.h"
#include "platform/fb/testing/TestDatabase.h"
#include "platform/rtl/IniFile.h"
#include "testing/TempDir.h"
#include "velmaro/core/routines/MyStringRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Gives each test its own home folder and the path of the settings file that goes with it.
class ServerFunktionenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("VELMARO_HOME", QByteArray::fromStdString(home_.str()));
        // Asked for after VELMARO_HOME is set, so that the path belongs to this test's folder.
        einstellungen_ = ProgrammEinstellungsDatei();
    }
    void TearDown() override { qunsetenv("VELMARO_HOME"); }

    // Writes one settings value. A failed ASSERT leaves only this helper, but still marks the test
    // as failed.
    void setzen(const QString& abschnitt, const QString& schluessel, const QString& wert)
    {
        ASSERT_TRUE(rtl::IniFile::write(einstellungen_, abschnitt, schluessel, wert));
    }

    testing_support::TempDir home_ { "vserver" };
    QString einstellungen_;
};

// Removes the user as administrator, before the test to clear leftovers and after it to tidy up.
// Any server error is ignored, so a missing user is no failure.
void benutzerLoeschen(const testing_support::FbServerConfig& cfg, const QString& name)
{
    try {
        fb::Services s;
        s.setServer(cfg.server);
        s.setUserName(cfg.user);
        s.setPassword(cfg.password);
        s.deleteUser(name);
    } catch (const fb::Error&) {
        // not there: nothing to clean up
    }
}

} // namespace

TEST(ServerText, MachineAndLocalNames)
{
    EXPECT_EQ(ServerRechner(QStringLiteral("db-host/5143")), QStringLiteral("db-host"));
    EXPECT_EQ(ServerRechner(QStringLiteral("db-host")), QStringLiteral("db-host"));
    struct Fall
    {
        const char* server;
        bool lokal;
    };
    // An empty text counts as local, the port is ignored and so is the case of the letters.
    const Fall faelle[] = {
        { "", true },
        { "127.0.0.1/5143", true },
        { "LocalHost", true },
        { "db-host/5143", false },
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(IstLokalerServer(QString::fromUtf8(f.server)), f.lokal) << f.server;
}

TEST(ServerErreichbar, PortAndPing)
{
    // Port 0 lets the system pick a free one, so the test doesn't depend on a fixed port.
    QTcpServer offen;
    ASSERT_TRUE(offen.listen(QHostAddress::LocalHost, 0));
    QTcpServer geschlossen;
    ASSERT_TRUE(geschlossen.listen(QHostAddress::LocalHost, 0));
    // The number has to be read while the socket still listens. After the close nobody listens
    // there, which gives a port that was free a moment ago.
    const quint16 zu = geschlossen.serverPort();
    geschlossen.close();

    // an empty server text is 127.0.0.1; the port of the text is not the one tested
    EXPECT_TRUE(IsPortOpen(QString(), offen.serverPort()));
    // The text names port 9, but the open port passed beside it decides.
    EXPECT_TRUE(IsPortOpen(QStringLiteral("127.0.0.1/9"), offen.serverPort()));
    EXPECT_FALSE(IsPortOpen(QStringLiteral("127.0.0.1"), zu));

    EXPECT_FALSE(PingServer(QString()));
    // The port is cut off the text before the host is asked.
    EXPECT_TRUE(PingServer(QStringLiteral("127.0.0.1/5143"), 1));
    // A text that starts like a command option is no host, even with a reachable address at its
    // end.
    EXPECT_FALSE(PingServer(QStringLiteral("-c 9 127.0.0.1"), 1));
}

// Removes one obstacle after another, and the code changes each time: 255 without settings, 254
// with a name but no path, 253 when the folder doesn't exist, 252 when the program isn't in it and
// 0 once it is. The order of the steps is therefore part of the test.
TEST_F(ServerFunktionenTest, TrayModeSettings)
{
    const QString ordner = QString::fromStdString(home_.str()) + QStringLiteral("/DB-Server/bin/");
    EXPECT_EQ(IsServiceInstalled98(), 255);
    EXPECT_EQ(StartService98(), 255);
    ASSERT_TRUE(QDir().mkpath(ordner));
    const QString ini = GuardianEinstellungsDatei();
    ASSERT_TRUE(rtl::IniFile::write(ini, "DatabaseServer", "NameFireBird", "fbserver"));
    EXPECT_EQ(IsServiceInstalled98(), 254);
    ASSERT_TRUE(rtl::IniFile::write(ini, "DatabaseServer", "PathFireBird", ordner + "fehlt"));
    EXPECT_EQ(IsServiceInstalled98(), 253);
    ASSERT_TRUE(rtl::IniFile::write(ini, "DatabaseServer", "PathFireBird", ordner));
    EXPECT_EQ(IsServiceInstalled98(), 252);
    QFile programm(ordner + "fbserver");
    // An empty file is enough, since the check asks only whether the program is there.
    ASSERT_TRUE(programm.open(QIODevice::WriteOnly));
    programm.close();
    EXPECT_EQ(IsServiceInstalled98(), 0);
    // the guardian program itself is missing
    EXPECT_EQ(StartService98(), 252);
    // A program that isn't running has the process number 0.
    EXPECT_EQ(GetProcessID(QStringLiteral("/kein/solches/programm")), 0);
}

TEST_F(ServerFunktionenTest, AddQvUserOnTheTestServer)
{
    const auto cfg = testing_support::serverConfig();
    if (!cfg)
        GTEST_SKIP() << testing_support::noServerMessage();
    // The process number keeps test runs on the same server from using each other's user.
    const QString benutzer = QStringLiteral("QVTEST%1").arg(::getpid());
    const QString kennwort = QStringLiteral("Qv7test");
    benutzerLoeschen(*cfg, benutzer);
    // AddQvUser gets only the server as an argument; the new user and the administrator's password
    // come from these keys, the passwords in the encoded form that PasswordVerschluesseln makes.
    setzen("Database Server", "ProgramUser", benutzer);
    setzen("Database Server", "ProgramPassword", PasswordVerschluesseln(kennwort));
    setzen("Database Server", "AdminPassword", PasswordVerschluesseln(cfg->password));

    EXPECT_EQ(AddQvUser(cfg->server), 0);
    // the new user logs in on the server with an outside client
    {
        // The database must outlive the isql run below, which logs in to it as the new user.
        testing_support::ServerTestDatabase db;
        QProcess isql;
        isql.start(QStringLiteral("isql-fb"),
            { QStringLiteral("-q"), QStringLiteral("-user"), benutzer, QStringLiteral("-password"), kennwort,
                cfg->server + QStringLiteral(":") + QString::fromStdString(db.path().string()) });
        isql.write("SELECT CURRENT_USER FROM RDB$DATABASE;\n");
        // Ends the input, on which isql finishes; otherwise the wait below would run into its
        // limit of two minutes.
        isql.closeWriteChannel();
        ASSERT_TRUE(isql.waitForFinished(120000));
        // CURRENT_USER names the account of the connection, so finding the new name proves that
        // the login worked with the password set.
        EXPECT_TRUE(isql.readAllStandardOutput().contains(benutzer.toLatin1()))
            << isql.readAllStandardError().toStdString();
    }
    // there already (the server reports a taken name)
    EXPECT_EQ(AddQvUser(cfg->server), 0);
    // The same outcome from an error built by hand: the unique key violation among its codes is
    // what marks the name as taken, and that counts as success.
    EXPECT_EQ(AddQvUserErgebnis(fb::Error(fb::isc::add_record_error, QStringLiteral("add record error"),
                  { fb::isc::add_record_error, fb::isc::unique_key_violation })),
        0);
    // a wrong administrator password
    setzen("Database Server", "AdminPassword", PasswordVerschluesseln(QStringLiteral("falsch")));
    // 253 stands for the refused login, as opposed to 254 below, where the login works but the
    // right is missing.
    EXPECT_EQ(AddQvUser(cfg->server), 253);
    // an administrator without the right to add users (the program user itself): the
    // server's codes, not its texts, give the result
    {
        fb::Services s;
        s.setServer(cfg->server);
        s.setUserName(benutzer);
        s.setPassword(kennwort);
        try {
            s.addUser({ benutzer + "X", QStringLiteral("x"), {}, {}, {} });
            // Reached only when the server accepts the call; without this line a missing error
            // would go unnoticed.
            ADD_FAILURE() << "a plain user added a user";
        } catch (const fb::Error& e) {
            EXPECT_EQ(AddQvUserErgebnis(e), 254) << e.what();
        }
    }
    benutzerLoeschen(*cfg, benutzer);
}

TEST_F(ServerFunktionenTest, NeighbourhoodListsEveryWorkgroup)
{
    // Commas and blanks both separate names, also mixed: this value gives three computers.
    setzen("Network Neighborhood", "Buero", "server01, kasse lager");
    setzen("Network Neighborhood", "Filiale", "127.0.0.1,fil-server");
    TNetworkNeighborhood n;
    // Groups count from 0 in the order of the settings, so 1 is the second one.
    EXPECT_EQ(n.Workgroup(1).Name, QStringLiteral("Filiale"));
    // The old entry is missing from the lists expected below, which shows that ListComputers
    // replaces the content instead of adding to it.
    QStringList namen { QStringLiteral("alt") };
    n.ListComputers(namen);
    const QStringList ausDerDatei { "server01", "kasse", "lager", "127.0.0.1", "fil-server" };
    // without an Avahi daemon that source is skipped with its reason; with one it adds its group
    if (!n.AvahiMeldung.isEmpty()) {
        EXPECT_TRUE(n.AvahiMeldung.startsWith(QStringLiteral("Avahi: "))) << n.AvahiMeldung.toStdString();
        ASSERT_EQ(n.Count(), 2);
        EXPECT_EQ(namen, ausDerDatei);
    } else {
        // The Avahi group comes after the two from the settings, so the first five names are the
        // same as without it. What follows them depends on the network and is not compared.
        ASSERT_EQ(n.Count(), 3);
        EXPECT_EQ(n.Workgroup(2).Name, QStringLiteral("Avahi"));
        EXPECT_EQ(namen.mid(0, 5), ausDerDatei);
    }
}

namespace {

// A guardian on 127.0.0.2 that answers each request with the result flag of its command.
class FakeGuardian
{
public:
    // Binds and listens before the thread starts, so the port is known and a client can connect as
    // soon as the constructor returns.
    explicit FakeGuardian(std::map<std::string, int> flags)
        : flags_(std::move(flags))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7f000002);
        int ja = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        socklen_t l = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    // Shutting the socket down wakes the thread out of accept, which then fails and ends run.
    // Without that the join would wait for ever.
    ~FakeGuardian()
    {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    quint16 port() const { return port_; }
    // The commands received so far, in order; written by the thread and read by the test.
    QStringList commands;

private:
    // Serves one connection after another, with one request and one reply each, until accept fails
    // because the destructor has shut the socket.
    void run()
    {
        for (;;) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            QByteArray in;
            char buf[4096];
            // TCP may deliver a record in pieces, so the pieces are collected until one whole
            // record is there. A client that closes early ends the loop.
            while (in.size() < qsizetype(guardian::TGuardianRecord::Size)) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                in.append(buf, n);
            }
            const auto request = guardian::TGuardianRecord::fromBytes(in);
            const QString command = request.text(guardian::TGuardianRecord::Command);
            // Noted before the reply goes out, so a caller that has its answer also finds its
            // command in the list.
            commands << command;
            guardian::TGuardianRecord reply;
            // A command missing from the map gets the flag 0, as the lookup adds it with that
            // value.
            reply.setResultFlag(static_cast<unsigned char>(flags_[command.toStdString()]));
            const QByteArray out = reply.toBytes();
            EXPECT_EQ(::write(c, out.constData(), size_t(out.size())), out.size());
            ::close(c);
        }
    }
    std::map<std::string, int> flags_;
    int fd_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
};

} // namespace

// Runs the same calls against a guardian that says yes and one that says no, with the flags turned
// round in the second block, and at last against none.
TEST_F(ServerFunktionenTest, RemoteServicesAreAskedThroughTheGuardian)
{
    const QString dienst = QString::fromLatin1(winsys::DBGuardService);
    {
        FakeGuardian g({ { "?SERVICE", 1 }, { "?START", 0 } });
        // The port differs for each guardian, so the setting is written anew before the calls.
        setzen("Database Server", "GuardianPort", QString::number(g.port()));
        EXPECT_EQ(IsServiceInstalledNT(QStringLiteral("127.0.0.2/5143"), dienst), 0);
        // The running check gives 255 here without asking: the command list below holds nothing
        // for it.
        EXPECT_EQ(IsServiceRunningNT(QStringLiteral("127.0.0.2/5143"), dienst), 255);
        EXPECT_EQ(StartServiceNT(QStringLiteral("127.0.0.2/5143"), dienst), 255);
        EXPECT_EQ(g.commands, (QStringList { "?SERVICE", "?START" }));
    }
    {
        // Now the service is missing, which gives 254, and the start succeeds, which gives 0.
        FakeGuardian g({ { "?SERVICE", 0 }, { "?START", 1 } });
        setzen("Database Server", "GuardianPort", QString::number(g.port()));
        EXPECT_EQ(IsServiceInstalledNT(QStringLiteral("127.0.0.2"), dienst), 254);
        EXPECT_EQ(StartServiceNT(QStringLiteral("127.0.0.2"), dienst), 0);
    }
    // nobody answers: the listener is gone
    EXPECT_EQ(IsServiceInstalledNT(QStringLiteral("127.0.0.2"), dienst), 255);
    // The setting still holds the port of the second guardian, which has gone. The two functions
    // use their codes the other way round: without contact the question gives 255 and the start
    // 254, while a guardian's "no" gives 254 and 255.
    EXPECT_EQ(StartServiceNT(QStringLiteral("127.0.0.2"), dienst), 254);
}

TEST(Registrierung, RootsByNameAndKeysThatExist)
{
    // The names are compared without regard to case, and an unknown one falls back to the local
    // machine root.
    const struct
    {
        const char* name;
        registry::HKEY wurzel;
    } faelle[] = {
        { "HKCU", registry::HKEY_CURRENT_USER },
        { "hkcu", registry::HKEY_CURRENT_USER },
        { "HKCR", registry::HKEY_CLASSES_ROOT },
        { "HKU", registry::HKEY_USERS },
        { "HKCC", registry::HKEY_CURRENT_CONFIG },
        { "HKLM", registry::HKEY_LOCAL_MACHINE },
        { "Unsinn", registry::HKEY_LOCAL_MACHINE },
    };
    for (const auto& c : faelle)
        EXPECT_EQ(StrToHKEY(QString::fromLatin1(c.name)), c.wurzel) << c.name;

    testing_support::ProgramFolder home;
    registry::HKEY k = nullptr;
    ASSERT_EQ(registry::RegCreateKeyExW(registry::HKEY_CURRENT_USER, u"Software\\Velmaro\\Test", 0, nullptr, 0,
                  registry::KEY_ALL_ACCESS, nullptr, &k, nullptr),
        registry::ERROR_SUCCESS);
    // Closing gives back only the handle; the key itself stays, as the next check needs it.
    registry::RegCloseKey(k);
    EXPECT_TRUE(DoesKeyExists(registry::HKEY_CURRENT_USER, "Software\\Velmaro\\Test"));
    EXPECT_FALSE(DoesKeyExists(registry::HKEY_CURRENT_USER, "Software\\Velmaro\\Fehlt"));
    // An empty path gives false, although the root itself exists.
    EXPECT_FALSE(DoesKeyExists(registry::HKEY_CURRENT_USER, QString()));
    // asking never creates the key
    EXPECT_FALSE(DoesKeyExists(registry::HKEY_CURRENT_USER, "Software\\Velmaro\\Fehlt"));
}
