// The plug-ins on a drive the image mount service really mounted: the host, started as a
// file manager starts it, sees the folder of the volume as its drive, the overlay claims it
// and the unmount command starts the program with its letter.
#include "gui/src/extensions/tests/PluginFixture.h"
#include "gui/src/mountd/testing/VolumeImage.h"
#include "platform/imgmount/ControlChannel.h"
#include "testing/HostFacilities.h"
#include "testing/TestEnv.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace shellex_test {
namespace {

namespace fs = std::filesystem;
using namespace imgmount;

// Packs a small ext4 volume into an image and has the real mount service mount it. A test calls
// StartService, then RegisterImage, then Host: the service is a child process reached through the
// control channel, and the host runs as a further process that is told the same state, media and
// runtime folders.
class MountedDrive : public PluginFixture
{
protected:
    void SetUp() override
    {
        HALVARD_SKIP_UNLESS(testing_support::HaveLoop() && testing_support::HaveFuse(), "needs root, loop and FUSE");
        PluginFixture::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function. Without this check
        // the code below would use tmp although it may be empty.
        if (IsSkipped() || HasFatalFailure())
            return;
        tmp->writeFile("tree/docs/note.txt", "Lieferschein 17\n");
        const std::string volume = (tmp->path() / "volume").string();
        // The -d option fills the new file system from the folder, so the 8 MB volume file needs
        // no mount to get its content.
        ASSERT_EQ(
            std::system(
                ("mkfs.ext4 -q -F -d " + (tmp->path() / "tree").string() + " " + volume + " 8M > /dev/null").c_str()),
            0);
        std::ifstream in(volume, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        image = mountd_test::WriteVolumeImage(bytes, tmp->str(), "volume.kzi");
        runtime = (tmp->path() / "run").string();
        media = (tmp->path() / "media").string();
        state = (tmp->path() / "state").string();
        fs::create_directories(state);
    }
    void TearDown() override
    {
        channel.Close();
        // pid stays -1 until the service is spawned, and kill with -1 would signal every process
        // the test may reach. Waiting for the exit makes sure the service is gone before the
        // temporary folder goes with the fixture.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        PluginFixture::TearDown();
    }

    // the service in the foreground, listening once its socket answers
    void StartService()
    {
        // The first argument must be a full path, as posix_spawn does not search PATH.
        std::vector<std::string> args = { testing_support::PathFromEnv("HALVARD_TEST_MOUNTD"), "--foreground",
            "--runtime-dir", runtime, "--media-dir", media };
        // This list is the service's whole environment; nothing is inherited from the test.
        std::vector<std::string> env = { "HALVARD_STATE_DIR=" + state,
            "HALVARD_HOLD_DIR=" + (tmp->path() / "holds").string(), "PATH=/usr/sbin:/usr/bin:/sbin:/bin" };
        std::vector<char*> argv, envp;
        // The pointers lead into the strings of args and env, so both lists must stay unchanged
        // until the spawn. Each pointer list ends with a null.
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
        // At most 2000 tries with 10 ms between them, so about 20 seconds before the test gives
        // up.
        for (int i = 0; i < 2000; ++i) {
            if (channel.Connect(SocketPath(runtime), 0) == native::STATUS_SUCCESS)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the service does not listen";
    }
    NTSTATUS RegisterImage(uint16_t letter)
    {
        std::vector<uint8_t> request;
        EncodeRegisterRequest(kDriverSignature, { { { fs::path(image).u16string() }, u"geheim" } }, request);
        // Comes after the encoding, because it fills in the header of the request that the
        // encoding produced.
        FillRegisterHeader(request, mountd_test::kDrive, mountd_test::kVolume, letter);
        std::vector<uint8_t> answer(kRegisterAnswerSize);
        uint64_t length = 0;
        return channel.Call(kRegisterCode, request.data(), static_cast<uint32_t>(request.size()), answer.data(),
            static_cast<uint32_t>(answer.size()), &length);
    }
    // the host as a file manager starts it
    int Host(const QStringList& args, QString* output = nullptr)
    {
        // Read at the call, after SetUp has set the plug-in and registry folders, so the host
        // process inherits both and sees what the test registered.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HALVARD_STATE_DIR"), QString::fromStdString(state));
        env.insert(QStringLiteral("HALVARD_MEDIA_DIR"), QString::fromStdString(media));
        env.insert(QStringLiteral("HALVARD_RUNTIME_DIR"), QString::fromStdString(runtime));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString::fromLocal8Bit(std::getenv("SHELLEXT_TEST_HOST")), args);
        if (!p.waitForFinished(60000))
            return -1;
        // Just the standard output, so messages on the error stream cannot disturb comparisons of
        // the result.
        if (output)
            *output = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    std::string image, runtime, media, state;
    pid_t pid = -1;
    ControlChannel channel;
};

// Goes the whole way on a real mount: the overlay claims the drive's folder, the menu offers the
// unmount command, and invoking it starts the recording program in place of the real one. The
// volume itself is not unmounted.
TEST_F(MountedDrive, TheVolumeOfAnImageIsClaimedAndUnmountedByItsLetter)
{
    Register({ "dunmere", "fenwold" });
    InstallRecorder();
    // An ASSERT inside StartService only leaves that function; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_EQ(RegisterImage(u'E'), native::STATUS_SUCCESS);
    // Reading the note proves that the volume is mounted and readable before the host is asked
    // about it.
    ASSERT_EQ(testing_support::TempDir::readFile(media + "/E/docs/note.txt"), "Lieferschein 17\n");
    const QString drive = QString::fromStdString(media + "/E");

    QString out;
    EXPECT_EQ(Host({ "overlay", drive }, &out), 0) << out.toStdString();
    // Only the drive and the tab are compared; the path of the icon file follows them.
    EXPECT_TRUE(out.startsWith(QStringLiteral("E:\\\t"))) << out.toStdString();
    // a folder on the drive, and a letter no image holds, are not claimed
    EXPECT_EQ(Host({ "overlay", QString::fromStdString(media + "/E/docs") }), 1);
    // The folder looks like drive F:, but no image was registered for that letter, so the name
    // alone must not be enough.
    fs::create_directories(media + "/F");
    EXPECT_EQ(Host({ "overlay", QString::fromStdString(media + "/F") }), 1);

    EXPECT_EQ(Host({ "menu", drive }, &out), 0);
    // A menu line holds the class id, the item's text and its help text, separated by tabs.
    EXPECT_EQ(out,
        QStringLiteral("{5B036813-4E35-4421-ADCB-E06925C7A7ED}\tLaufwerk E: aushängen\t"
                       "Unmounten des ausgewählten Laufwerks\n"));
    ASSERT_EQ(Host({ "invoke", "{5B036813-4E35-4421-ADCB-E06925C7A7ED}", drive }), 0);
    const auto recorded = Recorded();
    ASSERT_TRUE(recorded);
    // The folder media/E has become the bare letter, without colon or backslash.
    EXPECT_EQ(*recorded, (std::vector<std::string> { "/u", "E" }));
}

} // namespace
} // namespace shellex_test
