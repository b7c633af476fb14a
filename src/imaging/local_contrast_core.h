#pragma once

// The local-contrast filter shared by the integer and float pictures: every
// pixel is stretched around the mid-point of the minimum and maximum of its
// neighbourhood. The minimum and maximum planes are computed exactly on
// every fourth column and then on every fourth row, interpolated between,
// and computed exactly on the last (fewer than four) columns and rows past
// the grid, so that every entry is set for any picture size.
//
// Vertical windows cover r - before .. r + after (CentredWindow), horizontal
// ones the mirrored extent; a window is moved inside the picture at its
// edges and clipped to it when it is longer.
//
// A math policy M gives, for samples of type T:
//   static T Init(bool forMin)           starting extreme (never a sample)
//   static T Column(T a, T b, int k)     column k of 1..3 between grid columns
//   static T Row(T a, T b, int k)        row k of 1..3 between grid rows

#include <algorithm>
#include <cstdint>

#include "base/result_codes.h"
#include "imaging/plane_view.h"

namespace kv::detail {

// Moving extreme of line[0..n-1] over windows of extent e. The extreme is
// kept until a sample equal to it leaves the window, and only then is the
// window scanned again. better(a, b) tells whether a replaces b (NaN never
// does).
template <class T, class Better>
void MovingExtreme(const T* line, int64_t n, WindowExtent e, T init, Better better, T* out) {
  int64_t lo = 0, hi = -1;
  T cur = init;
  for (int64_t i = 0; i < n; ++i) {
    int64_t nlo = i - e.before, nhi = i + e.after;
    ShiftInside(nlo, nhi, n);
    bool rescan = i == 0;
    for (int64_t j = lo; j < nlo && !rescan; ++j) rescan = line[j] == cur;
    if (rescan) {
      cur = init;
      for (int64_t j = nlo; j <= nhi; ++j)
        if (better(line[j], cur)) cur = line[j];
    } else {
      for (int64_t j = std::max(hi + 1, nlo); j <= nhi; ++j)
        if (better(line[j], cur)) cur = line[j];
    }
    lo = nlo;
    hi = nhi;
    out[i] = cur;
  }
}

template <class T, class M>
void MovingMinMax(const T* line, int64_t n, WindowExtent e, T* outMin, T* outMax) {
  if (outMin) MovingExtreme(line, n, e, M::Init(true), [](T a, T b) { return a < b; }, outMin);
  if (outMax) MovingExtreme(line, n, e, M::Init(false), [](T a, T b) { return a > b; }, outMax);
}

// Grid positions 0, 4, 8, ... up to last = (n - 1) rounded down to a
// multiple of 4, then every position after last.
inline int64_t GridLast(int64_t n) {
  return (n - 1) & ~int64_t{3};
}
inline int64_t NextExact(int64_t i, int64_t last) {
  return i < last ? i + 4 : i + 1;
}

// Fills minP and maxP (packed, width x height) with the local minimum and
// maximum of base.
template <class T, class M>
int LocalExtremes(PlaneView<const T> base, uint64_t size, T* minP, T* maxP) {
  const int64_t w = base.width, h = base.height;
  const WindowExtent vertical = CentredWindow(size), horizontal = Mirrored(vertical);
  WorkBlock<T> lines(3 * uint64_t(std::max(w, h)));
  if (!lines) return KV_ERR_NO_MEMORY;
  T* line = lines.get();
  T* lineMin = line + std::max(w, h);
  T* lineMax = lineMin + std::max(w, h);

  // Exact columns, down the picture.
  const int64_t lastCol = GridLast(w), lastRow = GridLast(h);
  for (int64_t c = 0; c < w; c = NextExact(c, lastCol)) {
    for (int64_t y = 0; y < h; ++y) line[y] = base.At(c, y);
    MovingMinMax<T, M>(line, h, vertical, lineMin, lineMax);
    for (int64_t y = 0; y < h; ++y) {
      minP[y * w + c] = lineMin[y];
      maxP[y * w + c] = lineMax[y];
    }
  }
  // Columns between grid columns.
  for (int64_t y = 0; y < h; ++y)
    for (T* p : {minP + y * w, maxP + y * w})
      for (int64_t c = 0; c + 4 <= lastCol; c += 4)
        for (int k = 1; k < 4; ++k) p[c + k] = M::Column(p[c], p[c + 4], k);
  // Exact rows, along the picture.
  for (int64_t r = 0; r < h; r = NextExact(r, lastRow)) {
    std::copy(minP + r * w, minP + (r + 1) * w, line);
    MovingMinMax<T, M>(line, w, horizontal, minP + r * w, nullptr);
    std::copy(maxP + r * w, maxP + (r + 1) * w, line);
    MovingMinMax<T, M>(line, w, horizontal, nullptr, maxP + r * w);
  }
  // Rows between grid rows.
  for (T* p : {minP, maxP})
    for (int64_t r = 0; r + 4 <= lastRow; r += 4)
      for (int k = 1; k < 4; ++k)
        for (int64_t x = 0; x < w; ++x)
          p[(r + k) * w + x] = M::Row(p[r * w + x], p[(r + 4) * w + x], k);
  return KV_OK;
}

// dst(x, y) = out(src(x, y), local min, local max) with the local extremes
// of src itself or, when a smoother is given, of its smoothed copy. dst may
// be src.
template <class T, class M, class Smooth, class Out>
int LocalContrast(PlaneView<const T> src, PlaneView<T> dst, uint64_t size, Smooth* smooth,
                  Out out) {
  const uint64_t pixels = uint64_t{src.width} * src.height;
  if (pixels == 0) return KV_OK;
  WorkBlock<T> planes(2 * pixels);
  WorkBlock<T> smoothed(smooth ? pixels : 0);
  if (!planes || (smooth && !smoothed)) return KV_ERR_NO_MEMORY;
  PlaneView<const T> base = src;
  if (smooth) {
    const PlaneView<T> s = PackedPlane(smoothed.get(), src.width, src.height);
    const int rc = (*smooth)(src, s, size);
    if (rc != KV_OK) return rc;
    base = s.Const();
  }
  T* minP = planes.get();
  T* maxP = minP + pixels;
  const int rc = LocalExtremes<T, M>(base, size, minP, maxP);
  if (rc != KV_OK) return rc;
  for (uint32_t y = 0; y < src.height; ++y)
    for (uint32_t x = 0; x < src.width; ++x) {
      const size_t i = size_t{y} * src.width + x;
      dst.At(x, y) = out(src.At(x, y), minP[i], maxP[i]);
    }
  return KV_OK;
}

}  // namespace kv::detail
