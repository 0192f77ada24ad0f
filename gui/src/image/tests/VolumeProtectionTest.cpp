/*
 * Checks how a volume is kept steady while it is read: by a filter, by a lock, or not at all. The
 * fixture opens an ordinary file as the volume and sets a recording backend on its path, so
 * requests sent through the volume handle end up in a list the tests can read. One test runs
 * StartProtection through a table of situations; the others cover releasing ranges, stopping, file
 * lists and a path with no backend. The order is fixed: the router is installed, the file opened,
 * and the backend set under the path taken from that handle.
 */
#include "gui/src/image/CVolumeFilter.h"
#include "gui/src/image/tests/NativeOpen.h"
#include "platform/native/NtFile.h"
#include "platform/native/Objects.h"
#include "platform/volfilter/Router.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

using namespace image;
using volfilter::RecordingBackend;

namespace {

// A volume stand-in: a file opened through the native layer, with a recording filter
// backend on its path.
class VolumeProtectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        volfilter::Router::Install();
        const auto file = dir.writeFile("volume.img", std::string(4096, '\0'));
        ASSERT_EQ(image_test::OpenNative(file.string(), native::GENERIC_READ, &volume), native::STATUS_SUCCESS);
        device = native::PathOfHandle(volume);
        volfilter::Router::SetBackend(device, backend);
    }

    // Runs even when the open in SetUp failed, hence the check of the handle.
    void TearDown() override
    {
        volfilter::Router::SetBackend(device, nullptr);
        if (volume)
            native::NtClose(volume);
    }

    std::vector<uint32_t> Codes() const
    {
        std::vector<uint32_t> codes;
        for (const auto& r : backend->Requests())
            codes.push_back(r.code);
        return codes;
    }

    testing_support::TempDir dir;
    native::HANDLE volume = nullptr;
    std::string device;
    // Shared with the router, so the tests read the very requests that it delivers.
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
};

TEST_F(VolumeProtectionTest, DecisionSendsExactlyTheRequestsOfEachCase)
{
    constexpr uint32_t P = volfilter::kCodePresence, S = volfilter::kCodeStart, L = volfilter::kCodeStartWithList;
    struct Case
    {
        const char* what;
        bool preferLock, present, startFails, lockAllowed, lockSucceeds, withFiles;
        std::vector<uint32_t> requests;
        // Counts calls of the lock callback, refused ones included: "lock first, lock refused"
        // expects 1 and then goes on to P and S.
        int locks;
        Protection result;
    } cases[] = {
        { "filter first, present", false, true, false, true, true, false, { P, S }, 0, Protection::Filter },
        { "filter first, with files", false, true, false, false, false, true, { P, L }, 0, Protection::Filter },
        { "filter first, start fails", false, true, true, true, true, false, { P, S }, 1, Protection::Locked },
        { "filter first, absent, lockable", false, false, false, true, true, false, { P }, 1, Protection::Locked },
        { "filter first, absent, lock refused", false, false, false, true, false, false, { P }, 1, Protection::None },
        { "filter first, absent, no lock", false, false, false, false, true, false, { P }, 0, Protection::None },
        { "lock first, lockable", true, true, false, true, true, false, {}, 1, Protection::Locked },
        { "lock first, lock refused", true, true, false, true, false, false, { P, S }, 1, Protection::Filter },
        { "lock first, no lock, present", true, true, false, false, true, true, { P, L }, 0, Protection::Filter },
        { "lock first, nothing", true, false, false, false, true, false, { P }, 0, Protection::None },
    };
    for (const auto& c : cases) {
        // One backend serves all rows, so the requests of the row before must go first.
        backend->Clear();
        backend->SetPresent(c.present);
        backend->SetStartStatus(c.startFails ? native::STATUS_INVALID_DEVICE_REQUEST : native::STATUS_SUCCESS);
        int locks = 0, notices = 0;
        ProtectionRequest request;
        request.volume = volume;
        request.preferLock = c.preferLock;
        request.lockAllowed = c.lockAllowed;
        // A list of files turns the expected start request from S into L.
        if (c.withFiles)
            request.files = { u"\\pagefile.sys", u"\\hiberfil.sys" };
        request.lock = [&](native::HANDLE h) {
            EXPECT_EQ(h, volume);
            ++locks;
            return c.lockSucceeds ? native::STATUS_SUCCESS : native::STATUS_ACCESS_DENIED;
        };
        request.notifyUnprotected = [&] { ++notices; };
        EXPECT_EQ(StartProtection(request), c.result) << c.what;
        EXPECT_EQ(Codes(), c.requests) << c.what;
        EXPECT_EQ(locks, c.locks) << c.what;
        // The caller is told once when neither way worked, and not at all otherwise.
        EXPECT_EQ(notices, c.result == Protection::None ? 1 : 0) << c.what;
        if (c.withFiles && c.result == Protection::Filter) {
            const auto list = backend->Requests().back().files;
            EXPECT_EQ(list.option, 1) << c.what;
            ASSERT_EQ(list.entries.size(), 2u) << c.what;
            EXPECT_EQ(list.entries[1].name, u"\\hiberfil.sys") << c.what;
        }
    }
}

TEST_F(VolumeProtectionTest, ReleasesAndStopGoOnlyToAnActiveFilter)
{
    ReleaseBefore(volume, Protection::Filter, 0);
    ReleaseBefore(volume, Protection::Filter, 65536);
    // The extent from 1 MiB to 3 MiB of an 8 MiB volume leaves two ranges, so the four calls
    // before the check make five requests with the stop.
    ReleaseOutsideExtent(volume, Protection::Filter, 1 << 20, 3 << 20, 8 << 20);
    StopProtection(volume, Protection::Filter);
    const auto requests = backend->Requests();
    ASSERT_EQ(requests.size(), 5u);
    // Each pair is a start and a length: the last begins at 3 MiB and runs 8 - 3 = 5 MiB. A
    // release before 0 is still sent, as an empty range.
    const std::pair<uint64_t, uint64_t> ranges[] = { { 0, 0 }, { 0, 65536 }, { 0, 1 << 20 }, { 3 << 20, 5 << 20 } };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(requests[i].code, volfilter::kCodeRange);
        EXPECT_EQ(requests[i].range.first, ranges[i].first) << i;
        EXPECT_EQ(requests[i].range.second, ranges[i].second) << i;
    }
    EXPECT_EQ(requests[4].code, volfilter::kCodeStop);

    backend->Clear();
    // The same calls with a filter would have ranges to send, such as 4096 to 8192 here, so the
    // silence comes from the protection passed in.
    for (auto p : { Protection::None, Protection::Locked }) {
        ReleaseBefore(volume, p, 4096);
        ReleaseOutsideExtent(volume, p, 0, 4096, 8192);
        StopProtection(volume, p);
    }
    EXPECT_TRUE(backend->Requests().empty());
}

TEST_F(VolumeProtectionTest, FileListsTheFilterCannotTakeAreNotSent)
{
    EXPECT_EQ(CVolumeFilter::SetFileList(volume, {}, 1), native::STATUS_INVALID_PARAMETER);
    // 32768 UTF-16 units take 65536 bytes, one more than 16 bits can count.
    EXPECT_EQ(CVolumeFilter::SetFileList(volume, { { std::u16string(32768, u'a'), 0 } }, 1),
        native::STATUS_INVALID_PARAMETER);
    // Both lists are refused before a request goes out.
    EXPECT_TRUE(backend->Requests().empty());
    EXPECT_EQ(CVolumeFilter::SetFileList(volume, { { u"0123456789", 5 } }, 1), native::STATUS_SUCCESS);
    ASSERT_EQ(backend->Requests().size(), 1u);
    EXPECT_EQ(backend->Requests()[0].files.entries[0].value, 5u);
}

TEST_F(VolumeProtectionTest, WithoutAFilterBackendTheVolumeHasNoFilter)
{
    volfilter::Router::SetBackend(device, nullptr);
    EXPECT_FALSE(CVolumeFilter::IsPresent(volume));
    // The same status the table above uses for a start that fails, which there leads on to the
    // lock.
    EXPECT_EQ(CVolumeFilter::Start(volume), native::STATUS_INVALID_DEVICE_REQUEST);
}

} // namespace
