// Starts the service program as root on its own runtime and media folders, registers and
// releases disks through the control channel and ends it with SIGTERM.
#include "gui/src/mountd/testing/VolumeImage.h"
#include "platform/imgmount/ControlChannel.h"
#include "platform/native/MountTable.h"
#include "testing/HostFacilities.h"
#include "testing/TempDir.h"
#include "testing/TestEnv.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

// Runs the service program as a child process and judges it from outside: by its answers on the
// control channel, the kernel's mount table, the loop devices in sysfs, its socket file and its
// exit status. The fixture builds a small image with one known text file. Start spawns the program
// and returns once it has reported ready, Register and Release talk to it through the fixture's
// channel, and Stop or Wait collects its status. The fixture's pid and notify tell TearDown what
// is still open, so a test that ends a process or closes the socket itself must set them back to
// -1.
extern char** environ;

using namespace imgmount;
using testing_support::TempDir;
namespace fs = std::filesystem;
using native::NTSTATUS;

namespace {

// loop devices backed by a file under folder
int LoopsUnder(const std::string& folder)
{
    int count = 0;
    // Block devices that are not attached loops have no loop/backing_file, so the read fails and
    // they are skipped. The comparison is a plain text prefix, which also counts a backing file
    // already deleted, as the kernel appends its mark for that at the end of the path.
    for (const auto& e : fs::directory_iterator("/sys/block")) {
        std::ifstream in(e.path() / "loop/backing_file");
        std::string line;
        if (std::getline(in, line) && line.compare(0, folder.size(), folder) == 0)
            ++count;
    }
    return count;
}

// the loop devices still left under folder once a detach has had time to finish: a loop set to
// clear itself goes only when the last opener (a device prober of the system, say) has let go
int LoopsLeftUnder(const std::string& folder)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Counts at once and then every 20 ms, so a finished detach costs no waiting and a stuck one
    // about 250 rounds. The last count is returned instead of a failure, for the test to compare
    // with 0.
    int count = LoopsUnder(folder);
    while (count != 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        count = LoopsUnder(folder);
    }
    return count;
}

// Takes only an exact mount point: with a volume mounted at media/E, asking for media itself gives
// false.
bool Mounted(const std::string& folder)
{
    for (const auto& m : native::ReadMountTable())
        if (m.mountPoint == folder)
            return true;
    return false;
}

class MountdTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HALVARD_SKIP_UNLESS(testing_support::HaveLoop() && testing_support::HaveFuse(), "needs root, loop and FUSE");
        // The text every test looks for on the mounted volume. mkfs.ext4 copies the tree into the
        // new file system with -d, so the volume is filled without being mounted here; -F lets it
        // work on a plain file.
        dir.writeFile("tree/docs/note.txt", "Lieferschein 17\n");
        const std::string volume = (dir.path() / "volume").string();
        ASSERT_EQ(
            std::system(
                ("mkfs.ext4 -q -F -d " + (dir.path() / "tree").string() + " " + volume + " 8M > /dev/null").c_str()),
            0);
        // the service shows volumes of images
        std::ifstream in(volume, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        image = mountd_test::WriteVolumeImage(bytes, dir.path().string(), "volume.kzi");
        runtime = (dir.path() / "run").string();
        media = (dir.path() / "media").string();
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, with pid still -1. The test for a positive
        // pid is essential then, because kill with -1 signals every process that root may reach.
        if (pid > 0) { // a failed test leaves nothing running
            ::kill(pid, SIGTERM);
            Wait();
        }
        if (notify >= 0)
            ::close(notify);
    }

    // Starts the program in the foreground under a stand-in service manager and waits for
    // its READY=1.
    void Start(std::vector<std::string> extra = {}, int handOver = -1)
    {
        // Bound before the program is spawned, so that its ready message finds a receiver however
        // early it comes. Close-on-exec keeps the test's end out of the child.
        notify = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(notify, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string notifyPath = (dir.path() / "notify").string();
        std::strcpy(address.sun_path, notifyPath.c_str());
        ASSERT_EQ(::bind(notify, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

        // posix_spawn does not search PATH, so the first argument has to be a usable path to the
        // program.
        std::vector<std::string> args = { testing_support::PathFromEnv("HALVARD_TEST_MOUNTD"), "--foreground",
            "--runtime-dir", runtime, "--media-dir", media };
        // The process id is not known before the spawn, so a shell fills it in: $$ is the shell's
        // own id and exec keeps it for the service. After -c and its script, the program path
        // becomes $0 and all later arguments, extra included, become $@.
        if (handOver >= 0) // as a service manager does it: the socket as fd 3, our pid in LISTEN_PID
            args.insert(args.begin(), { "/bin/sh", "-c", "LISTEN_PID=$$ LISTEN_FDS=1 exec \"$0\" \"$@\"" });
        args.insert(args.end(), extra.begin(), extra.end());
        // This list replaces the whole environment of the child, which keeps its state and hold
        // folders inside the test's own folder and lets no setting of the calling shell through.
        std::vector<std::string> env
            = { "NOTIFY_SOCKET=" + notifyPath, "HALVARD_STATE_DIR=" + (dir.path() / "state").string(),
                  "HALVARD_HOLD_DIR=" + (dir.path() / "holds").string(), "PATH=/usr/sbin:/usr/bin:/sbin:/bin" };
        // Both lists point into the strings of args and env, so those must not change from here
        // until the spawn has returned. Each list needs its closing null pointer.
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (handOver >= 0)
            posix_spawn_file_actions_adddup2(&actions, handOver, 3);
        // posix_spawn hands back the error number itself and does not use errno, hence the
        // comparison with 0 below.
        const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);

        pollfd p { notify, POLLIN, 0 };
        ASSERT_EQ(::poll(&p, 1, 20000), 1) << "no READY=1";
        // Zero-filled and received with one byte less than its size, so the text stays terminated
        // for the string comparison.
        char text[64] {};
        ASSERT_GT(::recv(notify, text, sizeof text - 1, 0), 0);
        EXPECT_STREQ(text, "READY=1");
    }
    // the exit status after SIGTERM, waiting at most 20 s
    int Stop()
    {
        ::kill(pid, SIGTERM);
        return Wait();
    }
    int Wait()
    {
        int status = 0;
        // 2000 rounds of 10 ms make the 20 s. Polling is used because a blocking waitpid would
        // hang the whole test run on a service that ignores SIGTERM.
        for (int i = 0; i < 2000; ++i) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                pid = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        pid = -1;
        // As a wait status, -1 is neither WIFEXITED nor WIFSIGNALED: its low seven bits are 0x7f,
        // the mark of a stopped process. A service that had to be killed here thus fails the
        // callers' checks.
        return -1;
    }

    // Sends the image with the wanted letter and returns the service's status. The header is
    // filled in after the encoding because it goes into the encoded request. An answer that cannot
    // be decoded becomes an error, so that success means given was filled.
    NTSTATUS Register(uint16_t letter, RegisterAnswer& given)
    {
        std::vector<uint8_t> request;
        EncodeRegisterRequest(kDriverSignature, { { { fs::path(image).u16string() }, u"geheim" } }, request);
        FillRegisterHeader(request, mountd_test::kDrive, mountd_test::kVolume, letter);
        std::vector<uint8_t> answer(kRegisterAnswerSize);
        uint64_t length = 0;
        const NTSTATUS s = channel.Call(kRegisterCode, request.data(), static_cast<uint32_t>(request.size()),
            answer.data(), static_cast<uint32_t>(answer.size()), &length);
        if (s == native::STATUS_SUCCESS && !DecodeRegisterAnswer(answer.data(), length, given))
            return native::STATUS_IO_DEVICE_ERROR;
        return s;
    }
    // Releasing takes two calls: the first asks for the disk by number and yields a token, the
    // second sends number and token together. If the first is refused, its status is returned and
    // no release is sent.
    NTSTATUS Release(uint32_t number)
    {
        uint8_t in[4];
        rtl::PutLe32(in, number);
        std::vector<uint8_t> answer(kQueryReleaseAnswerSize);
        uint64_t length = 0;
        NTSTATUS s = channel.Call(kQueryReleaseCode, in, 4, answer.data(), 16, &length);
        QueryReleaseAnswer query;
        if (s != native::STATUS_SUCCESS)
            return s;
        if (!DecodeQueryReleaseAnswer(answer.data(), length, query))
            return native::STATUS_IO_DEVICE_ERROR;
        const auto release = EncodeReleaseInput({ number, query.token });
        return channel.Call(kReleaseCode, release.data(), static_cast<uint32_t>(release.size()), nullptr, 0, &length);
    }

    // Declared first and therefore destroyed last; TearDown has ended the service before the
    // folder goes.
    TempDir dir { "halvard-test-mountd" };
    std::string image, runtime, media;
    pid_t pid = -1;
    int notify = -1;
    ControlChannel channel;
};

} // namespace

TEST_F(MountdTest, RegistersAndReleasesADiskAndEndsOnSigterm)
{
    // A failed ASSERT inside Start only leaves Start, so the macro is needed to end the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(channel.Connect(SocketPath(runtime), 0), native::STATUS_SUCCESS);
    RegisterAnswer given;
    ASSERT_EQ(Register(u'E', given), native::STATUS_SUCCESS);
    EXPECT_EQ(given.diskNumber, 1u);
    EXPECT_EQ(given.letter, uint32_t(u'E'));
    EXPECT_EQ(LoopsUnder(runtime + "/vdisk/disk1"), 1);
    EXPECT_EQ(TempDir::readFile(media + "/E/docs/note.txt"), "Lieferschein 17\n");

    EXPECT_EQ(Release(1), native::STATUS_SUCCESS);
    EXPECT_FALSE(Mounted(media + "/E"));
    // Uses the waiting count, since the loop may outlive the answer to the release for a moment.
    EXPECT_EQ(LoopsLeftUnder(runtime), 0);
    EXPECT_EQ(Release(1), native::STATUS_INVALID_PARAMETER);
    channel.Close();

    const int status = Stop();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The service created this socket file itself and so has to remove it, unlike one that was
    // handed over.
    EXPECT_FALSE(fs::exists(SocketPath(runtime)));
    EXPECT_FALSE(Mounted(runtime + "/vdisk"));
}

TEST_F(MountdTest, SigtermReleasesWhatIsStillRegistered)
{
    ASSERT_NO_FATAL_FAILURE(Start({ "--no-fs-mount" }));
    ASSERT_EQ(channel.Connect(SocketPath(runtime), 0), native::STATUS_SUCCESS);
    RegisterAnswer given;
    ASSERT_EQ(Register(u'F', given), native::STATUS_SUCCESS);
    EXPECT_EQ(given.letter, uint32_t(u'F'));
    EXPECT_FALSE(Mounted(media + "/F")); // lettered, not mounted
    EXPECT_EQ(LoopsUnder(runtime + "/vdisk/disk1"), 1);

    // The disk is still registered and the channel still connected when the signal arrives;
    // neither may keep the service from ending with status 0.
    const int status = Stop();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(LoopsLeftUnder(runtime), 0);
    EXPECT_FALSE(Mounted(runtime + "/vdisk"));
    EXPECT_FALSE(fs::exists(SocketPath(runtime)));
}

TEST_F(MountdTest, ItsNextStartClearsWhatAKilledServiceLeftBehind)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(channel.Connect(SocketPath(runtime), 0), native::STATUS_SUCCESS);
    RegisterAnswer given;
    ASSERT_EQ(Register(u'G', given), native::STATUS_SUCCESS);
    channel.Close();
    ::kill(pid, SIGKILL);
    const int status = Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // Loop devices and mounts belong to the kernel and outlive the killed process. These two
    // checks prove that there is something to clear, without which the checks after the next start
    // would show nothing.
    EXPECT_EQ(LoopsUnder(runtime), 1);
    EXPECT_TRUE(Mounted(media + "/G"));
    ::close(notify);
    notify = -1;
    // Closing a Unix socket leaves its file behind, and bind in the next Start would fail on the
    // existing name.
    fs::remove(dir.path() / "notify");

    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(LoopsLeftUnder(runtime), 0);
    EXPECT_FALSE(Mounted(media + "/G"));
    EXPECT_EQ(TempDir::readFile(dir.path() / "state/letters.tab"), "");
    // and it serves again from disk 1
    ASSERT_EQ(channel.Connect(SocketPath(runtime), 0), native::STATUS_SUCCESS);
    ASSERT_EQ(Register(u'G', given), native::STATUS_SUCCESS);
    EXPECT_EQ(given.diskNumber, 1u);
    EXPECT_EQ(TempDir::readFile(media + "/G/docs/note.txt"), "Lieferschein 17\n");
    channel.Close();
    const int stopped = Stop();
    EXPECT_TRUE(WIFEXITED(stopped) && WEXITSTATUS(stopped) == 0) << stopped;
    EXPECT_EQ(LoopsLeftUnder(runtime), 0);
}

TEST_F(MountdTest, ServesTheSocketAServiceManagerHandsOver)
{
    // Here the test binds the socket in place of the service, and bind does not create missing
    // folders.
    fs::create_directories(runtime);
    const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, SocketPath(runtime).c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    // The test keeps its own descriptor of the listener open, so the socket goes on existing
    // between the rounds although the service that held a copy has ended.
    for (int round = 0; round < 2; ++round) { // stopped, the manager starts it again on the same socket
        ASSERT_NO_FATAL_FAILURE(Start({}, listener)) << round;
        ASSERT_EQ(channel.Connect(SocketPath(runtime), 0), native::STATUS_SUCCESS);
        RegisterAnswer given;
        ASSERT_EQ(Register(u'E', given), native::STATUS_SUCCESS);
        EXPECT_EQ(given.diskNumber, 1u);
        EXPECT_EQ(TempDir::readFile(media + "/E/docs/note.txt"), "Lieferschein 17\n");
        EXPECT_EQ(Release(1), native::STATUS_SUCCESS);
        channel.Close();
        const int status = Stop();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(fs::exists(SocketPath(runtime))); // the manager's file
        EXPECT_EQ(LoopsLeftUnder(runtime), 0);
        ::close(notify);
        notify = -1;
        fs::remove(dir.path() / "notify");
    }
    ::close(listener);
}

TEST_F(MountdTest, DetachesOnceItListens)
{
    // without --foreground and a service manager the starting process ends when the
    // service answers
    std::vector<std::string> args
        = { testing_support::PathFromEnv("HALVARD_TEST_MOUNTD"), "--runtime-dir", runtime, "--media-dir", media };
    // No NOTIFY_SOCKET this time: the end of the starting process is the only sign of readiness,
    // which is why the test connects directly after waitpid.
    std::vector<std::string> env = { "HALVARD_STATE_DIR=" + (dir.path() / "state").string(),
        "HALVARD_HOLD_DIR=" + (dir.path() / "holds").string(), "PATH=/usr/sbin:/usr/bin:/sbin:/bin" };
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // the detached service becomes our child when its starter ends
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    pid_t starter = -1;
    ASSERT_EQ(::posix_spawn(&starter, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(starter, &status, 0), starter);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    ASSERT_EQ(channel.Connect(SocketPath(runtime), 0), native::STATUS_SUCCESS);
    // the detached service's process id, from its end of a connection
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, SocketPath(runtime).c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // For a Unix socket the kernel reports the credentials taken when the peer called listen. The
    // id therefore differs from the starter's only if the detached process did the listening
    // itself.
    ucred peer {};
    socklen_t length = sizeof peer;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length), 0);
    ::close(fd);
    ASSERT_NE(peer.pid, starter);
    ASSERT_GT(peer.pid, 0);

    RegisterAnswer given;
    ASSERT_EQ(Register(u'E', given), native::STATUS_SUCCESS);
    EXPECT_EQ(TempDir::readFile(media + "/E/docs/note.txt"), "Lieferschein 17\n");
    channel.Close();
    // Passes the detached process to the fixture, so Stop can signal and collect it. waitpid
    // accepts it only because this process adopted it as subreaper, a role that is given up after
    // the wait. Disk E is left registered on purpose: ending has to unmount it.
    pid = peer.pid;
    status = Stop();
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(Mounted(media + "/E"));
    EXPECT_EQ(LoopsLeftUnder(runtime), 0);
    EXPECT_FALSE(fs::exists(SocketPath(runtime)));
}

TEST(MountdArguments, RefusesWhatItDoesNotKnow)
{
    // An unknown option, an option without its value, a relative folder and an empty one. Each
    // must end the program with status 2 by itself, as no signal is sent and the wait has no time
    // limit.
    const std::vector<std::vector<const char*>> cases = { { "--bogus" }, { "--runtime-dir" },
        { "--media-dir", "relative" }, { "--foreground", "--runtime-dir", "" } };
    std::string program = testing_support::PathFromEnv("HALVARD_TEST_MOUNTD");
    for (const auto& bad : cases) {
        std::vector<char*> argv { program.data() };
        for (const char* a : bad)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        pid_t child = -1;
        ASSERT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << bad.back();
    }
}
