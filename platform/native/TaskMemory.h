#pragma once
// The task allocator of flat export records: memory a receiver frees with CoTaskMemFree.
#include "platform/native/NtTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace native {
void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* p);

// Memory of a flat export record: the task allocator when the caller asks for it, else
// the C heap; FreeExportMemory gives it back the same way.
void* AllocateExportMemory(size_t bytes, bool taskMemory);
void FreeExportMemory(void* p, bool taskMemory);

// A zeroed array of `count` export records, its length in `countField`; count 0 still
// gets an (empty) array. When no memory is to be had, the length is 0.
template<class T> NTSTATUS AllocateExportArray(size_t count, bool taskMemory, T*& array, uint32_t& countField)
{
    array = static_cast<T*>(AllocateExportMemory(sizeof(T) * count, taskMemory));
    if (!array) {
        countField = 0;
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    std::memset(static_cast<void*>(array), 0, sizeof(T) * count);
    countField = static_cast<uint32_t>(count);
    return STATUS_SUCCESS;
}
} // namespace native
