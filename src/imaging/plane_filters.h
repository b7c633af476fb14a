#pragma once

// The mean and local-contrast filters on one component of a picture, shared
// by the picture-level operations of the integer and the float pictures.
// Each returns 0, or -3 without work memory; dst may share memory with src.

#include <cstdint>

#include "imaging/plane_view.h"

namespace kv::detail {

// Box mean of window size (>= 1) clipped to the picture; integers round
// down. Float sums are kept in double, and a window holding NaN, or both
// infinities, gives NaN, one holding an infinity that infinity.
int MeanFilterPlane(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, uint64_t size);
int MeanFilterPlane(PlaneView<const uint16_t> src, PlaneView<uint16_t> dst, uint64_t size);
int MeanFilterPlane(PlaneView<const float> src, PlaneView<float> dst, uint64_t size);

// Local contrast with window size (>= 1); integer results limited to
// 0..max; gainFixed = trunc(gain x 1024). The float form computes
// mid + (src - mid) x gain without limits.
int LocalContrastPlane(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, uint64_t size,
                       bool smooth, int64_t gainFixed, uint32_t max);
int LocalContrastPlane(PlaneView<const uint16_t> src, PlaneView<uint16_t> dst, uint64_t size,
                       bool smooth, int64_t gainFixed, uint32_t max);
int LocalContrastPlane(PlaneView<const float> src, PlaneView<float> dst, uint64_t size,
                       bool smooth, double gain);

}  // namespace kv::detail
