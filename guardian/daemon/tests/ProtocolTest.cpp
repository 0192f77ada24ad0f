/*
 * Drives the guardian's command handler directly, without a socket, and checks the reply records
 * against Brenlow.ini and the files on disk. The fixture builds a database folder, a template and
 * settings for the fake server; ask wraps request and handler into one call. Tests rewrite or
 * remove the settings between two requests and expect the next reply to follow the change. The
 * last test needs no fixture and calls the install check and the name check themselves.
 */
#include "guardian/daemon/uGuardianProtocol.h"
#include "guardian/daemon/uServerFunktionen.h"

#include "GuardianTestSupport.h"

#include <QStringList>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

using namespace guardian;
using namespace guardian_test;
namespace fs = std::filesystem;

namespace {

// home must stay the first member, since db and tpl are initialised from it. It also outlives
// TearDown, which still needs the settings to find the server.
struct ProtocolFixture : ::testing::Test
{
    GuardianHome home;
    fs::path db = home / "db";
    fs::path tpl = home / "template";

    void SetUp() override
    {
        fs::create_directories(db);
        home.writeFile("template/Parvelin.gdb", "TEMPLATE");
        settings("");
    }
    void settings(const std::string& extra)
    {
        // extra comes before the section header that fakeServerSettings begins with, so plain keys
        // passed in it belong to [PARVELIN].
        home.writeSettings("[PARVELIN]\nInstallType=server\nPathDatabase=" + db.string()
            + "\nPathDBCopy=" + tpl.string() + "\n" + extra + home.fakeServerSettings());
    }
    void TearDown() override
    {
        // Catches a server left running when an assertion ends a test early. The test for 0
        // matters: kill(0, ...) would signal the test's own process group.
        if (pid_t p = winsys::directServicePid(ServiceConfigFor(DBServerService)))
            kill(p, SIGKILL);
    }
    std::optional<TGuardianRecord> ask(const char* cmd, const QString& name = {})
    {
        return GuardianCommandHandler(request(cmd, name));
    }
    // Returns all ten name fields in order, empty ones included, so tests can check both the names
    // and the unused places.
    QStringList listed()
    {
        auto r = ask("?LIST");
        EXPECT_TRUE(r);
        QStringList out;
        for (int i = 0; i < 10; ++i)
            out << r->text(TGuardianRecord::DatabaseName(i));
        return out;
    }
};

} // namespace

TEST_F(ProtocolFixture, EchoAndUnknownCommands)
{
    auto r = ask("?ECHO");
    ASSERT_TRUE(r);
    TGuardianRecord want;
    want.setText(TGuardianRecord::Command, QStringLiteral("!ECHO"));
    // Comparing the whole record also proves that the fields after the command stay zero.
    EXPECT_EQ(r->toBytes(), want.toBytes());

    // The command must match exactly: neither a longer text, a shorter one nor another case is
    // answered.
    for (const char* cmd : { "?echo", "?ECHOX", "?ECH", "ECHO", "", "?list" })
        EXPECT_FALSE(ask(cmd)) << cmd;
}

TEST_F(ProtocolFixture, PathsAreCutTo250)
{
    // 300 characters in all: the reply keeps the slash and the first 249 of the 299 letters.
    const std::string longPath = "/" + std::string(299, 'p');
    home.writeSettings(
        "[PARVELIN]\nPathDatabase=" + longPath + "\nPathDrawings=/srv/zeichnungen\nPathReports=/srv/vorlagen\n");
    auto r = ask("?PATHDB");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->commandIs("!PATHDB"));
    EXPECT_EQ(r->text(TGuardianRecord::Path), QString::fromStdString(longPath.substr(0, 250)));
    r = ask("?PATHDRAW");
    EXPECT_EQ(r->text(TGuardianRecord::DrawingsPath), QStringLiteral("/srv/zeichnungen"));
    // The drawings path travels in its own field, and the general path field stays empty.
    EXPECT_TRUE(r->text(TGuardianRecord::Path).isEmpty());
    r = ask("?PATHREP");
    EXPECT_EQ(r->text(TGuardianRecord::ReportsPath), QStringLiteral("/srv/vorlagen"));
    // a missing settings file gives empty paths
    fs::remove(home / "Brenlow.ini");
    r = ask("?PATHDB");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->text(TGuardianRecord::Path).isEmpty());
}

TEST_F(ProtocolFixture, ListSortsWithoutCaseLeavesOutLeerAndSendsTen)
{
    for (const char* n : { "Firma1.gdb", "leer.gdb", "aFirma.GDB", "notes.txt" })
        home.writeFile(std::string("db/") + n, "x");
    fs::create_directories(db / "ordner.gdb");
    QStringList got = listed();
    // Byte order would put "F" before "a"; ignoring case, aFirma.GDB comes first. The text file,
    // the folder ordner.gdb and leer.gdb are left out, so two names and eight empty fields remain.
    EXPECT_EQ(got.mid(0, 3), (QStringList { "aFirma.GDB", "Firma1.gdb", "" }));
    EXPECT_EQ(got.count(QString()), 8);

    for (int i = 0; i < 12; ++i)
        home.writeFile("db/M" + std::to_string(10 + i) + ".gdb", "x");
    home.writeFile("db/VorlageLEER2.GDB", "x");
    got = listed();
    EXPECT_EQ(got.first(), QStringLiteral("aFirma.GDB"));
    EXPECT_EQ(got[1], QStringLiteral("Firma1.gdb"));
    // M10 to M21 and the two older names make 14 candidates for ten fields, so the list ends at
    // M17. leer.gdb would have sorted in just before M10.gdb.
    EXPECT_EQ(got[2], QStringLiteral("M10.gdb"));
    EXPECT_EQ(got[9], QStringLiteral("M17.gdb"));
    EXPECT_FALSE(got.join(",").contains("LEER", Qt::CaseInsensitive));

    // no database folder: all fields empty
    home.writeSettings("[PARVELIN]\nPathDatabase=\n");
    EXPECT_EQ(listed().count(QString()), 10);
}

TEST_F(ProtocolFixture, NewCopiesTheTemplateOnlyForPlainNewNames)
{
    auto r = ask("?NEW", QStringLiteral("neu.GDB"));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->commandIs("!NEW"));
    EXPECT_EQ(r->text(TGuardianRecord::NameOrResult), QStringLiteral("SUCCESS"));
    EXPECT_EQ(r->text(TGuardianRecord::Path), QString::fromStdString(db.string() + "/"));
    EXPECT_EQ(testing_support::TempDir::readFile(db / "neu.GDB"), "TEMPLATE");

    // Its content differs from the template, so an overwrite would show. geheim.GDB lies one level
    // above db, where "../geheim.GDB" points.
    home.writeFile("db/bestand.gdb", "KUNDENDATEN");
    home.writeFile("geheim.GDB", "outside");
    struct Case
    {
        QString name;
    };
    // Covers path separators of both kinds, names already taken, an empty name or stem, a wrong
    // ending, a double dot and a control character. Each must still get a reply, with FAILED in
    // it.
    const QString failing[] = { "../x.GDB", "a/b.GDB", "bestand.gdb", "neu.GDB", "", ".GDB", "x.txt", "a\\b.GDB",
        "..GDB", QString::fromUtf8("x\x01.GDB"), "../geheim.GDB" };
    for (const QString& name : failing) {
        auto f = ask("?NEW", name);
        ASSERT_TRUE(f) << name.toStdString();
        EXPECT_EQ(f->text(TGuardianRecord::NameOrResult), QStringLiteral("FAILED")) << name.toStdString();
    }
    EXPECT_EQ(testing_support::TempDir::readFile(db / "bestand.gdb"), "KUNDENDATEN");
    EXPECT_EQ(testing_support::TempDir::readFile(home / "geheim.GDB"), "outside");
    EXPECT_FALSE(fs::exists(home / "x.GDB"));
    EXPECT_FALSE(fs::exists(db / "a"));
    // Counting the entries also finds a stray file under a name that the checks above do not look
    // for.
    std::size_t files = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(db))
        ++files;
    EXPECT_EQ(files, 2u); // neu.GDB and bestand.gdb

    // ".FDB" is accepted too; without the template nothing is written
    EXPECT_EQ(ask("?NEW", "zwei.fdb")->text(TGuardianRecord::NameOrResult), QStringLiteral("SUCCESS"));
    fs::remove(tpl / "Parvelin.gdb");
    EXPECT_EQ(ask("?NEW", "drei.GDB")->text(TGuardianRecord::NameOrResult), QStringLiteral("FAILED"));
    EXPECT_FALSE(fs::exists(db / "drei.GDB"));
}

TEST_F(ProtocolFixture, ServiceAndStartThroughTheDirectBackend)
{
    auto r = ask("?SERVICE");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->commandIs("!SERVICE"));
    EXPECT_EQ(r->resultFlag(), 1); // installed (the program exists), though stopped

    r = ask("?START");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->resultFlag(), 1);
    // 0 stands for running here, and 255 for not running after the stop below.
    EXPECT_EQ(IsServiceRunningNT(DBServerService), 0);
    EXPECT_EQ(ask("?START")->resultFlag(), 1); // already running
    EXPECT_EQ(StopServiceNT(DBServerService), 0);
    EXPECT_EQ(IsServiceRunningNT(DBServerService), 255);

    home.writeSettings("[DatabaseServer]\nServiceControl=direct\n[MorvikDBServer]\nCommand=/no/such/server\n");
    EXPECT_EQ(ask("?SERVICE")->resultFlag(), 0);
    EXPECT_EQ(ask("?START")->resultFlag(), 0);
    // The codes tell the causes apart: 253 when the configured program does not exist, 254 when
    // the settings file is gone.
    EXPECT_EQ(StartServiceNT(DBServerService), 253);
    fs::remove(home / "Brenlow.ini");
    EXPECT_EQ(StartServiceNT(DBServerService), 254);
}

TEST(GuardianProtocol, ServerInstallAndNames)
{
    GuardianHome home;
    EXPECT_FALSE(IsServerInstall());
    home.writeSettings("[PARVELIN]\nInstallType=Server\n");
    EXPECT_TRUE(IsServerInstall());
    home.writeSettings("[PARVELIN]\nInstallType=CLIENT\n");
    EXPECT_FALSE(IsServerInstall());

    struct Case
    {
        const char* name;
        bool ok;
    };
    // A leading space, tab or no-break space (C2 A0 in UTF-8) is refused, while a space inside the
    // name or before the ending passes. DEL and the C1 controls U+0081 and U+009D are refused, but
    // a letter such as ü is fine. The ending must come last, so x.GDB.txt fails.
    const Case cases[] = { { "neu.GDB", true }, { "Neu.gdb", true }, { "x.FDB", true }, { "a b.GDB", true },
        { "../x.GDB", false }, { "a/b.GDB", false }, { "x.GDB.txt", false }, { ".GDB", false }, { "a..GDB", false },
        { "", false }, { " neu.GDB", false }, { "\tneu.GDB", false }, { "\xc2\xa0neu.GDB", false },
        { "ne\nu.GDB", false }, { "neu\x7f.GDB", false }, { "neu\xc2\x81.GDB", false }, { "neu\xc2\x9d.GDB", false },
        { "neu .GDB", true }, { "M\xc3\xbcller.GDB", true } };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidNewDatabaseName(QString::fromUtf8(c.name)), c.ok) << c.name;

    // as they arrive in a request: Windows-1252 bytes, the undefined ones as C1 controls
    for (const char* raw : { " neu.GDB", "neu\x81.GDB", "neu\x8d.GDB" }) {
        TGuardianRecord r;
        // Set as raw bytes, so that text() has to decode them as it would those of a client.
        r.setRawText(TGuardianRecord::NameOrResult, QByteArray(raw));
        EXPECT_FALSE(IsValidNewDatabaseName(r.text(TGuardianRecord::NameOrResult))) << raw;
    }
}
