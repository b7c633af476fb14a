#pragma once

#include <cstdint>

namespace kv::detail {

// A coordinate of the full-resolution grid on the grid with levels (0 to
// 32) dropped: v / 2^levels, rounded up, as a decoder places samples.
constexpr int64_t ReducedCoordinate(int64_t v, int32_t levels) {
  return (v + (int64_t(1) << levels) - 1) >> levels;
}

}  // namespace kv::detail
