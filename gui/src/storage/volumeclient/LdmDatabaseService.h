#pragma once
// A disk-management service that reads the dynamic disks' own databases: the disks of each
// group that are present, their extents and free space, the group's volumes with their
// layouts, one file system per volume (named by what its first extent holds) and the drive
// letters the volumes ask for. It reads only; change requests answer ERROR_NOT_SUPPORTED,
// and a system without a readable dynamic disk refuses the connection, so the storage
// keeps its native paths.
#include "platform/ldm/LdmDatabase.h"
#include "platform/ldm/LdmService.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace volumeclient {

class LdmDatabaseService : public ldm::ILdmService
{
public:
    // the disks to look at: devices or image files
    explicit LdmDatabaseService(std::vector<std::string> diskPaths);
    // the disks to look at, asked again at every refresh, so disks attached later are seen
    explicit LdmDatabaseService(std::function<std::vector<std::string>()> listDisks);

    uint32_t Connect(ldm::INotificationSink* sink, uint32_t* oldMode) override;
    uint32_t Prepare() override { return ldm::ERROR_SUCCESS; }
    uint32_t Call(uint32_t method, const std::vector<uint8_t>& arguments, std::vector<uint8_t>& answer) override;
    void Disconnect() override;

    // why the disks that were passed over were not read, one line each
    std::vector<std::string> Skipped() const;

private:
    // reads every disk again and renews the records
    uint32_t Read();

    std::function<std::vector<std::string>()> listDisks_;
    mutable std::mutex lock_;
    std::vector<std::vector<uint8_t>> disks_, volumes_, fileSystems_, letters_;
    std::map<uint64_t, std::vector<std::vector<uint8_t>>> regions_; // by disk id
    std::map<uint64_t, std::u16string> deviceNames_; // by volume id
    std::vector<std::string> skipped_;
};

} // namespace volumeclient
