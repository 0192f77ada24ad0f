#pragma once
// The image mount service: listens on <runtime>/imgmount.sock for root's control requests,
// shows each registered image as virtual disk N (a file on the FUSE mount <runtime>/vdisk
// under a read-only loop device with its partitions), gives its volumes transient drive
// letters and mounts them at <media>/<letter>, and releases them again. Needs root.
#include "platform/imgmount/FuseExport.h"
#include "platform/imgmount/LoopAttachment.h"
#include "platform/imgmount/VolumeMounter.h"

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace imgmount {

struct ServiceOptions
{
    std::string runtimeDir; // empty: DefaultRuntimeDir()
    std::string mediaDir = "/media/halvard";
    std::string stateDir; // the letter table's folder; empty: its default
    bool mountVolumes = true; // false: letters without mounts
    uid_t clientUid = 0; // the only user whose requests are served
    bool sweepHolds = true; // at start, undo the read-only holds of programs that ended
    // a listening SOCK_SEQPACKET socket handed over by the service manager, which owns its
    // file; -1: the service makes <runtime>/imgmount.sock itself
    int listenFd = -1;
    VolumeMounter::Tools tools;
};

class ServiceLoop
{
public:
    ServiceLoop(ServiceOptions options, SourceFactory& factory);
    ~ServiceLoop(); // shuts down
    ServiceLoop(const ServiceLoop&) = delete;
    ServiceLoop& operator=(const ServiceLoop&) = delete;

    // Clears what a service that ended without releasing left behind (loops over its disk
    // files, its FUSE mount, transient letters) and the read-only holds of programs that
    // ended, mounts the FUSE folder and listens. STATUS_OBJECT_NAME_COLLISION while another
    // service answers on the same socket.
    NTSTATUS Start();
    // Blocks SIGTERM and SIGINT in the calling thread (call it before starting other
    // threads) and returns a descriptor that becomes readable when one arrives: the stopFd
    // of Run for a service program. -1 on failure.
    static int StopSignalFd();
    // Serves connections until stopFd becomes readable.
    void Run(int stopFd);
    // Releases every disk as far as it can, unmounts FUSE and removes the socket.
    void Shutdown();

    // Answers one control request.
    Reply Handle(const Call& call);

    const ServiceOptions& Options() const { return options_; }
    std::string SocketFile() const;
    size_t DiskCount() const;

private:
    struct Volume
    {
        std::string device;
        std::string identity; // "VDISK=<n>" or "VDISK=<n>/<k>"
        char16_t letter = 0;
        std::string folder; // mount point; empty when not mounted
    };
    struct Disk
    {
        uint32_t number = 0;
        LoopAttachment loop;
        std::vector<Volume> volumes;
        uint32_t token = 0;
    };

    NTSTATUS Register(std::vector<uint8_t>& request, RegisterAnswer& answer);
    NTSTATUS Letter(Disk& disk, Volume& volume, char16_t wanted);
    NTSTATUS QueryRelease(const std::vector<uint8_t>& input, QueryReleaseAnswer& answer);
    NTSTATUS Release(const std::vector<uint8_t>& input);
    // unmounts, deletes partitions, detaches, drops letters; a volume in use stops it
    NTSTATUS ReleaseDisk(Disk& disk);
    void CleanUp();
    void Serve(int fd);

    ServiceOptions options_;
    SourceFactory& factory_;
    VirtualDiskHost host_;
    FuseExport fuse_;
    mutable std::mutex lock_;
    std::map<uint32_t, std::unique_ptr<Disk>> disks_;
    int listener_ = -1;
};

} // namespace imgmount
