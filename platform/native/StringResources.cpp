/*
 * Keeps string tables in one map from module name to id to text. Each public function takes the
 * same mutex before it touches the map, and lookups copy the text out, so no reference into a
 * table leaves the lock.
 */
#include "platform/native/StringResources.h"

#include <mutex>

namespace native {

namespace {
// Built on first use, so tables can be registered during static initialisation too.
std::mutex& Lock()
{
    static std::mutex m;
    return m;
}
std::map<std::u16string, std::map<uint32_t, std::u16string>>& Tables()
{
    static std::map<std::u16string, std::map<uint32_t, std::u16string>> t;
    return t;
}
} // namespace

void RegisterStringTable(const std::u16string& moduleName, std::map<uint32_t, std::u16string> table)
{
    std::lock_guard<std::mutex> g(Lock());
    Tables()[moduleName] = std::move(table);
}

void UnregisterStringTable(const std::u16string& moduleName)
{
    std::lock_guard<std::mutex> g(Lock());
    Tables().erase(moduleName);
}

bool HasModule(const std::u16string& moduleName)
{
    std::lock_guard<std::mutex> g(Lock());
    return Tables().count(moduleName) > 0;
}

int LoadStringW(const std::u16string& moduleName, uint32_t id, WCHAR* buffer, int capacity, bool* found)
{
    if (found)
        *found = false;
    if (!buffer || capacity <= 0)
        return 0;
    buffer[0] = 0;
    std::lock_guard<std::mutex> g(Lock());
    auto m = Tables().find(moduleName);
    if (m == Tables().end())
        return 0;
    auto s = m->second.find(id);
    if (s == m->second.end())
        return 0;
    // Tells an empty string, which also returns 0, from a missing one.
    if (found)
        *found = true;
    int n = static_cast<int>(s->second.size());
    // With capacity 4 a text of 5 characters is cut to 3 plus the terminator.
    if (n > capacity - 1)
        n = capacity - 1;
    for (int i = 0; i < n; ++i)
        buffer[i] = s->second[i];
    buffer[n] = 0;
    return n;
}

} // namespace native
