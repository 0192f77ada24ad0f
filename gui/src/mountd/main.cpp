// halvard-mountd: the image mount service. Shows registered images as read-only virtual
// disks, letters and mounts their volumes, and serves root's requests on
// <runtime>/imgmount.sock until SIGTERM or SIGINT, then releases every disk.
//
//   halvard-mountd [--foreground] [--runtime-dir D] [--media-dir M] [--no-fs-mount]
//
// Without --foreground the program detaches once the service listens; under systemd
// (NOTIFY_SOCKET set) it stays in the foreground and reports READY=1, and it serves the
// socket the manager hands over when started by socket activation.
#include "gui/src/mountd/CImageObjectSource.h"
#include "platform/imgmount/ServiceLoop.h"
#include "platform/imgmount/fat/FatMount.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

struct Arguments
{
    bool foreground = false;
    imgmount::ServiceOptions options;
};

void Usage()
{
    std::fprintf(
        stderr, "usage: halvard-mountd [--foreground] [--runtime-dir DIR] [--media-dir DIR] [--no-fs-mount]\n");
}

bool Parse(int argc, char** argv, Arguments& args)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--foreground")
            args.foreground = true;
        else if (a == "--no-fs-mount")
            args.options.mountVolumes = false;
        else if ((a == "--runtime-dir" || a == "--media-dir") && i + 1 < argc) {
            const std::string dir = argv[++i];
            if (dir.empty() || dir[0] != '/') {
                std::fprintf(stderr, "halvard-mountd: %s needs an absolute path\n", a.data());
                return false;
            }
            (a == "--runtime-dir" ? args.options.runtimeDir : args.options.mediaDir) = dir;
        } else
            return false;
    }
    return true;
}

// A program installed beside this one (so in the build tree too), else its name to be found
// on the PATH. Taken while the working folder is still the one the service was started in.
std::string BesideThisProgram(const char* name)
{
    const auto* self = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (!self || !*self)
        return name;
    std::error_code ec;
    const std::filesystem::path beside = std::filesystem::canonical(self, ec).parent_path() / name;
    return !ec && ::access(beside.c_str(), X_OK) == 0 ? beside.string() : name;
}

// The listening socket a service manager handed over (LISTEN_PID, LISTEN_FDS: fd 3), or -1.
int HandedOverSocket()
{
    const char* pid = std::getenv("LISTEN_PID");
    const char* fds = std::getenv("LISTEN_FDS");
    if (!pid || !fds || std::strtol(pid, nullptr, 10) != ::getpid() || std::strtol(fds, nullptr, 10) != 1)
        return -1;
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    constexpr int kFirst = 3;
    ::fcntl(kFirst, F_SETFD, FD_CLOEXEC);
    return kFirst;
}

// Tells the service manager that started us, if any, how we are (sd_notify's datagram).
void Notify(const char* state)
{
    const char* socketPath = std::getenv("NOTIFY_SOCKET");
    if (!socketPath || !*socketPath)
        return;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const size_t length = std::strlen(socketPath);
    if (length >= sizeof address.sun_path || (socketPath[0] != '/' && socketPath[0] != '@'))
        return;
    std::memcpy(address.sun_path, socketPath, length);
    if (socketPath[0] == '@')
        address.sun_path[0] = '\0'; // an abstract socket
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    ::sendto(fd, state, std::strlen(state), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length));
    ::close(fd);
}

// Forks into the background before the service starts (its FUSE threads would not survive a
// later fork). The parent waits for one status byte through readyFd's pipe and exits with it.
// Returns the child's end of the pipe, or -1 in the foreground or on failure.
int Detach()
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return -1;
    }
    if (pid > 0) {
        ::close(pipeFds[1]);
        unsigned char result = 1;
        while (::read(pipeFds[0], &result, 1) < 0 && errno == EINTR) { }
        std::_Exit(result);
    }
    ::close(pipeFds[0]);
    ::setsid();
    if (::chdir("/") != 0) { }
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    return pipeFds[1];
}

void Report(int readyFd, unsigned char result)
{
    if (readyFd < 0)
        return;
    if (::write(readyFd, &result, 1) != 1) { }
    ::close(readyFd);
}

} // namespace

int main(int argc, char** argv)
{
    Arguments args;
    if (!Parse(argc, argv, args)) {
        Usage();
        return 2;
    }
    args.options.tools.fatfs = BesideThisProgram(imgmount::fat::kFatProgram);
    if (::geteuid() != 0) {
        std::fprintf(stderr, "halvard-mountd: must run as root (loop devices, FUSE and mount)\n");
        return 1;
    }
    const bool managed = std::getenv("NOTIFY_SOCKET") != nullptr;
    const int readyFd = args.foreground || managed ? -1 : Detach();
    if (!args.foreground && !managed && readyFd < 0) {
        std::fprintf(stderr, "halvard-mountd: cannot detach: %s\n", std::strerror(errno));
        return 1;
    }

    // before any thread starts, so that every thread keeps the signals blocked
    const int stopFd = imgmount::ServiceLoop::StopSignalFd();
    if (stopFd < 0) {
        std::fprintf(stderr, "halvard-mountd: cannot watch for SIGTERM: %s\n", std::strerror(errno));
        Report(readyFd, 1);
        return 1;
    }
    ::signal(SIGPIPE, SIG_IGN);

    args.options.listenFd = HandedOverSocket();
    image::CImageObjectSourceFactory factory;
    imgmount::ServiceLoop service(args.options, factory);
    const native::NTSTATUS status = service.Start();
    if (status != native::STATUS_SUCCESS) {
        if (status == native::STATUS_OBJECT_NAME_COLLISION)
            std::fprintf(
                stderr, "halvard-mountd: another service already answers on %s\n", service.SocketFile().c_str());
        else
            std::fprintf(stderr, "halvard-mountd: cannot start (status 0x%08X)\n", static_cast<unsigned>(status));
        Report(readyFd, 1);
        return 1;
    }
    Report(readyFd, 0);
    Notify("READY=1");
    service.Run(stopFd);
    Notify("STOPPING=1");
    service.Shutdown();
    ::close(stopFd);
    return 0;
}
