#pragma once

// A block of memory mapped from the system for itself, for plane-sized
// buffers kept between reads: the allocator would keep a freed block of a
// few tens of MiB (and holes from its regrowth) resident in a thread's
// arena long after its reader is gone, while unmapping returns it at once.

#include <cstdint>

namespace kv::detail {

class KvPageBlock {
 public:
  KvPageBlock() = default;
  ~KvPageBlock();
  KvPageBlock(const KvPageBlock&) = delete;
  KvPageBlock& operator=(const KvPageBlock&) = delete;

  // At least bytes (more than 0) of room, the block held kept when it is
  // large enough (its contents are then kept too); null when the system
  // refuses, and the block is then released.
  uint8_t* Reserve(uint64_t bytes);
  // Unmaps the block.
  void Release();
  uint64_t capacity() const { return m_bytes; }

 private:
  uint8_t* m_data = nullptr;
  uint64_t m_bytes = 0;
};

}  // namespace kv::detail
