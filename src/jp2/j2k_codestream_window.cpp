/*
 * Copies n bytes at an offset straight from memory, or from one window of up to 4096 bytes that is
 * refilled from the seekable source, starting at pos, whenever the bytes lie outside it.
 */
#include "jp2/j2k_codestream_window.h"

#include <algorithm>
#include <cstring>

namespace kv::detail {

bool CodestreamWindow::Read(int64_t pos, uint8_t* out, int64_t n) {
  if (pos < 0 || n < 0 || n > kWindowBytes || n > size - pos) return false;
  if (memory != nullptr) {
    memcpy(out, memory + pos, size_t(n));
    return true;
  }
  if (pos < start || pos + n > start + have) {
    start = pos;
    // Emptied before seeking, so a failed seek leaves no stale bytes to be served later.
    have = 0;
    if (!source->seek(pos)) return false;
    have = source->read_fully(window, std::min(kWindowBytes, size - pos));
    if (have < n) return false;
  }
  memcpy(out, window + (pos - start), size_t(n));
  return true;
}

}  // namespace kv::detail
