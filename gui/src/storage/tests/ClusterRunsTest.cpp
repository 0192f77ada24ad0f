// File search by masks and the byte runs of files on a mounted volume (the test's temp
// folder stands in for the volume root; runs come from FIEMAP and are compared with
// filefrag -v).
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/storage/tests/Tools.h"
#include "gui/src/storage/windows_system/CNativeFileSystem.h"
#include "platform/native/NtFile.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace windows_system;
using namespace storage_test;
using basement::CUString;

namespace {

// The length is taken from the string object rather than from a terminator, and a null buffer
// gives empty text.
std::u16string Text(const CUString& s)
{
    return s.Buffer ? std::u16string(s.Buffer, s.GetLengthInChars()) : u"";
}

TEST(FileSearch, MaskToNtPatternTable)
{
    struct Case
    {
        const char16_t* mask;
        const char16_t* pattern;
    };
    // A star before a dot becomes '<', a question mark becomes '>', and a dot before '*' or '?'
    // becomes a double quote. The mask "*.*" is a case of its own and turns into a plain star, so
    // that names without a dot match too.
    const Case cases[] = {
        { u"*.*", u"*" },
        { u"*.txt", u"<.txt" },
        { u"a?.b", u"a>.b" },
        { u"*.", u"<." },
        { u"a.?", u"a\">" },
        { u"a.*", u"a\"*" },
        { u"pagefile.sys", u"pagefile.sys" },
    };
    // The conversion needs no open volume.
    CNativeFileSystem f;
    for (const auto& c : cases) {
        CUString mask(c.mask);
        UNICODE_STRING out {};
        f.MaskToNtPattern(mask, &out);
        // Length counts bytes, so half of it is the number of UTF-16 units.
        EXPECT_EQ(std::u16string(out.Buffer, out.Length / 2), std::u16string(c.pattern))
            << Text(CUString(c.mask)).size();
    }
    // matching of the converted patterns, case-insensitive
    struct MatchCase
    {
        const char16_t* pattern;
        const char16_t* name;
        bool match;
    };
    // '<' runs up to the last dot, so "a.b.txt" fits "<.txt" and "a.txt.bak" does not. '>' takes
    // one character or, before a dot, none: "a1.b" and "a.b" fit, "a12.b" does not. The double
    // quote stands for a dot or the end of the name, which lets "a" fit.
    const MatchCase matches[] = {
        { u"*", u"anything.at.all", true },
        { u"<.txt", u"a.txt", true },
        { u"<.txt", u"A.TXT", true },
        { u"<.txt", u"a.b.txt", true },
        { u"<.txt", u"a.txt.bak", false },
        { u"<.txt", u"txt", false },
        { u"a>.b", u"a1.b", true },
        { u"a>.b", u"a.b", true },
        { u"a>.b", u"a12.b", false },
        { u"a\"*", u"a.x", true },
        { u"a\"*", u"a", true },
        { u"pagefile.sys", u"PageFile.SYS", true },
    };
    for (const auto& m : matches)
        EXPECT_EQ(native::IsNameInExpression(m.pattern, m.name), m.match)
            << basement::ToUtf8(m.pattern) << " ~ " << basement::ToUtf8(m.name);
}

TEST(FileSearch, FindFilesWithMasks)
{
    testing_support::TempDir dir("h4find");
    for (const char* n :
        { "a.txt", "b.TXT", "readme", "x.tar.gz", "a1.b", "sub/c.txt", "sub/deeper/d.txt", ".hidden/e.txt" })
        dir.writeFile(n, "x");
    CNativeFileSystem f;
    // Reduces each result to its last path component and sorts the names, as a directory listing
    // has no fixed order. Results use backslashes; for a name without one, npos + 1 is 0 and the
    // whole string stays.
    auto names = [&](const char16_t* mask, bool recursive) {
        CUString m(mask);
        std::vector<CUString> result;
        EXPECT_EQ(f.FindFiles(m, CUString(dir.path().u16string().c_str()), recursive, result), 0u);
        std::vector<std::string> out;
        for (auto& r : result) {
            std::string s = basement::ToUtf8(r);
            out.push_back(s.substr(s.rfind('\\') + 1));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    using V = std::vector<std::string>;
    // The search ignores case, so b.TXT is found as well.
    EXPECT_EQ(names(u"*.txt", false), (V { "a.txt", "b.TXT" }));
    EXPECT_EQ(names(u"*.txt", true), (V { "a.txt", "b.TXT", "c.txt", "d.txt" })); // folders starting with '.' stay out
    EXPECT_EQ(names(u"a?.b", false), (V { "a1.b" }));
    // Folders are results too, including "." and "..", and .hidden is listed by name although a
    // recursive search does not enter it. The order is by byte value, which puts a.txt before
    // a1.b.
    EXPECT_EQ(
        names(u"*.*", false), (V { ".", "..", ".hidden", "a.txt", "a1.b", "b.TXT", "readme", "sub", "x.tar.gz" }));
    std::vector<CUString> result;
    CUString mask(u"*.*");
    // A folder that doesn't exist counts as a search without hits: success, an empty list and no
    // error record.
    EXPECT_EQ(f.FindFiles(mask, CUString(u"/no/such/h4/folder"), true, result), 0u);
    EXPECT_TRUE(result.empty());
    EXPECT_FALSE(basement::CErrorInformation::GetInstance().IsSet());
}

TEST(FileSearch, SortAndMergeTable)
{
    struct Case
    {
        ByteRunList in;
        ByteRunList out;
    };
    // Each pair is start and length. In the first case sorting puts 0 in front, its end 4096 meets
    // the next start, and 4096 + 8192 gives one run of 12288. In the fourth, 100 + 10 meets 110
    // and makes length 15, while the gaps before 100 and 200 keep the other runs apart.
    const Case cases[] = {
        { { { 4096, 8192 }, { 0, 4096 } }, { { 0, 12288 } } }, // adjacent runs merge
        { { { 0, 0 }, { 4096, 10 } }, { { 4096, 10 } } }, // a run of length 0 with a later neighbour goes
        { { { 0, 10 }, { 0, 20 } }, { { 0, 20 } } }, // equal starts: the earlier goes
        { { { 0, 10 }, { 100, 10 }, { 110, 5 }, { 200, 1 } }, { { 0, 10 }, { 100, 15 }, { 200, 1 } } },
        { {}, {} },
    };
    for (const auto& c : cases) {
        // The merge works in place, so it gets a copy of the constant input.
        ByteRunList runs = c.in;
        SortAndMergeRuns(runs);
        EXPECT_EQ(runs, c.out);
    }
}

// writes two files in turns, syncing each piece, so that their blocks interleave
void WriteInterleaved(const std::string& a, const std::string& b, int pieces)
{
    std::mt19937 rng(5);
    std::string piece(16384, '\0');
    int fa = open(a.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int fb = open(b.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int i = 0; i < pieces; ++i) {
        for (int fd : { fa, fb }) {
            for (auto& c : piece)
                c = static_cast<char>(rng());
            (void)!write(fd, piece.data(), piece.size());
            // File systems with delayed allocation choose blocks only when data is written out.
            // Without a sync after each piece, each file could end up in one extent and the test
            // would lose its fragmented case.
            fsync(fd);
        }
    }
    close(fa);
    close(fb);
}

// filefrag -v -s: the extents in bytes, merged the same way
ByteRunList FilefragRuns(const std::string& path)
{
    ToolResult r = RunTool({ "filefrag", "-s", "-v", path });
    ByteRunList runs;
    unsigned long long blockSize = 0;
    // filefrag gives extents in blocks; the size of a block comes from its summary line, "blocks
    // of 4096 bytes".
    NumberAfter(r.output, "blocks of ", blockSize);
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        unsigned ext;
        unsigned long long l0, l1, p0, p1, len;
        // Only extent lines fill all six fields, so headings and the summary drop out. With
        // 4096-byte blocks, "0: 0.. 3: 100.. 103: 4:" becomes start 409600 and length 16384.
        if (std::sscanf(line.c_str(), " %u: %llu.. %llu: %llu.. %llu: %llu:", &ext, &l0, &l1, &p0, &p1, &len) == 6)
            runs.push_back({ p0 * blockSize, len * blockSize });
    }
    // Extents that touch on disk are joined, so the list can be compared with the volume's merged
    // runs.
    SortAndMergeRuns(runs);
    return runs;
}

// Besides the exit code, the extent table's column heading must be there, as the run parser
// depends on that table.
bool FiemapWorks(const std::string& path)
{
    ToolResult r = RunTool({ "filefrag", "-s", "-v", path });
    return r.exitCode == 0 && r.output.find("physical_offset") != std::string::npos;
}

TEST(FileClusterRuns, RunsEqualFilefrag)
{
    if (!HaveTool("filefrag"))
        GTEST_SKIP() << "e2fsprogs missing";
    testing_support::TempDir dir("h4runs");
    std::filesystem::create_directories(dir / "deep" / "er");
    std::string fragA = (dir / "frag.dat").string(), fragB = (dir / "deep" / "er" / "other.bin").string();
    WriteInterleaved(fragA, fragB, 8);
    if (!FiemapWorks(fragA))
        GTEST_SKIP() << "the temp folder's file system has no FIEMAP";
    // a sparse file: data, a hole, data
    std::string holed = (dir / "holed.dat").string();
    {
        // Writes 8 KiB at offset 0 and 8 KiB at 1 MiB. The space between is never written and gets
        // no blocks; the sync makes sure the written parts have theirs before they are mapped.
        int fd = open(holed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string data(8192, 'h');
        (void)!pwrite(fd, data.data(), data.size(), 0);
        (void)!pwrite(fd, data.data(), data.size(), 1 << 20);
        fsync(fd);
        close(fd);
    }
    // Matches none of the masks, so its blocks must not turn up in any group.
    dir.writeFile("skip.txt", std::string(9000, 's'));

    CNativeFileSystem volume;
    ASSERT_EQ(volume.Open(dir.path().u16string().c_str(), native::SYNCHRONIZE | native::FILE_LIST_DIRECTORY, 7,
                  native::FILE_DIRECTORY_FILE | native::FILE_SYNCHRONOUS_IO_NONALERT),
        0u);
    // With an offset of zero, run starts can be compared directly with filefrag's physical
    // offsets.
    EXPECT_EQ(volume.GetDataAreaOffset(), 0u);

    MaskList fragMasks = { CUString(u"*.dat") }, binMasks = { CUString(u"other.bin") }, noMasks;
    ByteRunList fragRuns, binRuns, noRuns;
    CSearchResult g1, g2, g3;
    // A group only points to its masks and to the list that receives its runs, so both must live
    // until the call is over.
    g1.masks = &fragMasks, g1.runs = &fragRuns;
    g2.masks = &binMasks, g2.runs = &binRuns;
    // A group without masks must come back empty rather than match everything.
    g3.masks = &noMasks, g3.runs = &noRuns;
    SearchResultList groups = { &g1, &g2, &g3 };
    ASSERT_EQ(volume.GetFileClusterRuns(groups), 0u);

    ByteRunList expectDat = FilefragRuns(fragA);
    ByteRunList holes = FilefragRuns(holed);
    ASSERT_EQ(holes.size(), 2u); // the hole adds no run
    EXPECT_EQ(holes[0].length, 8192u);
    expectDat.insert(expectDat.end(), holes.begin(), holes.end());
    // Both .dat files belong to the same group, so their runs share one list. Blocks of the two
    // files that happen to touch are merged there, and the expected list needs the same treatment.
    SortAndMergeRuns(expectDat);
    // Only a note, because block placement is up to the file system and the comparison is valid
    // for a single extent too.
    if (FilefragRuns(fragA).size() < 2)
        std::printf("note: the interleaved file did not fragment on this file system\n");
    EXPECT_EQ(fragRuns, expectDat);
    EXPECT_EQ(binRuns, FilefragRuns(fragB)); // found in a sub-folder
    EXPECT_TRUE(noRuns.empty());
}

struct CancelClient : basement::CCommunicate
{
    // The nonzero answer is the request to cancel.
    int32_t Notify(int32_t, int32_t, int32_t, int32_t, const basement::WCHAR*) override { return 1; }
    int32_t Request(int32_t, const basement::WCHAR*, basement::WCHAR*, uint32_t*) override { return 0; }
};

TEST(FileClusterRuns, CancelAtTheFirstNotification)
{
    testing_support::TempDir dir("h4cancel");
    dir.writeFile("a.dat", "x");
    CNativeFileSystem volume;
    ASSERT_EQ(volume.Open(dir.path().u16string().c_str(), native::SYNCHRONIZE | native::FILE_LIST_DIRECTORY, 7,
                  native::FILE_DIRECTORY_FILE | native::FILE_SYNCHRONOUS_IO_NONALERT),
        0u);
    MaskList masks = { CUString(u"*.dat") };
    ByteRunList runs;
    CSearchResult g;
    g.masks = &masks, g.runs = &runs;
    SearchResultList groups = { &g };
    CancelClient client;
    auto& relay = basement::CCommuncation::GetInstance();
    auto& record = basement::CErrorInformation::GetInstance();
    // Relay and record are shared by the process, so a cancel or an error left by an earlier test
    // is cleared first.
    relay.ResetCancel();
    record.Reset();
    relay.SetClient(&client, false);
    // An ASSERT that failed here would leave the test with the relay still pointing to the local
    // client. EXPECT lets the lines below detach it and clear the cancel.
    EXPECT_EQ(volume.GetFileClusterRuns(groups), native::STATUS_UNSUCCESSFUL);
    relay.SetClient(nullptr, false);
    relay.ResetCancel();
    EXPECT_EQ(record.GetModule(), 2);
    EXPECT_EQ(record.GetCode(), 6);
    // Nothing is delivered although a.dat matches the mask.
    EXPECT_TRUE(runs.empty());
    record.Reset();
}

} // namespace

namespace {

// Runs cover whole clusters, so the joined bytes are cut to the file's size: 5000 bytes in
// 1024-byte blocks are read as 5120. A short read ends the loop, and the shorter result then fails
// the caller's comparison.
std::string ReadRuns(const std::string& img, const ByteRunList& runs, size_t limit)
{
    std::string bytes;
    int fd = open(img.c_str(), O_RDONLY);
    for (const auto& r : runs) {
        std::string piece(r.length, '\0');
        if (pread(fd, piece.data(), piece.size(), static_cast<off_t>(r.start)) != static_cast<ssize_t>(piece.size()))
            break;
        bytes += piece;
    }
    close(fd);
    if (bytes.size() > limit)
        bytes.resize(limit);
    return bytes;
}

// one group per file name; the runs, read from the image in order, give the file back
void ExpectRunsHoldFiles(const std::string& img, const std::vector<std::pair<std::string, std::string>>& files,
    std::vector<ByteRunList>* allRuns = nullptr)
{
    CNativeFileSystem volume;
    ASSERT_EQ(volume.Open(Wide(img).c_str(), native::GENERIC_READ | native::SYNCHRONIZE, 7, 0x60), 0u);
    // The vectors get their full size up front, because the groups keep pointers to their elements
    // and later growth would move them.
    std::vector<MaskList> masks(files.size());
    std::vector<ByteRunList> runs(files.size());
    std::vector<CSearchResult> groups(files.size());
    SearchResultList list;
    for (size_t i = 0; i < files.size(); ++i) {
        // The mask is a bare file name, so the search also has to find a file in a sub-folder.
        masks[i] = { CUString(Wide(files[i].first).c_str()) };
        groups[i].masks = &masks[i];
        groups[i].runs = &runs[i];
        list.push_back(&groups[i]);
    }
    ASSERT_EQ(volume.GetFileClusterRuns(list), 0u);
    for (size_t i = 0; i < files.size(); ++i) {
        ASSERT_FALSE(runs[i].empty()) << files[i].first;
        // Joining the runs in list order gives the content back only if the file's clusters ascend
        // on disk, as the list is ordered by start.
        EXPECT_EQ(ReadRuns(img, runs[i], files[i].second.size()), files[i].second) << img << " " << files[i].first;
    }
    if (allRuns)
        *allRuns = runs;
}

// Returns each file's bare name with its content, while the files themselves go below tree in dir.
// The fixed seed keeps the content the same on each run.
std::vector<std::pair<std::string, std::string>> TestFiles(const testing_support::TempDir& dir)
{
    std::mt19937 rng(3);
    std::vector<std::pair<std::string, std::string>> files;
    const size_t sizes[] = { 5000, 70000, 300001 };
    int n = 0;
    std::filesystem::create_directories(dir / "tree" / "sub");
    for (size_t s : sizes) {
        std::string data(s, '\0');
        for (auto& c : data)
            c = static_cast<char>(rng());
        std::string name = "file" + std::to_string(n++) + ".bin";
        // n has already been raised for the name, so 2 means the second file: file1.bin goes into
        // sub, the others into the root.
        std::string rel = n == 2 ? "sub/" + name : name;
        std::ofstream((dir / "tree" / rel).string(), std::ios::binary) << data;
        files.emplace_back(name, data);
    }
    return files;
}

TEST(FileClusterRuns, UnmountedExtVolume)
{
    if (!HaveTool("mkfs.ext4") || !HaveTool("debugfs"))
        GTEST_SKIP() << "e2fsprogs missing";
    testing_support::TempDir dir("h4inext");
    auto files = TestFiles(dir);
    std::string img = (dir / "e.img").string();
    ASSERT_EQ(RunTool({ "truncate", "-s", "32M", img }).exitCode, 0);
    ASSERT_EQ(RunTool({ "mkfs.ext4", "-q", "-F", "-b", "1024", "-d", (dir / "tree").string(), img }).exitCode, 0);
    std::vector<ByteRunList> runs;
    ExpectRunsHoldFiles(img, files, &runs);
    // and the blocks debugfs lists for the big one
    ToolResult blocks = RunTool({ "debugfs", "-R", "blocks /file2.bin", img });
    // Drops the tool's version line, which would otherwise stop the number parsing below at once.
    std::istringstream in(blocks.output.substr(blocks.output.find('\n') + 1));
    ByteRunList expect;
    unsigned long long b;
    // Each block becomes a run of 1024 bytes, and merging joins neighbours. The file's 300001
    // bytes take 293 blocks.
    while (in >> b)
        expect.push_back({ b * 1024, 1024 });
    SortAndMergeRuns(expect);
    EXPECT_EQ(runs[2], expect);
}

TEST(FileClusterRuns, UnmountedFatVolume)
{
    if (!HaveTool("mkfs.fat") || !HaveTool("mcopy"))
        GTEST_SKIP() << "dosfstools or mtools missing";
    testing_support::TempDir dir("h4infat");
    auto files = TestFiles(dir);
    // 70000 KiB are 140000 sectors. Four per cluster leave fewer than 35000 clusters, in the FAT16
    // range, and one per cluster gives far more than the 65525 where FAT32 begins.
    for (auto [bits, clusterSectors] : { std::pair { "16", "4" }, std::pair { "32", "1" } }) {
        std::string img = (dir / (std::string("f") + bits + ".img")).string();
        ASSERT_EQ(RunTool({ "mkfs.fat", "-C", "-F", bits, "-s", clusterSectors, img, "70000" }).exitCode, 0);
        ASSERT_EQ(RunTool({ "mcopy", "-s", "-i", img, (dir / "tree" / "file0.bin").string(),
                              (dir / "tree" / "file2.bin").string(), (dir / "tree" / "sub").string(), "::/" })
                      .exitCode,
            0);
        ExpectRunsHoldFiles(img, files);
    }
}

TEST(FileClusterRuns, UnmountedNtfsVolume)
{
    if (!HaveTool("mkntfs") || !HaveTool("ntfscp"))
        GTEST_SKIP() << "ntfs-3g missing";
    testing_support::TempDir dir("h4inntfs");
    auto files = TestFiles(dir);
    std::string img = (dir / "n.img").string();
    ASSERT_EQ(RunTool({ "truncate", "-s", "24M", img }).exitCode, 0);
    ASSERT_EQ(RunTool({ "mkntfs", "-F", "-Q", "-q", img }).exitCode, 0);
    // All files go to the volume's root; only the source path of file1.bin has sub. Even the
    // smallest, 5000 bytes, is too large to be stored inside its MFT record, so each file has
    // clusters to report.
    for (const auto& f : files)
        ASSERT_EQ(
            RunTool({ "ntfscp", "-f", img,
                        (dir / "tree" / (f.first == "file1.bin" ? "sub/" + f.first : f.first)).string(), f.first })
                .exitCode,
            0);
    ExpectRunsHoldFiles(img, files);
}

} // namespace
