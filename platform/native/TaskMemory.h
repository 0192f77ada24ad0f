#pragma once
// The task allocator of flat export records: memory a receiver frees with CoTaskMemFree.
#include <cstddef>

namespace native {
void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* p);
} // namespace native
