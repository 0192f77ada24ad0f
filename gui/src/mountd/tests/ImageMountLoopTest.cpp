// Images of the MBR fixture disk made by the engine (used sectors, LZNT1 and AES-256, split
// into parts of 1 MiB) mounted through the engine and the mount service, as root: the service
// in this process for a volume, as the program for the whole drive.
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/CMountDriver.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/mountd/CImageObjectSource.h"
#include "platform/imgmount/ControlChannel.h"
#include "platform/imgmount/ServiceLoop.h"
#include "platform/imgmount/VirtualDiskVolumes.h"
#include "platform/native/LetterTable.h"
#include "platform/native/MountTable.h"
#include "testing/FixtureDisk.h"
#include "testing/HostFacilities.h"
#include "testing/TempDir.h"
#include "testing/TestEnv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

// Handed to both posix_spawn calls, so the children get the HALVARD_ variables that SetUpTestSuite
// sets in this process.
extern char** environ;

using namespace image;
using testing_support::RunTool;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr uint16_t kFileSystem = windows_system::DeviceKindNativeFileSystem;
// Serves twice, as the offset mke2fs writes at and as the seek position when the volume is copied
// out of the disk.
constexpr uint64_t kExtStart = 16ull << 20; // partition 2, "FIXEXT"
// Must agree with the size given to mke2fs: 30 MiB is its 30720k.
constexpr uint64_t kExtLength = 30ull << 20;
const basement::CUString kPassword(u"Kennwort 7");

basement::CUString Text(const std::string& s)
{
    return basement::CUString(fs::path(s).u16string().c_str());
}

// The first 64 characters of the tool's output are the hex digest. A failure returns a text
// instead, so a comparison with a real digest fails and shows the reason.
std::string Sha256(const fs::path& file)
{
    const auto r = RunTool({ "sha256sum", file.string() });
    return r.exitCode == 0 ? r.output.substr(0, 64) : "sha256sum failed: " + r.output;
}

// the loop devices backed by a file under folder
std::vector<std::string> LoopsUnder(const std::string& folder)
{
    std::vector<std::string> loops;
    for (const auto& e : fs::directory_iterator("/sys/block")) {
        // A block device that is no bound loop has no such file; the stream then fails to open,
        // getline gives false and the device is skipped.
        std::ifstream in(e.path() / "loop/backing_file");
        std::string line;
        // Compares the start of the line only, so a suffix the kernel adds, such as " (deleted)",
        // does not hide a loop.
        if (std::getline(in, line) && line.compare(0, folder.size(), folder) == 0)
            loops.push_back("/dev/" + e.path().filename().string());
    }
    return loops;
}

// a loop set to clear itself goes once the last opener (a prober of the system) lets go
size_t LoopsLeftUnder(const std::string& folder)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!LoopsUnder(folder).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Counts once more after the wait: 0 when the loops went in time, else the number still there
    // after five seconds.
    return LoopsUnder(folder).size();
}

// The slash is part of the comparison: for /t/media the mount /t/media/E is found, while /t/media
// itself and /t/media2/E are not.
std::vector<native::MountEntry> MountsUnder(const std::string& folder)
{
    std::vector<native::MountEntry> found;
    for (const auto& m : native::ReadMountTable())
        if (m.mountPoint.compare(0, folder.size() + 1, folder + "/") == 0)
            found.push_back(m);
    return found;
}

std::vector<native::LetterEntry> Letters()
{
    std::vector<native::LetterEntry> entries;
    native::LetterTable().Read(entries);
    return entries;
}

// Commas around both sides make whole options match: "ro" is found in "ro,nosuid" but not in
// "rw,errors=remount-ro".
bool HasOption(const std::string& options, const std::string& option)
{
    return ("," + options + ",").find("," + option + ",") != std::string::npos;
}

// The disk and its two images are costly to make, so they are static and shared by the tests; the
// service, its thread or its process belong to one test. A test calls StartService or
// StartProgram, then Mount, and TearDown ends whichever was started.
class ImageMountLoopTest : public ::testing::Test
{
protected:
    // A step that fails before the first image is complete returns with image empty, and SetUp
    // then fails each test with a message instead of letting it run on half a fixture.
    static void SetUpTestSuite()
    {
        // SetUp asks for the same facilities and skips the tests, so a plain return is enough
        // here.
        if (!testing_support::HaveLoop() || !testing_support::HaveFuse() || !testing_support::HaveTool("debugfs"))
            return;
        dir = new TempDir("halvard-test-mount");
        std::string why;
        const std::string disk = testing_support::MbrFixtureDisk(*dir, &why);
        if (disk.empty()) {
            std::fprintf(stderr, "no fixture disk: %s\n", why.c_str());
            return;
        }
        // FIXEXT anew with a tree of a few MiB, so that the image has several parts
        const fs::path tree = *dir / "tree";
        fs::create_directories(tree / "docs/2026");
        std::ofstream(tree / "hello.txt") << "hello from the fixture disk\n";
        std::ofstream(tree / "docs/notizen.txt") << "Notizen der ersten Festplatte\n";
        // 3 MiB of noise hardly compress, so the image outgrows one part even with LZNT1.
        std::string noise(3 << 20, '\0');
        // A fixed seed gives the same bytes in each run. It must not be 0, as the shifts and XORs
        // below would then yield nothing but zeros.
        uint32_t x = 2463534242u;
        for (char& c : noise) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        std::ofstream(tree / "docs/2026/rauschen.bin", std::ios::binary) << noise;
        // The opposite of the noise: 200000 equal letters, which compress to very little.
        std::ofstream(tree / "docs/2026/zeilen.txt") << std::string(200000, 'z');
        // Writes into the disk file in place, from the partition's offset on. Without the explicit
        // size the file system would take the rest of the file and run over the partitions behind
        // it.
        const auto made = RunTool({ "mke2fs", "-q", "-F", "-t", "ext4", "-L", "FIXEXT", "-E",
            "offset=" + std::to_string(kExtStart), "-d", tree.string(), disk, "30720k" });
        if (made.exitCode != 0) {
            std::fprintf(stderr, "mke2fs: %s\n", made.output.c_str());
            return;
        }
        std::ofstream(*dir / "catalog.ini") << "[disk0]\npath=" << disk << "\n";
        fs::create_directories(*dir / "state");
        // The variables are set before the engine is registered and lists its drives, so that it
        // finds the fixture as disk 0 and not the disks of the machine.
        setenv("HALVARD_DEVICE_CATALOG", (*dir / "catalog.ini").c_str(), 1);
        setenv("HALVARD_STATE_DIR", (*dir / "state").c_str(), 1);
        setenv("HALVARD_RUNTIME_DIR", (*dir / "run").c_str(), 1);

        RegisterLocalEngine();
        engine = dynamic_cast<CImageEngineLib*>(CImageEngine::GetInstance(basement::InterfaceTypeLocal));
        storage::CDrive* drive = nullptr;
        // Fills the drive list that the lookup by number below goes through.
        engine->GetDrives(true);
        if (!engine->FindDriveByNumber(&drive, 0))
            return;
        CBaseImageParameter* parameter = nullptr;
        engine->CreateImageParameter(ImageKindUsedSectors, &parameter);
        // The whole drive is the source; the other two lists stay empty.
        dynamic_cast<CSectorImageParameter*>(parameter)->SetSourceLists({ drive }, {}, {});
        fs::create_directories(*dir / "images");
        // Set before the image exists and cleared again if making it fails, since SetUp takes a
        // non-empty path as the sign of a usable image.
        image = (*dir / "images/d0.kzi").string();
        const native::NTSTATUS status = engine->CreateImage(ImageKindUsedSectors, compression::CompressionLZNT1Standard,
            encryption::EncryptionAES256, 0, kFileSystem, Text(image), parameter, kPassword, basement::CUString(), 1,
            0);
        // Released before the status is looked at, so that the early return below does not leak
        // it.
        engine->ReleaseImageParameter(&parameter);
        if (status != native::STATUS_SUCCESS) {
            std::fprintf(stderr, "image of the fixture: 0x%08X\n", status);
            image.clear();
            return;
        }
        // and one stored as it is, which the service hands out from its files
        engine->CreateImageParameter(ImageKindUsedSectors, &parameter);
        dynamic_cast<CSectorImageParameter*>(parameter)->SetSourceLists({ drive }, {}, {});
        fs::create_directories(*dir / "plain");
        plainImage = (*dir / "plain/d0.kzi").string();
        const native::NTSTATUS plainStatus
            = engine->CreateImage(ImageKindUsedSectors, compression::CompressionNone, encryption::EncryptionNone, 0,
                kFileSystem, Text(plainImage), parameter, basement::CUString(), basement::CUString(), 1, 0);
        engine->ReleaseImageParameter(&parameter);
        // No early return here: a failure costs just the test of the plain image, which checks for
        // the empty path itself.
        if (plainStatus != native::STATUS_SUCCESS) {
            std::fprintf(stderr, "plain image of the fixture: 0x%08X\n", plainStatus);
            plainImage.clear();
        }
        // the ext4 volume of the disk as its own file, for debugfs
        std::ifstream in(disk, std::ios::binary);
        // Copies the range mke2fs filled, bytes 16777216 up to 48234496. The copy is the reference
        // for the contents and for the size of the volume the service shows.
        in.seekg(static_cast<std::streamoff>(kExtStart));
        std::string bytes(kExtLength, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::ofstream(*dir / "fixext.img", std::ios::binary) << bytes;
    }
    static void TearDownTestSuite()
    {
        // The engine goes before the folder with its catalog, state and images. If the setup
        // returned at once, dir is null and deleting it does nothing.
        CImageEngine::ReleaseInstance();
        engine = nullptr;
        delete dir;
        dir = nullptr;
    }
    void SetUp() override
    {
        HALVARD_SKIP_UNLESS(testing_support::HaveLoop() && testing_support::HaveFuse(), "needs root, loop and FUSE");
        HALVARD_SKIP_UNLESS(testing_support::HaveTool("debugfs"), "needs debugfs");
        ASSERT_FALSE(image.empty()) << "no image of the fixture disk";
        runtime = (*dir / "run").string();
        media = (*dir / "media").string();
        // Clears what an earlier test left, so that the code Mount reads belongs to this test.
        basement::CErrorInformation::GetInstance().Reset();
        imgmount::ControlChannel::Install(runtime, 0);
    }
    // Runs after a failed assertion too, so a service or program left by one test does not answer
    // the next one.
    void TearDown() override
    {
        StopService();
        // The check matters: kill with a pid of -1 would signal every process root may reach.
        if (program > 0) {
            ::kill(program, SIGTERM);
            int status = 0;
            ::waitpid(program, &status, 0);
            program = -1;
        }
    }

    void StartService()
    {
        imgmount::ServiceOptions options;
        options.runtimeDir = runtime;
        options.mediaDir = media;
        // The same folder as in HALVARD_STATE_DIR, which the separate program inherits through its
        // environment instead.
        options.stateDir = (*dir / "state").string();
        options.sweepHolds = false; // the machine's holds are not this test's
        service = std::make_unique<imgmount::ServiceLoop>(options, factory);
        ASSERT_EQ(service->Start(), native::STATUS_SUCCESS);
        // Stands in for the signal descriptor the program's main passes to Run: the loop ends once
        // it can be read.
        stop = ::eventfd(0, EFD_CLOEXEC);
        thread = std::thread([this] { service->Run(stop); });
    }
    void StopService()
    {
        // Nothing to do for a test that ran the program or was skipped.
        if (!service)
            return;
        // An eventfd takes exactly eight bytes, and a value above 0 makes it readable.
        const uint64_t one = 1;
        EXPECT_EQ(::write(stop, &one, sizeof one), 8);
        // Joined first, because the thread uses both the descriptor and the service until Run
        // returns.
        thread.join();
        ::close(stop);
        service.reset();
    }
    // the program in the foreground, ended by its pid in TearDown
    void StartProgram()
    {
        // Without --foreground the program would fork and the spawned pid would be that of the
        // parent, which exits, so TearDown could not end the service by it.
        std::vector<std::string> args = { testing_support::PathFromEnv("HALVARD_TEST_MOUNTD"), "--foreground",
            "--runtime-dir", runtime, "--media-dir", media };
        // Holds pointers into args, which must therefore stay unchanged until the spawn;
        // posix_spawn needs the closing null.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(::posix_spawn(&program, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        // it listens once its socket answers
        for (int i = 0; i < 1000; ++i) {
            // A new channel for each try, up to 1000 tries 10 ms apart, so about ten seconds
            // before the test fails.
            imgmount::ControlChannel probe;
            if (probe.Connect(imgmount::SocketPath(runtime)) == native::STATUS_SUCCESS)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the program does not listen";
    }

    // The image volume of a label, or the whole drive (label empty), mounted through the engine.
    native::NTSTATUS Mount(const std::string& label, char16_t letter, const basement::CUString& password = kPassword,
        const std::string& of = image)
    {
        CImageInformation info;
        // Needs no password, even for the encrypted image. A failure returns before there is a
        // parameter to release.
        if (native::NTSTATUS s = engine->GetImageInformation(kFileSystem, Text(of), &info))
            return s;
        CBaseImageParameter* parameter = nullptr;
        engine->CreateImageParameter(info.kind, &parameter);
        auto* sector = dynamic_cast<CSectorImageParameter*>(parameter);
        if (label.empty()) {
            std::vector<CImageDrive*> drives;
            info.GetDriveList(drives);
            // The first drive's object stands for the whole disk; the letter is not used in this
            // case.
            sector->objects = { drives.front()->GetObjectNumber() };
        }
        for (const auto& v : info.GetVolumes())
            if (!label.empty() && v->GetLabel().c_str() && v->GetLabel().c_str() == fs::path(label).u16string()) {
                sector->AddObjectWithDriveLetter(*v, letter);
                // Replaces the list, so that exactly this volume is mounted whatever the list held
                // before.
                sector->objects = { v->GetObjectNumber() };
            }
        const native::NTSTATUS status = engine->MountImage(kFileSystem, Text(of), password, parameter);
        // Taken right after the mount, before another call can change it; the tests print it when
        // a mount fails.
        code = basement::CErrorInformation::GetInstance().GetCode();
        engine->ReleaseImageParameter(&parameter);
        return status;
    }
    // Every file under the mounted FIXEXT volume as the disk holds it; the files checked.
    int CheckFilesUnder(const std::string& folder)
    {
        // Returned so that the caller can compare it with 4, the files SetUpTestSuite wrote; an
        // empty mount would otherwise pass without a single check.
        int files = 0;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            // The path as debugfs knows it, from the volume's root: <media>/E/docs/notizen.txt
            // becomes /docs/notizen.txt.
            const std::string inside = "/" + fs::relative(e.path(), folder).string();
            if (!e.is_regular_file() || inside.rfind("/lost+found", 0) == 0)
                continue;
            const fs::path dumped = *dir / "dumped";
            // The same name serves for each file, so a copy left from the one before must not pass
            // for a fresh dump.
            fs::remove(dumped);
            // debugfs reads the ext4 structures from the copy itself, so the reference owes
            // nothing to the mount being tested.
            const auto r = RunTool(
                { "debugfs", "-R", "dump -p " + inside + " " + dumped.string(), (*dir / "fixext.img").string() });
            EXPECT_TRUE(fs::exists(dumped)) << inside << ": " << r.output;
            EXPECT_EQ(Sha256(e.path()), Sha256(dumped)) << inside;
            ++files;
        }
        return files;
    }
    native::NTSTATUS Unmount(uint32_t diskNumber)
    {
        storage::CDrive disk;
        // The number alone names the disk; nothing else of the drive is filled in.
        disk.virtualDiskNumber = diskNumber;
        return engine->UnmountImages({ &disk });
    }

    static inline TempDir* dir = nullptr;
    static inline CImageEngineLib* engine = nullptr;
    static inline std::string image;
    static inline std::string plainImage;
    std::string runtime, media;
    int32_t code = 0;
    // Declared before the service that is given it, so it is destroyed after it.
    CImageObjectSourceFactory factory;
    std::unique_ptr<imgmount::ServiceLoop> service;
    int stop = -1;
    std::thread thread;
    pid_t program = -1;
};

TEST_F(ImageMountLoopTest, AVolumeIsMountedReadOnlyWithItsFilesAndReleased)
{
    // More than two files in the folder, so at least three parts.
    EXPECT_GT(std::distance(fs::directory_iterator(*dir / "images"), fs::directory_iterator()), 2) << "a split image";
    StartService();

    // a wrong password: nothing attached
    EXPECT_EQ(Mount("FIXEXT", u'E', basement::CUString(u"falsch")), native::STATUS_UNSUCCESSFUL);
    EXPECT_EQ(code, 115);
    EXPECT_TRUE(LoopsUnder(runtime).empty());

    // The refused attempt used up no number: this disk is still number 1.
    ASSERT_EQ(Mount("FIXEXT", u'E'), native::STATUS_SUCCESS) << "code " << code;
    // a read-only loop over the service's file of disk 1
    const std::vector<std::string> loops = LoopsUnder(runtime);
    ASSERT_EQ(loops.size(), 1u);
    const std::string loop = fs::path(loops[0]).filename().string();
    EXPECT_EQ(TempDir::readFile("/sys/block/" + loop + "/loop/backing_file"), runtime + "/vdisk/disk1\n");
    EXPECT_EQ(TempDir::readFile("/sys/block/" + loop + "/ro"), "1\n");
    // mounted read-only at its letter
    const auto mounts = MountsUnder(media);
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(mounts[0].mountPoint, media + "/E");
    EXPECT_EQ(mounts[0].fsType, "ext4");
    for (const char* option : { "ro", "nosuid", "nodev", "noexec" })
        EXPECT_TRUE(HasOption(mounts[0].options, option)) << option << " in " << mounts[0].options;

    EXPECT_EQ(CheckFilesUnder(media + "/E"), 4);
    // Even root cannot create a file here: the mount itself is read-only, hence EROFS and not a
    // permission error.
    const int fd = ::open((media + "/E/neu.txt").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(errno, EROFS);

    // the storage sees the loop as the service's virtual disk 1
    std::ofstream(*dir / "loops.ini") << "[disk0]\npath=" << loops[0] << "\n";
    // The catalog now names the loop as the sole disk, and GetDrives(true) reads it anew.
    setenv("HALVARD_DEVICE_CATALOG", (*dir / "loops.ini").c_str(), 1);
    storage::DriveList& drives = engine->GetDrives(true);
    // and its letter names a volume of an image
    EXPECT_TRUE(CMountDriver::IsImageDrive(u"E:"));
    EXPECT_TRUE(CMountDriver::IsImageDrive(u"e:\\"));
    EXPECT_FALSE(CMountDriver::IsImageDrive(u"F:"));
    // Put back before the assertion below, which could leave the test and pass the wrong catalog
    // on to the next one.
    setenv("HALVARD_DEVICE_CATALOG", (*dir / "catalog.ini").c_str(), 1);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives.front()->virtualDisk, 1);
    EXPECT_EQ(drives.front()->virtualDiskNumber, 1u);

    // a shell working in the mount keeps the disk
    pid_t shell = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The shell starts with its working folder inside the mount, which keeps the file system busy
    // without an open file.
    posix_spawn_file_actions_addchdir_np(&actions, (media + "/E/docs").c_str());
    std::vector<std::string> args = { "/bin/sh", "-c", "read line" };
    std::vector<char*> argv { args[0].data(), args[1].data(), args[2].data(), nullptr };
    int input[2];
    // Close-on-exec keeps the write end out of the shell. If it inherited that end, closing ours
    // would give no end of input and waitpid would hang.
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    // The copy on descriptor 0 does not carry the close-on-exec flag, so the shell can read from
    // it.
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    ASSERT_EQ(::posix_spawn(&shell, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // it has changed its folder
    // A refused release must change nothing: the mount, the loop and the letter are all checked to
    // be still there.
    EXPECT_EQ(Unmount(1), native::STATUS_SHARING_VIOLATION);
    EXPECT_EQ(MountsUnder(media).size(), 1u);
    EXPECT_EQ(LoopsUnder(runtime).size(), 1u);
    EXPECT_EQ(native::LetterTable().IdentityOf(u'E'), "VDISK=1");
    ::close(input[1]); // the shell ends
    // Waits until the shell is gone, and with it its hold on the folder, before the release is
    // tried again.
    int status = 0;
    ::waitpid(shell, &status, 0);

    EXPECT_EQ(Unmount(1), native::STATUS_SUCCESS);
    EXPECT_TRUE(MountsUnder(media).empty());
    EXPECT_EQ(LoopsLeftUnder(runtime), 0u);
    EXPECT_FALSE(fs::exists(runtime + "/vdisk/disk1"));
    EXPECT_TRUE(native::LetterTable().IdentityOf(u'E').empty());
    EXPECT_FALSE(CMountDriver::IsImageDrive(u"E:"));
}

// The blocks of a plain image reach the loop straight from the image's split files.
TEST_F(ImageMountLoopTest, APlainImageIsServedFromItsFiles)
{
    ASSERT_FALSE(plainImage.empty()) << "no plain image of the fixture";
    EXPECT_GT(std::distance(fs::directory_iterator(*dir / "plain"), fs::directory_iterator()), 2) << "a split image";
    StartService();
    // The image is not encrypted, so the password is empty.
    ASSERT_EQ(Mount("FIXEXT", u'F', basement::CUString(), plainImage), native::STATUS_SUCCESS) << "code " << code;
    // The disk shown is the volume alone, 31457280 bytes, and not the drive around it.
    ASSERT_EQ(fs::file_size(runtime + "/vdisk/disk1"), fs::file_size(*dir / "fixext.img"));
    EXPECT_EQ(CheckFilesUnder(media + "/F"), 4);
    EXPECT_EQ(Unmount(1), native::STATUS_SUCCESS);
    EXPECT_TRUE(MountsUnder(media).empty());
    EXPECT_EQ(LoopsLeftUnder(runtime), 0u);
}

TEST_F(ImageMountLoopTest, TheWholeDriveShowsItsPartitionsAndMountsTheirVolumes)
{
    StartProgram();
    ASSERT_EQ(Mount("", 0), native::STATUS_SUCCESS) << "code " << code;
    // both volumes with a file system get letters and mounts: FAT (through halvard-fatfs where
    // the kernel has none) and ext4
    std::map<std::string, std::string> types; // mount point -> type
    for (const auto& m : MountsUnder(media))
        types[m.mountPoint] = m.fsType;
    size_t lettered = 0;
    for (const native::LetterEntry& e : Letters()) {
        // With a whole drive the identity carries the partition, as in VDISK=1/2. The slash in the
        // prefix keeps out other disks, such as VDISK=10/1.
        if (e.identity.rfind("VDISK=1/", 0) != 0)
            continue;
        ++lettered;
        EXPECT_TRUE(e.transient);
        const std::string folder = media + "/" + static_cast<char>(e.letter);
        ASSERT_TRUE(types.count(folder)) << folder;
        // the letter's identity leads to the mount, for paths such as "C:\HELLO.TXT"
        EXPECT_EQ(imgmount::VirtualDiskVolumes(nullptr).MountPointOf(e.identity), folder);
        if (e.identity == "VDISK=1/2") {
            EXPECT_EQ(types[folder], "ext4");
            EXPECT_EQ(TempDir::readFile(folder + "/hello.txt"), "hello from the fixture disk\n");
        } else {
            EXPECT_EQ(e.identity, "VDISK=1/1");
            EXPECT_EQ(types[folder], testing_support::HaveKernelFs("vfat") ? "vfat" : "fuse.halvard-fat");
            EXPECT_TRUE(fs::exists(folder + "/HELLO.TXT"));
            // the volume's label (FIXFAT) is no file
            EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        }
    }
    EXPECT_EQ(lettered, 2u);
    // Together with the count of letters this shows that no volume was mounted without a letter.
    EXPECT_EQ(types.size(), 2u);
    // the partitions of the loop: 1, 2 and the logical 5 and 6
    const std::vector<std::string> loops = LoopsUnder(runtime);
    ASSERT_EQ(loops.size(), 1u);
    const std::string loop = fs::path(loops[0]).filename().string();
    for (int n : { 1, 2, 5, 6 })
        EXPECT_TRUE(fs::exists("/sys/block/" + loop + "/" + loop + "p" + std::to_string(n))) << n;

    // SIGTERM: the program releases the disk before it ends
    ::kill(program, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    // The process has been reaped and its pid may be reused, so TearDown must neither signal nor
    // wait for it.
    program = -1;
    // An exit status of 0 means that main got past Run and Shutdown, not that the signal killed
    // the program.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(MountsUnder(media).empty());
    EXPECT_EQ(LoopsLeftUnder(runtime), 0u);
    for (const native::LetterEntry& e : Letters())
        EXPECT_NE(e.identity.rfind("VDISK=", 0), 0u) << e.identity;
}

} // namespace
