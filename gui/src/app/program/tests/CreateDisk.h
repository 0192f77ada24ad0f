#pragma once
// The creation fixture disk of the image tests (image_test::MakeCreateFixture) made once per
// test program and copied into each test's folder with its holes: making it runs mkfs.fat,
// mcopy, mke2fs, mkntfs and ntfscp, which every test would otherwise pay for again.
#include "gui/src/image/testing/CreateFixture.h"
#include "testing/FixtureDisk.h"

#include <memory>
#include <mutex>

namespace halvard_test {

// The disk as dir/mbr.img, named alone by dir/catalog.ini, with dir's state and runtime
// folders in the environment, as MakeCreateFixture leaves them; empty with the reason in
// why when a tool is missing.
inline std::string CreateFixtureDisk(const testing_support::TempDir& dir, std::string& why)
{
    namespace fs = std::filesystem;
    static std::mutex lock;
    static std::unique_ptr<testing_support::TempDir> home;
    static std::string built, failure;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!home) {
            home = std::make_unique<testing_support::TempDir>("halvard-create-fixture");
            built = image_test::MakeCreateFixture(*home, failure);
        }
    }
    if (built.empty()) {
        why = failure;
        return {};
    }
    const std::string disk = (dir / "mbr.img").string();
    if (!testing_support::CopySparseFile(built, disk)) {
        why = "the fixture disk could not be copied";
        return {};
    }
    image_test::SeeOnlyThisDisk(dir.path(), disk);
    return disk;
}

} // namespace halvard_test
