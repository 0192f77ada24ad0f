/*
 * Runs the whole service against the real kernel: requests go in through the control device or
 * straight into Handle, and the effects are checked in the loop devices, the mount table, the
 * media folder and the letters file. The fixture builds an ext4 image, starts a ServiceLoop on its
 * own thread and connects the control device name to it; StopService undoes this in reverse. Tests
 * that need a killed service, another user or a changed signal mask fork a child and judge it by
 * its wait status. Everything is skipped without root, /dev/fuse and /dev/loop-control.
 */
#include "platform/imgmount/ServiceLoop.h"
#include "platform/imgmount/ControlChannel.h"
#include "platform/imgmount/Identify.h"
#include "platform/native/MountTable.h"
#include "platform/native/NtFile.h"
#include "platform/native/Objects.h"
#include "platform/rtl/Endian.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace imgmount;
using testing_support::TempDir;
namespace fs = std::filesystem;
using native::NTSTATUS;

namespace {

// The tests mount file systems and attach loop devices, which takes root and both kernel devices.
bool CanServe()
{
    return getuid() == 0 && ::access("/dev/fuse", R_OK) == 0 && ::access("/dev/loop-control", R_OK) == 0;
}

// loop devices backed by a file under folder
int LoopsUnder(const std::string& folder)
{
    int count = 0;
    for (const auto& e : fs::directory_iterator("/sys/block")) {
        // A block device that is no attached loop has no such file, so reading the line fails and
        // it isn't counted.
        std::ifstream in(e.path() / "loop/backing_file");
        std::string line;
        // Compares the start of the path as plain text, so the argument may also be the full path
        // of one exported file, such as vdisk/disk1.
        if (std::getline(in, line) && line.compare(0, folder.size(), folder) == 0)
            ++count;
    }
    return count;
}

// the service in this process, served on a thread, reached through the control device
class ServiceLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip leaves SetUp before the service is made, so the pointer stays null and TearDown
        // has nothing to stop.
        if (!CanServe())
            GTEST_SKIP() << "needs root, /dev/fuse and /dev/loop-control";
        dir.writeFile("tree/docs/note.txt", "Lieferschein 17\n");
        image = (dir.path() / "volume").string();
        // Builds an 8 MiB ext4 image and copies the tree into it, so that the note can be read
        // back once the volume is mounted.
        ASSERT_EQ(
            std::system(
                ("mkfs.ext4 -q -F -d " + (dir.path() / "tree").string() + " " + image + " 8M > /dev/null").c_str()),
            0);
        options.runtimeDir = (dir.path() / "run").string();
        options.mediaDir = (dir.path() / "media").string();
        options.stateDir = (dir.path() / "state").string();
        options.sweepHolds = false; // the machine's holds are not this test's
        service = std::make_unique<ServiceLoop>(options, factory);
        // Start has to succeed before the thread runs the loop and before the control device is
        // pointed at this runtime folder.
        ASSERT_EQ(service->Start(), native::STATUS_SUCCESS);
        stop = ::eventfd(0, EFD_CLOEXEC);
        thread = std::thread([this] { service->Run(stop); });
        ControlChannel::Install(options.runtimeDir, 0);
    }
    void TearDown() override
    {
        // Null after a skip, or when the test has already stopped the service itself.
        if (service)
            StopService();
    }
    // ends the service of this process, and its threads with it
    void StopService()
    {
        const uint64_t one = 1;
        // An eventfd takes exactly 8 bytes. The write makes it readable, which ends Run on the
        // other thread.
        EXPECT_EQ(::write(stop, &one, sizeof one), 8);
        // Joined before the descriptor is closed and the service destroyed, as Run uses both until
        // it returns.
        thread.join();
        ::close(stop);
        service.reset();
        native::RegisterDeviceName(kControlDeviceName, {});
        // Checked after the service is destroyed: whatever the test left registered must have lost
        // its loop device by then.
        EXPECT_EQ(LoopsUnder(options.runtimeDir), 0);
    }

    // Sends one request the way a client does: open the control device by name, issue the control
    // code, close the handle. The caller sizes the output buffer beforehand, and it is cut to the
    // bytes really returned, so it must be sized again before it is reused.
    NTSTATUS Send(uint32_t code, const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
    {
        std::u16string name = kControlDeviceName;
        native::UNICODE_STRING text {};
        text.Buffer = name.data();
        // The length is in bytes and leaves out the closing NUL. The text points into the local
        // name, which has to live until the open returns.
        text.Length = text.MaximumLength = static_cast<uint16_t>(name.size() * 2);
        native::IO_STATUS_BLOCK iosb {};
        native::HANDLE h = nullptr;
        NTSTATUS s = native::NtOpenFile(&h, 0xC0100000, &text, &iosb, 3, 0x60);
        if (s != native::STATUS_SUCCESS)
            return s;
        s = native::NtDeviceIoControlFile(
            h, &iosb, code, in.data(), static_cast<uint32_t>(in.size()), out.data(), static_cast<uint32_t>(out.size()));
        out.resize(iosb.Information);
        native::NtClose(h);
        return s;
    }
    // Builds a request for drive 1 with one file, the fixture's image unless another is given.
    // Volume 0 stands for the whole drive and then goes with kWholeDriveLetter.
    std::vector<uint8_t> Request(uint16_t letter, uint32_t volume = 2, const std::string& file = {})
    {
        std::vector<uint8_t> request;
        EncodeRegisterRequest(
            kDriverSignature, { { { fs::path(file.empty() ? image : file).u16string() }, u"geheim" } }, request);
        FillRegisterHeader(request, 1, volume, letter);
        return request;
    }
    // Releasing takes two calls: the query returns a token for the disk, and the release must send
    // it along with the number. A failing query ends it there with its own status, so no release
    // is sent.
    NTSTATUS Release(uint32_t number)
    {
        std::vector<uint8_t> in(4), answer(kQueryReleaseAnswerSize), none;
        rtl::PutLe32(in.data(), number);
        const NTSTATUS s = Send(kQueryReleaseCode, in, answer);
        QueryReleaseAnswer query;
        if (s != native::STATUS_SUCCESS || !DecodeQueryReleaseAnswer(answer.data(), answer.size(), query))
            return s;
        return Send(kReleaseCode, EncodeReleaseInput({ number, query.token }), none);
    }
    std::string Letters() { return TempDir::readFile(dir.path() / "state/letters.tab"); }

    // Declared first and so destroyed last, after the service whose image and folders lie in it.
    TempDir dir { "imgsvc" };
    std::string image;
    ServiceOptions options;
    RawFileSourceFactory factory;
    std::unique_ptr<ServiceLoop> service;
    int stop = -1;
    std::thread thread;
};

} // namespace

TEST_F(ServiceLoopTest, MountsAVolumeWithItsLetterAndReleasesIt)
{
    std::vector<uint8_t> answer(kRegisterAnswerSize);
    ASSERT_EQ(Send(kRegisterCode, Request(u'E'), answer), native::STATUS_SUCCESS);
    RegisterAnswer given;
    ASSERT_TRUE(DecodeRegisterAnswer(answer.data(), answer.size(), given));
    EXPECT_EQ(given.diskNumber, 1u);
    EXPECT_EQ(given.letter, uint32_t(u'E'));
    // Only the owner may read or write the socket, and nobody may execute it.
    EXPECT_EQ(fs::status(service->SocketFile()).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);

    // the volume: a read-only loop over disk1, mounted at media/E, lettered E
    const std::string folder = options.mediaDir + "/E";
    EXPECT_EQ(TempDir::readFile(folder + "/docs/note.txt"), "Lieferschein 17\n");
    EXPECT_EQ(LoopsUnder(options.runtimeDir + "/vdisk/disk1"), 1);
    const auto mounts = native::ReadMountTable();
    // The mount is looked up by its folder; its source is the loop device, which leads back to the
    // disk number.
    const auto it = std::find_if(mounts.begin(), mounts.end(), [&](const auto& m) { return m.mountPoint == folder; });
    ASSERT_NE(it, mounts.end());
    EXPECT_EQ(VirtualDiskNumber(it->source), 1u);
    EXPECT_EQ(Letters(), "E:\tVDISK=1\ttransient\n");
    // a second service on the same folders does not take them over
    EXPECT_EQ(ServiceLoop(options, factory).Start(), native::STATUS_OBJECT_NAME_COLLISION);
    // The failed second service has been destroyed by now, and that must not have taken down the
    // mounts of the first.
    EXPECT_EQ(TempDir::readFile(folder + "/docs/note.txt"), "Lieferschein 17\n");

    // the letter is taken now: a second registration undoes itself
    answer.resize(kRegisterAnswerSize);
    EXPECT_EQ(Send(kRegisterCode, Request(u'E'), answer), native::STATUS_OBJECT_NAME_COLLISION);
    // The letter clash shows up only while the request is being carried out, so whatever was set
    // up for it has to be taken back: one disk and one loop remain, as before.
    EXPECT_EQ(service->DiskCount(), 1u);
    EXPECT_EQ(LoopsUnder(options.runtimeDir), 1);

    // in use: the release fails and the disk stays; free, everything goes
    const int held = ::open((folder + "/docs/note.txt").c_str(), O_RDONLY);
    // An open file keeps the volume from being unmounted.
    ASSERT_GE(held, 0);
    EXPECT_EQ(Release(1), native::STATUS_SHARING_VIOLATION);
    EXPECT_EQ(service->DiskCount(), 1u);
    ::close(held);
    EXPECT_EQ(Release(1), native::STATUS_SUCCESS);
    EXPECT_EQ(service->DiskCount(), 0u);
    // The folder for the letter was made by the service and goes away with the volume.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(LoopsUnder(options.runtimeDir), 0);
    EXPECT_EQ(Letters(), "");
    // The number is no longer known once the disk has gone, so a second release is refused.
    EXPECT_EQ(Release(1), native::STATUS_INVALID_PARAMETER);
}

TEST_F(ServiceLoopTest, RefusesHostileRequestsAndStrangers)
{
    // Removes the last byte, so the length in the header no longer agrees with the bytes sent.
    const auto cut = [](std::vector<uint8_t> r) {
        r.pop_back();
        return r;
    };
    auto relative = Request(u'E');
    // The only file name is the last thing in the request, so its start is found by counting back:
    // a name of 10 units begins 20 bytes before the end. Replacing its slash makes the path
    // relative.
    rtl::PutLe16(&relative[relative.size() - 2 * fs::path(image).u16string().size()], u'x');
    auto noEntries = Request(u'E');
    rtl::PutLe32(&noEntries[kRegisterCountOffset], 0);
    const std::vector<std::vector<uint8_t>> hostile = { cut(Request(u'E')), relative, noEntries, Request(u'1'),
        Request(u'E', 0) /* a whole drive with a letter */ };
    for (size_t i = 0; i < hostile.size(); ++i) {
        std::vector<uint8_t> answer(kRegisterAnswerSize);
        EXPECT_EQ(Send(kRegisterCode, hostile[i], answer), native::STATUS_INVALID_PARAMETER) << i;
    }
    std::vector<uint8_t> answer(kRegisterAnswerSize);
    // With the call header added this comes to kMaxMessage + 1, one byte over the limit.
    EXPECT_EQ(Send(kRegisterCode, std::vector<uint8_t>(kMaxMessage - kCallHeaderSize + 1), answer),
        native::STATUS_INVALID_PARAMETER);
    // a message over 256 KiB, sent past the channel, is refused whole
    {
        std::vector<uint8_t> oversized;
        const std::vector<uint8_t> request = Request(u'E');
        // Encoded as a valid call first and padded afterwards, since the encoder refuses to build
        // a message over the limit.
        ASSERT_EQ(EncodeCall(kRegisterCode, request.data(), request.size(), 12, oversized), 0u);
        oversized.resize(kMaxMessage + 1);
        // A SOCK_SEQPACKET socket keeps message bounds, so one send arrives as one message and
        // can't be split into smaller ones.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, service->SocketFile().data(), service->SocketFile().size());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        AllowLargestMessage(fd);
        ASSERT_EQ(::send(fd, oversized.data(), oversized.size(), 0), static_cast<ssize_t>(oversized.size()));
        std::vector<uint8_t> message;
        // The refusal comes back as a proper reply; the connection isn't just dropped.
        ASSERT_EQ(ReceiveMessage(fd, message), native::STATUS_SUCCESS);
        Reply reply;
        ASSERT_EQ(DecodeReply(message.data(), message.size(), reply), native::STATUS_SUCCESS);
        EXPECT_EQ(reply.status, native::STATUS_INVALID_PARAMETER);
        ::close(fd);
    }
    EXPECT_EQ(service->DiskCount(), 0u);
    EXPECT_EQ(LoopsUnder(options.runtimeDir), 0);
    EXPECT_FALSE(fs::exists(options.mediaDir + "/E"));

    // a process of user 1000 may not open the socket, and is not served when it may
    const auto asUser1000 = [&](NTSTATUS connectStatus, NTSTATUS callStatus) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Root is given up for good here, so it happens in a child and the tests keep their
            // rights.
            if (::setuid(1000) != 0)
                ::_exit(2);
            ControlChannel channel;
            if (channel.Connect(service->SocketFile()) != connectStatus)
                ::_exit(3);
            uint32_t out[3];
            const auto request = Request(u'F');
            // When the connection is expected to fail there is nothing to call, so the second
            // status is not looked at.
            const bool ok = connectStatus != native::STATUS_SUCCESS
                || channel.Call(kRegisterCode, request.data(), static_cast<uint32_t>(request.size()), out, 12, nullptr)
                    == callStatus;
            ::_exit(ok ? 0 : 1);
        }
        int status = -1;
        if (child > 0)
            ::waitpid(child, &status, 0);
        return status;
    };
    EXPECT_EQ(asUser1000(native::STATUS_ACCESS_DENIED, 0), 0);
    // Opens the way through the file permissions on purpose, so that the next attempt reaches the
    // service and tests its own check of the caller.
    for (const std::string& open : { dir.str(), options.runtimeDir })
        ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(service->SocketFile().c_str(), 0666), 0);
    EXPECT_EQ(asUser1000(native::STATUS_SUCCESS, native::STATUS_IO_DEVICE_ERROR), 0);
    EXPECT_EQ(service->DiskCount(), 0u);
}

TEST_F(ServiceLoopTest, AWholeDriveShowsItsPartitions)
{
    // an MBR disk with an ext4 and a FAT partition
    const std::string disk = (dir.path() / "disk").string();
    // An empty file stretched to 16 MiB, which is 32768 sectors; the partitions below end at
    // sector 30720.
    ASSERT_EQ(::truncate(dir.writeFile("disk", "").c_str(), 16 << 20), 0);
    dir.writeFile("table", "label: dos\nstart=2048, size=8192, type=83\nstart=10240, size=20480, type=c\n");
    // The file systems must land on the partitions: sector 2048 * 512 = 1048576 for ext4, and 8192
    // sectors are its 4 MiB. mkfs.vfat takes its offset in sectors and its size in blocks of 1
    // KiB, so 10240 blocks are the 20480 sectors of the second partition.
    const std::string make = "sfdisk -q " + disk + " < " + (dir.path() / "table").string() + " && mkfs.ext4 -q -F -d "
        + (dir.path() / "tree").string() + " -E offset=1048576 " + disk + " 4M && mkfs.vfat --offset=10240 " + disk
        + " 10240 > /dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);

    std::vector<uint8_t> answer(kRegisterAnswerSize);
    ASSERT_EQ(Send(kRegisterCode, Request(kWholeDriveLetter, 0, disk), answer), native::STATUS_SUCCESS);
    RegisterAnswer given;
    ASSERT_TRUE(DecodeRegisterAnswer(answer.data(), answer.size(), given));
    // A whole drive has no single letter to report, so the answer holds 0 and the letters are
    // found in the table.
    EXPECT_EQ(given.letter, 0u);
    // both partitions get letters from C; the ext4 one is mounted
    EXPECT_EQ(Letters(), "C:\tVDISK=1/1\ttransient\nD:\tVDISK=1/2\ttransient\n");
    EXPECT_EQ(TempDir::readFile(options.mediaDir + "/C/docs/note.txt"), "Lieferschein 17\n");

    EXPECT_EQ(Release(given.diskNumber), native::STATUS_SUCCESS);
    // One release of the disk gives back the letters of both partitions.
    EXPECT_EQ(Letters(), "");
    EXPECT_FALSE(fs::exists(options.mediaDir + "/C"));
    EXPECT_EQ(LoopsUnder(options.runtimeDir), 0);
}

TEST_F(ServiceLoopTest, ClearsWhatAKilledServiceLeftBehind)
{
    // A second service on other folders is killed with a mounted volume. It is forked from
    // this process once no other thread runs here: the child of a thread that was inside
    // the allocator at the fork waited for the allocator's lock for ever.
    StopService();
    ServiceOptions killed = options;
    // Only the runtime folder differs. Media and state folders stay shared, so Letters() and the
    // media path below show what the killed service did.
    killed.runtimeDir = (dir.path() / "run2").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ServiceLoop second(killed, factory);
        // Handled directly, without socket or control device, as no thread runs a loop in the
        // child.
        Call call { kRegisterCode, kRegisterAnswerSize, Request(u'G') };
        if (second.Start() != native::STATUS_SUCCESS || second.Handle(call).status != native::STATUS_SUCCESS)
            ::_exit(1);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An exit code instead of a signal would mean that the child failed before it had mounted
    // anything.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // SIGKILL runs no destructors, so the letter is still in the table; this proves that there is
    // something to clear.
    EXPECT_EQ(Letters(), "G:\tVDISK=1\ttransient\n");

    // its next start leaves nothing of it
    {
        ServiceLoop next(killed, factory);
        ASSERT_EQ(next.Start(), native::STATUS_SUCCESS);
        EXPECT_EQ(LoopsUnder(killed.runtimeDir), 0);
        EXPECT_EQ(Letters(), "");
        const auto mounts = native::ReadMountTable();
        EXPECT_TRUE(std::none_of(
            mounts.begin(), mounts.end(), [&](const auto& m) { return m.mountPoint == options.mediaDir + "/G"; }));
        // Exactly one: the new service's own export. Two would mean that it was mounted on top of
        // the dead one.
        EXPECT_EQ(std::count_if(mounts.begin(), mounts.end(),
                      [&](const auto& m) { return m.mountPoint == killed.runtimeDir + "/vdisk"; }),
            1);
    }
    // Read again after the service was destroyed, which must have removed its own export too.
    const auto after = native::ReadMountTable();
    EXPECT_TRUE(std::none_of(
        after.begin(), after.end(), [&](const auto& m) { return m.mountPoint == killed.runtimeDir + "/vdisk"; }));
}

TEST_F(ServiceLoopTest, AReleaseStoppedByABusyVolumeLeavesTheWholeDisk)
{
    const std::string disk = (dir.path() / "disk").string();
    ASSERT_EQ(::truncate(dir.writeFile("disk", "").c_str(), 16 << 20), 0);
    dir.writeFile("table", "label: dos\nstart=2048, size=8192, type=83\nstart=10240, size=8192, type=83\n");
    const std::string tree = (dir.path() / "tree").string();
    // Two ext4 volumes of 4 MiB, placed by byte offset at their partitions: 2048 * 512 = 1048576
    // and 10240 * 512 = 5242880.
    const std::string make = "sfdisk -q " + disk + " < " + (dir.path() / "table").string() + " && mkfs.ext4 -q -F -d "
        + tree + " -E offset=1048576 " + disk + " 4M && mkfs.ext4 -q -F -d " + tree + " -E offset=5242880 " + disk
        + " 4M";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::vector<uint8_t> answer(kRegisterAnswerSize);
    ASSERT_EQ(Send(kRegisterCode, Request(kWholeDriveLetter, 0, disk), answer), native::STATUS_SUCCESS);

    // the second volume is in use: the first, unmounted on the way, comes back
    const int held = ::open((options.mediaDir + "/D/docs/note.txt").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    EXPECT_EQ(Release(1), native::STATUS_SHARING_VIOLATION);
    // Reading the file, not just finding the folder, shows that the volume is really mounted
    // again.
    EXPECT_EQ(TempDir::readFile(options.mediaDir + "/C/docs/note.txt"), "Lieferschein 17\n");
    EXPECT_EQ(Letters(), "C:\tVDISK=1/1\ttransient\nD:\tVDISK=1/2\ttransient\n");
    ::close(held);
    EXPECT_EQ(Release(1), native::STATUS_SUCCESS);
    EXPECT_FALSE(fs::exists(options.mediaDir + "/C"));
    EXPECT_FALSE(fs::exists(options.mediaDir + "/D"));
}

TEST(ServiceLoopSignals, SigtermEndsTheServiceWhichReleasesItsDisks)
{
    if (!CanServe())
        GTEST_SKIP() << "needs root, /dev/fuse and /dev/loop-control";
    TempDir dir("imgsig");
    // 1 MiB of the letter v holds neither a partition table nor a file system, so the disk is
    // registered and gets a loop device but no volume.
    const std::string image = dir.writeFile("volume", std::string(1 << 20, 'v')).string();
    ServiceOptions options;
    options.runtimeDir = (dir.path() / "run").string();
    options.mediaDir = (dir.path() / "media").string();
    options.stateDir = (dir.path() / "state").string();
    options.sweepHolds = false;
    // in a child, so that the signal mask stays there
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Called before the service is made, because new threads take over the signal mask of the
        // thread that creates them. The SIGTERM sent below then waits for Run to read it instead
        // of killing the child.
        const int stop = ServiceLoop::StopSignalFd();
        RawFileSourceFactory factory;
        ServiceLoop service(options, factory);
        std::vector<uint8_t> request;
        EncodeRegisterRequest(kDriverSignature, { { { fs::path(image).u16string() }, std::nullopt } }, request);
        FillRegisterHeader(request, 1, 0, kWholeDriveLetter);
        if (stop < 0 || service.Start() != native::STATUS_SUCCESS
            || service.Handle({ kRegisterCode, kRegisterAnswerSize, request }).status != native::STATUS_SUCCESS
            || LoopsUnder(options.runtimeDir) != 1)
            ::_exit(1);
        ::kill(::getpid(), SIGTERM);
        // The signal is already pending, so this returns without any other thread to stop it.
        service.Run(stop);
        // Called by hand because _exit runs no destructors, and the check after it needs the disks
        // released and the socket file removed.
        service.Shutdown();
        ::_exit(LoopsUnder(options.runtimeDir) == 0 && !fs::exists(service.SocketFile()) ? 0 : 2);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit code 1 means that the setup in the child failed, 2 that a loop device or the socket
    // file was left over.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const auto mounts = native::ReadMountTable();
    EXPECT_TRUE(std::none_of(
        mounts.begin(), mounts.end(), [&](const auto& m) { return m.mountPoint == options.runtimeDir + "/vdisk"; }));
}
