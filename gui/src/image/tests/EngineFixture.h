#pragma once
// The local engine over the fixture disk of the creation tests, made once per program, with
// a scripted client and the image parameters a test asks for.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/testing/CreateFixture.h"
#include "gui/src/image/testing/EngineSuite.h"
#include "gui/src/image/testing/MemoryDevice.h"
#include "testing/HostFacilities.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace image_test {

// the segment files of an image: the first one and its numbered followers
inline std::vector<fs::path> SegmentsOf(const fs::path& first)
{
    std::vector<fs::path> segments;
    if (fs::exists(first))
        segments.push_back(first);
    for (int n = 1; n < 1000; ++n) {
        const fs::path p = first.parent_path()
            / (first.stem().string() + "(" + std::to_string(n) + ")" + first.extension().string());
        if (!fs::exists(p))
            break;
        segments.push_back(p);
    }
    return segments;
}

class FixtureEngineTest : public EngineSuite<FixtureEngineTest>
{
protected:
    // the fixture disk alone: it lists itself to the engine
    static void SetUpTestSuite()
    {
        home = std::make_unique<testing_support::TempDir>("halvard-test-engine");
        disk = MakeCreateFixture(*home, why);
        if (!disk.empty())
            image::RegisterLocalEngine();
    }

    void SetUp() override
    {
        EngineSuite::SetUp();
        if (!Ready())
            return;
        engine->ClearExcludeMasks();
        storage::DriveList& drives = engine->GetDrives(true);
        ASSERT_EQ(drives.size(), 1u);
        drive = drives.front();
    }

    // a parameter of the kind, released with the test
    image::CSectorImageParameter* Parameter(uint16_t kind)
    {
        image::CBaseImageParameter* p = nullptr;
        EXPECT_EQ(engine->CreateImageParameter(kind, &p), 0u);
        parameters.emplace_back(p, [this](image::CBaseImageParameter* q) { engine->ReleaseImageParameter(&q); });
        return dynamic_cast<image::CSectorImageParameter*>(p);
    }

    storage::CDrive* drive = nullptr;
    std::vector<std::unique_ptr<image::CBaseImageParameter, std::function<void(image::CBaseImageParameter*)>>>
        parameters;
};

} // namespace image_test
