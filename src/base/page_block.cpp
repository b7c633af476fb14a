/*
 * Holds one private anonymous mapping. Reserve keeps it when it is large enough. Otherwise Reserve
 * unmaps it and maps a new, prefaulted one, so growing discards the contents.
 */
#include "base/page_block.h"

#include <sys/mman.h>

#include <cstddef>

namespace kv::detail {

KvPageBlock::~KvPageBlock() {
  Release();
}

void KvPageBlock::Release() {
  if (m_data != nullptr) munmap(m_data, static_cast<size_t>(m_bytes));
  m_data = nullptr;
  m_bytes = 0;
}

uint8_t* KvPageBlock::Reserve(uint64_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX) return nullptr;
  if (bytes <= m_bytes) return m_data;
  // The old mapping is released first, so after a failed mmap the object holds nothing.
  Release();
  void* block = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  m_data = static_cast<uint8_t*>(block);
  m_bytes = bytes;
  return m_data;
}

}  // namespace kv::detail
