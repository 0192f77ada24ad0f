#pragma once
// A suite of engine tests on two disk files in a temporary folder: the source `disk` and
// the `target`, listed to the local engine by the folder's catalog, with a client that
// answers the engine's requests. The suite's SetUpTestSuite makes the disks (or says in
// `why` why it cannot) and then calls ListDisks; each test starts with the engine and
// the client in place, or is skipped.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/testing/CreateFixture.h"
#include "gui/src/image/testing/MemoryDevice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace image_test {

template<class Suite, class Client = ScriptedClient> class EngineSuite : public ::testing::Test
{
protected:
    static void ListDisks()
    {
        std::ofstream(*home / "catalog.ini") << "[disk0]\npath=" << disk << "\n[disk1]\npath=" << target << "\n";
        image::RegisterLocalEngine();
    }
    static void TearDownTestSuite()
    {
        image::CImageEngine::ReleaseInstance();
        home.reset();
    }

    // a suite's own SetUp goes on only when this one neither skipped nor failed
    void SetUp() override
    {
        HALVARD_SKIP_UNLESS(!disk.empty(), why);
        basement::CCommuncation::GetInstance().SetClient(&client, false);
        engine = dynamic_cast<image::CImageEngineLib*>(image::CImageEngine::GetInstance(basement::InterfaceTypeLocal));
        ASSERT_NE(engine, nullptr);
    }
    bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }
    void TearDown() override { basement::CCommuncation::GetInstance().SetClient(nullptr, false); }

    // a copy of the fixture disk named name in the folder, every partition but the
    // extended one (its tables stay) filled with fill
    static std::string CopyWithPartitionsFilled(const std::string& name, char fill)
    {
        const std::string copy = (*home / name).string();
        fs::copy_file(disk, copy);
        for (const auto& p : testing_support::MbrFixturePartitions())
            if (p.type != 0x05)
                WriteRange(copy, p.startSector * 512, std::string(p.sectors * 512, fill));
        return copy;
    }

    static inline std::unique_ptr<testing_support::TempDir> home;
    static inline std::string disk, target, why;
    image::CImageEngineLib* engine = nullptr;
    Client client;
};

} // namespace image_test
