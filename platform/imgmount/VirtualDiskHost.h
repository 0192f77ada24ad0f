#pragma once
// The service's virtual disks by number: each number N >= 1 shows one source as the file
// "disk<N>". Numbers are handed out lowest free first; readers hold a source while they read,
// so removing a disk never pulls it from under a read.
#include "platform/imgmount/IVirtualDiskSource.h"

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace imgmount {

class VirtualDiskHost
{
public:
    // Shows source under the lowest free number and returns that number.
    uint32_t Add(std::shared_ptr<IVirtualDiskSource> source);
    // false when no disk has the number
    bool Remove(uint32_t number);
    // the disk's source; null when there is none
    std::shared_ptr<IVirtualDiskSource> Find(uint32_t number) const;
    std::vector<uint32_t> Numbers() const;

    // "disk<N>"
    static std::string FileName(uint32_t number);
    // N of a name "disk<N>" in exactly that form; 0 for any other name
    static uint32_t NumberOfName(const std::string& name);

private:
    mutable std::shared_mutex lock_;
    std::map<uint32_t, std::shared_ptr<IVirtualDiskSource>> disks_;
};

} // namespace imgmount
