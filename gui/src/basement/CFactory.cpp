/*
 * Finds display names by registry GUID and id, and makes random version 4 GUIDs.
 */
#include "gui/src/basement/CFactory.h"

#include <cstring>
#include <sys/random.h>

namespace basement {

// The result points into the list, so it is valid only while that list is unchanged.
const CUString* FindResourceDefinition(const ResourceDefinitionList* list, const RegistryGuid& guid, uint16_t id)
{
    if (!list)
        return nullptr;
    for (const auto& d : *list)
        if (d.id == id && d.guid == guid)
            return &d.name;
    return nullptr;
}

int CreateGuid(native::GUID* out)
{
    if (!out)
        return 1;
    *out = native::GUID {};
    uint8_t b[16];
    size_t got = 0;
    while (got < sizeof b) {
        // getrandom may deliver fewer bytes than asked, so the next call continues behind them.
        ssize_t r = getrandom(b + got, sizeof b - got, 0);
        if (r <= 0)
            return 1;
        got += static_cast<size_t>(r);
    }
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    // The bytes are joined high byte first, which puts the version nibble from b[6] at the top of
    // Data3.
    out->Data1 = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    out->Data2 = static_cast<uint16_t>((b[4] << 8) | b[5]);
    out->Data3 = static_cast<uint16_t>((b[6] << 8) | b[7]);
    std::memcpy(out->Data4, b + 8, 8);
    return 0;
}

} // namespace basement
