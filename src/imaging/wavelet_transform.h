#pragma once

// One level of a 2-D or 3-D wavelet decomposition and reconstruction,
// written once for images (two axes, depth 1) and volumes (three axes).
// Every block of one level is split along the next axis into its B and A
// halves, which keeps the output numbering (x the most significant bit).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/result_codes.h"
#include "imaging/plane_view.h"
#include "imaging/wavelet_lines.h"

namespace kv::detail {

// How the transforms allocate and release the arrays they hand out.
struct WaveletAllocator {
  void* (*alloc)(size_t bytes);
  void (*release)(void* p);
};

// The arrays handed to the caller: a null pointer receives a new array; on
// failure those new arrays are released and nulled again, the caller's own
// arrays are left alone.
template <class T, size_t N>
class WaveletOutputs {
 public:
  WaveletOutputs(std::array<T**, N> slots, const WaveletAllocator& allocator)
      : m_slots(slots), m_allocator(allocator) {}
  ~WaveletOutputs() {
    if (m_done) return;
    for (size_t i = 0; i < N; ++i)
      if (m_made[i]) {
        m_allocator.release(*m_slots[i]);
        *m_slots[i] = nullptr;
      }
  }
  WaveletOutputs(const WaveletOutputs&) = delete;
  WaveletOutputs& operator=(const WaveletOutputs&) = delete;

  bool Allocate(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) return false;
    for (size_t i = 0; i < N; ++i) {
      if (*m_slots[i]) continue;
      *m_slots[i] = static_cast<T*>(m_allocator.alloc(count * sizeof(T)));
      if (!*m_slots[i]) return false;
      m_made[i] = true;
    }
    return true;
  }
  T* operator[](size_t i) const { return *m_slots[i]; }
  void Keep() { m_done = true; }

 private:
  std::array<T**, N> m_slots;
  std::array<bool, N> m_made{};
  WaveletAllocator m_allocator;
  bool m_done = false;
};

// Sizes of a transform: three axes (the z axis of an image is 1).
struct WaveletShape {
  std::array<uint32_t, 3> size;
  int axes;

  bool Product(size_t& count) const {
    count = 1;
    for (uint32_t s : size)
      if (__builtin_mul_overflow(count, size_t{s}, &count)) return false;
    return true;
  }
  size_t Longest() const { return *std::max_element(size.begin(), size.end()); }
};

// Filters of fewer than 2 taps have no extension; fixed-tap members need
// exactly their count.
inline bool UsableLength(uint32_t length, size_t fixed) {
  return length >= 2 && (fixed == 0 || length == fixed);
}

// Decomposes src (full sizes in shape) into the 2^axes outputs.
template <class Acc, size_t Fixed, class T, class C, size_t N>
int WaveletForward(std::array<T**, N> outSlots, std::array<uint32_t*, 3> halves,
                   const WaveletShape& shape, const T* src, const C* a, const C* b, uint32_t length,
                   const WaveletAllocator& allocator) {
  static_assert(N == 4 || N == 8);
  for (T** slot : outSlots)
    if (!slot) return KV_ERR_ARGUMENT;
  for (int k = 0; k < shape.axes; ++k)
    if (!halves[k]) return KV_ERR_ARGUMENT;
  if (!src || !a || !b) return KV_ERR_ARGUMENT;
  if (!UsableLength(length, Fixed)) return KV_ERR_INVALID_DATA;
  for (int k = 0; k < shape.axes; ++k)
    if (length > shape.size[k]) return KV_ERR_INVALID_DATA;
  for (int k = 0; k < shape.axes; ++k)
    if (shape.size[k] % 2 != 0) return KV_ERR_NOT_SUPPORTED;
  for (int k = 0; k < shape.axes; ++k) *halves[k] = shape.size[k] / 2;
  size_t count;
  if (!shape.Product(count)) return KV_ERR_INVALID_DATA;

  // Levels between the source and the outputs: 2 blocks of count / 2, then
  // (3-D) 4 of count / 4.
  const size_t between = shape.axes == 3 ? 2 * count : count;
  WorkBlock<T> work(between), ext(uint64_t{shape.Longest()} + length);
  WaveletOutputs<T, N> outs(outSlots, allocator);
  if (!work || !ext || !outs.Allocate(count / N)) return KV_ERR_INVALID_DATA;

  std::array<const T*, N> level{src};
  WaveletBlock block{{shape.size[0], shape.size[1], shape.size[2]}};
  size_t blocks = 1, used = 0;
  for (int axis = 0; axis < shape.axes; ++axis) {
    const bool last = axis + 1 == shape.axes;
    const WaveletBlock half = block.Halved(axis);
    std::array<const T*, N> next{};
    for (size_t i = 0; i < blocks; ++i) {
      T* outB = last ? outs[2 * i] : work.get() + used;
      T* outA = last ? outs[2 * i + 1] : outB + half.Count();
      if (!last) used += 2 * half.Count();
      AnalyseAxis<Acc, Fixed>(level[i], block, axis, a, b, length, outB, outA, ext.get());
      next[2 * i] = outB;
      next[2 * i + 1] = outA;
    }
    level = next;
    block = half;
    blocks *= 2;
  }
  outs.Keep();
  return KV_OK;
}

// Reconstructs the full array from the 2^axes inputs (half sizes in shape).
template <class Acc, size_t Fixed, bool SplitSums, class T, class C, size_t N>
int WaveletInverse(T** outSlot, std::array<uint32_t*, 3> sizes, const std::array<const T*, N>& ins,
                   const WaveletShape& halfShape, const C* a, const C* b, uint32_t length,
                   const WaveletAllocator& allocator) {
  static_assert(N == 4 || N == 8);
  if (!outSlot || !a || !b) return KV_ERR_ARGUMENT;
  for (int k = 0; k < halfShape.axes; ++k)
    if (!sizes[k]) return KV_ERR_ARGUMENT;
  for (const T* in : ins)
    if (!in) return KV_ERR_ARGUMENT;
  if (!UsableLength(length, Fixed)) return KV_ERR_INVALID_DATA;
  WaveletShape shape = halfShape;
  for (int k = 0; k < halfShape.axes; ++k) {
    const uint64_t full = 2 * uint64_t{halfShape.size[k]};
    if (length > full || full > UINT32_MAX) return KV_ERR_INVALID_DATA;
    shape.size[k] = static_cast<uint32_t>(full);
  }
  for (int k = 0; k < halfShape.axes; ++k) *sizes[k] = shape.size[k];
  size_t count;
  if (!shape.Product(count)) return KV_ERR_INVALID_DATA;

  // Levels between the inputs and the output: (3-D) 4 blocks of count / 4,
  // then 2 of count / 2.
  const size_t between = halfShape.axes == 3 ? 2 * count : count;
  const size_t extent = shape.Longest() + size_t{length};
  WorkBlock<T> work(between), extA(extent), extB(extent);
  WorkBlock<C> reversed(2 * size_t{length});
  WaveletOutputs<T, 1> out({outSlot}, allocator);
  if (!work || !extA || !extB || !reversed || !out.Allocate(count)) return KV_ERR_INVALID_DATA;
  C* aRev = reversed.get();
  C* bRev = aRev + length;
  std::reverse_copy(a, a + length, aRev);
  std::reverse_copy(b, b + length, bRev);

  std::array<const T*, N> level = ins;
  WaveletBlock block{{halfShape.size[0], halfShape.size[1], halfShape.size[2]}};
  size_t blocks = N, used = 0;
  for (int axis = halfShape.axes - 1; axis >= 0; --axis) {
    const WaveletBlock full = block.Doubled(axis);
    std::array<const T*, N> next{};
    for (size_t i = 0; i < blocks / 2; ++i) {
      T* dst = axis == 0 ? out[0] : work.get() + used;
      if (axis != 0) used += full.Count();
      SynthesiseAxis<Acc, Fixed, SplitSums>(dst, full, axis, level[2 * i + 1], level[2 * i], aRev,
                                            bRev, length, extA.get(), extB.get());
      next[i] = dst;
    }
    level = next;
    block = full;
    blocks /= 2;
  }
  out.Keep();
  return KV_OK;
}

}  // namespace kv::detail
