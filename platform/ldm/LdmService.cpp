#include "platform/ldm/LdmService.h"

#include <atomic>

namespace ldm {

namespace {
NullLdmService g_null;
std::atomic<ILdmService*> g_service { nullptr };
} // namespace

ILdmService& Service()
{
    ILdmService* s = g_service.load();
    return s ? *s : g_null;
}

void SetService(ILdmService* service)
{
    g_service.store(service);
}

bool HaveService()
{
    return g_service.load() != nullptr;
}

} // namespace ldm
