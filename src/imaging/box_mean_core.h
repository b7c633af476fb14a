#pragma once

// The moving-sum box mean every mean filter of the library is built on. A
// window of size s covers i - before .. i + after (CentredWindow) along each
// axis, clipped to the picture; each output is the mean of the window's
// pixels inside the picture. Column sums slide down the picture one row at a
// time and a running sum slides along each row, so the cost per pixel does
// not depend on s.
//
// A policy P gives the accumulator and the mean:
//   using Acc;                                  value-initialised to empty
//   static void Add(Acc&, T sample), Sub(Acc&, T sample)
//   static void Add(Acc&, const Acc&), Sub(Acc&, const Acc&)
//   static T Mean(const Acc&, uint64_t pixels, T centre)

#include <algorithm>
#include <cstdint>

#include "base/result_codes.h"
#include "imaging/plane_view.h"

namespace kv::detail {

template <class P, class T>
int BoxMean(PlaneView<const T> src, PlaneView<T> dst, uint64_t size) {
  using Acc = typename P::Acc;
  const int64_t w = src.width, h = src.height;
  if (w == 0 || h == 0) return KV_OK;
  const WindowExtent e = CentredWindow(size);

  // Rows below are read after rows above were written: a source sharing
  // memory with the destination is read from a copy.
  const bool aliased = Overlap(src, dst);
  WorkBlock<T> copy(aliased ? uint64_t(w) * uint64_t(h) : 0);
  WorkBlock<T> gathered(!aliased && src.step != 1 ? uint64_t(w) : 0);
  WorkBlock<Acc> columns{static_cast<uint64_t>(w)};
  if (!columns || (aliased && !copy) || (!aliased && src.step != 1 && !gathered))
    return KV_ERR_NO_MEMORY;
  if (aliased) {
    const PlaneView<T> packed = PackedPlane(copy.get(), src.width, src.height);
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x) packed.At(x, y) = src.At(x, y);
    src = packed.Const();
  }
  auto row = [&](int64_t y) -> const T* {
    if (src.step == 1) return src.Row(y);
    for (int64_t x = 0; x < w; ++x) gathered.get()[x] = src.At(x, y);
    return gathered.get();
  };

  Acc* col = columns.get();
  std::fill(col, col + w, Acc{});
  for (int64_t y = 0; y <= std::min(e.after, h - 1); ++y) {
    const T* r = row(y);
    for (int64_t x = 0; x < w; ++x) P::Add(col[x], r[x]);
  }
  for (int64_t y = 0; y < h; ++y) {
    const uint64_t ny = std::min(h - 1, y + e.after) - std::max<int64_t>(0, y - e.before) + 1;
    Acc run{};
    for (int64_t x = 0; x <= std::min(e.after, w - 1); ++x) P::Add(run, col[x]);
    for (int64_t x = 0; x < w; ++x) {
      const uint64_t nx = std::min(w - 1, x + e.after) - std::max<int64_t>(0, x - e.before) + 1;
      dst.At(x, y) = P::Mean(run, nx * ny, src.At(x, y));
      if (x + e.after + 1 < w) P::Add(run, col[x + e.after + 1]);
      if (x - e.before >= 0) P::Sub(run, col[x - e.before]);
    }
    if (y + e.after + 1 < h) {
      const T* r = row(y + e.after + 1);
      for (int64_t x = 0; x < w; ++x) P::Add(col[x], r[x]);
    }
    if (y - e.before >= 0) {
      const T* r = row(y - e.before);
      for (int64_t x = 0; x < w; ++x) P::Sub(col[x], r[x]);
    }
  }
  return KV_OK;
}

// Integer samples summed in A; the mean rounds down.
template <class A>
struct IntegerSum {
  using Acc = A;
  static void Add(A& a, A v) { a += v; }
  static void Sub(A& a, A v) { a -= v; }
  template <class T>
  static T Mean(A sum, uint64_t pixels, T) {
    // Below 2^52 the double quotient rounds down to the exact integer one,
    // and the division is several times faster.
    if (sizeof(A) <= 4 || sum < (uint64_t{1} << 52))
      return static_cast<T>(static_cast<double>(sum) / static_cast<double>(pixels));
    return static_cast<T>(sum / pixels);
  }
};

}  // namespace kv::detail
