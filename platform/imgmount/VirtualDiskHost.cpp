/*
 * Keeps the table from disk number to source, and turns numbers into file names and back. Adding
 * and removing take lock_ exclusively, while lookups share it, so they don't hold each other up.
 */
#include "platform/imgmount/VirtualDiskHost.h"

#include <mutex>

namespace imgmount {

uint32_t VirtualDiskHost::Add(std::shared_ptr<IVirtualDiskSource> source)
{
    std::unique_lock<std::shared_mutex> g(lock_);
    uint32_t number = 1;
    // The map runs in ascending order, so the first mismatch is the lowest gap: with 1, 2 and 4
    // taken, the loop stops at 4 with number 3.
    for (const auto& [taken, disk] : disks_) {
        if (taken != number)
            break;
        ++number;
    }
    disks_[number] = std::move(source);
    return number;
}

bool VirtualDiskHost::Remove(uint32_t number)
{
    std::unique_lock<std::shared_mutex> g(lock_);
    return disks_.erase(number) > 0;
}

std::shared_ptr<IVirtualDiskSource> VirtualDiskHost::Find(uint32_t number) const
{
    std::shared_lock<std::shared_mutex> g(lock_);
    auto it = disks_.find(number);
    return it == disks_.end() ? nullptr : it->second;
}

std::vector<uint32_t> VirtualDiskHost::Numbers() const
{
    std::shared_lock<std::shared_mutex> g(lock_);
    std::vector<uint32_t> out;
    for (const auto& [number, disk] : disks_)
        out.push_back(number);
    return out;
}

std::string VirtualDiskHost::FileName(uint32_t number)
{
    return "disk" + std::to_string(number);
}

uint32_t VirtualDiskHost::NumberOfName(const std::string& name)
{
    constexpr size_t prefix = 4;
    // At most nine digits are taken, so the sum below can't overflow 32 bits; "disk0" and "disk07"
    // are turned down for their leading zero.
    if (name.size() <= prefix || name.size() > prefix + 9 || name.compare(0, prefix, "disk") != 0
        || name[prefix] == '0')
        return 0;
    uint32_t number = 0;
    for (size_t i = prefix; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        number = number * 10 + static_cast<uint32_t>(name[i] - '0');
    }
    return number;
}

} // namespace imgmount
