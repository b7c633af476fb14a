#pragma once

// The palette tables, generated at compile time from key colours: every
// entry between two keys is their linear interpolation, truncated per byte.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv::detail {

using PaletteTable = std::array<uint8_t, 768>;

struct PaletteKey {
  int position;  // 0..255, increasing, the first 0 and the last 255
  int r, g, b;
};

template <size_t N>
constexpr PaletteTable InterpolateKeys(const PaletteKey (&keys)[N]) {
  PaletteTable t{};
  for (size_t k = 0; k + 1 < N; ++k) {
    const PaletteKey a = keys[k], b = keys[k + 1];
    for (int i = a.position; i <= b.position; ++i) {
      const int span = b.position - a.position, at = i - a.position;
      const auto mix = [&](int x, int y) { return static_cast<uint8_t>(x + (y - x) * at / span); };
      t[3 * i] = mix(a.r, b.r);
      t[3 * i + 1] = mix(a.g, b.g);
      t[3 * i + 2] = mix(a.b, b.b);
    }
  }
  return t;
}

constexpr PaletteTable GreyRamp() {
  PaletteTable t{};
  for (int i = 0; i < 256; ++i) t[3 * i] = t[3 * i + 1] = t[3 * i + 2] = static_cast<uint8_t>(i);
  return t;
}

// Rainbow whose first 20 entries fade from black to entry 20.
constexpr PaletteTable DarkenedStart(PaletteTable t) {
  constexpr int kFade = 20;
  for (int i = 0; i < kFade; ++i)
    for (int c = 0; c < 3; ++c) t[3 * i + c] = static_cast<uint8_t>(t[3 * kFade + c] * i / kFade);
  return t;
}

}  // namespace kv::detail
