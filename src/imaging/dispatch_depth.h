#pragma once

// Depth classes of the pixel-format dispatchers.

#include <cstdint>

namespace kv::detail {

enum class DepthClass { kNone, k8, k16, k32 };

// 8 bits exactly (or 1..8 where byteBelow9), 9..16, 17..32; other depths none.
constexpr DepthClass DepthOf(uint32_t bits, bool byteBelow9 = false) {
  if (bits == 8 || (byteBelow9 && bits >= 1 && bits < 8)) return DepthClass::k8;
  if (bits >= 9 && bits <= 16) return DepthClass::k16;
  if (bits >= 17 && bits <= 32) return DepthClass::k32;
  return DepthClass::kNone;
}

// Nothing to do for a row of no pixels or no rows.
constexpr bool NoPixels(uint32_t width, uint32_t pixelCount) {
  return width == 0 || pixelCount == 0;
}

}  // namespace kv::detail
