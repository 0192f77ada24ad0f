#include "platform/native/TaskMemory.h"

#include <cstdlib>

namespace native {
void* CoTaskMemAlloc(size_t bytes)
{
    return std::malloc(bytes ? bytes : 1);
}
void CoTaskMemFree(void* p)
{
    std::free(p);
}
} // namespace native
