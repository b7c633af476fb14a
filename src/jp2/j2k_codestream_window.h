#pragma once

#include <cstdint>

#include "jp2/j2k_codec.h"

namespace kv::detail {

// Reads small pieces of a code-stream by offset from its first byte:
// through one window over a seekable source, so that the marker segments
// of neighbouring headers cost one read, or straight from bytes in memory.
class CodestreamWindow {
 public:
  static constexpr int64_t kWindowBytes = 4096;

  // The first size bytes of source, which can seek.
  CodestreamWindow(kdu_compressed_source& source, int64_t size) : source(&source), size(size) {}
  // size bytes at memory, borrowed for the window's life.
  CodestreamWindow(const uint8_t* memory, int64_t size) : memory(memory), size(size) {}

  int64_t Size() const { return size; }
  // n bytes (at most the window) at pos; false when they are not all there.
  bool Read(int64_t pos, uint8_t* out, int64_t n);

 private:
  kdu_compressed_source* source = nullptr;
  const uint8_t* memory = nullptr;
  const int64_t size;
  uint8_t window[kWindowBytes];
  int64_t start = 0, have = 0;
};

}  // namespace kv::detail
