#include "platform/native/MountManager.h"

#include "platform/native/DeviceNamespace.h"

#include "platform/native/MountTable.h"
#include "platform/native/VolumeIdentity.h"
#include "platform/rtl/Utf.h"

#include <algorithm>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace native {

namespace {

// length in bytes of a volume GUID name as the mount manager reports it ("\??\Volume{G}")
constexpr uint32_t kGuidNameBytes = 96;

char16_t Upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool IsLetter(char16_t c)
{
    c = Upper(c);
    return c >= u'A' && c <= u'Z';
}

// "\??\x" and "\\.\x" name x
std::u16string WithoutPrefix(const std::u16string& name)
{
    for (const char16_t* prefix : { u"\\??\\", u"\\\\.\\", u"\\\\?\\" }) {
        const std::u16string p(prefix);
        if (name.compare(0, p.size(), p) == 0)
            return name.substr(p.size());
    }
    return name;
}

// the letter of "E:" or "E:\"; 0 for any other name
char16_t LetterOfName(const std::u16string& name)
{
    if ((name.size() == 2 || (name.size() == 3 && name[2] == u'\\')) && name[1] == u':' && IsLetter(name[0]))
        return Upper(name[0]);
    return 0;
}

// GUID paths compared without regard to case, prefix form or final backslash
std::u16string GuidKey(std::u16string path)
{
    path = WithoutPrefix(path);
    while (!path.empty() && path.back() == u'\\')
        path.pop_back();
    for (auto& c : path)
        c = Upper(c);
    return path;
}

bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

class SystemVolumes : public VolumeDirectory
{
public:
    // the disks of the catalog and their partitions
    PresentVolumes Present() override
    {
        PresentVolumes present;
        for (const auto& device : Devices()) {
            std::string identity = VolumeIdentityOf(device);
            if (!identity.empty())
                present.insert(identity);
        }
        return present;
    }

    // The devices the catalog names (a catalog file: only those, so that nothing else of the
    // machine is opened); without a file also the block devices of sysfs that hold volumes
    // outside the catalog's disks (device mapper, md). Loops come only from the catalog,
    // which leaves out those with nothing or a deleted file behind them.
    static std::vector<std::string> Devices()
    {
        std::vector<std::string> devices = DeviceNamespace::VolumeDevices();
        if (CatalogFileInForce())
            return devices;
        if (DIR* d = opendir("/sys/class/block")) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name.empty() || name[0] == '.' || name.rfind("loop", 0) == 0)
                    continue;
                if (std::string device = "/dev/" + name; !Contains(devices, device))
                    devices.push_back(std::move(device));
            }
            closedir(d);
        }
        return devices;
    }

    std::string IdentityOfDevice(const std::string& path) override { return VolumeIdentityOf(path); }

    std::string DeviceOf(const std::string& identity) override
    {
        for (const auto& device : Devices())
            if (VolumeIdentityOf(device) == identity)
                return device;
        return {};
    }

    // the mount of the volume's block device, matched by device number: the devices of
    // other mounts are not opened
    std::string MountPointOf(const std::string& identity) override
    {
        const std::string device = DeviceOf(identity);
        struct stat st
        {
        };
        if (device.empty() || stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
            return {};
        for (const auto& m : ReadMountTable())
            if (m.major == major(st.st_rdev) && m.minor == minor(st.st_rdev))
                return m.mountPoint;
        return {};
    }
};

std::mutex g_sourcesLock;
LetterTable* g_table = nullptr;
VolumeDirectory* g_volumes = nullptr;

} // namespace

void SetVolumeSources(LetterTable* table, VolumeDirectory* volumes)
{
    std::lock_guard<std::mutex> g(g_sourcesLock);
    g_table = table;
    g_volumes = volumes;
}

VolumeSources::VolumeSources()
{
    {
        std::lock_guard<std::mutex> g(g_sourcesLock);
        table_ = g_table;
        volumes_ = g_volumes;
    }
    if (!table_) {
        ownTable_ = std::make_unique<LetterTable>();
        table_ = ownTable_.get();
    }
    if (!volumes_) {
        ownVolumes_ = SystemVolumeDirectory();
        volumes_ = ownVolumes_.get();
    }
}

std::unique_ptr<VolumeDirectory> SystemVolumeDirectory()
{
    return std::make_unique<SystemVolumes>();
}

MountManager::MountManager(LetterTable& table, VolumeDirectory& volumes)
    : table_(table)
    , volumes_(volumes)
{
}

NTSTATUS MountManager::Fail(NTSTATUS status, int code)
{
    failure_ = code;
    return status;
}

std::string MountManager::IdentityOf(const std::u16string& device)
{
    const std::u16string name = WithoutPrefix(device);
    if (char16_t letter = LetterOfName(name))
        return table_.IdentityOf(letter);
    if (!name.empty() && name[0] == u'/')
        return volumes_.IdentityOfDevice(rtl::utf8FromUtf16(name));
    return {};
}

NTSTATUS MountManager::QueryDriveLetter(const std::u16string& device, char16_t& letter)
{
    failure_ = 0;
    letter = 0;
    const std::string identity = IdentityOf(device);
    if (identity.empty())
        return Fail(STATUS_OBJECT_NAME_NOT_FOUND, 2);
    letter = table_.LetterOf(identity);
    return STATUS_SUCCESS;
}

NTSTATUS MountManager::DeleteDriveLetter(char16_t letter)
{
    failure_ = 0;
    NTSTATUS s = table_.Remove(letter);
    return s == STATUS_SUCCESS ? s : Fail(s, 2);
}

NTSTATUS MountManager::CreateDriveLetter(char16_t letter, const std::u16string& guidPath)
{
    failure_ = 0;
    const PresentVolumes present = volumes_.Present();
    const std::u16string want = GuidKey(guidPath);
    for (const auto& identity : present)
        if (GuidKey(VolumeGuidPath(identity)) == want) {
            NTSTATUS s = table_.Assign(letter, identity, present);
            return s == STATUS_SUCCESS ? s : Fail(s, 2);
        }
    return Fail(STATUS_OBJECT_NAME_NOT_FOUND, 2);
}

NTSTATUS MountManager::QueryVolumeGuidPath(const std::u16string& device, uint32_t capacity, std::u16string& out)
{
    failure_ = 0;
    // a final '\' goes; "e:" is opened as "E:"
    std::u16string name = device;
    if (!name.empty() && name.back() == u'\\')
        name.pop_back();
    if (name.size() > 1 && name.back() == u':')
        name[name.size() - 2] = Upper(name[name.size() - 2]);
    const std::string identity = IdentityOf(name);
    if (identity.empty())
        return Fail(STATUS_OBJECT_NAME_NOT_FOUND, 101);
    const std::u16string path = VolumeGuidPath(identity);
    if (path.empty())
        return Fail(STATUS_UNSUCCESSFUL, 4);
    // the name with its final '\' and a terminating zero
    if (uint64_t(capacity) * 2 < kGuidNameBytes + 4)
        return Fail(STATUS_UNSUCCESSFUL, 5);
    out = path;
    return STATUS_SUCCESS;
}

NTSTATUS MountManager::ChangeDriveLetter(const std::u16string& device, char16_t previous, char16_t newLetter)
{
    std::u16string guid;
    NTSTATUS s = QueryVolumeGuidPath(device, 260, guid);
    if (s != STATUS_SUCCESS)
        return s;
    char16_t current = 0;
    if (GetDriveLetter(device, current) != STATUS_SUCCESS)
        current = previous;
    if (current) {
        s = DeleteDriveLetter(current);
        if (s != STATUS_SUCCESS)
            return s;
    }
    return CreateDriveLetter(newLetter, guid);
}

namespace DosPath {

NTSTATUS ToLinux(const std::u16string& path, const LetterTable& table, VolumeDirectory& volumes, std::string& out)
{
    if (path.size() < 2 || path[1] != u':' || !IsLetter(path[0])) {
        out = rtl::utf8FromUtf16(path);
        return STATUS_SUCCESS;
    }
    const std::string identity = table.IdentityOf(Upper(path[0]));
    std::string root = identity.empty() ? std::string() : volumes.MountPointOf(identity);
    if (root.empty())
        return STATUS_OBJECT_PATH_NOT_FOUND;
    std::u16string rest = path.substr(2);
    for (auto& c : rest)
        if (c == u'\\')
            c = u'/';
    while (!rest.empty() && rest[0] == u'/')
        rest.erase(0, 1);
    if (!rest.empty() && root.back() != '/')
        root.push_back('/');
    out = root + rtl::utf8FromUtf16(rest);
    return STATUS_SUCCESS;
}

std::string VolumeOf(const std::string& path)
{
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0 || major(st.st_dev) == 0)
        return {};
    // the device of the volume directory whose number is the file's: no other is opened
    for (const auto& device : SystemVolumes::Devices()) {
        struct stat d
        {
        };
        if (stat(device.c_str(), &d) == 0 && S_ISBLK(d.st_mode) && d.st_rdev == st.st_dev)
            return VolumeIdentityOf(device);
    }
    return {};
}

} // namespace DosPath

} // namespace native
