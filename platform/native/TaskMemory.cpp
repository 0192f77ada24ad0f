/*
 * Takes export memory from the C heap, with or without the task allocator; an empty request still
 * asks for one byte, so that null means failure.
 */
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

void* AllocateExportMemory(size_t bytes, bool taskMemory)
{
    return taskMemory ? CoTaskMemAlloc(bytes) : std::malloc(bytes ? bytes : 1);
}

void FreeExportMemory(void* p, bool taskMemory)
{
    if (!p)
        return;
    if (taskMemory)
        CoTaskMemFree(p);
    else
        std::free(p);
}
} // namespace native
