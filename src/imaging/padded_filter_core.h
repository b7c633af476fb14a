#pragma once

// The frame of the padded filters of integer and float pictures: a picture
// is padded with a margin of zeros into a float array, a filter step turns
// that array into a second one, and the centre of the second is the result.
// Large pictures are filtered in tiles, each with a margin of context.

#include <algorithm>
#include <cstdint>

#include "base/result_codes.h"

namespace kv::detail {

constexpr uint32_t kPadMargin = 30;   // margins of the padded arrays
constexpr uint32_t kTileMargin = 50;  // margins of the tiles
constexpr uint32_t kPaddedFilterConstant = 7;

// The filter step between the two padded arrays. No filter has been chosen
// for it, so it refuses (-2) and writes nothing: every padded filter, its
// tiled form and the denoise built on them answer "not supported" instead
// of passing a copy (or zeros) off as a filtered picture. The margins,
// constant, mode and strength are what a filter would be given.
inline int PaddedArrayFilter(float* /*out*/, const float* /*in*/, uint32_t /*paddedWidth*/,
                             uint32_t /*paddedHeight*/, uint32_t /*mx*/, uint32_t /*my*/,
                             uint32_t /*constant*/, uint32_t /*mode*/, double /*strength*/) {
  return KV_ERR_NOT_SUPPORTED;
}

// Tiles along an axis of n pixels: ceil(n / 2000) of them, recounted as
// ceil(n / 2050) when that is more than one; each ceil(n / count) long.
inline uint32_t PaddedTileLength(uint32_t n) {
  uint64_t count = (uint64_t{n} + 1999) / 2000;
  if (count > 1) count = (uint64_t{n} + 2049) / 2050;
  return count == 0 ? 0 : static_cast<uint32_t>((n + count - 1) / count);
}

// A tile's own columns x0..x1-1 and rows y0..y1-1, and the same widened by
// up to kTileMargin on every side within the picture.
struct PaddedTile {
  uint32_t x0, y0, x1, y1;
  uint32_t ex0, ey0, ex1, ey1;
};

// Calls fn(tile) for every tile of a width x height picture, row of tiles
// after row; stops at the first result that is not 0.
template <class Fn>
int ForEachPaddedTile(uint32_t width, uint32_t height, Fn&& fn) {
  const uint32_t tw = PaddedTileLength(width), th = PaddedTileLength(height);
  for (uint64_t y0 = 0; y0 < height; y0 += th)
    for (uint64_t x0 = 0; x0 < width; x0 += tw) {
      PaddedTile t;
      t.x0 = static_cast<uint32_t>(x0);
      t.y0 = static_cast<uint32_t>(y0);
      t.x1 = static_cast<uint32_t>(std::min<uint64_t>(width, x0 + tw));
      t.y1 = static_cast<uint32_t>(std::min<uint64_t>(height, y0 + th));
      t.ex0 = t.x0 > kTileMargin ? t.x0 - kTileMargin : 0;
      t.ey0 = t.y0 > kTileMargin ? t.y0 - kTileMargin : 0;
      t.ex1 = static_cast<uint32_t>(std::min<uint64_t>(width, uint64_t{t.x1} + kTileMargin));
      t.ey1 = static_cast<uint32_t>(std::min<uint64_t>(height, uint64_t{t.y1} + kTileMargin));
      const int rc = fn(t);
      if (rc != KV_OK) return rc;
    }
  return KV_OK;
}

}  // namespace kv::detail
