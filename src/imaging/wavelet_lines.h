#pragma once

// One-dimensional wavelet analysis and synthesis along one axis of a block
// of samples, with periodic extension. Images are blocks of depth 1.
//
// Analysis of a line of even length N with a filter f of L taps (h = L / 2):
// out(k) = sum over i < L of f(i) x line((2k + i - h + 1) mod N), for k <
// N / 2. Synthesis of two half lines a and b into N = 2n values: each is
// upsampled (value m at 2m, zeros between) and out(k) = sum over i < L of
// upB(k + i - h) x B(L - 1 - i) + upA(k + i - h) x A(L - 1 - i), positions
// mod N. Each line is copied once into an extension buffer so the inner
// loops run without wrapping.

#include <cstddef>
#include <cstdint>

namespace kv::detail {

// A block of nx x ny x nz samples, x fastest.
struct WaveletBlock {
  size_t n[3];

  size_t Count() const { return n[0] * n[1] * n[2]; }
  size_t Stride(int axis) const { return axis == 0 ? 1 : axis == 1 ? n[0] : n[0] * n[1]; }
  // The same block with the axis halved or doubled.
  WaveletBlock Halved(int axis) const {
    WaveletBlock b = *this;
    b.n[axis] /= 2;
    return b;
  }
  WaveletBlock Doubled(int axis) const {
    WaveletBlock b = *this;
    b.n[axis] *= 2;
    return b;
  }
};

// Calls fn(offset in a, offset in b) for the first sample of every line
// along `axis` of two blocks that differ only in that axis.
template <class Fn>
void ForEachLine(const WaveletBlock& a, const WaveletBlock& b, int axis, Fn&& fn) {
  const int u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
  for (size_t j = 0; j < a.n[v]; ++j)
    for (size_t i = 0; i < a.n[u]; ++i)
      fn(i * a.Stride(u) + j * a.Stride(v), i * b.Stride(u) + j * b.Stride(v));
}

// Taps summed: the filter length, or a fixed count the compiler unrolls.
template <size_t Fixed>
inline size_t TapCount(size_t length) {
  return Fixed != 0 ? Fixed : length;
}

// Analyses every line along `axis` of src into outB (filter b) and outA
// (filter a), each of the block halved along the axis. ext holds n + L
// samples for the longest axis n. Sums are kept in Acc.
template <class Acc, size_t Fixed, class T, class C>
void AnalyseAxis(const T* src, const WaveletBlock& block, int axis, const C* a, const C* b,
                 size_t length, T* outB, T* outA, T* ext) {
  const size_t n = block.n[axis], h = length / 2, taps = TapCount<Fixed>(length);
  const WaveletBlock half = block.Halved(axis);
  const size_t step = block.Stride(axis), outStep = half.Stride(axis);
  ForEachLine(block, half, axis, [&](size_t in, size_t out) {
    const T* line = src + in;
    size_t e = 0;
    for (size_t k = n - (h - 1); k < n; ++k) ext[e++] = line[k * step];
    for (size_t k = 0; k < n; ++k) ext[e++] = line[k * step];
    for (size_t k = 0; k <= h; ++k) ext[e++] = line[k * step];
    for (size_t k = 0; k < n / 2; ++k) {
      const T* x = ext + 2 * k;
      Acc sb = 0, sa = 0;
      for (size_t i = 0; i < taps; ++i) {
        sb += static_cast<Acc>(b[i]) * static_cast<Acc>(x[i]);
        sa += static_cast<Acc>(a[i]) * static_cast<Acc>(x[i]);
      }
      outB[out + k * outStep] = static_cast<T>(sb);
      outA[out + k * outStep] = static_cast<T>(sa);
    }
  });
}

// Upsamples a half line into ext: its last h values, the whole line, its
// first h values.
template <class T>
void ExtendUpsampled(T* ext, const T* half, size_t halfStep, size_t n, size_t h) {
  auto up = [&](size_t k) { return k % 2 == 0 ? half[(k / 2) * halfStep] : T(0); };
  size_t e = 0;
  for (size_t k = n - h; k < n; ++k) ext[e++] = up(k);
  for (size_t k = 0; k < n; ++k) ext[e++] = up(k);
  for (size_t k = 0; k < h; ++k) ext[e++] = up(k);
}

// Synthesises every line along `axis` of the block from inB (with filter b)
// and inA (filter a), both of the block halved along the axis. bRev and aRev
// are the reversed filters; extB and extA hold n + L samples each. With
// SplitSums the two filters' terms are summed apart in Acc, each rounded to
// T and then added; otherwise one Acc sum takes both.
template <class Acc, size_t Fixed, bool SplitSums, class T, class C>
void SynthesiseAxis(T* dst, const WaveletBlock& block, int axis, const T* inA, const T* inB,
                    const C* aRev, const C* bRev, size_t length, T* extA, T* extB) {
  const size_t n = block.n[axis], h = length / 2, taps = TapCount<Fixed>(length);
  const WaveletBlock half = block.Halved(axis);
  const size_t step = block.Stride(axis), halfStep = half.Stride(axis);
  ForEachLine(block, half, axis, [&](size_t out, size_t in) {
    ExtendUpsampled(extB, inB + in, halfStep, n, h);
    ExtendUpsampled(extA, inA + in, halfStep, n, h);
    for (size_t k = 0; k < n; ++k) {
      const T* xb = extB + k;
      const T* xa = extA + k;
      if constexpr (SplitSums) {
        Acc sb = 0, sa = 0;
        for (size_t i = 0; i < taps; ++i) {
          sb += static_cast<Acc>(bRev[i]) * static_cast<Acc>(xb[i]);
          sa += static_cast<Acc>(aRev[i]) * static_cast<Acc>(xa[i]);
        }
        dst[out + k * step] = static_cast<T>(sb) + static_cast<T>(sa);
      } else {
        Acc s = 0;
        for (size_t i = 0; i < taps; ++i)
          s += static_cast<Acc>(bRev[i]) * static_cast<Acc>(xb[i]) +
               static_cast<Acc>(aRev[i]) * static_cast<Acc>(xa[i]);
        dst[out + k * step] = static_cast<T>(s);
      }
    }
  });
}

}  // namespace kv::detail
