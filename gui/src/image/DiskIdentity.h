#pragma once
// The identity a whole-drive restore gives its target: the boot code and disk signature
// of an MBR disk; the disk id, partition ids, names and attributes of a GPT disk with its
// backup at the end of the target. Both come from the source disk's first sectors as the
// image holds them, written onto the target by the restore.
#include "gui/src/storage/model/CDrive.h"
#include "platform/native/NtTypes.h"

#include <cstdint>
#include <vector>

namespace image {

// The engine's message when a restored disk got a new identity instead of the image's;
// its text is the sentence the result shows.
inline constexpr int32_t kMessageNewDiskIdentity = 521;

// One target drive of a whole-drive restore whose image holds the source's first sectors.
struct DiskIdentityRestore
{
    storage::CDrive* target = nullptr;
    uint8_t kind = 0; // the source drive's kind: MBR or GPT
    uint64_t headLength = 0; // the bytes of the source's start the image holds
    // the target's first sectors as its preparation made them, read before the restore
    // writes the source's over them
    std::vector<uint8_t> made;
};

// Reads the target's first sectors into restore.made.
native::NTSTATUS KeepMadeTable(DiskIdentityRestore& restore);

// After the source's first sectors were written: the partition entries the preparation
// made go back into the first sector; a GPT takes the source's ids, names, attributes and
// types for the partitions made at their places, both copies sized for the target. A
// source table that is no sound GPT, or partitions that do not pair up, leave the made
// table as it was. When another of the attached drives (others) carries the source's disk
// signature or GPT disk id, the target gets new ones (and new partition ids) and *renewed
// is set.
native::NTSTATUS ApplyDiskIdentity(
    const DiskIdentityRestore& restore, const std::vector<storage::CDrive*>& others, bool* renewed);

// Sends the message that the drive got a new identity, its sentence naming the drive.
void NotifyNewDiskIdentity(const storage::CDrive& target);

} // namespace image
