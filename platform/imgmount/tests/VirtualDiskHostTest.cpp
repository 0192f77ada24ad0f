#include "platform/imgmount/VirtualDiskHost.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

using namespace imgmount;
using testing_support::TempDir;

TEST(VirtualDiskHost, HandsOutTheLowestFreeNumber)
{
    TempDir dir("imgvd");
    std::unique_ptr<RawFileSource> raw;
    ASSERT_EQ(RawFileSource::Open(dir.writeFile("d", std::string(1000, 'x')).string(), raw), 0u);
    std::shared_ptr<IVirtualDiskSource> source = std::move(raw);
    VirtualDiskHost host;
    EXPECT_EQ(host.Add(source), 1u);
    EXPECT_EQ(host.Add(source), 2u);
    EXPECT_EQ(host.Add(source), 3u);
    EXPECT_TRUE(host.Remove(2));
    EXPECT_FALSE(host.Remove(2));
    EXPECT_EQ(host.Find(2), nullptr);
    EXPECT_EQ(host.Add(source), 2u);
    EXPECT_EQ(host.Numbers(), (std::vector<uint32_t> { 1, 2, 3 }));
    EXPECT_EQ(host.Find(3)->Size(), 1000u);
}

TEST(VirtualDiskHost, NamesOfDiskFiles)
{
    const struct
    {
        const char* name;
        uint32_t number;
    } cases[] = {
        { "disk1", 1 },
        { "disk42", 42 },
        { "disk0", 0 },
        { "disk01", 0 },
        { "disk", 0 },
        { "disk1x", 0 },
        { "Disk1", 0 },
        { "disk-1", 0 },
        { "disk1234567890", 0 },
        { "x", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VirtualDiskHost::NumberOfName(c.name), c.number) << c.name;
    EXPECT_EQ(VirtualDiskHost::FileName(7), "disk7");
}

TEST(RawFileSource, ReadsInsideTheFileOnly)
{
    TempDir dir("imgvd");
    const auto path = dir.writeFile("d", "0123456789");
    RawFileSourceFactory factory;
    std::unique_ptr<IVirtualDiskSource> source;
    ASSERT_EQ(factory.Open({ { { u"" + std::u16string(path.u16string()) }, std::nullopt } }, 1, 0, source), 0u);
    char buffer[4] {};
    ASSERT_EQ(source->Read(6, buffer, 4), 0u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(source->Read(7, buffer, 4), native::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(
        factory.Open({ { { u"/no/such/file" }, std::nullopt } }, 1, 0, source), native::STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(
        factory.Open({ { { dir.path().u16string() }, std::nullopt } }, 1, 0, source), native::STATUS_INVALID_PARAMETER);
}
