/*
 * Keeps the process-wide service pointer, backed by a refusing null object while none is set, and
 * packs answer records.
 */
#include "platform/ldm/LdmService.h"

#include "platform/rtl/Endian.h"

#include <atomic>

namespace ldm {

namespace {
NullLdmService g_null;
std::atomic<ILdmService*> g_service { nullptr };
} // namespace

ILdmService& Service()
{
    // Loaded once, so a concurrent SetService(nullptr) cannot fall between the test and the
    // dereference.
    ILdmService* s = g_service.load();
    return s ? *s : g_null;
}

void SetService(ILdmService* service)
{
    g_service.store(service);
}

void AppendRecord(std::vector<uint8_t>& answer, const std::vector<uint8_t>& record)
{
    // An empty record still adds these four bytes; a 3-byte one adds 7.
    uint8_t length[4];
    rtl::PutLe32(length, uint32_t(record.size()));
    answer.insert(answer.end(), length, length + 4);
    answer.insert(answer.end(), record.begin(), record.end());
}

bool HaveService()
{
    return g_service.load() != nullptr;
}

} // namespace ldm
