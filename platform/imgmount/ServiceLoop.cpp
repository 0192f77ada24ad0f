/*
 * Runs the mount service: it accepts clients on a socket, answers their calls one at a time and
 * keeps the table of mounted virtual disks. Start clears what an earlier service left, brings up
 * the FUSE mount and opens the socket; Run then polls and passes each message through Serve to
 * Handle, which picks Register, QueryRelease or Release. A registered disk is a source in host_, a
 * loop device over its FUSE file, and volumes with letters and mount folders. ReleaseDisk takes
 * these down in reverse, for a release, a failed register and Shutdown alike. lock_ guards disks_.
 */
#include "platform/imgmount/ServiceLoop.h"

#include "platform/imgmount/ControlChannel.h"
#include "platform/imgmount/RegisterRequestView.h"
#include "platform/native/LetterTable.h"
#include "platform/native/MountTable.h"
#include "platform/native/ReadOnlyHold.h"
#include "platform/native/StatusFromErrno.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/random.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace imgmount {

namespace {

namespace fs = std::filesystem;

std::string Utf8Letter(char16_t letter)
{
    // One byte is enough because drive letters are ASCII.
    return std::string(1, static_cast<char>(letter));
}

// every identity the letter table names counts as present: a letter in the table is taken
native::PresentVolumes TableIdentities(const native::LetterTable& table)
{
    std::vector<native::LetterEntry> entries;
    table.Read(entries);
    native::PresentVolumes present;
    for (const auto& e : entries)
        present.insert(e.identity);
    return present;
}

uint32_t RandomToken()
{
    uint32_t token = 0;
    // Zero is kept out because a disk's token of 0 means that no release has been asked for. A
    // failed or short getrandom is tried again.
    while (token == 0) {
        if (getrandom(&token, sizeof token, 0) != static_cast<ssize_t>(sizeof token))
            token = 0;
    }
    return token;
}

std::string Line(const std::string& file)
{
    // A file that cannot be opened gives an empty line; CleanUp relies on this for loop devices
    // without a backing file.
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

ServiceLoop::ServiceLoop(ServiceOptions options, SourceFactory& factory)
    : options_(std::move(options))
    , factory_(factory)
    , fuse_(host_)
{
    if (options_.runtimeDir.empty())
        options_.runtimeDir = DefaultRuntimeDir();
}

ServiceLoop::~ServiceLoop()
{
    Shutdown();
}

std::string ServiceLoop::SocketFile() const
{
    return SocketPath(options_.runtimeDir);
}

size_t ServiceLoop::DiskCount() const
{
    std::lock_guard<std::mutex> g(lock_);
    return disks_.size();
}

void ServiceLoop::CleanUp()
{
    const std::string vdisk = options_.runtimeDir + "/vdisk";
    // loops over the disk files of an earlier service: their mounts first, then the loop
    std::error_code ec;
    // With the error code, an unreadable folder gives an empty walk instead of an exception.
    for (const auto& entry : fs::directory_iterator("/sys/block", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, 4, "loop") != 0)
            continue;
        const std::string backing = Line(entry.path().string() + "/loop/backing_file");
        // The slash is part of the comparison, so a neighbour such as "vdisk2" does not match.
        const bool ours = backing.compare(0, vdisk.size() + 1, vdisk + "/") == 0;
        if (!ours)
            continue;
        const std::string device = "/dev/" + name;
        for (const auto& m : native::ReadMountTable()) {
            // The "p" keeps devices apart: for /dev/loop1 this matches /dev/loop1p2 but not
            // /dev/loop10.
            if (m.source == device || m.source.compare(0, device.size() + 1, device + "p") == 0) {
                ::umount2(m.mountPoint.c_str(), MNT_DETACH);
                ::rmdir(m.mountPoint.c_str());
            }
        }
        LoopAttachment::DetachDevice(device);
    }
    // the FUSE mount of a service that is gone
    for (const auto& m : native::ReadMountTable()) {
        // Comes after the loops, whose backing files live on this mount. MNT_DETACH takes it out
        // of the tree even while something still has it open.
        if (m.mountPoint == vdisk && m.fsType == "fuse.halvard")
            ::umount2(vdisk.c_str(), MNT_DETACH);
    }
    native::LetterTable(options_.stateDir).DropTransient();
    if (options_.sweepHolds)
        native::ReadOnlyHold::Sweep();
}

NTSTATUS ServiceLoop::Start()
{
    std::error_code ec;
    fs::create_directories(options_.runtimeDir, ec);
    if (ec)
        return native::StatusFromErrno(ec.value());
    if (options_.listenFd >= 0) {
        // the service manager's socket: it answers for one service at a time
        int type = 0, listening = 0;
        socklen_t typeLength = sizeof type, listeningLength = sizeof listening;
        // A handed-over socket must already be listening and keep message boundaries, since
        // ReceiveMessage is expected to yield one whole call.
        if (::getsockopt(options_.listenFd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_SEQPACKET
            || ::getsockopt(options_.listenFd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &listeningLength) != 0
            || !listening)
            return native::STATUS_INVALID_PARAMETER;
    } else {
        // a service that still answers here owns the folder: leave its disks alone
        ControlChannel running;
        if (running.Connect(SocketFile(), ::geteuid()) == native::STATUS_SUCCESS)
            return native::STATUS_OBJECT_NAME_COLLISION;
    }
    // Must follow the test for a running service, because it detaches the loops and mounts of
    // whoever used this folder before.
    CleanUp();
    // FUSE comes up before the socket does, so no client can register a disk that has no file to
    // attach to.
    NTSTATUS status = fuse_.Start(options_.runtimeDir + "/vdisk");
    if (status != native::STATUS_SUCCESS)
        return status;
    if (options_.listenFd >= 0) {
        listener_ = options_.listenFd;
        return native::STATUS_SUCCESS;
    }

    // the socket, for root alone
    const std::string path = SocketFile();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path must leave room for a closing NUL, which the zeroed address supplies.
    if (path.size() >= sizeof address.sun_path)
        return native::STATUS_OBJECT_NAME_INVALID;
    std::memcpy(address.sun_path, path.data(), path.size());
    ::unlink(path.c_str());
    listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return native::StatusFromErrno(errno);
    // bind creates the socket file with the mask applied, 0777 & ~0177 = 0600, so there is no
    // moment at which others could open it. The mask belongs to the whole process and is put back
    // at once.
    const mode_t mask = ::umask(0177);
    const int bound = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(mask);
    if (bound != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(listener_, 16) != 0) {
        // errno is turned into a status before close can overwrite it.
        status = native::StatusFromErrno(errno);
        ::close(listener_);
        listener_ = -1;
        return status;
    }
    return native::STATUS_SUCCESS;
}

void ServiceLoop::Serve(int fd)
{
    std::vector<uint8_t> message;
    const NTSTATUS received = ReceiveMessage(fd, message);
    Call call;
    Reply reply;
    // A message that cannot be read or decoded still gets a reply, so the client is not left
    // waiting.
    if (received != native::STATUS_SUCCESS || DecodeCall(message.data(), message.size(), call) != 0)
        reply.status = native::STATUS_INVALID_PARAMETER;
    else
        reply = Handle(call);
    // The received message and the decoded input are separate copies, and both may hold passwords.
    Wipe(message);
    Wipe(call.input);
    std::vector<uint8_t> out;
    EncodeReply(reply.status, reply.answer.data(), reply.answer.size(), out);
    SendMessage(fd, out);
}

int ServiceLoop::StopSignalFd()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // Blocked signals stay pending for the signalfd instead of ending the process. Only the
    // calling thread and threads it starts later have the block, so call this before other threads
    // exist. The descriptor is meant for Run and belongs to the caller; -1 means failure.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return -1;
    return ::signalfd(-1, &set, SFD_CLOEXEC);
}

void ServiceLoop::Run(int stopFd)
{
    std::vector<int> clients;
    for (;;) {
        // Rebuilt on every round: slot 0 is the stop descriptor, slot 1 the listener, and clients
        // follow from slot 2. poll ignores a negative descriptor, so a stopFd of -1 never ends the
        // loop.
        std::vector<pollfd> fds { { stopFd, POLLIN, 0 }, { listener_, POLLIN, 0 } };
        for (int c : clients)
            fds.push_back({ c, POLLIN, 0 });
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            uid_t uid = 0;
            // requests carry passwords and mount things: root's requests only
            if (c >= 0 && PeerUid(c, uid) && uid == options_.clientUid) {
                AllowLargestMessage(c);
                // The new client is not in fds yet, so its first message is looked at in the next
                // round.
                clients.push_back(c);
            } else if (c >= 0)
                ::close(c);
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].revents & POLLIN) {
                char probe;
                // Peeking tells a waiting message from a closed connection without consuming it: 0
                // is the end and -1 an error, and both lead to the close below.
                if (::recv(fds[i].fd, &probe, 1, MSG_PEEK) > 0) {
                    Serve(fds[i].fd);
                    // The connection stays open, so a client can send its query and its release
                    // over the same one.
                    continue;
                }
            }
            ::close(fds[i].fd);
            // Looked up by value, since positions in clients shift as soon as one is erased and no
            // longer match i - 2.
            clients.erase(std::find(clients.begin(), clients.end(), fds[i].fd));
        }
    }
    for (int c : clients)
        ::close(c);
}

Reply ServiceLoop::Handle(const Call& call)
{
    Reply reply;
    switch (call.code) {
    case kRegisterCode: {
        RegisterAnswer answer;
        // Tested before any work, so that no disk is mounted whose number the client could not
        // receive.
        if (call.answerCapacity < kRegisterAnswerSize) {
            reply.status = native::STATUS_BUFFER_TOO_SMALL;
            break;
        }
        // A copy, because the call is const while Register zeroes the passwords inside the
        // request.
        std::vector<uint8_t> request = call.input;
        reply.status = Register(request, answer);
        Wipe(request);
        if (reply.status == native::STATUS_SUCCESS)
            reply.answer = EncodeRegisterAnswer(answer);
        break;
    }
    case kQueryReleaseCode: {
        QueryReleaseAnswer answer;
        if (call.answerCapacity < kQueryReleaseAnswerSize) {
            reply.status = native::STATUS_BUFFER_TOO_SMALL;
            break;
        }
        reply.status = QueryRelease(call.input, answer);
        if (reply.status == native::STATUS_SUCCESS)
            reply.answer = EncodeQueryReleaseAnswer(answer);
        break;
    }
    case kReleaseCode:
        // A release answers with its status alone, so no capacity is asked for.
        reply.status = Release(call.input);
        break;
    default:
        reply.status = native::STATUS_INVALID_DEVICE_REQUEST;
        break;
    }
    return reply;
}

// Gives the volume a letter and, if mountVolumes is set, mounts it at mediaDir/<letter>. wanted 0
// means any free letter. Success does not promise a letter or a mount: the caller has to look at
// volume.letter and volume.folder.
NTSTATUS ServiceLoop::Letter(Disk& disk, Volume& volume, char16_t wanted)
{
    native::LetterTable table(options_.stateDir);
    const native::PresentVolumes present = TableIdentities(table);
    char16_t letter = wanted;
    if (!letter) {
        // a partition of a whole drive: the first free letter after B
        const std::u16string free = table.FreeLetters(present);
        // With A, E and F free this picks E. If nothing above B is free, the volume simply stays
        // without a letter.
        const auto it = std::find_if(free.begin(), free.end(), [](char16_t c) { return c > u'B'; });
        if (it == free.end())
            return native::STATUS_SUCCESS;
        letter = *it;
    } else if (!table.IdentityOf(letter).empty()) {
        return native::STATUS_OBJECT_NAME_COLLISION;
    }
    const NTSTATUS status = table.Assign(letter, volume.identity, present, true);
    if (status != native::STATUS_SUCCESS)
        return status;
    // Recorded before the mount is tried, so that ReleaseDisk can give the letter back if mounting
    // fails.
    volume.letter = letter;
    if (!options_.mountVolumes)
        return native::STATUS_SUCCESS;
    const std::string folder = options_.mediaDir + "/" + Utf8Letter(letter);
    const NTSTATUS mounted = VolumeMounter(options_.tools).Mount(volume.device, folder);
    // folder is set only for a real mount; ReleaseDisk takes an empty one as nothing to unmount.
    if (mounted == native::STATUS_SUCCESS)
        volume.folder = folder;
    // a type that is not mounted here (or whose tool is missing) keeps its letter, unmounted
    (void)disk;
    const bool unmountable = mounted == native::STATUS_UNRECOGNIZED_VOLUME || mounted == native::STATUS_NOT_SUPPORTED;
    return unmountable ? native::STATUS_SUCCESS : mounted;
}

// Opens the image outside the lock, then builds the disk in steps: source, loop device, partitions
// or single volume, letters. The disk enters disks_ only when all steps have succeeded; request is
// changed, as its passwords are zeroed.
NTSTATUS ServiceLoop::Register(std::vector<uint8_t>& request, RegisterAnswer& answer)
{
    RegisterRequestView view;
    NTSTATUS status = view.Check(request.data(), request.size());
    if (status != native::STATUS_SUCCESS)
        return status;
    std::vector<RegisterEntry> entries;
    for (size_t i = 0; i < view.Entries().size(); ++i) {
        RegisterEntry entry { view.Files(i), std::nullopt };
        if (view.Entries()[i].password.bytes)
            entry.password = view.Password(i);
        entries.push_back(std::move(entry));
    }
    // The passwords have been copied to entries by now; those copies are wiped after Open, whether
    // it succeeded or not.
    view.WipePasswords();
    std::unique_ptr<IVirtualDiskSource> source;
    status = factory_.Open(entries, view.DriveId(), view.VolumeId(), source);
    for (auto& e : entries) {
        if (e.password)
            Wipe(e.password->data(), e.password->size() * sizeof(char16_t));
    }
    if (status != native::STATUS_SUCCESS)
        return status;

    std::lock_guard<std::mutex> g(lock_);
    auto disk = std::make_unique<Disk>();
    // The source must be added before the loop attaches, because the loop's backing file is the
    // FUSE file under this number.
    disk->number = host_.Add(std::move(source));
    status = disk->loop.Attach(fuse_.PathOf(disk->number), disk->number);
    if (status != native::STATUS_SUCCESS) {
        host_.Remove(disk->number);
        return status;
    }
    const std::string vdisk = "VDISK=" + std::to_string(disk->number);
    if (view.WholeDrive()) {
        std::vector<LoopAttachment::Partition> parts;
        status = disk->loop.AddPartitions(parts);
        for (const auto& p : parts) {
            // Partitions without a recognised type get no volume. The first failing Letter also
            // stops the work on later partitions, so its status is the one returned.
            if (status == native::STATUS_SUCCESS && !VolumeMounter::ProbeType(p.device).empty()) {
                // Identities are unique per disk and partition: partition 2 of disk 3 is
                // "VDISK=3/2", while a volume registered alone is "VDISK=3".
                disk->volumes.push_back({ p.device, vdisk + "/" + std::to_string(p.number), 0, {} });
                status = Letter(*disk, disk->volumes.back(), 0);
            }
        }
    } else if (view.Letter()) {
        disk->volumes.push_back({ disk->loop.Device(), vdisk, 0, {} });
        status = Letter(*disk, disk->volumes.back(), view.Letter());
    }
    if (status != native::STATUS_SUCCESS) {
        // undo all of it
        ReleaseDisk(*disk);
        return status;
    }
    // A whole drive reports letter 0 even if its partitions received letters.
    answer = { disk->number, 0, view.WholeDrive() ? 0u : disk->volumes.empty() ? 0u : disk->volumes[0].letter };
    // std::move alone does not empty disk, so disk->number is still readable for the key; the
    // pointer moves in the assignment itself.
    disks_[disk->number] = std::move(disk);
    return native::STATUS_SUCCESS;
}

NTSTATUS ServiceLoop::QueryRelease(const std::vector<uint8_t>& input, QueryReleaseAnswer& answer)
{
    uint32_t number = 0;
    if (!DecodeDiskNumber(input.data(), input.size(), number))
        return native::STATUS_INVALID_PARAMETER;
    std::lock_guard<std::mutex> g(lock_);
    auto it = disks_.find(number);
    if (it == disks_.end())
        return native::STATUS_INVALID_PARAMETER;
    // Each query replaces the token, so only the latest answer can release the disk.
    it->second->token = RandomToken();
    answer = { number, static_cast<uint32_t>(it->second->volumes.size()), it->second->token, 0 };
    return native::STATUS_SUCCESS;
}

NTSTATUS ServiceLoop::Release(const std::vector<uint8_t>& input)
{
    ReleaseInput release;
    if (!DecodeReleaseInput(input.data(), input.size(), release))
        return native::STATUS_INVALID_PARAMETER;
    std::lock_guard<std::mutex> g(lock_);
    auto it = disks_.find(release.diskNumber);
    // The test for 0 keeps a release with token 0 from matching a disk that was never queried.
    if (it == disks_.end() || it->second->token == 0 || it->second->token != release.token)
        return native::STATUS_INVALID_PARAMETER;
    // A token is good for one attempt: if the disk is busy, the client has to query again.
    it->second->token = 0;
    const NTSTATUS status = ReleaseDisk(*it->second);
    if (status == native::STATUS_SUCCESS)
        disks_.erase(it);
    return status;
}

// Also works on a half-built disk, since volumes without a folder or letter are skipped. The
// caller must hold lock_ if the disk is in disks_, and erases it there itself.
NTSTATUS ServiceLoop::ReleaseDisk(Disk& disk)
{
    // Pointers into disk.volumes, valid because the vector does not change size until the end.
    std::vector<Volume*> unmounted;
    for (Volume& v : disk.volumes) {
        if (v.folder.empty())
            continue;
        const NTSTATUS status = VolumeMounter::Unmount(v.folder);
        if (status != native::STATUS_SUCCESS) {
            // the disk stays as it was: its other volumes come back
            for (Volume* back : unmounted) {
                const std::string folder = options_.mediaDir + "/" + Utf8Letter(back->letter);
                if (VolumeMounter(options_.tools).Mount(back->device, folder) == native::STATUS_SUCCESS)
                    back->folder = folder;
            }
            return status;
        }
        v.folder.clear();
        unmounted.push_back(&v);
    }
    NTSTATUS status = disk.loop.DeletePartitions();
    if (status != native::STATUS_SUCCESS)
        return status;
    // The loop lets go of the FUSE file before the source behind it is removed.
    disk.loop.Detach();
    host_.Remove(disk.number);
    native::LetterTable table(options_.stateDir);
    for (const Volume& v : disk.volumes) {
        // The letter is removed only if the table still gives it to this volume; one that now
        // belongs to another identity is left alone.
        if (v.letter && table.IdentityOf(v.letter) == v.identity)
            table.Remove(v.letter);
    }
    disk.volumes.clear();
    return native::STATUS_SUCCESS;
}

void ServiceLoop::Shutdown()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        // erase returns the next element, so the walk stays valid; a disk that cannot be released
        // is passed over.
        for (auto it = disks_.begin(); it != disks_.end();)
            it = ReleaseDisk(*it->second) == native::STATUS_SUCCESS ? disks_.erase(it) : std::next(it);
    }
    // Stopped after the disks, whose loops read through this mount, and outside the lock.
    fuse_.Stop();
    if (listener_ >= 0) {
        ::close(listener_);
        // a handed-over socket's file stays with the service manager, which starts us again
        if (listener_ != options_.listenFd)
            ::unlink(SocketFile().c_str());
        // Marks the listener as gone, so the call from the destructor does not close the number a
        // second time.
        listener_ = -1;
    }
}

} // namespace imgmount
