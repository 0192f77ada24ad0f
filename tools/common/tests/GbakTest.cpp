#include "tools/common/uToolsCommon.h"

#include "testing/TempDir.h"
#include "testing/TestEnv.h"
#include "velmaro/core/routines/MyStringRoutines.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace tools;

namespace {

struct GbakFixture : ::testing::Test
{
    testing_support::ProgramFolder p;
    TToolsCommon tool { TToolKind::Backup };
    // Members are initialised in the order of their declaration, so p has to stay above this line.
    std::string record = (p / "record.txt").string();
    const TDatenbankZugang access { "PARVELIN", "geheim-123" };

    void SetUp() override
    {
        setenv("FAKE_GBAK_RECORD", record.c_str(), 1);
        // A short interval lets the progress callback run several times during one start; the
        // progress test needs at least three calls.
        tool.pollIntervalMs = 20;
    }
    void TearDown() override
    {
        // The variables belong to the whole process and would otherwise reach later tests.
        unsetenv("FAKE_GBAK_RECORD");
        unsetenv("FAKE_GBAK_MODE");
    }
    // Returns false both when the program does not start and when it ends with an error. The flag
    // and the output are cleared first because tests call this several times on the same tool, and
    // the result of the previous run would otherwise show through.
    bool run(const char* mode, const QString& target, bool measure = false)
    {
        setenv("FAKE_GBAK_MODE", mode, 1);
        tool.gbakFailed = false;
        tool.gbakOutput.clear();
        const QStringList args { "-B", "srv/5143:/db/FIRMA1.GDB", target };
        if (!tool.StartGbak(QString::fromStdString(testing_support::PathFromEnv("FAKE_GBAK")), args,
                QString::fromStdString(p.str()), access))
            return false;
        return tool.WaitForGbak(target, measure);
    }
};

} // namespace

TEST_F(GbakFixture, FailureIsSeenByOutputAndExitCode)
{
    EXPECT_FALSE(run("fail", "/tmp/unused.bak"));
    EXPECT_TRUE(tool.gbakFailed);
    // both lines, in the order the two output streams delivered them, without the last line break
    const QString text = tool.GbakFehlerText();
    EXPECT_TRUE(text.contains("gbak: ERROR:Unable to complete network request to host \"srv\"."));
    EXPECT_TRUE(text.contains("gbak:Exiting before completion due to errors"));
    EXPECT_EQ(text.count("\r\n"), 1);
    EXPECT_FALSE(text.endsWith("\r\n"));

    EXPECT_FALSE(run("silent", "/tmp/unused.bak"));
    EXPECT_EQ(tool.GbakFehlerText(), "Das Programm tools_fake_gbak endete mit dem Code 3.");

    EXPECT_FALSE(run("crash", "/tmp/unused.bak"));
    EXPECT_TRUE(tool.gbakFailed);
    EXPECT_FALSE(tool.GbakFehlerText().isEmpty());

    // a program that cannot be started is a failure too
    tool.gbakFailed = false;
    // No file "gbak" was made in this folder. The flag is reset by hand because run(), which does
    // so otherwise, is not used here and the crash before left it set.
    EXPECT_FALSE(tool.StartGbak(QString::fromStdString((p / "gbak").string()), {}, {}, access));
    EXPECT_TRUE(tool.gbakFailed);
}

TEST_F(GbakFixture, SuccessWithProgressAndCredentialsOnlyInTheEnvironment)
{
    const QString target = QString::fromStdString((p / "FIRMA1.bak").string());
    QList<qint64> sizes;
    tool.onWaitProgress = [&](qint64 s) { sizes << s; };
    EXPECT_TRUE(run("ok", target, true));
    EXPECT_FALSE(tool.gbakFailed);
    EXPECT_TRUE(tool.gbakOutput.isEmpty());
    EXPECT_GE(sizes.size(), 3);
    // Sizes may repeat between two passes, which is_sorted allows, but they must not shrink.
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));

    const std::string rec = testing_support::TempDir::readFile(record);
    // The whole record is compared, so an additional argument, such as one with the password,
    // would fail here.
    EXPECT_EQ(rec,
        "arg:-B\narg:srv/5143:/db/FIRMA1.GDB\narg:" + target.toStdString() + "\nuser:PARVELIN\npassword:geheim-123\n");

    // without measuring, each pass is one step
    sizes.clear();
    EXPECT_TRUE(run("ok", target, false));
    EXPECT_FALSE(sizes.isEmpty());
    // -1 tells the callback that a pass took place without a measured size.
    EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](qint64 s) { return s == -1; }));

    // unattended: no progress at all
    sizes.clear();
    tool.unattended = true;
    EXPECT_TRUE(run("ok", target, true));
    EXPECT_TRUE(sizes.isEmpty());
}

// gbak inherits none of the tool's open files (the engine's database files and locks among
// them): it sees only its standard descriptors and what it opens itself
TEST_F(GbakFixture, GbakInheritsNoOpenFileOfTheTool)
{
    const std::string gehalten = p.writeFile("FIRMA1.GDB", "x").string();
    const int fd = ::open(gehalten.c_str(), O_RDWR); // as the engine opens it: inherited
    // Rules out a failed open (-1) and the numbers 0 to 2, which the child receives in any case.
    ASSERT_GE(fd, 3);
    EXPECT_TRUE(run("fds", QString::fromStdString((p / "FIRMA1.bak").string())));
    ::close(fd);
    const std::string rec = testing_support::TempDir::readFile(record);
    EXPECT_NE(rec.find("password:"), std::string::npos) << rec;
    EXPECT_EQ(rec.find(gehalten), std::string::npos) << rec;
}

TEST_F(GbakFixture, FindGbakPrefersTheServerFolder)
{
    QString work;
    auto make = [&](const char* rel) {
        auto f = p.writeFile(rel, "#!/bin/sh\n");
        // writeFile alone does not promise an executable file, so the owner's rights are set here.
        std::filesystem::permissions(f, std::filesystem::perms::owner_all);
        return QString::fromStdString(f.string());
    };
    const QString local = make("gbak");
    EXPECT_EQ(tool.FindGbak(&work), local);
    EXPECT_EQ(work, QString::fromStdString(p.str()));
    // The copy in the program folder is still there, so this shows which one wins when both exist.
    // The working folder follows the program that was found.
    const QString server = make("DB-Server/bin/gbak");
    EXPECT_EQ(tool.FindGbak(&work), server);
    EXPECT_EQ(work, QString::fromStdString((p / "DB-Server/bin").string()));
}

TEST(ToolsAccess, FromTheProtectedSettingsWithDefaults)
{
    testing_support::ProgramFolder p;
    TToolsCommon t(TToolKind::Backup);
    t.settingsFileName = "velmaro.ini";
    // Asked before velmaro.ini is written below, so the default login comes back.
    auto z = t.DatenbankZugang();
    EXPECT_EQ(z.user, "PARVELIN");
    EXPECT_EQ(z.password, "Kw9zNam");

    // The password is encrypted with the program folder as second argument, and the same folder
    // holds the settings file. The second call on the same object must return the plain text, so
    // the login is not kept from the first call.
    const QString sealed = PasswordVerschluesseln("s3cret", QString::fromStdString(p.str()));
    p.writeFile(
        "velmaro.ini", "[Database Server]\nProgramUser=SICHERUNG\nProgramPassword=" + sealed.toStdString() + "\n");
    z = t.DatenbankZugang();
    EXPECT_EQ(z.user, "SICHERUNG");
    EXPECT_EQ(z.password, "s3cret");
}
