#pragma once

// The screen operation on 8-bit colour values, in which two intensities
// brighten each other and black leaves the other operand unchanged:
// T[a][b] = a + b - floor(a x b / 255) = 255 - floor((255 - a)(255 - b) / 255),
// the exact screen value rounded up. It is symmetric, T[0][b] = b,
// T[255][b] = 255 and never darker than either operand, but not associative
// (T[T[3][5]][35] = 42, T[3][T[5][35]] = 43), so every display kernel folds
// its channels in ascending component order.
//
// The table is built by the compiler: it exists before any code runs, so no
// static-initialisation order can reach it unbuilt, and it is read-only for
// every thread.

#include <cstdint>

namespace kv::detail {

struct ScreenBlendTable {
  uint8_t v[256][256];
};

// The screen value of one pair, as the table holds it.
constexpr uint8_t ScreenBlendValue(uint32_t a, uint32_t b) {
  return static_cast<uint8_t>(a + b - a * b / 255u);
}

// Each unordered pair computed once and stored at [a][b] and [b][a].
constexpr ScreenBlendTable BuildScreenBlendTable() {
  ScreenBlendTable t{};
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t b = a; b < 256; ++b) t.v[a][b] = t.v[b][a] = ScreenBlendValue(a, b);
  return t;
}

inline constexpr ScreenBlendTable kScreenBlendTable = BuildScreenBlendTable();

// The same value without a table load, for loops the compiler vectorises:
// with p = (255 - a)(255 - b) <= 65025, floor(p / 255) = (p + 1 + (p >> 8)) >> 8.
constexpr uint8_t ScreenBlendArith(uint8_t a, uint8_t b) {
  const uint32_t p = (255u - a) * (255u - b);
  return static_cast<uint8_t>(255u - ((p + 1u + (p >> 8)) >> 8));
}

constexpr bool ScreenBlendArithMatchesTable() {
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t b = 0; b < 256; ++b)
      if (ScreenBlendArith(static_cast<uint8_t>(a), static_cast<uint8_t>(b)) !=
          kScreenBlendTable.v[a][b])
        return false;
  return true;
}
static_assert(ScreenBlendArithMatchesTable());

}  // namespace kv::detail

// Row = running value, column = the next colour byte: g_aScreenBlend[acc][v].
inline constexpr const uint8_t (&g_aScreenBlend)[256][256] = kv::detail::kScreenBlendTable.v;
