#pragma once

// How the display kernels store a pixel: three bytes in the entry's order
// (blue, green, red), or four bytes with alpha 255, either red first (RGBA)
// or blue first (BGRA, the viewer's pixels: Qt's native 32-bit format on
// little-endian machines). Folded pixels reach a store as vector lanes of
// four-byte pixels in red, green, blue, alpha order; entries and exposure
// colours as their three values blue, green, red.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace kv::detail {

using RgbaBytes = uint8_t __attribute__((vector_size(16)));  // four pixels, red first

// Lane byte of output byte b of eight pixels: pixel b / kBytes, channel
// order[b % kBytes] of the lane pixel.
template <size_t kBytes, int... kOrder>
constexpr int LaneByte(size_t b) {
  constexpr int order[] = {kOrder...};
  return static_cast<int>(4 * (b / kBytes)) + order[b % kBytes];
}

// Stores the eight lane pixels of first and second, kBytes bytes each, as
// kOrder picks their lane bytes (0 red, 1 green, 2 blue, 3 alpha).
template <size_t kPixelBytes, int... kOrder>
struct LaneStore {
  static constexpr size_t kBytes = kPixelBytes;
  // The lane channel of byte b of a pixel.
  static constexpr int Order(int b) {
    constexpr int order[] = {kOrder...};
    return order[b];
  }
  static void Eight(uint8_t* out, const RgbaBytes& first, const RgbaBytes& second) {
    Part<0>(out, first, second, std::make_index_sequence<16>{});
    Part<16>(out + 16, first, second, std::make_index_sequence<8 * kBytes - 16>{});
  }
  // A lane pixel (red, green, blue, alpha).
  static void One(uint8_t* out, const uint8_t (&pixel)[4]) {
    constexpr int order[] = {kOrder...};
    for (size_t b = 0; b < kBytes; ++b) out[b] = pixel[order[b]];
  }
  // An entry or colour of three values, blue first.
  static void Entry(uint8_t* out, const uint8_t* e) {
    const uint8_t pixel[4] = {e[2], e[1], e[0], 255};
    One(out, pixel);
  }

 private:
  template <size_t kFirst, size_t... B>
  static void Part(uint8_t* out, const RgbaBytes& first, const RgbaBytes& second,
                   std::index_sequence<B...>) {
    const auto bytes =
        __builtin_shufflevector(first, second, LaneByte<kBytes, kOrder...>(kFirst + B)...);
    std::memcpy(out, &bytes, sizeof...(B));
  }
};

using BgrStore = LaneStore<3, 2, 1, 0>;
using RgbaStore = LaneStore<4, 0, 1, 2, 3>;
using BgraStore = LaneStore<4, 2, 1, 0, 3>;

}  // namespace kv::detail
