#pragma once
// The process table of the machine, read from /proc.
#include <string>
#include <sys/types.h>
#include <vector>

namespace winsys {

struct ProcessEntry
{
    pid_t pid = 0;
    pid_t parentPid = 0;
    char state = '?'; // R, S, D, Z, ... as /proc reports it
    std::string name; // short name (comm)
    std::string exePath; // full path of the executable; empty when it cannot be read
    std::vector<std::string> arguments; // command line; argument 0 as the process set it
};

std::vector<ProcessEntry> listProcesses();

// Reads one process; false when it does not exist (any more).
bool readProcess(pid_t pid, ProcessEntry& entry);

// The first live process whose executable matches nameOrPath without regard to case: a
// name without "/" is compared with the file name of the executable (and of argument 0),
// a path with the full path of the executable (and argument 0). 0 when none.
pid_t findProcessId(const std::string& nameOrPath);

// Every live process that matches as above.
std::vector<pid_t> findProcessIds(const std::string& nameOrPath);

// The file name of the executable ("(deleted)" mark removed); the short name when the
// executable cannot be read.
std::string imageName(const ProcessEntry& entry);

// An open descriptor of a process and the object it refers to.
struct OpenDescriptor
{
    pid_t pid = 0;
    int fd = -1;
    mode_t mode = 0; // file type and permissions of the object
    dev_t device = 0;
    ino_t inode = 0;
};

// The open descriptors of every process whose descriptors this process may inspect.
std::vector<OpenDescriptor> listOpenDescriptors();

// A path that opens the object behind a descriptor of another process.
std::string descriptorPath(pid_t pid, int fd);

// The path of the object behind a descriptor; empty when it cannot be read.
std::string descriptorTarget(pid_t pid, int fd);

// True when the process exists and has not ended (a zombie counts as ended). Reaps the
// process when it is a child of this process that has ended.
bool processAlive(pid_t pid);

// The ids of the threads of this process, in no particular order.
std::vector<pid_t> threadsOfThisProcess();
// True while a thread of this process has not ended.
bool threadAlive(pid_t tid);

} // namespace winsys
