#include "platform/imgmount/fat/FatVolume.h"
#include "platform/imgmount/tests/FatImages.h"
#include "platform/rtl/Endian.h"
#include "testing/HostFacilities.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>

using namespace imgmount::fat;
using testing_support::TempDir;

namespace {

// the entry at a path ("Ordner/Unterordner/tief.txt"), listing each folder on the way; 0,
// ENOENT or the error of a listing
int Find(const Volume& volume, const std::string& path, Entry& found)
{
    found = volume.Root();
    size_t at = 0;
    while (at < path.size()) {
        const size_t end = std::min(path.find('/', at), path.size());
        std::vector<Entry> entries;
        if (const int error = volume.List(found, entries))
            return error;
        const auto it = std::find_if(
            entries.begin(), entries.end(), [&](const Entry& e) { return e.name == path.substr(at, end - at); });
        if (it == entries.end())
            return ENOENT;
        found = *it;
        at = end + 1;
    }
    return 0;
}

// a file's bytes, read in steps that cross clusters and stretches of them
int ReadAll(const Volume& volume, const Entry& file, std::string& content)
{
    std::vector<imgmount::fat::Run> runs;
    if (const int error = volume.DataOf(file, runs))
        return error;
    constexpr size_t kStep = 777;
    content.clear();
    for (;;) {
        char buffer[kStep];
        size_t read = 0;
        if (const int error = volume.Read(file, runs, content.size(), kStep, buffer, read))
            return error;
        if (read == 0)
            return 0;
        content.append(buffer, read);
    }
}

std::string Sha256(const std::string& bytes)
{
    return testing_support::RunTool({ "sha256sum" }, bytes).output.substr(0, 64);
}

bool HaveFatTools()
{
    return testing_support::HaveTool("mkfs.fat") && testing_support::HaveTool("mcopy")
        && testing_support::HaveTool("sha256sum");
}

class FatVolumeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveFatTools())
            GTEST_SKIP() << "needs mkfs.fat (dosfstools), mtools and sha256sum";
    }

    // a fresh volume of the given type
    std::string Image(int bits)
    {
        const std::string image = (dir / ("fat" + std::to_string(bits) + ".img")).string();
        std::string why;
        EXPECT_TRUE(fat_images::Make(bits, image, (dir / "sources").string(), why)) << why;
        return image;
    }

    TempDir dir { "fatvol" };
};

// the first FAT's place in a volume
uint64_t FatOffset(const std::string& image)
{
    std::ifstream in(image, std::ios::binary);
    uint8_t boot[16];
    in.read(reinterpret_cast<char*>(boot), sizeof boot);
    return uint64_t(rtl::GetLe16(boot + 11)) * rtl::GetLe16(boot + 14);
}

void Patch(const std::string& image, uint64_t offset, const std::string& bytes)
{
    std::fstream volume(image, std::ios::in | std::ios::out | std::ios::binary);
    volume.seekp(static_cast<std::streamoff>(offset));
    volume.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Le16(uint32_t value)
{
    uint8_t bytes[2];
    rtl::PutLe16(bytes, static_cast<uint16_t>(value));
    return { reinterpret_cast<const char*>(bytes), sizeof bytes };
}

// where bytes first lie in a volume
uint64_t Where(const std::string& image, const std::string& bytes)
{
    const std::string content = TempDir::readFile(image);
    return content.find(bytes);
}

} // namespace

// Every type as mtools wrote it: long names (with umlauts), short names in the case their flags
// give, the label as no entry, nested folders, the empty and the fragmented file, write times
// as stored.
TEST_F(FatVolumeTest, ReadsWhatMtoolsWrote)
{
    const struct
    {
        const char* path;
        uint32_t size;
        const char* sha256;
        const char* shortName; // as stored, in code page 437
    } cases[] = {
        { "readme.txt", 14, "90a496e645e98b3b5ff40d035366b663f27addd0ebb0dc1617a9a4fdd9be2fcd", "README.TXT" },
        { "NOTES.txt", 8, "1996796e6920de33f644bd2a89ba815e4d13543f215beed758912886c2e6cbbe", "NOTES.TXT" },
        { "Ein langer Dateiname mit Leerzeichen.txt", 5,
            "935cfbd38d0151c8b7e183c10b122c68c0340c678bfaa045def052d73dd1a36f", "EINLAN~1.TXT" },
        { "Größe Übersicht.txt", 18, "a6325b08cc5ed21e64e4924d5696ed78422d00fe45a5369aa402154d9debf9a2",
            "GRÖßEÜ~1.TXT" },
        { "Ordner/Unterordner/tief.txt", 11, "2cedb0f8122ff285da1b293efa7879ccf7910a5f03e67d27ef07e7aea8537b63",
            "TIEF.TXT" },
        { "leer.dat", 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "LEER.DAT" },
        { "davor.bin", 1000, "04a2a26617da9ddbb0b64cec2b6079d2cd760cf70691de063552c06ea8d153e2", "DAVOR.BIN" },
        { "dahinter.bin", 700, "df2e92485d39aca80f939e98a29f00621e4e400fc45b51255d561c60a0b735d6", "DAHINTER.BIN" },
        { "fragmentiert.bin", 5000, "b5eaa690b0bc3b91b693d582ba42e0a4c5eabd8d8d5b3d7bd0e8e602ec950c06",
            "FRAGME~1.BIN" },
    };
    for (const auto& [bits, type] :
        { std::pair { 12, FatType::Fat12 }, std::pair { 16, FatType::Fat16 }, std::pair { 32, FatType::Fat32 } }) {
        SCOPED_TRACE("FAT" + std::to_string(bits));
        std::unique_ptr<Volume> volume;
        ASSERT_EQ(Volume::Open(Image(bits), volume), 0);
        EXPECT_EQ(volume->Type(), type);
        EXPECT_EQ(volume->Label(), fat_images::kLabel);

        // the root holds the files and the folder, not the label, nor the deleted file
        std::vector<Entry> root;
        ASSERT_EQ(volume->List(volume->Root(), root), 0);
        std::set<std::string> names;
        for (const Entry& e : root)
            names.insert(e.name);
        EXPECT_EQ(names,
            (std::set<std::string> { "readme.txt", "NOTES.txt", "Ein langer Dateiname mit Leerzeichen.txt",
                "Größe Übersicht.txt", "Ordner", "leer.dat", "davor.bin", "dahinter.bin", "fragmentiert.bin" }));
        // a folder without its "." and ".."
        Entry folder;
        ASSERT_EQ(Find(*volume, "Ordner", folder), 0);
        EXPECT_TRUE(folder.directory);
        std::vector<Entry> inFolder;
        ASSERT_EQ(volume->List(folder, inFolder), 0);
        ASSERT_EQ(inFolder.size(), 1u);
        EXPECT_EQ(inFolder[0].name, "Unterordner");
        EXPECT_TRUE(inFolder[0].directory);

        for (const auto& c : cases) {
            SCOPED_TRACE(c.path);
            Entry file;
            ASSERT_EQ(Find(*volume, c.path, file), 0);
            EXPECT_FALSE(file.directory);
            EXPECT_EQ(file.size, c.size);
            EXPECT_EQ(file.shortName, c.shortName);
            std::string content;
            ASSERT_EQ(ReadAll(*volume, file, content), 0);
            EXPECT_EQ(Sha256(content), c.sha256);
            // the wall time mtools stored from the source's time in UTC
            const auto& source = *std::find_if(fat_images::Files().begin(), fat_images::Files().end(),
                [&](const fat_images::File& f) { return f.path == c.path; });
            EXPECT_EQ(file.modified.tv_sec, fat_images::UtcSeconds(source.written)) << source.written;
            EXPECT_EQ(file.accessed.tv_sec % 86400, 0) << "an access date without time";
        }

        Entry fragmented;
        ASSERT_EQ(Find(*volume, fat_images::kFragmented, fragmented), 0);
        std::vector<imgmount::fat::Run> runs;
        ASSERT_EQ(volume->DataOf(fragmented, runs), 0);
        EXPECT_GE(runs.size(), 2u) << "the file lies in one stretch: the volume tests no chain";
    }
}

// A boot sector that describes no FAT volume is refused before anything else is read.
TEST_F(FatVolumeTest, RefusesWhatIsNoFatVolume)
{
    const std::string made = Image(16);
    const struct
    {
        const char* what;
        uint64_t offset;
        std::string bytes;
    } cases[] = {
        { "zeros", 0, std::string(512, '\0') },
        { "no bytes per sector", 11, Le16(0) },
        { "three sectors per cluster", 13, std::string(1, '\3') },
        { "a FAT too small for the clusters", 22, Le16(1) },
        { "a media byte of no FAT", 21, std::string(1, '\x12') },
    };
    for (const auto& c : cases) {
        const std::string image = (dir / "refused.img").string();
        std::filesystem::copy_file(made, image, std::filesystem::copy_options::overwrite_existing);
        Patch(image, c.offset, c.bytes);
        std::unique_ptr<Volume> volume;
        EXPECT_EQ(Volume::Open(image, volume), EINVAL) << c.what;
    }
    std::unique_ptr<Volume> volume;
    EXPECT_EQ(Volume::Open((dir / "missing.img").string(), volume), ENOENT);
}

// A chain that loops, leaves the volume, runs into a free cluster or ends before its file,
// and an entry that points outside the volume give EIO; the rest of the volume still reads.
TEST_F(FatVolumeTest, CorruptStructuresGiveIoErrors)
{
    const std::string made = Image(16);
    std::unique_ptr<Volume> clean;
    ASSERT_EQ(Volume::Open(made, clean), 0);
    Entry fragmented, folder;
    ASSERT_EQ(Find(*clean, fat_images::kFragmented, fragmented), 0);
    ASSERT_EQ(Find(*clean, "Ordner", folder), 0);
    std::vector<imgmount::fat::Run> runs;
    ASSERT_EQ(clean->DataOf(fragmented, runs), 0);
    const uint32_t first = fragmented.firstCluster;
    const uint32_t second = runs[0].count > 1 ? first + 1 : runs[1].first;
    const uint64_t fat = FatOffset(made);
    const uint64_t tiefEntry = Where(made, "TIEF    TXT");
    ASSERT_NE(tiefEntry, std::string::npos);

    const struct
    {
        const char* what;
        uint64_t offset;
        std::string bytes;
        const char* path; // the entry that can no longer be read
    } cases[] = {
        { "a chain back to its start", fat + 2 * second, Le16(first), fat_images::kFragmented },
        { "a chain out of the volume", fat + 2 * first, Le16(clean->ClusterCount() + 2), fat_images::kFragmented },
        { "a free cluster in a chain", fat + 2 * first, Le16(0), fat_images::kFragmented },
        { "a chain that ends too soon", fat + 2 * first, Le16(0xFFFF), fat_images::kFragmented },
        { "a folder whose chain never ends", fat + 2 * folder.firstCluster, Le16(folder.firstCluster),
            "Ordner/Unterordner" },
        { "a first cluster out of the volume", tiefEntry + 26, Le16(0xFFF0), "Ordner/Unterordner/tief.txt" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string image = (dir / "corrupt.img").string();
        std::filesystem::copy_file(made, image, std::filesystem::copy_options::overwrite_existing);
        Patch(image, c.offset, c.bytes);
        std::unique_ptr<Volume> volume;
        ASSERT_EQ(Volume::Open(image, volume), 0);
        Entry entry;
        std::string content;
        const int found = Find(*volume, c.path, entry);
        EXPECT_EQ(found == 0 ? ReadAll(*volume, entry, content) : found, EIO);
        ASSERT_EQ(Find(*volume, "readme.txt", entry), 0);
        ASSERT_EQ(ReadAll(*volume, entry, content), 0);
        EXPECT_EQ(content, "Rechnung 4711\n");
    }
}

// A long name whose checksum does not match the short entry after it belongs to another
// (deleted) entry: the short name shows instead.
TEST_F(FatVolumeTest, ALongNameOfAnotherEntryGivesTheShortName)
{
    const std::string image = Image(16);
    // the slot with the first characters lies right before the short entry
    const std::string firstUnits("E\0i\0n\0 \0l\0", 10);
    const uint64_t slot = Where(image, firstUnits) - 1;
    ASSERT_NE(Where(image, firstUnits), std::string::npos);
    std::string checksum = TempDir::readFile(image).substr(slot + 13, 1);
    Patch(image, slot + 13, std::string(1, static_cast<char>(checksum[0] ^ 0x5A)));

    std::unique_ptr<Volume> volume;
    ASSERT_EQ(Volume::Open(image, volume), 0);
    Entry entry;
    EXPECT_EQ(Find(*volume, "Ein langer Dateiname mit Leerzeichen.txt", entry), ENOENT);
    ASSERT_EQ(Find(*volume, "EINLAN~1.TXT", entry), 0);
    EXPECT_EQ(entry.size, 5u);
}
