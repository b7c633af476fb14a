#pragma once

// A view of one component of a picture, addressed in samples, and a block
// from KV_Alloc that releases itself: the working pieces of the filters.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/memory.h"

namespace kv::detail {

// Sample (x, y) of one component lies at data[y * stride + x * step].
template <class T>
struct PlaneView {
  T* data;
  size_t stride;  // samples between row starts
  size_t step;    // samples between pixels (the component count)
  uint32_t width;
  uint32_t height;

  T& At(size_t x, size_t y) const { return data[y * stride + x * step]; }
  T* Row(size_t y) const { return data + y * stride; }
  // The view of the same samples, read only.
  PlaneView<const T> Const() const { return {data, stride, step, width, height}; }
  // First and one past the last byte the view reaches (both 0 when empty).
  uintptr_t Begin() const { return reinterpret_cast<uintptr_t>(data); }
  uintptr_t End() const {
    if (width == 0 || height == 0) return Begin();
    return reinterpret_cast<uintptr_t>(&At(width - 1, height - 1) + 1);
  }
};

// A packed view (one sample a pixel) over width x height samples.
template <class T>
PlaneView<T> PackedPlane(T* data, uint32_t width, uint32_t height) {
  return {data, width, 1, width, height};
}

template <class A, class B>
bool Overlap(const PlaneView<A>& a, const PlaneView<B>& b) {
  return a.Begin() < b.End() && b.Begin() < a.End();
}

// count elements of T from KV_Alloc (zero-filled when asked), released at
// the end of the scope; null when the size overflows or memory runs out.
template <class T>
class WorkBlock {
 public:
  explicit WorkBlock(uint64_t count, bool zero = false) {
    if (count != 0 && count <= std::numeric_limits<uint64_t>::max() / sizeof(T))
      m_p = static_cast<T*>(KV_Alloc(zero ? KV_ALLOC_ZERO : 0, count * sizeof(T)));
  }
  ~WorkBlock() { KV_Free(m_p); }
  WorkBlock(const WorkBlock&) = delete;
  WorkBlock& operator=(const WorkBlock&) = delete;
  T* get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};

// Window of size s >= 1 around index i: i - before .. i + after, with
// half = ceil(s / 2), before = s - half and after = half - 1 (centred for odd
// s, one further before than after for even s).
struct WindowExtent {
  int64_t before;
  int64_t after;
};
constexpr WindowExtent CentredWindow(uint64_t s) {
  const int64_t half = static_cast<int64_t>((s + 1) / 2);
  return {static_cast<int64_t>(s) - half, half - 1};
}
// The same window mirrored: one further after than before for even s.
constexpr WindowExtent Mirrored(WindowExtent w) {
  return {w.after, w.before};
}

// Moves lo..hi inside 0..n-1 keeping its length; a range longer than n is
// then clipped to it (lo 0). n = 0 gives 0..-1.
inline void ShiftInside(int64_t& lo, int64_t& hi, int64_t n) {
  if (lo < 0) {
    hi -= lo;
    lo = 0;
  }
  if (hi > n - 1) {
    lo -= hi - (n - 1);
    hi = n - 1;
  }
  if (lo < 0) lo = 0;
}

}  // namespace kv::detail
