#pragma once

// The resampling kernel families behind the entry points of resample.h:
// filtered separable resize of a rectangle or of a window, nearest
// neighbour of a rectangle or of a window, and the area average. The entry
// points check every argument first; the kernels trust them.

#include <cstdint>
#include <exception>

#include "base/result_codes.h"
#include "imaging/resample_taps.h"

namespace kv::detail {

// 8-bit, 16-bit, float, and float with missing samples (filters only).
enum class SampleKind { k8, k16, kFloat, kMaskedFloat };

// A destination written completely.
struct ResampleTarget {
  void* data;
  uint32_t rowBytes;
  uint32_t width, height;
};

// The rectW x rectH rectangle whose first pixel data addresses, at
// (rectX, rectY) of a width x height picture (rectX < width, rectY < height).
struct ResampleSource {
  const void* data;
  uint32_t rowBytes;
  uint32_t width, height;
  uint32_t rectX, rectY, rectW, rectH;
};

// The winW x winH window at (winX, winY) of a fullW x fullH virtual picture
// (inside it), written to data.
struct ResampleWindow {
  void* data;
  uint32_t rowBytes;
  uint32_t fullW, fullH;
  uint32_t winX, winY, winW, winH;
};

// The bufW x bufH pixels at (x, y) of a fullW x fullH source picture that
// data holds, and the pixel that stands in for the others.
struct ResampleBuffer {
  const void* data;
  uint32_t rowBytes;
  uint32_t x, y, bufW, bufH;
  uint32_t fullW, fullH;
  const void* fill;
};

// 0, or -3 when the intermediate picture or the tap lists cannot be had.
int FilteredResize(SampleKind kind, const ResampleTarget& dst, const ResampleSource& src,
                   uint32_t comps, ResampleFilter filter, uint32_t support);
int FilteredWindow(SampleKind kind, const ResampleWindow& dst, const ResampleBuffer& src,
                   uint32_t comps, ResampleFilter filter, uint32_t support);

// Integer kinds take the pixel under each destination pixel's centre;
// float kinds the first pixel of its block when reducing. 0 or -3.
int NearestResize(SampleKind kind, const ResampleTarget& dst, const ResampleSource& src,
                  uint32_t comps);
int NearestWindow(SampleKind kind, const ResampleWindow& dst, const ResampleBuffer& src,
                  uint32_t comps);

// Whether the area average has blocks of at least one pixel for this
// reduction (it does not for enlargements by more than two).
bool AreaBlocksFit(const ResampleTarget& dst, const ResampleSource& src);
// Integer kinds only. 0 or -3.
int AreaShrink(SampleKind kind, const ResampleTarget& dst, const ResampleSource& src,
               uint32_t comps);

// Calls fn with a zero sample of kind's type (both float kinds give float).
template <class Fn>
decltype(auto) WithSampleType(SampleKind kind, Fn&& fn) {
  switch (kind) {
    case SampleKind::k8:
      return fn(uint8_t{});
    case SampleKind::k16:
      return fn(uint16_t{});
    default:
      return fn(float{});
  }
}

// fn's result; tables or buffers that cannot be had (the standard
// containers throw) are out of memory.
template <class Fn>
int Guarded(Fn&& fn) {
  try {
    return fn();
  } catch (const std::exception&) {
    return KV_ERR_NO_MEMORY;
  }
}

}  // namespace kv::detail
