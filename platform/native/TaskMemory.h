#pragma once
// The task allocator of flat export records: memory a receiver frees with CoTaskMemFree.
#include <cstddef>

namespace native {
void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* p);

// Memory of a flat export record: the task allocator when the caller asks for it, else
// the C heap; FreeExportMemory gives it back the same way.
void* AllocateExportMemory(size_t bytes, bool taskMemory);
void FreeExportMemory(void* p, bool taskMemory);
} // namespace native
