#pragma once

// Border tapering of pictures of any sample type, in place: the strips along
// the four borders become linear ramps towards the border.

#include <cstddef>
#include <cstdint>

namespace kv::detail {

// A line from a border: the pixel at distance d (0..t), at p[d x step], gets
// S / t x d in double, S = p[t x step], converted to T (integers truncate);
// every component.
template <class T>
void TaperRamp(T* p, ptrdiff_t step, uint32_t comps, int64_t t) {
  for (uint32_t c = 0; c < comps; ++c) {
    const double s = p[t * step + c];
    for (int64_t d = t; d >= 0; --d) p[d * step + c] = static_cast<T>(s / t * d);
  }
}

// Left and right on rows t .. height - t - 1 first (when height - t > t),
// then top and bottom on every column, so the corners ramp twice. All four
// borders ramp alike, from the pixel at distance t to 0 at the border. A
// border whose source pixel lies outside the picture, and t below 1, leave
// the picture as it is. stride: samples between row starts.
template <class T>
void TaperEdges(T* data, size_t stride, uint32_t comps, uint32_t width, uint32_t height,
                int64_t t) {
  if (!data || t < 1) return;
  const int64_t w = width, h = height;
  const auto rowStep = static_cast<ptrdiff_t>(stride), pixel = static_cast<ptrdiff_t>(comps);
  if (t < w && h - t > t)
    for (int64_t y = t; y < h - t; ++y) {
      T* row = data + y * rowStep;
      TaperRamp(row, pixel, comps, t);
      TaperRamp(row + (w - 1) * pixel, -pixel, comps, t);
    }
  if (t < h)
    for (int64_t x = 0; x < w; ++x) {
      T* column = data + x * pixel;
      TaperRamp(column, rowStep, comps, t);
      TaperRamp(column + (h - 1) * rowStep, -rowStep, comps, t);
    }
}

}  // namespace kv::detail
