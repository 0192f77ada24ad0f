// The format library on image files with the real tools, and its argument vectors through a
// fake tool that records them.
#include "platform/fmifs/Library.h"
#include "platform/rtl/Utf.h"
#include "testing/FixtureDisk.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace {

using fmifs::Library;
using native::NTSTATUS;
using native::STATUS_INVALID_PARAMETER;
using native::STATUS_SUCCESS;
using testing_support::TempDir;

// What one or more library calls reported. The vectors grow with each call, so a test assigns {}
// before a call whose reports it wants to see alone; done stays -1 when no verdict came.
struct Seen
{
    std::vector<std::string> lines;
    std::vector<uint32_t> percents;
    int done = -1;
};
// The way from the context-free callback to the running test's fixture. It is set in SetUp and
// cleared in TearDown, so Record may only be called in between.
Seen* g_seen = nullptr;

// The argument's type depends on the command, hence the casts. Text and numbers are copied at
// once, so nothing here relies on the library's buffers after the call.
bool Record(uint32_t command, uint32_t, void* argument)
{
    if (command == fmifs::CommandProgress)
        g_seen->percents.push_back(*static_cast<uint32_t*>(argument));
    else if (command == fmifs::CommandDone)
        g_seen->done = *static_cast<uint8_t*>(argument);
    else if (command == fmifs::CommandOutput)
        g_seen->lines.push_back(static_cast<fmifs::TextOutput*>(argument)->text);
    return true;
}

class FmifsTest : public ::testing::Test
{
protected:
    void SetUp() override { g_seen = &seen; }
    void TearDown() override { g_seen = nullptr; }

    // Makes a sparse file of mib << 20 bytes, so 40 gives 41943040. Opening the stream cuts an
    // existing file to nothing first, so a name used again starts as zeros, without the signatures
    // of an earlier file system.
    std::string Blank(const std::string& name, uint64_t mib)
    {
        const std::string path = (dir / name).string();
        std::ofstream(path).close();
        std::filesystem::resize_file(path, mib << 20);
        return path;
    }

    TempDir dir { "fmifs" };
    Seen seen;
    Library library;
};

// Runs a command line through the shell and returns its output. The added 2>&1 belongs to the last
// command of the line only; earlier ones need their own redirection. When popen fails, code keeps
// the caller's value, so callers preset it.
std::string Shell(const std::string& command, int* code = nullptr)
{
    std::string out;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        const int status = pclose(pipe);
        if (code)
            *code = WEXITSTATUS(status);
    }
    return out;
}

// Reads a byte range of an image. The result has the asked length in any case: what a short read
// does not fill stays NUL.
std::string Bytes(const std::string& path, uint64_t at, uint64_t length)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(at));
    std::string data(length, '\0');
    in.read(data.data(), std::streamsize(length));
    return data;
}

std::u16string W(const std::string& s)
{
    return rtl::utf16FromUtf8(s);
}

TEST_F(FmifsTest, FormatsEachFileSystemTheToolsThenAccept)
{
    struct Case
    {
        std::u16string fs;
        uint64_t mib;
        std::u16string label;
        uint32_t cluster;
        std::string blkid; // expected in blkid -p's output
        std::string checker; // exits 0 on the new volume
    };
    // The FAT rows let the volume size pick the variant: 15 MiB must give FAT16 and 2 MiB FAT12.
    // The FAT32 row has 40 MiB in 512-byte clusters, about 80000 of them, above the 65525 or so
    // that FAT32 needs. The UDF label goes beyond Latin-1 with the euro sign.
    const std::vector<Case> cases = {
        { u"FAT32", 40, u"DATEN", 512, "TYPE=\"vfat\"", "fsck.fat -n" },
        { u"FAT", 15, u"KLEIN", 0, "VERSION=\"FAT16\"", "fsck.fat -n" },
        { u"FAT", 2, u"", 0, "VERSION=\"FAT12\"", "fsck.fat -n" },
        { u"NTFS", 20, u"SYS", 4096, "TYPE=\"ntfs\"", "ntfsfix -n" },
        { u"EXT4", 16, u"linux-daten", 0, "TYPE=\"ext4\"", "e2fsck -fn" },
        { u"EXT2", 8, u"alt", 1024, "TYPE=\"ext2\"", "e2fsck -fn" },
        { u"UDF", 16, u"Archiv \u00e4\u20ac", 2048, "TYPE=\"udf\"", "udfinfo" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rtl::utf8FromUtf16(c.fs));
        const std::string file = Blank("v.img", c.mib);
        // Drops the reports of the previous row, otherwise front() and back() below could belong
        // to different runs.
        seen = {};
        ASSERT_EQ(
            library.FormatEx(W(file), fmifs::MediaFixed, c.fs, c.label, true, c.cluster, &Record), STATUS_SUCCESS);
        EXPECT_EQ(seen.done, 1) << testing::PrintToString(seen.lines);
        ASSERT_FALSE(seen.percents.empty());
        EXPECT_EQ(seen.percents.front(), 0u);
        EXPECT_EQ(seen.percents.back(), 100u);
        const std::string probe = Shell("blkid -p " + file);
        EXPECT_NE(probe.find(c.blkid), std::string::npos) << probe;
        if (!c.label.empty()) {
            // the value form, as the probe's export form escapes what lies beyond ASCII
            EXPECT_EQ(Shell("blkid -p -s LABEL -o value " + file), rtl::utf8FromUtf16(c.label) + "\n") << probe;
        }
        // Preset to a failure, so a checker that could not be started does not pass as exit code
        // 0.
        int code = -1;
        const std::string check = Shell(c.checker + " " + file, &code);
        EXPECT_EQ(code, 0) << check;
        std::u16string label;
        EXPECT_EQ(library.ReadLabel(W(file), label), STATUS_SUCCESS);
        // This covers the row without a label too: reading it succeeds and gives an empty string.
        EXPECT_EQ(label, c.label);
    }
    // The table's FAT32 row only proves "vfat", which blkid reports for each FAT variant. VERSION
    // tells them apart, here with the cluster size left to the tool.
    const std::string fat32 = Blank("f32.img", 40);
    ASSERT_EQ(library.FormatEx(W(fat32), fmifs::MediaFixed, u"FAT32", u"DATEN", true, 0, &Record), STATUS_SUCCESS);
    EXPECT_NE(Shell("blkid -p " + fat32).find("VERSION=\"FAT32\""), std::string::npos);
    // blkid's type says nothing about the cluster size asked for, so ntfsinfo reads it back from
    // the volume.
    const std::string ntfs = Blank("n.img", 20);
    ASSERT_EQ(library.FormatEx(W(ntfs), fmifs::MediaFixed, u"NTFS", u"", true, 4096, &Record), STATUS_SUCCESS);
    EXPECT_NE(Shell("ntfsinfo -m " + ntfs).find("Cluster Size: 4096"), std::string::npos)
        << Shell("ntfsinfo -m " + ntfs);
}

TEST_F(FmifsTest, FormatsAWindowAndLeavesTheOtherPartitions)
{
    std::string why;
    const std::string disk = testing_support::MbrFixtureDisk(dir, &why);
    // Without the tools or rights to build the fixture disk there is nothing to test, so the
    // reason is shown and the test skipped.
    if (disk.empty())
        GTEST_SKIP() << why;
    const auto& parts = testing_support::MbrFixturePartitions();
    // Partition 1 is the one formatted and partition 2 the witness that must not change. The
    // results are dereferenced unchecked, so the fixture has to contain both numbers.
    const auto& target = *std::find_if(parts.begin(), parts.end(), [](auto& p) { return p.number == 1; });
    const auto& beside = *std::find_if(parts.begin(), parts.end(), [](auto& p) { return p.number == 2; });
    // Starts and lengths are in sectors of 512 bytes: a partition at sector 2048 begins at byte
    // 1048576.
    const std::string before = Bytes(disk, beside.startSector * 512, beside.sectors * 512);
    const std::string table = Bytes(disk, 0, 512);

    ASSERT_EQ(library.FormatEx(W(disk + ":1"), fmifs::MediaFixed, u"EXT4", u"NEU", true, 0, &Record), STATUS_SUCCESS);
    EXPECT_EQ(seen.done, 1) << testing::PrintToString(seen.lines);
    std::u16string label;
    EXPECT_EQ(library.ReadLabel(W(disk + ":1"), label), STATUS_SUCCESS);
    EXPECT_EQ(label, u"NEU");
    EXPECT_TRUE(Bytes(disk, beside.startSector * 512, beside.sectors * 512) == before);
    // Sector 0 holds the MBR partition table, so this also shows that formatting leaves the
    // partition's type entry as it was.
    EXPECT_TRUE(Bytes(disk, 0, 512) == table);
    // blkid probes just the window here: -O is its byte offset in the disk and -S its length in
    // bytes. Without them it would look at the disk as a whole.
    const std::string probe = Shell("blkid -p -O " + std::to_string(target.startSector * 512) + " -S "
        + std::to_string(target.sectors * 512) + " " + disk);
    EXPECT_NE(probe.find("TYPE=\"ext4\""), std::string::npos) << probe;
    // the tools' lines name the window, not the copy worked on
    ASSERT_EQ(library.FormatEx(W(disk + ":1"), fmifs::MediaFixed, u"FAT", u"", true, 0, &Record), STATUS_SUCCESS);
    // Cleared after the format, so the lines examined below come from the check alone.
    seen = {};
    ASSERT_EQ(library.Chkdsk(W(disk + ":1"), u"FAT", false, false, false, false, &Record), STATUS_SUCCESS);
    bool named = false;
    for (const std::string& line : seen.lines) {
        EXPECT_EQ(line.find("fmifs-work-"), std::string::npos) << line;
        // One line with the window's name is enough, while the copy's name must be missing from
        // all of them.
        named = named || line.find(disk + ":1") != std::string::npos;
    }
    EXPECT_TRUE(named) << testing::PrintToString(seen.lines);
}

// a FAT volume whose first FAT was overwritten, an ext4 volume with one inode freed and one
// whose inode bitmap was cleared
TEST_F(FmifsTest, CheckFindsDamageAndRepairMendsIt)
{
    struct Case
    {
        std::u16string fs;
        std::string checker;
        std::function<void(const std::string&)> damage;
    };
    const std::vector<Case> cases = {
        { u"FAT", "fsck.fat -n",
            [](const std::string& file) {
                // the first FAT starts after the reserved sectors (4 with mkfs.fat -R 4)
                std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
                // Byte 2048 is sector 4, where the first FAT begins. The 1024 bytes of junk spoil
                // its first two sectors and leave the second FAT intact, so the two copies differ
                // and a repair has a good one to work from.
                f.seekp(4 * 512);
                const std::string junk(1024, '\x5a');
                f.write(junk.data(), std::streamsize(junk.size()));
            } },
        { u"EXT4", "e2fsck -fn",
            [](const std::string& file) {
                // Inodes below 11 are reserved in ext4 and lost+found takes 11, so the file
                // written during setup gets 12. Freeing it marks the inode unused while the
                // directory entry still points to it.
                const std::string out = Shell("debugfs -w -R 'freei <12>' " + file);
                (void)out;
            } },
        { u"EXT4", "e2fsck -fn",
            [](const std::string& file) {
                // the first group's inode bitmap block, zeroed
                const std::string at = Shell(
                    "dumpe2fs " + file + " 2>/dev/null | sed -n 's/^ *Inode bitmap at \\([0-9]*\\).*/\\1/p' | head -1");
                const std::string size = Shell("dumpe2fs -h " + file + " 2>/dev/null | sed -n 's/^Block size: *//p'");
                // A failed ASSERT in a lambda leaves only the lambda. The test then goes on with
                // an undamaged volume and stops at the "damage was not seen" check. Here it also
                // keeps stoull from throwing on empty text.
                ASSERT_FALSE(at.empty());
                ASSERT_FALSE(size.empty());
                std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
                // dumpe2fs gives a block number, so it is multiplied by the block size: block 33
                // with 1024-byte blocks starts at byte 33792.
                f.seekp(std::streamoff(std::stoull(at) * std::stoull(size)));
                const std::string zero(std::stoull(size), '\0');
                f.write(zero.data(), std::streamsize(zero.size()));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rtl::utf8FromUtf16(c.fs));
        const std::string file = Blank("c.img", 16);
        if (c.fs == u"FAT") {
            // A file on the volume gives the FAT a cluster chain that can be damaged. "ok" is
            // printed only after mcopy succeeded, which in turn needs the volume made by mkfs.fat.
            ASSERT_EQ(Shell("mkfs.fat -F 16 -R 4 -n CHK " + file + " >/dev/null; echo hi > " + dir.str()
                          + "/a.txt; mcopy -i " + file + " " + dir.str() + "/a.txt ::A.TXT && echo ok"),
                "ok\n");
        } else {
            ASSERT_EQ(Shell("mke2fs -q -t ext4 -F " + file + " && debugfs -w -R 'write /etc/hostname h' " + file
                          + " >/dev/null 2>&1 && echo ok"),
                "ok\n");
        }
        c.damage(file);
        int code = 0;
        Shell(c.checker + " " + file, &code);
        // The tool itself has to see the damage first, otherwise the library's verdict below would
        // prove nothing.
        ASSERT_NE(code, 0) << "the damage was not seen";
        const std::string damaged = TempDir::readFile(file);

        seen = {};
        ASSERT_EQ(library.Chkdsk(W(file), c.fs, false, false, false, false, &Record), STATUS_SUCCESS);
        // The status and the verdict are separate: STATUS_SUCCESS says that the checker ran, done
        // 0 that it found the volume faulty.
        EXPECT_EQ(seen.done, 0);
        // the checker's own lines, its name among them
        const std::string tool = c.checker.substr(0, c.checker.find(' '));
        EXPECT_TRUE(std::any_of(seen.lines.begin(), seen.lines.end(), [&tool](const std::string& line) {
            return line.find(tool) != std::string::npos;
        })) << testing::PrintToString(seen.lines);
        EXPECT_TRUE(TempDir::readFile(file) == damaged) << "a check-only run wrote";

        seen = {};
        ASSERT_EQ(library.Chkdsk(W(file), c.fs, true, false, false, false, &Record), STATUS_SUCCESS);
        EXPECT_EQ(seen.done, 1) << testing::PrintToString(seen.lines);
        // Asks the tool directly once more, so the repair is confirmed without relying on the
        // library's own verdict.
        const std::string after = Shell(c.checker + " " + file, &code);
        EXPECT_EQ(code, 0) << after;
    }
}

TEST_F(FmifsTest, LabelsAreSetAndReadBack)
{
    const std::string ntfs = Blank("n.img", 16);
    ASSERT_EQ(library.FormatEx(W(ntfs), fmifs::MediaFixed, u"NTFS", u"", true, 0, &Record), STATUS_SUCCESS);
    // The umlaut and the euro sign lie beyond ASCII, so this label survives only if the tool runs
    // in a UTF-8 locale and the text is converted correctly both ways.
    const std::u16string wanted = u"Sicherung \u00fc\u20ac";
    ASSERT_EQ(library.SetLabel(W(ntfs), wanted, &Record), STATUS_SUCCESS) << testing::PrintToString(seen.lines);
    std::u16string label;
    ASSERT_EQ(library.ReadLabel(W(ntfs), label), STATUS_SUCCESS);
    EXPECT_EQ(label, wanted);
    EXPECT_EQ(Shell("blkid -s LABEL -o value " + ntfs), rtl::utf8FromUtf16(wanted) + "\n");
    // A leading dash is refused when an NTFS label is set, although FormatEx accepts one such as
    // "-x y", where it follows -L as that option's value.
    EXPECT_EQ(library.SetLabel(W(ntfs), u"-f", &Record), STATUS_INVALID_PARAMETER);
    // 129 units are one more than an NTFS label can hold. The read afterwards shows that both
    // refusals left the earlier label in place.
    EXPECT_EQ(library.SetLabel(W(ntfs), std::u16string(129, u'x'), &Record), STATUS_INVALID_PARAMETER);
    ASSERT_EQ(library.ReadLabel(W(ntfs), label), STATUS_SUCCESS);
    EXPECT_EQ(label, wanted);

    const std::string fat = Blank("f.img", 16);
    ASSERT_EQ(library.FormatEx(W(fat), fmifs::MediaFixed, u"FAT", u"ALT", true, 0, &Record), STATUS_SUCCESS);
    // Twelve characters, one more than the eleven of a FAT label.
    EXPECT_EQ(library.SetLabel(W(fat), u"ZWOELFZEICHE", &Record), STATUS_INVALID_PARAMETER);
    // A label that looks like an option with its value must arrive as plain text. The read below
    // would show a different label if the tool had parsed it.
    EXPECT_EQ(library.SetLabel(W(fat), u"-n NEU", &Record), STATUS_SUCCESS);
    ASSERT_EQ(library.ReadLabel(W(fat), label), STATUS_SUCCESS);
    EXPECT_EQ(label, u"-n NEU");

    const std::string ext = Blank("e.img", 8);
    ASSERT_EQ(library.FormatEx(W(ext), fmifs::MediaFixed, u"EXT2", u"a", true, 0, &Record), STATUS_SUCCESS);
    // Exactly 16 bytes, the most an ext label holds; the next one has 17 and is refused.
    EXPECT_EQ(library.SetLabel(W(ext), u"sechzehn-zeichen", &Record), STATUS_SUCCESS);
    EXPECT_EQ(library.SetLabel(W(ext), u"siebzehn-zeichen!", &Record), STATUS_INVALID_PARAMETER);
    // Nine characters would pass a limit of 16 if units were counted. Each takes two bytes in
    // UTF-8, and the bytes decide.
    EXPECT_EQ(library.SetLabel(W(ext), u"\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc", &Record),
        STATUS_INVALID_PARAMETER); // 18 bytes
    ASSERT_EQ(library.ReadLabel(W(ext), label), STATUS_SUCCESS);
    EXPECT_EQ(label, u"sechzehn-zeichen");

    // UDF: 126 Latin-1 characters, or 63 when one lies above them
    const std::string udf = Blank("u.img", 16);
    ASSERT_EQ(library.FormatEx(W(udf), fmifs::MediaFixed, u"UDF", u"alt", true, 0, &Record), STATUS_SUCCESS);
    ASSERT_EQ(library.SetLabel(W(udf), u"Sicherung \u00fc\u20ac", &Record), STATUS_SUCCESS)
        << testing::PrintToString(seen.lines);
    EXPECT_EQ(Shell("blkid -s LABEL -o value " + udf), rtl::utf8FromUtf16(u"Sicherung \u00fc\u20ac") + "\n");
    // 64 euro signs are one over the limit of 63 for text above Latin-1, though far below the 126
    // that apply to Latin-1 alone.
    EXPECT_EQ(library.SetLabel(W(udf), std::u16string(64, u'\u20ac'), &Record), STATUS_INVALID_PARAMETER);
    ASSERT_EQ(library.ReadLabel(W(udf), label), STATUS_SUCCESS);
    EXPECT_EQ(label, u"Sicherung \u00fc\u20ac");
}

// a fake tool in place of every real one records its arguments
class FakeToolTest : public FmifsTest
{
protected:
    // The base class comes first, as it connects g_seen. The folder made here later serves as the
    // whole search path of a ToolRunner, so the installed tools are out of reach.
    void SetUp() override
    {
        FmifsTest::SetUp();
        fake = (dir / "bin").string();
        std::filesystem::create_directories(fake);
        for (const char* tool : { "mkfs.fat", "mkntfs", "mkudffs", "mke2fs", "fsck.fat", "ntfsfix", "e2fsck",
                 "fatlabel", "ntfslabel", "e2label", "udflabel" }) {
            const std::string path = fake + "/" + tool;
            // The script appends its bare name and then each argument on a line of its own, so a
            // label with a space, such as "-x y", still shows as one argument. It prints a
            // percentage and its environment and exits with the code stored in the exit file.
            // Apart from the shell it needs only built-in commands, since its PATH holds nothing
            // but the fake tools.
            std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"${0##*/}\" \"$@\" >> " << dir.str()
                                << "/argv\necho \"50%\"\necho \"LC_ALL=$LC_ALL PATH=$PATH\"\nread code < " << dir.str()
                                << "/exit\nexit $code\n";
            // ToolRunner::Find passes over files that are not executable.
            chmod(path.c_str(), 0755);
        }
        volume = Blank("v.img", 4);
        // The script reads this file on each run, so a test can change the result of later runs by
        // writing it again.
        dir.writeFile("exit", "0\n");
    }
    // Returns the lines recorded since the last call and deletes the record. No file gives an
    // empty vector, which therefore means that no tool ran in between.
    std::vector<std::string> Argv()
    {
        std::vector<std::string> args;
        std::ifstream in(dir / "argv");
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
        std::filesystem::remove(dir / "argv");
        return args;
    }
    std::string fake, volume;
};

TEST_F(FakeToolTest, ArgumentVectorsAndRefusals)
{
    Library fakes { fmifs::ToolRunner(fake) };
    struct Case
    {
        std::u16string fs, label;
        uint32_t cluster;
        bool quick;
        NTSTATUS status;
        std::vector<std::string> argv; // the volume path follows
    };
    // A cluster size is given in bytes but passed in the tool's own unit: 4096 becomes 8 sectors
    // for mkfs.fat and stays 4096 for mkntfs. Cluster 0 and an empty label leave their options
    // out, and quick adds -Q for NTFS. The refused rows have unknown file systems, labels one
    // character too long, and cluster sizes that are no power of two (3000) or outside the range
    // of the file system.
    const std::vector<Case> cases = {
        { u"FAT32", u"DATEN", 4096, true, STATUS_SUCCESS, { "mkfs.fat", "-F", "32", "-n", "DATEN", "-s", "8", "--" } },
        { u"FAT", u"", 0, true, STATUS_SUCCESS, { "mkfs.fat", "-F", "16", "--" } },
        { u"NTFS", u"-x y", 4096, true, STATUS_SUCCESS,
            { "mkntfs", "-Q", "-L", "-x y", "-c", "4096", "-F", "-p", "0", "-H", "255", "-S", "63" } },
        { u"NTFS", u"a", 0, false, STATUS_SUCCESS, { "mkntfs", "-L", "a", "-F", "-p", "0", "-H", "255", "-S", "63" } },
        { u"UDF", u"Disk", 2048, true, STATUS_SUCCESS, { "mkudffs", "--label=Disk", "--blocksize=2048", "--" } },
        { u"EXT4", u"L", 4096, true, STATUS_SUCCESS,
            { "mke2fs", "-q", "-t", "ext4", "-L", "L", "-b", "4096", "-F", "--" } },
        { u"EXT2", u"", 0, true, STATUS_SUCCESS, { "mke2fs", "-q", "-t", "ext2", "-F", "--" } },
        { u"CDFS", u"", 0, true, STATUS_INVALID_PARAMETER, {} },
        { u"", u"", 0, true, STATUS_INVALID_PARAMETER, {} },
        { u"FAT", u"ZWOELFZEICHE", 0, true, STATUS_INVALID_PARAMETER, {} },
        { u"NTFS", std::u16string(129, u'n'), 0, true, STATUS_INVALID_PARAMETER, {} },
        { u"EXT4", u"siebzehn-zeichen!", 0, true, STATUS_INVALID_PARAMETER, {} },
        { u"FAT", u"", 3000, true, STATUS_INVALID_PARAMETER, {} },
        { u"FAT", u"", 256, true, STATUS_INVALID_PARAMETER, {} },
        { u"NTFS", u"", 131072, true, STATUS_INVALID_PARAMETER, {} },
        { u"EXT4", u"", 512, true, STATUS_INVALID_PARAMETER, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rtl::utf8FromUtf16(c.fs + u" " + c.label));
        seen = {};
        EXPECT_EQ(fakes.FormatEx(W(volume), fmifs::MediaFixed, c.fs, c.label, c.quick, c.cluster, &Record), c.status);
        std::vector<std::string> argv = c.argv;
        // Refused rows keep an empty vector, so the comparison below demands that no tool was
        // started for them.
        if (!argv.empty())
            argv.push_back(volume);
        EXPECT_EQ(Argv(), argv);
        if (c.status == STATUS_SUCCESS) {
            EXPECT_EQ(seen.done, 1);
            // The 50 comes from the script's "50%" line; 0 and 100 are the library's own start and
            // end.
            EXPECT_EQ(seen.percents, (std::vector<uint32_t> { 0, 50, 100 }));
            // The second output line carries the tool's environment. PATH must be the runner's
            // search path and not that of the test process.
            EXPECT_EQ(seen.lines.at(1), "LC_ALL=C.UTF-8 PATH=" + fake);
        } else {
            // A refusal is told by the status alone, without a done command.
            EXPECT_EQ(seen.done, -1);
        }
    }
    // a missing root, a folder, a floppy code other than the two
    EXPECT_EQ(fakes.FormatEx(u"", fmifs::MediaFixed, u"FAT", u"", true, 0, &Record), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(fakes.FormatEx(W(dir.str()), fmifs::MediaFixed, u"FAT", u"", true, 0, &Record), STATUS_INVALID_PARAMETER);
    // 3 is neither MediaFixed (12) nor MediaFloppy (8).
    EXPECT_EQ(fakes.FormatEx(W(volume), 3, u"FAT", u"", true, 0, &Record), STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(Argv().empty());
    EXPECT_FALSE(fakes.EnableVolumeCompression(W(volume), 1));
}

TEST_F(FakeToolTest, CheckRunsTheRepairThenTheReadOnlyRunThatDecides)
{
    Library fakes { fmifs::ToolRunner(fake) };
    struct Case
    {
        std::u16string fs;
        bool fix, verbose, onlyIfDirty;
        std::vector<std::vector<std::string>> runs;
    };
    // With fix the repairing run comes first and the read-only run second, and verbose adds -v to
    // both. onlyIfDirty takes the f out of e2fsck's -fn, so that a clean volume is left unchecked.
    const std::vector<Case> cases = {
        { u"FAT", false, false, false, { { "fsck.fat", "-n", "--" } } },
        { u"FAT32", true, true, false, { { "fsck.fat", "-a", "-w", "-v", "--" }, { "fsck.fat", "-n", "-v", "--" } } },
        { u"NTFS", true, false, false, { { "ntfsfix" }, { "ntfsfix", "-n" } } },
        { u"EXT", true, false, false, { { "e2fsck", "-fp", "--" }, { "e2fsck", "-fn", "--" } } },
        { u"EXT4", false, false, true, { { "e2fsck", "-n", "--" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rtl::utf8FromUtf16(c.fs));
        seen = {};
        ASSERT_EQ(fakes.Chkdsk(W(volume), c.fs, c.fix, c.verbose, c.onlyIfDirty, false, &Record), STATUS_SUCCESS);
        std::vector<std::string> expected;
        // Taken by value, because the volume path is added to each run before it is compared.
        for (auto run : c.runs) {
            run.push_back(volume);
            expected.insert(expected.end(), run.begin(), run.end());
        }
        // All runs append to the same record, so this checks their order as well as their
        // arguments.
        EXPECT_EQ(Argv(), expected);
        EXPECT_EQ(seen.done, 1);
    }
    // the read-only run decides
    dir.writeFile("exit", "1\n");
    seen = {};
    ASSERT_EQ(fakes.Chkdsk(W(volume), u"FAT", true, false, false, false, &Record), STATUS_SUCCESS);
    EXPECT_EQ(seen.done, 0);
    // Empties the record of these two runs, so the last check of the test sees only what the
    // refused calls started.
    Argv();
    // UDF can be formatted and labelled but not checked, and it is refused with the same status as
    // the unknown name below.
    EXPECT_EQ(fakes.Chkdsk(W(volume), u"UDF", false, false, false, false, &Record), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(fakes.Chkdsk(W(volume), u"CDFS", false, false, false, false, &Record), STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(Argv().empty());
}

} // namespace
