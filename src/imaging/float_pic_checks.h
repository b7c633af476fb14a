#pragma once

// Checks and row access shared by the float picture operations.

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "imaging/float_pic_buf.h"
#include "imaging/plane_view.h"

namespace kv::detail {

// Floats between row starts (row bytes rounded down to whole floats).
inline size_t FloatStride(const SKvFloatPicBuf& p) {
  return p.uiWidthBytes / sizeof(float);
}

// A record with data whose rows hold their pixels.
inline bool IsSound(const SKvFloatPicBuf* p) {
  if (!p || !p->pData) return false;
  return p->uiHeight <= 1 || FloatStride(*p) >= uint64_t{p->uiWidth} * p->uiComp;
}

inline bool SameSize(const SKvFloatPicBuf& a, const SKvFloatPicBuf& b) {
  return a.uiWidth == b.uiWidth && a.uiHeight == b.uiHeight;
}
inline bool SameFormat(const SKvFloatPicBuf& a, const SKvFloatPicBuf& b) {
  return SameSize(a, b) && a.uiBpc == b.uiBpc && a.uiComp == b.uiComp;
}

inline bool SameShape(const SKvFloatPicBuf& a, const SKvFloatPicBuf& b) {
  return SameSize(a, b) && a.uiComp == b.uiComp;
}

inline uint64_t PixelCount(const SKvFloatPicBuf& p) {
  return uint64_t{p.uiWidth} * p.uiHeight;
}

// Running minimum and maximum: NaN never enters; with nothing counted the
// results are FLT_MAX and -FLT_MAX.
struct Extremes {
  float min = std::numeric_limits<float>::infinity();
  float max = -std::numeric_limits<float>::infinity();

  void Add(float v) {
    min = v < min ? v : min;
    max = v > max ? v : max;
  }
  bool Counted() const { return min <= max; }
  void Write(float* outMin, float* outMax) const {
    if (outMin) *outMin = Counted() ? min : FLT_MAX;
    if (outMax) *outMax = Counted() ? max : -FLT_MAX;
  }
};

// The ascending order of float samples with NaN after every number: a strict
// weak order, as sorting needs.
inline bool SortsBefore(float a, float b) {
  if (b != b) return a == a;
  return a < b;
}

// Component c of a picture as a plane view.
inline PlaneView<float> ComponentView(SKvFloatPicBuf& p, uint32_t c) {
  return {p.pData + c, FloatStride(p), p.uiComp, p.uiWidth, p.uiHeight};
}
inline PlaneView<const float> ComponentView(const SKvFloatPicBuf& p, uint32_t c) {
  return {p.pData + c, FloatStride(p), p.uiComp, p.uiWidth, p.uiHeight};
}

// A float picture released at the end of the scope.
struct ScopedFloatPic : SKvFloatPicBuf {
  ScopedFloatPic() { KV_FloatPicBufInit(this); }
  ~ScopedFloatPic() { KV_FloatPicBufFree(this); }
  ScopedFloatPic(const ScopedFloatPic&) = delete;
  ScopedFloatPic& operator=(const ScopedFloatPic&) = delete;
};

// Whether the samples of two sound pictures share memory.
inline bool SharesMemory(const SKvFloatPicBuf& a, const SKvFloatPicBuf& b) {
  auto span = [](const SKvFloatPicBuf& p, uintptr_t& begin, uintptr_t& end) {
    begin = end = reinterpret_cast<uintptr_t>(p.pData);
    if (p.uiWidth == 0 || p.uiHeight == 0) return;
    const uint64_t floats = (p.uiHeight - 1) * uint64_t{FloatStride(p)} +
                            uint64_t{p.uiWidth} * p.uiComp;
    end += floats * sizeof(float);
  };
  uintptr_t ab, ae, bb, be;
  span(a, ab, ae);
  span(b, bb, be);
  return ab < be && bb < ae;
}

// The picture a filter reads: src, or a copy of it (in copy) when it shares
// memory with dst. Null when the copy cannot be had.
inline const SKvFloatPicBuf* ReadableSource(const SKvFloatPicBuf& src, const SKvFloatPicBuf& dst,
                                            ScopedFloatPic& copy) {
  if (!SharesMemory(src, dst)) return &src;
  return KV_FloatPicBufAllocCopy(&copy, &src) == 0 ? &copy : nullptr;
}

}  // namespace kv::detail
