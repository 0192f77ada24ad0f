// The FAT file system program mounted by the volume mounter as the service runs it, compared
// with what mtools, the outside reader, finds on the same volume.
#include "platform/imgmount/fat/FatMount.h"
#include "platform/imgmount/VolumeMounter.h"
#include "platform/imgmount/tests/FatImages.h"
#include "platform/native/MountTable.h"
#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

using namespace imgmount;
using testing_support::RunTool;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// one entry of a folder as mdir lists it
struct Listed
{
    bool directory = false;
    uint64_t size = 0;
    std::string written; // "YYYY-MM-DD HH:MM"
};

// the entries of a folder of the volume by the names mdir shows (the long one, else the 8.3
// name in its case), without "." and ".."
std::map<std::string, Listed> Mdir(const std::string& image, const std::string& folder, std::string& output)
{
    output = RunTool(fat_images::Mtools("mdir", { "-i", image, "::/" + folder })).output;
    // "readme   txt        14 2026-12-17  18:29 " or "EINLAN~1 TXT         5 2024-02-29  12:00  Ein langer ..."
    static const std::regex line(R"(^(\S+) +(\S*) +(<DIR>|\d+) +(\d{4}-\d\d-\d\d) +(\d+):(\d\d)(?:  (.*))?$)");
    std::map<std::string, Listed> listed;
    size_t at = 0;
    while (at < output.size()) {
        const size_t end = std::min(output.find('\n', at), output.size());
        const std::string text = output.substr(at, end - at);
        at = end + 1;
        std::smatch m;
        std::string trimmed = text;
        while (!trimmed.empty() && trimmed.back() == ' ')
            trimmed.pop_back();
        if (!std::regex_match(trimmed, m, line))
            continue;
        const std::string name = m[7].matched && m[7].length() > 0 ? m[7].str()
            : m[2].length() > 0                                    ? m[1].str() + "." + m[2].str()
                                                                   : m[1].str();
        if (name == "." || name == "..")
            continue;
        Listed l;
        l.directory = m[3] == "<DIR>";
        l.size = l.directory ? 0 : std::stoull(m[3]);
        const int hour = std::stoi(m[5]);
        l.written = m[4].str() + " " + (hour < 10 ? "0" : "") + std::to_string(hour) + ":" + m[6].str();
        listed[name] = l;
    }
    return listed;
}

std::string Utc(time_t seconds)
{
    std::tm fields {};
    gmtime_r(&seconds, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &fields);
    return text;
}

std::string Sha256(const std::string& bytes)
{
    return RunTool({ "sha256sum" }, bytes).output.substr(0, 64);
}

// Compares a folder of the mount with mdir's listing of it and each file with mtype's bytes;
// goes into the subfolders. Returns the files compared.
int CompareFolder(const std::string& image, const std::string& mount, const std::string& folder)
{
    std::string output;
    const std::map<std::string, Listed> expected = Mdir(image, folder, output);
    std::set<std::string> shown;
    for (const auto& e : fs::directory_iterator(mount + "/" + folder))
        shown.insert(e.path().filename().string());
    std::set<std::string> listed;
    for (const auto& [name, l] : expected)
        listed.insert(name);
    EXPECT_EQ(shown, listed) << "mdir ::/" << folder << ":\n" << output;

    int files = 0;
    for (const auto& [name, l] : expected) {
        const std::string path = folder.empty() ? name : folder + "/" + name;
        SCOPED_TRACE(path);
        struct stat st
        {
        };
        if (::stat((mount + "/" + path).c_str(), &st) != 0) {
            ADD_FAILURE() << "not on the mount";
            continue;
        }
        EXPECT_EQ(Utc(st.st_mtime), l.written);
        EXPECT_EQ(st.st_ctime, st.st_mtime);
        EXPECT_EQ(st.st_uid, 0u);
        if (l.directory) {
            EXPECT_EQ(st.st_mode, static_cast<mode_t>(S_IFDIR | 0555));
            files += CompareFolder(image, mount, path);
            continue;
        }
        EXPECT_EQ(st.st_mode, static_cast<mode_t>(S_IFREG | 0444));
        EXPECT_EQ(static_cast<uint64_t>(st.st_size), l.size);
        // mtype's bytes (its output and the file's through sha256sum)
        const testing_support::ToolResult typed = RunTool(fat_images::Mtools("mtype", { "-i", image, "::/" + path }));
        EXPECT_EQ(typed.exitCode, 0) << typed.output;
        EXPECT_EQ(RunTool({ "sha256sum", mount + "/" + path }).output.substr(0, 64), Sha256(typed.output));
        ++files;
    }
    return files;
}

bool HasOption(const std::string& options, const std::string& option)
{
    return ("," + options + ",").find("," + option + ",") != std::string::npos;
}

} // namespace

TEST(FatMount, ShowsTheVolumeAsMtoolsReadsIt)
{
    if (getuid() != 0 || ::access("/dev/fuse", R_OK) != 0)
        GTEST_SKIP() << "needs root and /dev/fuse";
    const char* tool = std::getenv("HALVARD_TEST_FATFS");
    ASSERT_TRUE(tool && *tool) << "HALVARD_TEST_FATFS names the program";
    for (const char* needed : { "mkfs.fat", "mcopy", "mdir", "mtype", "sha256sum" })
        ASSERT_TRUE(testing_support::HaveTool(needed)) << needed;

    for (int bits : { 12, 16, 32 }) {
        SCOPED_TRACE("FAT" + std::to_string(bits));
        TempDir dir("fatmount");
        const std::string image = (dir.path() / "volume.img").string();
        std::string why;
        ASSERT_TRUE(fat_images::Make(bits, image, (dir.path() / "sources").string(), why)) << why;

        // a kernel without FAT: the mounter runs the program
        VolumeMounter::Tools tools;
        tools.kernelTypes = dir.writeFile("filesystems", "\text4\n").string();
        tools.fatfs = tool;
        const std::string folder = (dir.path() / "media/E").string();
        std::string type;
        ASSERT_EQ(VolumeMounter(tools).Mount(image, folder, &type), native::STATUS_SUCCESS);
        EXPECT_EQ(type, "vfat");
        struct Unmounted
        {
            std::string folder;
            ~Unmounted() { VolumeMounter::Unmount(folder); }
        } unmountAtEnd { folder };

        const auto mounts = native::ReadMountTable();
        const auto it
            = std::find_if(mounts.begin(), mounts.end(), [&](const auto& m) { return m.mountPoint == folder; });
        ASSERT_NE(it, mounts.end());
        EXPECT_EQ(it->fsType, fat::kFatMountType);
        // the device is the mount's source, by which letters find it
        EXPECT_EQ(it->source, image);
        for (const char* option : { "ro", "nosuid", "nodev", "noexec" })
            EXPECT_TRUE(HasOption(it->options, option)) << it->options;

        // names, sizes, times and bytes as mtools sees them; the label is no file
        EXPECT_EQ(CompareFolder(image, folder, ""), static_cast<int>(fat_images::Files().size()));
        EXPECT_FALSE(fs::exists(folder + "/" + fat_images::kLabel));
        struct stat st
        {
        };
        ASSERT_EQ(::stat((folder + "/readme.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, fat_images::UtcSeconds("2026-12-17 18:29:58"));

        // "." and ".." as the mount makes them
        std::set<std::string> names;
        if (DIR* d = ::opendir(folder.c_str())) {
            while (const dirent* e = ::readdir(d))
                names.insert(e->d_name);
            ::closedir(d);
        }
        EXPECT_TRUE(names.count(".") && names.count("..")) << names.size();

        // names are found in another case and by their 8.3 name, as on the kernel's mounts
        struct stat alias
        {
        };
        EXPECT_EQ(::stat((folder + "/README.TXT").c_str(), &alias), 0);
        EXPECT_EQ(alias.st_ino, st.st_ino);
        EXPECT_EQ(::stat((folder + "/EINLAN~1.TXT").c_str(), &alias), 0);
        EXPECT_EQ(alias.st_size, 5);

        // nothing writes
        EXPECT_EQ(::open((folder + "/readme.txt").c_str(), O_WRONLY), -1);
        EXPECT_EQ(errno, EROFS);
        EXPECT_EQ(::open((folder + "/neu.txt").c_str(), O_WRONLY | O_CREAT, 0644), -1);
        EXPECT_EQ(errno, EROFS);
        EXPECT_NE(::mkdir((folder + "/Neu").c_str(), 0755), 0);

        EXPECT_EQ(VolumeMounter::Unmount(folder), native::STATUS_SUCCESS);
        EXPECT_FALSE(fs::exists(folder));
    }
}
