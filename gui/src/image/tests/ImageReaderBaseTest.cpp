/*
 * Tests how the base image reader finds, opens and keeps the segments of an image that is split
 * over several files. A minimal reader class supplies the overrides, and the fixture puts three
 * segments into a memory disk along with a scripted client that answers questions to the user.
 * Initialize has to come first; then OpenImage with a path starts at the first segment, and each
 * further call with a null path moves on to the next one.
 */
#include "gui/src/image/format/CBaseImageReader.h"

#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/testing/ImageBuilder.h"
#include "gui/src/image/testing/MemoryDevice.h"

#include <gtest/gtest.h>

using namespace image;
using namespace image_test;

namespace {

// Does no image work of its own: Initialize just passes its arguments to SetEnvironment and the
// other overrides report success, so what the tests see comes from the base class.
class PartsReader : public CBaseImageReader
{
public:
    PartsReader()
        : CBaseImageReader(ImageKindUsedSectors)
    {
    }
    NTSTATUS Initialize(windows_system::CBaseDevice*, windows_system::CDeviceFactory* devices,
        compression::CompressionFactory* compressions, uint8_t readerOptions, bool, encryption::EncryptionFactory*,
        const PasswordMap& given) override
    {
        SetEnvironment(devices, compressions, readerOptions, nullptr, given);
        return native::STATUS_SUCCESS;
    }
    NTSTATUS Validate(windows_system::CBaseDevice*, windows_system::CDeviceFactory*, compression::CompressionFactory*,
        bool, const std::vector<uint32_t>&) override
    {
        return native::STATUS_SUCCESS;
    }
    NTSTATUS OpenParentImages() override { return native::STATUS_SUCCESS; }
    NTSTATUS FillImageInformation(windows_system::CBaseDevice*, windows_system::CDeviceFactory*,
        compression::CompressionFactory*, CImageInformation*) override
    {
        return native::STATUS_SUCCESS;
    }
    NTSTATUS ReadImageFile(windows_system::CBaseDevice*, bool, CBaseImageObject*) override
    {
        return native::STATUS_SUCCESS;
    }
};

class ReaderBaseFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // disk is not a member of the fixture. It points at this test's memory disk until TearDown
        // sets it to null.
        disk = &memory;
        basement::CErrorInformation::GetInstance().Reset();
        devices.Register<CountingDevice>(2, native::UNICODE_STRING {});
        basement::CCommuncation::GetInstance().SetClient(&client, false);
        ImageLayout layout;
        layout.header.guid.fill(3);
        layout.table.volumes = { VolumeRecord {} };
        layout.segments = { {}, {}, {} };
        const auto segments = BuildImageSegments(layout);
        memory.files[u"/img/x.kzi"] = segments[0];
        memory.files[u"/img/x(1).kzi"] = segments[1];
        memory.files[u"/img/x(2).kzi"] = segments[2];
        // The three files above are already built, so the new guid affects just the foreign
        // segment: same layout and position, but another image.
        layout.header.guid.fill(4);
        foreign = BuildImageSegments(layout)[1];
    }
    void TearDown() override
    {
        // The client and the disk are members that die with the fixture, so the global pointers to
        // them are cleared first.
        basement::CCommuncation::GetInstance().SetClient(nullptr, false);
        basement::CErrorInformation::GetInstance().Reset();
        disk = nullptr;
    }
    static int32_t Code() { return basement::CErrorInformation::GetInstance().GetCode(); }

    MemoryDisk memory;
    windows_system::CDeviceFactory devices;
    compression::CompressionFactory compressions;
    ScriptedClient client;
    std::vector<uint8_t> foreign;
};

} // namespace

TEST_F(ReaderBaseFixture, PartsOpenInSequenceFromAnyPartName)
{
    PartsReader reader;
    windows_system::CBaseDevice* d = nullptr;
    EXPECT_EQ(reader.GetPartDevice(u"/img/x.kzi", &d), native::STATUS_INVALID_PARAMETER); // not set up
    EXPECT_EQ(Code(), basement::ErrorInvalidParameter);

    ASSERT_EQ(reader.Initialize(nullptr, &devices, &compressions, 1, false, nullptr, {}), native::STATUS_SUCCESS);
    const std::u16string path = u"/img/x(2).kzi";
    // Although the path names the third segment, opening starts at x.kzi: the reader works out the
    // first name from the given one.
    ASSERT_EQ(reader.OpenImage(&path, &d), native::STATUS_SUCCESS);
    EXPECT_TRUE(reader.GetCurrentPartName() == u"/img/x.kzi");
    ASSERT_EQ(reader.OpenImage(nullptr, &d), native::STATUS_SUCCESS);
    EXPECT_TRUE(reader.GetCurrentPartName() == u"/img/x(1).kzi");
    ASSERT_EQ(reader.OpenImage(nullptr, &d), native::STATUS_SUCCESS);
    EXPECT_TRUE(reader.GetCurrentPartName() == u"/img/x(2).kzi");

    // a kept segment is handed out again without opening it anew
    windows_system::CBaseDevice* again = nullptr;
    // The memory disk logs each opening, so an unchanged count shows that the device came from
    // those the reader kept.
    const size_t opens = memory.opened.size();
    ASSERT_EQ(reader.GetPartDevice(u"/img/x(1).kzi", &again), native::STATUS_SUCCESS);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(memory.opened.size(), opens);
}

TEST_F(ReaderBaseFixture, PartsOfAnotherImageOrOutOfOrderAreRefused)
{
    memory.files[u"/img/x(1).kzi"] = foreign;
    PartsReader reader;
    reader.Initialize(nullptr, &devices, &compressions, 1, false, nullptr, {});
    const std::u16string path = u"/img/x.kzi";
    windows_system::CBaseDevice* d = nullptr;
    // The first segment still belongs to the image and opens; the mismatch shows when the next one
    // is reached.
    ASSERT_EQ(reader.OpenImage(&path, &d), native::STATUS_SUCCESS);
    EXPECT_EQ(reader.OpenImage(nullptr, &d), native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Code(), CodeForeignPart);

    // the first segment missing and skipped by the user: x(1).kzi is no first segment
    memory.files.erase(u"/img/x.kzi");
    client.answers = { { 1, u"" } };
    // A new reader has accepted no segment yet, so the refusal below does not depend on the first
    // reader's state.
    PartsReader second;
    second.Initialize(nullptr, &devices, &compressions, 1, false, nullptr, {});
    basement::CErrorInformation::GetInstance().Reset();
    EXPECT_EQ(second.OpenImage(&path, &d), native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Code(), CodeForeignPart);
    // The user is asked once, about the missing file; no second question follows for x(1).kzi.
    ASSERT_EQ(client.asked.size(), 1u);
    EXPECT_TRUE(client.asked[0].second == u"/img/x.kzi");
}
