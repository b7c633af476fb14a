#pragma once

#include <cstdint>

// The library's block helpers: every plain block handed between parts of the
// library comes from these and is released with KV_Free.

constexpr uint32_t KV_ALLOC_ZERO = 1;  // flag bit 0 of KV_Alloc: zero-fill

// Null for size 0 or when out of memory.
void* KV_Alloc(uint32_t flags, uint64_t size);
void KV_Free(void* p);
void KV_FreeAndNull(void** pp);
// Keeps the contents; new bytes are never zero-filled (flags has no effect).
// Null with p untouched when out of memory; size 0 releases p.
void* KV_Realloc(void* p, uint64_t size, uint32_t flags);

// Free bytes of the file system of "/" (all free blocks) and the usable
// memory of the machine: max(3/4 of the physical memory, all of it but 1e9
// bytes), which is also printed on standard error. Either pointer may be
// null. Always returns 0.
int KV_GetMemoryInfo(uint64_t* diskFreeBytes, uint64_t* usableMemoryBytes);

namespace kv::detail {
// The usable-memory rule of KV_GetMemoryInfo for a physical memory size.
int64_t UsableMemoryBytes(int64_t physical);
}  // namespace kv::detail
