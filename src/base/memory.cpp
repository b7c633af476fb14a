/*
 * Wraps the C allocation functions with 64-bit sizes. A size that does not fit size_t yields null
 * instead of being truncated.
 */
#include "base/memory.h"

#include <cstdlib>
#include <cstring>

namespace {

// A size that does not fit size_t can never be allocated.
bool fits(uint64_t size) { return size <= static_cast<uint64_t>(SIZE_MAX); }

}  // namespace

void* KV_Alloc(uint32_t flags, uint64_t size) {
  // Size 0 yields null rather than malloc(0)'s implementation-defined result.
  if (size == 0 || !fits(size)) return nullptr;
  if (flags & KV_ALLOC_ZERO) return std::calloc(1, static_cast<size_t>(size));
  return std::malloc(static_cast<size_t>(size));
}

void KV_Free(void* p) { std::free(p); }

void KV_FreeAndNull(void** pp) {
  if (pp && *pp) {
    std::free(*pp);
    *pp = nullptr;
  }
}

void* KV_Realloc(void* p, uint64_t size, uint32_t /*flags*/) {
  // Size 0 frees p and returns null.
  if (size == 0) {
    std::free(p);
    return nullptr;
  }
  // Returning here leaves p allocated and unchanged.
  if (!fits(size)) return nullptr;
  return std::realloc(p, static_cast<size_t>(size));
}
