#pragma once

// Shared machinery of the pixel kernels: sample widths, significant-bit masks
// and the row walker every raw-row kernel is written on.
//
// Raw-row convention: a buffer is a pointer to its first pixel plus the bytes
// between row starts; a region is a width in pixels and a pixel count
// (width x rows). Row offsets are computed in size_t, and a buffer whose rows
// would overlap (row bytes shorter than the row, or not a whole number of
// samples) is refused before anything is touched.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "base/result_codes.h"

// Whether hot loops get further compilations for wider instruction sets,
// chosen at load time. GCC on x86-64 only; elsewhere the one baseline build
// serves. Not under ThreadSanitizer, whose runtime is not ready when the
// loader picks a clone, nor under AddressSanitizer: the instrumented copies
// of the same source would triple the compile time of the display kernels
// in the sanitizer builds.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define KV_ISA_CLONES 1
#else
#define KV_ISA_CLONES 0
#endif

// Marks a hot row loop for a second compilation with AVX2: interleaving
// loops (one sample into three) only vectorise with byte shuffles, which
// the x86-64 baseline lacks.
#if KV_ISA_CLONES
#define KV_SIMD_CLONES __attribute__((target_clones("default", "avx2")))
#else
#define KV_SIMD_CLONES
#endif

// Strips the parentheses of a macro argument, for macros that define the
// entry points of a kernel family and take an argument list with commas.
#define KV_UNPAREN(...) __VA_ARGS__

namespace kv::detail {

// Row bytes rounded down to whole floats.
constexpr uint32_t WholeFloatBytes(uint32_t rowBytes) {
  return rowBytes & ~uint32_t{3};
}

// Storage bytes of one sample of a bit depth: 0, 1, 2, 4, 4, 8, 8, 8, 8 by
// (bits + 7) / 8; depths above 64 bits have no storage (0).
constexpr uint32_t BytesPerComponent(uint32_t bits) {
  constexpr uint8_t kBytes[9] = {0, 1, 2, 4, 4, 8, 8, 8, 8};
  return bits > 64 ? 0 : kBytes[(bits + 7) / 8];
}

// All ones in the low `bits` bits of T (every bit of T from its width up).
template <class T>
constexpr T SampleMask(uint32_t bits) {
  using U = std::make_unsigned_t<T>;
  if (bits >= std::numeric_limits<U>::digits) return static_cast<T>(~U{0});
  return static_cast<T>((U{1} << bits) - 1u);
}

// Component count known at compile time (1, 3, 4, 5) or given at run time (0).
template <int N>
struct Comps {
  static constexpr int kFixed = N;
  explicit constexpr Comps(uint32_t = 0) {}
  static constexpr uint32_t get() { return N; }
};
template <>
struct Comps<0> {
  static constexpr int kFixed = 0;
  explicit constexpr Comps(uint32_t n) : n(n) {}
  constexpr uint32_t get() const { return n; }
  uint32_t n;
};

// Calls fn with Comps<1>, Comps<3> or Comps<4> for those counts and with a
// run-time Comps<0> otherwise, so that the common layouts get loops with a
// constant stride while any count is served.
template <class Fn>
decltype(auto) WithComps(uint32_t n, Fn&& fn) {
  switch (n) {
    case 1:
      return fn(Comps<1>{});
    case 3:
      return fn(Comps<3>{});
    case 4:
      return fn(Comps<4>{});
    default:
      return fn(Comps<0>{n});
  }
}

// One buffer taking part in a row walk: its first sample, its row bytes and
// how many samples of type T a row uses.
template <class T>
struct Rows {
  T* first;
  uint32_t rowBytes;
  size_t rowSamples;

  // Rows of one buffer may not overlap, and every row start must be aligned
  // for T; a single row needs neither.
  bool Fits(size_t rows) const {
    if (rows <= 1) return true;
    if (rowBytes % sizeof(T) != 0) return false;
    return rowBytes / sizeof(T) >= rowSamples;
  }
  T* Row(size_t r) const {
    using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(first) + r * rowBytes);
  }
};

template <class T>
Rows<T> MakeRows(T* first, uint32_t rowBytes, size_t rowSamples) {
  return Rows<T>{first, rowBytes, rowSamples};
}

// Calls fn(row pointers...) for each of pixelCount / width rows; a width of 0
// has no rows. KV_ERR_ARGUMENT when a buffer's rows do not fit.
template <class Fn, class... T>
int ForEachRow(uint32_t width, uint64_t pixelCount, Fn&& fn, Rows<T>... buffers) {
  if (width == 0) return KV_OK;
  const size_t rows = static_cast<size_t>(pixelCount / width);
  if (!(buffers.Fits(rows) && ...)) return KV_ERR_ARGUMENT;
  for (size_t r = 0; r < rows; ++r) fn(buffers.Row(r)...);
  return KV_OK;
}

// Calls fn(dstPixel, srcPixel) for each of width pixels of every row; the
// destination steps dn components a pixel, the source sn.
template <class TD, class TS, class DN, class SN, class Fn>
int ForEachPixel(TD* dst, DN dn, uint32_t dstRowBytes, TS* src, SN sn, uint32_t srcRowBytes,
                 uint32_t width, uint64_t pixelCount, Fn&& fn) {
  const size_t dc = dn.get(), sc = sn.get();
  return ForEachRow(
      width, pixelCount,
      [&](TD* d, TS* s) {
        for (size_t x = 0; x < width; ++x) fn(d + x * dc, s + x * sc);
      },
      MakeRows(dst, dstRowBytes, dc * width), MakeRows(src, srcRowBytes, sc * width));
}

// Calls fn(pixel) for each of width pixels of every row, in place.
template <class T, class N, class Fn>
int ForEachPixelInPlace(T* data, N n, uint32_t rowBytes, uint32_t width, uint64_t pixelCount,
                        Fn&& fn) {
  const size_t c = n.get();
  return ForEachRow(
      width, pixelCount,
      [&](T* d) {
        for (size_t x = 0; x < width; ++x) fn(d + x * c);
      },
      MakeRows(data, rowBytes, c * width));
}

// Calls fn(dstSample, srcSample) for the comps x width samples of every row.
template <class TD, class TS, class Fn>
int ForEachSample(TD* dst, uint32_t dstRowBytes, TS* src, uint32_t srcRowBytes, uint32_t comps,
                  uint32_t width, uint64_t pixelCount, Fn&& fn) {
  const size_t n = size_t{comps} * width;
  return ForEachRow(
      width, pixelCount,
      [&](TD* d, TS* s) {
        for (size_t i = 0; i < n; ++i) fn(d[i], s[i]);
      },
      MakeRows(dst, dstRowBytes, n), MakeRows(src, srcRowBytes, n));
}

// Saturating conversion of a wide intermediate to 0..max.
template <class T, class W>
constexpr T ClampTo(W v, W max) {
  return static_cast<T>(v < W{0} ? W{0} : (v > max ? max : v));
}

}  // namespace kv::detail

namespace kv::detail {

// Prints the library's consistency-check message ("\nFailure!") on standard
// output; callers then refuse the request.
void ReportFailure();

}  // namespace kv::detail
