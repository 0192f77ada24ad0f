// Saving settings where the disk is full, the folder allows no new file or the file belongs to
// another user.
#include "platform/rtl/FileReplace.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/IniFile.h"

#include "testing/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testing_support::TempDir;

namespace {

QString q(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

// files of this process cannot grow past `bytes` while it lives (a full disk, as far as
// writing goes)
class SizeLimit
{
public:
    explicit SizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = old_;
        r.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ~SizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_ {};
    void (*oldHandler_)(int) = nullptr;
};

constexpr uid_t kNobody = 65534;

// runs the save as a user who may write the file but not create files in its folder (a
// folder of another owner); as root in a child process under the user nobody
bool saveInForeignFolder(rtl::IniFile& ini, const std::filesystem::path& dir, std::optional<rlim_t> limit)
{
    const auto file = std::filesystem::path(ini.path().toStdString());
    if (::geteuid() != 0) {
        std::filesystem::permissions(dir, std::filesystem::perms(0555));
        std::optional<SizeLimit> l;
        if (limit)
            l.emplace(*limit);
        const bool ok = ini.save();
        std::filesystem::permissions(dir, std::filesystem::perms(0755));
        return ok;
    }
    std::filesystem::permissions(dir, std::filesystem::perms(0755));
    std::filesystem::permissions(file, std::filesystem::perms(0666));
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        std::optional<SizeLimit> l;
        if (limit)
            l.emplace(*limit);
        ::_exit(ini.save() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not run as nobody";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string settingsWithKeys(int n)
{
    std::string s = "[Grid]\r\n";
    for (int i = 0; i < n; ++i)
        s += "Column" + std::to_string(i) + "=Breite 120, sichtbar\r\n";
    return s;
}

TEST(FileReplace, AFailedSaveLeavesTheOldFile)
{
    const struct
    {
        const char* name;
        bool foreignFolder;
        bool fullDisk;
        int valueLength; // of the changed value; the old one has 18 characters
        bool saved;
    } cases[] = {
        { "new file renamed over the old", false, false, 500, true },
        { "full disk", false, true, 500, false },
        { "foreign folder, longer content", true, false, 500, true },
        { "foreign folder, shorter content", true, false, 1, true },
        { "foreign folder and full disk", true, true, 500, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        const std::string before = settingsWithKeys(1001);
        const auto path = t.writeFile("Grid.INI", before);
        rtl::IniFile ini(q(path));
        ini.writeString("Grid", "Column500", QString(c.valueLength, QLatin1Char('x')));
        const QByteArray after = ini.toBytes();

        std::optional<rlim_t> limit;
        if (c.fullDisk)
            limit = rlim_t(before.size() + 16);
        bool ok;
        if (c.foreignFolder) {
            ok = saveInForeignFolder(ini, t.path(), limit);
        } else {
            std::optional<SizeLimit> l;
            if (limit)
                l.emplace(*limit);
            ok = ini.save();
        }
        EXPECT_EQ(ok, c.saved);
        const std::string now = TempDir::readFile(path);
        const std::string want = c.saved ? after.toStdString() : before;
        EXPECT_TRUE(now == want) << now.size() << " bytes instead of " << want.size();
    }
}

TEST(FileReplace, AFailureTellsWhy)
{
    TempDir t;
    QString why;
    EXPECT_FALSE(rtl::replaceFileContent(q(t / "no-folder" / "a.txt"), "x", &why));
    EXPECT_EQ(why, QString::fromLocal8Bit(std::strerror(ENOENT)));
}

TEST(FileReplace, InPlaceNeedsAnExistingFile)
{
    TempDir t;
    EXPECT_FALSE(rtl::rewriteInPlace(q(t / "missing.ini"), "x"));
    EXPECT_FALSE(rtl::rewriteInPlace(q(t.path()), "x"));
    const auto p = t.writeFile("a.ini", "old content");
    EXPECT_TRUE(rtl::rewriteInPlace(q(p), "new"));
    EXPECT_EQ(TempDir::readFile(p), "new");
}

// the files of a folder, so that a test sees a temporary file left behind
std::vector<std::string> filesIn(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::filesystem::path& p)
{
    struct stat st
    {
    };
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// the replace that the registry, the system layer and the letter table use: the new content
// with its mode and nothing beside it, or on any failure the old file and nothing beside it
TEST(AtomicFile, ReplacesWhollyOrNotAtAll)
{
    const std::string before = settingsWithKeys(200);
    const std::string after = settingsWithKeys(300);
    const struct
    {
        const char* name;
        bool existing;
        mode_t mode;
        rtl::Flush flush;
        bool fullDisk;
        int error; // 0: replaced
    } cases[] = {
        { "new file", false, 0644, rtl::Flush::Yes, false, 0 },
        { "replaced, owner only", true, 0600, rtl::Flush::Yes, false, 0 },
        { "replaced without flush", true, 0640, rtl::Flush::No, false, 0 },
        { "new file, mode of a new file", false, rtl::kNewFileMode, rtl::Flush::Yes, false, 0 },
        { "full disk", true, 0644, rtl::Flush::Yes, true, EFBIG },
    };
    const mode_t umaskBefore = ::umask(077); // the mode is exact, whatever the umask
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        const auto path = t / "hive.reg";
        if (c.existing)
            t.writeFile("hive.reg", before);
        int err;
        {
            std::optional<SizeLimit> l;
            if (c.fullDisk)
                l.emplace(rlim_t(before.size()));
            err = rtl::ReplaceFile(path.string(), after, c.mode, c.flush);
        }
        EXPECT_EQ(err, c.error);
        EXPECT_EQ(filesIn(t.path()), std::vector<std::string> { "hive.reg" }) << "a temporary file was left";
        const std::string now = TempDir::readFile(path);
        EXPECT_TRUE(now == (c.error ? before : after)) << now.size() << " bytes";
        if (!c.error) {
            EXPECT_EQ(modeOf(path), c.mode == rtl::kNewFileMode ? 0600u : c.mode); // 0666 less the umask
        }
    }
    ::umask(umaskBefore);
}

TEST(AtomicFile, FailuresLeaveTheTargetAndTellTheError)
{
    TempDir t;
    // a folder that does not exist: nothing made
    EXPECT_EQ(rtl::ReplaceFile((t / "none" / "a.txt").string(), "x", 0644), ENOENT);
    // a folder in the way of the target: it stays, the temporary file goes
    std::filesystem::create_directory(t / "busy");
    t.writeFile("busy/inside", "kept");
    EXPECT_EQ(rtl::ReplaceFile((t / "busy").string(), "x", 0644), EISDIR);
    EXPECT_EQ(filesIn(t.path()), std::vector<std::string> { "busy" });
    EXPECT_EQ(TempDir::readFile(t / "busy" / "inside"), "kept");
}

TEST(AtomicFile, PublishesAFinishedFile)
{
    TempDir t;
    const auto target = t.writeFile("book.xlsx", "old book");
    const auto finished = t.writeFile("book.xlsx.part", "new book");
    EXPECT_EQ(rtl::ModeOf((t / "none").string(), 0604), 0604u);
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    EXPECT_EQ(rtl::PublishFile(finished.string(), target.string(), rtl::ModeOf(target.string(), 0644)), 0);
    EXPECT_EQ(TempDir::readFile(target), "new book");
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(filesIn(t.path()), std::vector<std::string> { "book.xlsx" });
    // nothing finished: the target stays
    EXPECT_EQ(rtl::PublishFile(finished.string(), target.string(), 0640), ENOENT);
    EXPECT_EQ(TempDir::readFile(target), "new book");
}

// the answer of work done as the user nobody (the tests run as root): in a child process
// without root's groups, its answer passed back as the exit code; 255 when the child could not
// become nobody
int asNobody(const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0
            || ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(255);
        ::_exit(work() & 0xff);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 254;
}

struct Owner
{
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

Owner ownerOf(const std::filesystem::path& p)
{
    struct stat st
    {
    };
    ::stat(p.c_str(), &st);
    return { st.st_uid, st.st_gid, st.st_mode & 07777 };
}

// A shared folder that everybody may write (mode 0777) holds a settings file. Whoever saves
// over it must be allowed to write the file itself, and the file keeps its owner and mode: the
// rename alone would let any user take over another's read-only file.
TEST(AtomicFile, AFileIsReplacedOnlyByWhoMayWriteItAndKeepsItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    const struct
    {
        const char* name;
        uid_t owner;
        mode_t mode;
        bool byNobody; // else by root
        int error; // of the replace
        bool saved; // the settings writer, which rewrites in place where the replace cannot
    } cases[] = {
        { "read-only file of root, saved by another user", 0, 0444, true, EACCES, false },
        { "root's file that others may write, saved by another user", 0, 0666, true, EPERM, true },
        { "another user's file, saved by root", kNobody, 0640, false, 0, true },
        { "own read-only file of the user", kNobody, 0444, true, EACCES, false },
        { "own file of the user", kNobody, 0600, true, 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        std::filesystem::permissions(t.path(), std::filesystem::perms(0777));
        const auto path = t.writeFile("Velmaro.ini", "[Global]\r\nWert=alt\r\n");
        ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const auto run = [&](const std::function<int()>& work) { return c.byNobody ? asNobody(work) : work(); };

        const int err = run([&] {
            return rtl::ReplaceFile(path.string(), "[Global]\r\nWert=neu\r\n", rtl::ModeOf(path.string(), 0644));
        });
        EXPECT_EQ(err, c.error) << std::strerror(err);
        EXPECT_EQ(TempDir::readFile(path), c.error ? "[Global]\r\nWert=alt\r\n" : "[Global]\r\nWert=neu\r\n");
        EXPECT_EQ(filesIn(t.path()), std::vector<std::string> { "Velmaro.ini" }) << "a temporary file was left";

        // the settings writer: saved, or refused with the reason its caller shows
        const int saved = run([&] {
            rtl::IniFile ini(q(path));
            ini.writeString("Global", "Wert", "neuer");
            QString why;
            if (rtl::replaceFileContent(ini.path(), ini.toBytes(), &why))
                return 0;
            return why == QString::fromLocal8Bit(std::strerror(EACCES)) ? 1 : 2;
        });
        EXPECT_EQ(saved, c.saved ? 0 : 1);
        const std::string now = TempDir::readFile(path);
        EXPECT_EQ(now.find("Wert=neuer") != std::string::npos, c.saved) << now;
        const Owner o = ownerOf(path);
        EXPECT_EQ(o.uid, c.owner);
        EXPECT_EQ(o.gid, c.owner);
        EXPECT_EQ(o.mode, c.mode);
    }
}

} // namespace
