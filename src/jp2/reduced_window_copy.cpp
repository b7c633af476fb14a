/*
 * Fills a window of a virtual reduced image from a smaller stored picture by picking one stored
 * sample for each output pixel, with no filtering. ReducedWindowGridFor works out the sampling
 * grid once: the full size after halvings, that size trimmed to a multiple of its ratio to the
 * stored size, the offsets added to every scaled coordinate, and how many window columns and rows
 * fall inside the virtual image. KV_CopyReducedWindow checks its arguments, allocates a table of
 * source columns and runs one of four ReducedWindowKernel instantiations, chosen by sample width
 * and component count. The kernel maps every window column once and then walks the rows, copying
 * the previous output row whenever two rows land on the same stored row.
 */
#include "jp2/reduced_window_copy.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/result_codes.h"

namespace {

// a / b rounded to nearest, a remainder of at least b / 2 (integer) rounding up: 7, 2 gives 3 + 1
// = 4. b must be non-zero; the only caller passes min(full, target), and both are checked to be
// non-zero.
uint32_t ReducedWindowNearest(uint32_t a, uint32_t b) {
  return a / b + (a % b >= b / 2 ? 1 : 0);
}

// The sampling grid shared by the four kernels.
struct ReducedWindowGrid {
  // Wk and Hk start as the full size and are halved; Wq and Hq are those trimmed to a multiple of
  // their ratio to the stored size; Cx and Cy are added to every scaled coordinate; cols and rows
  // are how many window columns and rows get written.
  uint32_t Wk, Hk, Wq, Hq, Cx, Cy, cols, rows;
};

ReducedWindowGrid ReducedWindowGridFor(uint32_t winW, uint32_t winH, uint32_t targetW,
                                       uint32_t targetH, uint32_t winX, uint32_t winY,
                                       uint32_t srcW, uint32_t srcH, uint32_t fullW,
                                       uint32_t fullH) {
  ReducedWindowGrid g{fullW, fullH, 0, 0, 0, 0, 0, 0};
  // Halves only when the target fits inside the full image, at most 6 times, and stops once a
  // further halving would drop either side below the target. Full 4000 and target 900 give 2000,
  // then 1000, then stop because 500 < 900.
  if (targetW <= fullW && targetH <= fullH)
    for (int i = 0; i < 6 && g.Hk / 2 >= targetH && g.Wk / 2 >= targetW; ++i) {
      g.Wk /= 2;
      g.Hk /= 2;
    }
  // Integer ratios of the halved size to the stored size; 0 or 1 leaves the size untrimmed. Wk
  // 1000 and srcW 300 give rx 3 and Wq 999.
  const uint32_t rx = g.Wk / srcW, ry = g.Hk / srcH;
  g.Wq = rx > 1 ? g.Wk - g.Wk % rx : g.Wk;
  g.Hq = ry > 1 ? g.Hk - g.Hk % ry : g.Hk;
  // Doubled stored sizes are taken in 64 bits so that 2 x srcW cannot wrap.
  const uint64_t twiceW = 2 * uint64_t(srcW), twiceH = 2 * uint64_t(srcH);
  // Half the rounded halved-to-target ratio plus the halved size over twice the stored width,
  // rounded. For Wk 1000, target 900 and srcW 300: Nearest gives 1, halved to 0; 1000 / 600 is 1;
  // the remainder 400 >= 300 adds 1, so Cx is 2.
  g.Cx = ReducedWindowNearest(g.Wk, std::min(fullW, targetW)) / 2 + uint32_t(g.Wk / twiceW) +
         (g.Wk % twiceW >= srcW ? 1 : 0);
  g.Cy = ReducedWindowNearest(g.Hk, std::min(fullH, targetH)) / 2 + uint32_t(g.Hk / twiceH) +
         (g.Hk % twiceH >= srcH ? 1 : 0);
  // The window is clipped to the virtual image, with a 64-bit sum so that winX + winW cannot wrap.
  // winX 800, winW 200 and target 900 give 100 columns; winX at or past the target gives 0.
  g.cols = winX >= targetW ? 0 : uint64_t(winX) + winW > targetW ? targetW - winX : winW;
  g.rows = winY >= targetH ? 0 : uint64_t(winY) + winH > targetH ? targetH - winY : winH;
  return g;
}

template <typename T, uint32_t C>
void ReducedWindowKernel(uint8_t* dst, uint32_t dstRowBytes, uint32_t targetH, uint32_t targetW,
                         uint32_t winX, uint32_t winY, const uint8_t* src, uint32_t srcW,
                         uint32_t srcH, uint32_t srcRowBytes, const ReducedWindowGrid& g,
                         std::vector<uint32_t>& columns) {
  // Precomputes the stored column for each window column (virtual column winX + c). It scales onto
  // the halved grid, adds Cx and clamps to Wq - 1, so the stored column stays below srcW. With x 0
  // and Cx 2 the result is xk 2, then 2 x 300 / 999, which is 0.
  for (uint32_t c = 0; c < g.cols; ++c) {
    const int64_t x = int64_t(winX) + std::min(c + 1, g.cols) - 1;
    const uint64_t xk = std::min<uint64_t>(g.Cx + uint64_t(x * g.Wk / targetW), g.Wq - 1);
    columns[c] = uint32_t(xk * srcW / g.Wq);
  }
  // -1 never equals a stored row, so row 0 is always sampled and the copy below always has a
  // written row above it.
  int64_t previous = -1;
  for (uint32_t r = 0; r < g.rows; ++r) {
    // Rows use the same mapping as columns; the clamp to Hq - 1 keeps source_row below srcH.
    const uint64_t yk = std::min<uint64_t>(g.Cy + (uint64_t(winY) + r) * g.Hk / targetH, g.Hq - 1);
    const int64_t source_row = int64_t(yk * srcH / g.Hq);
    T* out = reinterpret_cast<T*>(dst + uint64_t(r) * dstRowBytes);
    if (source_row == previous) {
      // Only the cols x C samples written for the previous row are copied, not the whole
      // destination row.
      memcpy(out, dst + uint64_t(r - 1) * dstRowBytes, size_t(g.cols) * C * sizeof(T));
      continue;
    }
    const T* in = reinterpret_cast<const T*>(src + uint64_t(source_row) * srcRowBytes);
    for (uint32_t c = 0; c < g.cols; ++c)
      for (uint32_t k = 0; k < C; ++k) out[size_t(c) * C + k] = in[size_t(columns[c]) * C + k];
    previous = source_row;
  }
}

}  // namespace

int KV_CopyReducedWindow(uint8_t* dst, uint32_t winW, uint32_t winH, uint32_t dstRowBytes,
                         uint32_t targetW, uint32_t targetH, uint32_t winX, uint32_t winY,
                         const uint8_t* src, uint32_t srcW, uint32_t srcH, uint32_t srcRowBytes,
                         uint32_t comps, uint32_t bits, uint32_t fullW, uint32_t fullH) {
  // Checked before the null and size checks, so an unsupported depth or component count returns -2
  // even with null pictures.
  if ((comps != 1 && comps != 3) || bits > 16) return KV_ERR_NOT_SUPPORTED;
  if (dst == nullptr || src == nullptr || winW == 0 || winH == 0 || targetW == 0 || targetH == 0 ||
      srcW == 0 || srcH == 0 || fullW == 0 || fullH == 0)
    return KV_ERR_ARGUMENT;
  // Bytes per sample: 1 for depths 0 to 8, 2 for 9 to 16.
  const uint64_t sample = bits <= 8 ? 1 : 2;
  // 64-bit products; each row must hold its full width of interleaved samples: winW pixels in the
  // destination, srcW in the stored picture.
  if (uint64_t(dstRowBytes) < uint64_t(winW) * comps * sample ||
      uint64_t(srcRowBytes) < uint64_t(srcW) * comps * sample)
    return KV_ERR_ARGUMENT;
  const ReducedWindowGrid g =
      ReducedWindowGridFor(winW, winH, targetW, targetH, winX, winY, srcW, srcH, fullW, fullH);
  std::vector<uint32_t> columns;
  // The table is sized for the whole window (at least cols); an allocation failure returns before
  // anything is written.
  try {
    columns.resize(winW);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  // Passes the same arguments to whichever kernel instantiation is chosen below.
  auto run = [&](auto kernel) {
    kernel(dst, dstRowBytes, targetH, targetW, winX, winY, src, srcW, srcH, srcRowBytes, g,
           columns);
  };
  // Exactly one of the four conditions holds, because comps is 1 or 3 and sample is 1 or 2.
  if (sample == 1 && comps == 1) run(ReducedWindowKernel<uint8_t, 1>);
  if (sample == 1 && comps == 3) run(ReducedWindowKernel<uint8_t, 3>);
  if (sample == 2 && comps == 1) run(ReducedWindowKernel<uint16_t, 1>);
  if (sample == 2 && comps == 3) run(ReducedWindowKernel<uint16_t, 3>);
  // Also returns success when the window lies outside the virtual image and cols or rows is 0,
  // with nothing written.
  return KV_OK;
}
