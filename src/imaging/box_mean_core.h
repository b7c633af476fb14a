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
//   static T Mean(const Acc&, WindowCount, T centre)

#include <algorithm>
#include <cstdint>

#include "base/result_codes.h"
#include "imaging/pixel_rows.h"
#include "imaging/plane_view.h"

namespace kv::detail {

// Pixels of a window inside the picture and their reciprocal.
struct WindowCount {
  uint64_t pixels;
  double inverse;
};

// prefix[i + 1] = line[0] + ... + line[i]. The additions run in four
// interleaved chains, each over a quarter of the line, which are joined
// afterwards: one chain would make every addition wait for the one before.
template <class P>
void PrefixSums(const typename P::Acc* line, int64_t n, typename P::Acc* prefix) {
  using Acc = typename P::Acc;
  constexpr int64_t kChains = 4;
  const int64_t quarter = (n + kChains - 1) / kChains;
  Acc* p = prefix + 1;
  prefix[0] = Acc{};
  Acc run[kChains]{};
  for (int64_t j = 0; j < quarter; ++j)
    for (int64_t k = 0; k < kChains; ++k)
      if (const int64_t i = k * quarter + j; i < n) {
        P::Add(run[k], line[i]);
        p[i] = run[k];
      }
  for (int64_t k = 1; k < kChains && k * quarter < n; ++k) {
    const Acc before = p[k * quarter - 1];
    for (int64_t i = k * quarter; i < std::min(n, (k + 1) * quarter); ++i) P::Add(p[i], before);
  }
}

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
  WorkBlock<Acc> columns{2 * static_cast<uint64_t>(w) + 1};
  WorkBlock<double> across{static_cast<uint64_t>(w)};
  if (!columns || !across || (aliased && !copy) || (!aliased && src.step != 1 && !gathered))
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
  // Window columns inside the picture around each column.
  auto count = [](int64_t i, int64_t n, WindowExtent e) -> uint64_t {
    return std::min(n - 1, i + e.after) - std::max<int64_t>(0, i - e.before) + 1;
  };
  double* inverseAcross = across.get();
  for (int64_t x = 0; x < w; ++x) inverseAcross[x] = 1.0 / static_cast<double>(count(x, w, e));

  // Column sums of the window rows, slid down one row at a time.
  Acc* col = columns.get();
  Acc* prefix = col + w;
  std::fill(col, col + w, Acc{});
  for (int64_t y = 0; y <= std::min(e.after, h - 1); ++y) {
    const T* r = row(y);
    for (int64_t x = 0; x < w; ++x) P::Add(col[x], r[x]);
  }
  for (int64_t y = 0; y < h; ++y) {
    const uint64_t ny = count(y, h, e);
    const double inverseDown = 1.0 / static_cast<double>(ny);
    PrefixSums<P>(col, w, prefix);
    T* out = dst.Row(y);
    const T* centre = src.Row(y);
    auto mean = [&](int64_t x, int64_t lo, int64_t hi, WindowCount n) {
      Acc sum = prefix[hi + 1];
      P::Sub(sum, prefix[lo]);
      out[x * dst.step] = P::Mean(sum, n, centre[x * src.step]);
    };
    // Columns whose window is clipped by the left or right edge, and between
    // them the columns whose whole window lies inside.
    auto clipped = [&](int64_t x) {
      const int64_t lo = std::max<int64_t>(0, x - e.before), hi = std::min(w - 1, x + e.after);
      mean(x, lo, hi, WindowCount{uint64_t(hi - lo + 1) * ny, inverseAcross[x] * inverseDown});
    };
    const int64_t first = std::min(e.before, w), last = std::max(first, w - e.after);
    for (int64_t x = 0; x < first; ++x) clipped(x);
    if (first < last) {
      const WindowCount n{uint64_t(e.before + e.after + 1) * ny,
                          inverseAcross[first] * inverseDown};
      // A constant step lets the common one-sample layout vectorise.
      auto inside = [&](auto step) {
        for (int64_t x = first; x < last; ++x) {
          Acc sum = prefix[x + e.after + 1];
          P::Sub(sum, prefix[x - e.before]);
          out[x * step.get()] = P::Mean(sum, n, centre[x * src.step]);
        }
      };
      if (dst.step == 1)
        inside(Comps<1>{});
      else
        inside(Comps<0>{static_cast<uint32_t>(dst.step)});
    }
    for (int64_t x = last; x < w; ++x) clipped(x);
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

// Integer samples summed in A; the mean rounds down. The caller picks A and
// kBelow31 from the largest window sum S: 32 bits and kBelow31 when
// S < 2^31, else 64 bits. Prefix sums wrap in A, their differences do not.
//
// floor(sum / n) is trunc((sum + 0.5) x inverse): the true quotient of
// sum + 0.5 lies at least 0.5 / n from every integer, and the product is
// within a few units of 2^-52 of it, which stays below that margin while
// (sum + n) < 2^49. Without a division the loop also vectorises.
template <class A, bool kBelow31>
struct IntegerSum {
  using Acc = A;
  static void Add(A& a, A v) { a += v; }
  static void Sub(A& a, A v) { a -= v; }
  template <class T>
  static T Mean(A sum, WindowCount n, T) {
    const double s =
        kBelow31 ? static_cast<double>(static_cast<int32_t>(sum)) : static_cast<double>(sum);
    return static_cast<T>((s + 0.5) * n.inverse);
  }
};

// Window sums of 2^49 and more: an integer division.
struct IntegerSumDivided {
  using Acc = uint64_t;
  static void Add(uint64_t& a, uint64_t v) { a += v; }
  static void Sub(uint64_t& a, uint64_t v) { a -= v; }
  template <class T>
  static T Mean(uint64_t sum, WindowCount n, T) {
    return static_cast<T>(sum / n.pixels);
  }
};

}  // namespace kv::detail
