#include "gui/src/image/TargetWrite.h"
#include "gui/src/image/tests/NativeOpen.h"
#include "platform/native/Objects.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

using namespace image;

namespace {

// A 3 MiB target file of 0xEE bytes; the target area starts at 4096 and is 2 MiB long.
class TargetWriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = dir.writeFile("target.img", std::string(3 << 20, '\xEE')).string();
        ASSERT_EQ(image_test::OpenNative(file, native::GENERIC_READ | native::GENERIC_WRITE, &device), 0u);
    }
    void TearDown() override
    {
        if (device)
            native::NtClose(device);
    }
    std::string Contents()
    {
        native::NtClose(device);
        device = nullptr;
        return testing_support::TempDir::readFile(file);
    }

    testing_support::TempDir dir;
    std::string file;
    native::HANDLE device = nullptr;
    windows_system::CNativeThread thread;
};

TEST_F(TargetWriteTest, FillWritesZerosOverGapsAndToTheEnd)
{
    for (bool fill : { true, false }) {
        SCOPED_TRACE(fill ? "fill" : "no fill");
        if (!device)
            SetUp(); // the second round on a fresh target
        CTargetWriter w(device, 4096, 2 << 20, &thread);
        const std::string a(70000, 'a'), b(5000, 'b');
        ASSERT_EQ(w.Write(a.data(), a.size(), false), 0u);
        if (fill)
            ASSERT_EQ(w.WriteZeroRange(w.End(), 1 << 20), 0u);
        else
            ASSERT_EQ(w.Skip(1 << 20), 0u);
        ASSERT_EQ(w.Write(b.data(), b.size(), false), 0u);
        ASSERT_EQ(w.FinishTarget(fill), 0u);
        const std::string c = Contents();
        ASSERT_EQ(c.size(), 3u << 20);
        const char gap = fill ? '\0' : '\xEE';
        EXPECT_EQ(c.substr(0, 4096), std::string(4096, '\xEE'));
        EXPECT_EQ(c.substr(4096, a.size()), a);
        EXPECT_EQ(c.substr(4096 + a.size(), (1 << 20) - a.size()), std::string((1 << 20) - a.size(), gap));
        EXPECT_EQ(c.substr(4096 + (1 << 20), b.size()), b);
        const size_t tail = 4096 + (1 << 20) + b.size();
        EXPECT_EQ(c.substr(tail, 4096 + (2 << 20) - tail), std::string(4096 + (2 << 20) - tail, gap));
        EXPECT_EQ(c.substr(4096 + (2 << 20)), std::string((1 << 20) - 4096, '\xEE'));
    }
}

TEST_F(TargetWriteTest, ABlockPastTheTargetFailsWithoutWritingThere)
{
    CTargetWriter w(device, 4096, 2 << 20, &thread);
    ASSERT_EQ(w.Skip((2 << 20) - 100), 0u);
    const std::string d(200, 'd');
    EXPECT_EQ(w.Write(d.data(), d.size(), true), 0xC0000015u);
    EXPECT_EQ(thread.code, PipelineOutsideTarget);
    const std::string c = Contents();
    EXPECT_EQ(c.substr(4096 + (2 << 20) - 100, 200), std::string(200, '\xEE'));
}

} // namespace
