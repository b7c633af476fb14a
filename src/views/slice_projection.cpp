#include "views/slice_projection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "imaging/pixel_rows.h"

namespace slice_projection {

template <class T>
bool IsNan(T v) {
  if constexpr (std::is_floating_point_v<T>)
    return std::isnan(v);
  else
    return false;
}

// The three combining rules; limit is the saturation value of sums.
// Start is what a projection begins with, which no sample loses to (for
// floats under Max and Min the NaN of "no value yet").
struct MaxRule {
  template <class T>
  static T Apply(T stored, T v, T) {
    return v > stored || IsNan(stored) ? v : stored;
  }
  template <class T>
  static constexpr T Start() {
    if constexpr (std::is_floating_point_v<T>)
      return std::numeric_limits<T>::quiet_NaN();
    else
      return 0;
  }
};
struct MinRule {
  template <class T>
  static T Apply(T stored, T v, T) {
    return v < stored || IsNan(stored) ? v : stored;
  }
  template <class T>
  static constexpr T Start() {
    if constexpr (std::is_floating_point_v<T>)
      return std::numeric_limits<T>::quiet_NaN();
    else
      return std::numeric_limits<T>::max();
  }
};
struct SumRule {
  template <class T>
  static T Apply(T stored, T v, T limit) {
    if constexpr (std::is_floating_point_v<T>)
      return stored + v;
    else
      return static_cast<T>(std::min<uint32_t>(uint32_t{stored} + v, limit));
  }
  template <class T>
  static constexpr T Start() {
    return 0;
  }
};

// The pictures of one update, checked.
struct Update {
  uint8_t* xy;  // null: XY is left alone
  uint32_t xyRowBytes;
  uint8_t* xz;
  uint32_t xzRowBytes;
  uint8_t* zy;
  uint32_t zyRowBytes;
  const uint8_t* plane;
  uint32_t planeRowBytes;
  uint32_t width, height, comps;
  uint32_t z;
};

template <class T>
T* RowOf(uint8_t* data, uint32_t rowBytes, uint32_t y) {
  return reinterpret_cast<T*>(data + uint64_t{y} * rowBytes);
}

// Running results per component that a row's reduction into its ZY pixel
// keeps side by side, so that it vectorises like the elementwise updates:
// a cache line of samples. Float sums are reduced in order, one result per
// component, as another order rounds differently.
template <class T, class Rule>
constexpr uint32_t ReductionLanes() {
  return std::is_floating_point_v<T> && std::is_same_v<Rule, SumRule> ? 1 : 64 / sizeof(T);
}

// One row of a plane in a single pass: elementwise into the XY row
// (kWithXY) and the XZ row, and reduced into the row's ZY pixel. The
// reduction runs over blocks of whole pixels, each sample into its lane;
// the lanes of a component are combined at the end of the row. kComps 0
// takes the count from comps: its lanes fill at most eight cache lines,
// fewer per component for wide pixels, and a pixel wider than that is
// reduced straight into ZY.
template <class T, uint32_t kComps, class Rule, bool kWithXY>
KV_SIMD_CLONES void UpdateRow(T* __restrict xy, T* __restrict xz, T* __restrict zy,
                              const T* __restrict in, uint64_t samples, uint32_t comps, T limit) {
  constexpr uint32_t kCapacity = ReductionLanes<T, Rule>() * (kComps != 0 ? kComps : 8);
  T lanes[kCapacity];
  uint32_t perComponent = ReductionLanes<T, Rule>();
  if constexpr (kComps == 0)
    while (perComponent > 1 && uint64_t{perComponent} * comps > kCapacity) perComponent /= 2;
  else
    comps = kComps;
  const uint32_t block = perComponent * comps;
  const bool inLanes = block <= kCapacity;
  T* acc = zy;
  if (inLanes) {
    std::fill_n(lanes, block, Rule::template Start<T>());
    std::copy_n(zy, comps, lanes);
    acc = lanes;
  }
  uint64_t i = 0;
  for (; i + block <= samples; i += block)
    for (uint32_t k = 0; k < block; ++k) {
      const T v = in[i + k];
      if constexpr (kWithXY) xy[i + k] = Rule::Apply(xy[i + k], v, limit);
      xz[i + k] = Rule::Apply(xz[i + k], v, limit);
      acc[k] = Rule::Apply(acc[k], v, limit);
    }
  // A last block of fewer pixels (samples is a whole number of pixels).
  for (uint32_t k = 0; i + k < samples; ++k) {
    const T v = in[i + k];
    if constexpr (kWithXY) xy[i + k] = Rule::Apply(xy[i + k], v, limit);
    xz[i + k] = Rule::Apply(xz[i + k], v, limit);
    acc[k] = Rule::Apply(acc[k], v, limit);
  }
  if (!inLanes) return;
  // Halving (lanes per component are a power of two): lanes k and
  // k + half hold the same component.
#pragma GCC unroll 8
  for (uint32_t half = block / 2; half >= comps; half /= 2)
    for (uint32_t k = 0; k < half; ++k) lanes[k] = Rule::Apply(lanes[k], lanes[k + half], limit);
  // Of equal floats the first stays: where the lanes of Max or Min settled
  // on a zero, the stored zero or else the row's first zero is the one an
  // in-order pass keeps, -0 or +0.
  if constexpr (std::is_floating_point_v<T>)
    for (uint32_t c = 0; c < comps && perComponent > 1; ++c) {
      if (lanes[c] != 0) continue;
      T first = zy[c];
      for (uint64_t at = c; first != 0 && at < samples; at += comps) first = in[at];
      lanes[c] = first;
    }
  std::copy_n(lanes, comps, zy);
}

// One plane into the pictures, row by row.
template <class T, uint32_t kComps, class Rule, bool kWithXY>
void UpdatePlane(const Update& u, T limit) {
  const uint64_t samples = uint64_t{u.width} * u.comps;
  T* xz = RowOf<T>(u.xz, u.xzRowBytes, u.z);
  for (uint32_t y = 0; y < u.height; ++y)
    UpdateRow<T, kComps, Rule, kWithXY>(
        kWithXY ? RowOf<T>(u.xy, u.xyRowBytes, y) : nullptr, xz,
        RowOf<T>(u.zy, u.zyRowBytes, y) + uint64_t{u.z} * u.comps,
        reinterpret_cast<const T*>(u.plane + uint64_t{y} * u.planeRowBytes), samples, u.comps,
        limit);
}

template <class T, class Rule, bool kWithXY>
void UpdateByComps(const Update& u, T limit) {
  if (u.comps == 1)
    UpdatePlane<T, 1, Rule, kWithXY>(u, limit);
  else if (u.comps == 3)
    UpdatePlane<T, 3, Rule, kWithXY>(u, limit);
  else
    UpdatePlane<T, 0, Rule, kWithXY>(u, limit);
}

template <class T, class Rule>
void UpdateWithOrWithoutXY(const Update& u, T limit) {
  if (u.xy != nullptr)
    UpdateByComps<T, Rule, true>(u, limit);
  else
    UpdateByComps<T, Rule, false>(u, limit);
}

// Bytes of one sample of the picture's depth class: 1, 2, or 4 for floats;
// 0 for anything else.
uint32_t SampleBytes(const SKvPicBuf& p, bool isFloat) {
  if (isFloat) return p.uiBpc == 32 ? 4 : 0;
  if (p.uiBpc >= 1 && p.uiBpc <= 8) return 1;
  if (p.uiBpc >= 9 && p.uiBpc <= 16) return 2;
  return 0;
}

// Holds at least width x height pixels of comps samples of that size, rows
// starting on whole samples.
bool Holds(const SKvPicBuf& p, uint32_t width, uint32_t height, uint32_t comps,
           uint32_t sampleBytes) {
  return p.pData != nullptr && p.uiWidth == width && p.uiHeight == height && p.uiComp == comps &&
         uint64_t{p.uiWidthBytes} >= uint64_t{width} * comps * sampleBytes &&
         p.uiWidthBytes % sampleBytes == 0 &&
         reinterpret_cast<uintptr_t>(p.pData) % sampleBytes == 0;
}

bool MakeUpdate(SKvPicBuf* xy, SKvPicBuf* xz, SKvPicBuf* zy, const SKvPicBuf* plane, int32_t z,
                bool isFloat, uint32_t* sampleBytes, Update* u) {
  if (xz == nullptr || zy == nullptr || plane == nullptr || z < 0) return false;
  const uint32_t bytes = SampleBytes(*plane, isFloat);
  if (bytes == 0 || SampleBytes(*xz, isFloat) != bytes || SampleBytes(*zy, isFloat) != bytes ||
      (xy != nullptr && SampleBytes(*xy, isFloat) != bytes))
    return false;
  const uint32_t w = plane->uiWidth, h = plane->uiHeight, c = plane->uiComp;
  const auto planes = static_cast<uint32_t>(z) + 1;
  if (w == 0 || h == 0 || c == 0 || !Holds(*plane, w, h, c, bytes) ||
      (xy != nullptr && !Holds(*xy, w, h, c, bytes)) || xz->uiHeight < planes ||
      !Holds(*xz, w, xz->uiHeight, c, bytes) || zy->uiWidth < planes ||
      !Holds(*zy, zy->uiWidth, h, c, bytes))
    return false;
  *sampleBytes = bytes;
  *u = Update{xy != nullptr ? static_cast<uint8_t*>(xy->pData) : nullptr,
              xy != nullptr ? xy->uiWidthBytes : 0,
              static_cast<uint8_t*>(xz->pData),
              xz->uiWidthBytes,
              static_cast<uint8_t*>(zy->pData),
              zy->uiWidthBytes,
              static_cast<const uint8_t*>(plane->pData),
              plane->uiWidthBytes,
              w,
              h,
              c,
              static_cast<uint32_t>(z)};
  return true;
}

template <class Rule>
int Project(SKvPicBuf* xy, SKvPicBuf* xz, SKvPicBuf* zy, const SKvPicBuf* plane, int32_t z,
            bool isFloat, uint32_t significantBits) {
  Update u;
  uint32_t bytes = 0;
  if (!MakeUpdate(xy, xz, zy, plane, z, isFloat, &bytes, &u)) return KV_ERR_ARGUMENT;
  const uint32_t limit = KV_GetMaxValue(std::min(significantBits, bytes * 8));
  if (bytes == 4)
    UpdateWithOrWithoutXY<float, Rule>(u, 0.0f);
  else if (bytes == 2)
    UpdateWithOrWithoutXY<uint16_t, Rule>(u, static_cast<uint16_t>(limit));
  else
    UpdateWithOrWithoutXY<uint8_t, Rule>(u, static_cast<uint8_t>(limit));
  return KV_OK;
}

// The start of a projection in the mode (any mode but Max and Min sums).
template <class T>
T StartOf(int32_t mode) {
  if (mode == kSliceModeMax) return MaxRule::Start<T>();
  if (mode == kSliceModeMin) return MinRule::Start<T>();
  return SumRule::Start<T>();
}

template <class T>
void Fill(SKvPicBuf& p, T value) {
  const uint64_t samples = uint64_t{p.uiWidth} * p.uiComp;
  for (uint32_t y = 0; y < p.uiHeight; ++y)
    std::fill_n(RowOf<T>(static_cast<uint8_t*>(p.pData), p.uiWidthBytes, y), samples, value);
}

}  // namespace slice_projection

int ProjectMax3(SKvPicBuf* xy, SKvPicBuf* xz, SKvPicBuf* zy, const SKvPicBuf* plane, int32_t z,
                bool isFloat) {
  if (xy == nullptr) return KV_ERR_ARGUMENT;
  return slice_projection::Project<slice_projection::MaxRule>(xy, xz, zy, plane, z, isFloat, 0);
}

int ProjectMin3(SKvPicBuf* xy, SKvPicBuf* xz, SKvPicBuf* zy, const SKvPicBuf* plane, int32_t z,
                bool isFloat) {
  if (xy == nullptr) return KV_ERR_ARGUMENT;
  return slice_projection::Project<slice_projection::MinRule>(xy, xz, zy, plane, z, isFloat, 0);
}

int ProjectSum3(SKvPicBuf* xy, SKvPicBuf* xz, SKvPicBuf* zy, const SKvPicBuf* plane, int32_t z,
                bool isFloat, uint32_t significantBits) {
  if (xy == nullptr) return KV_ERR_ARGUMENT;
  return slice_projection::Project<slice_projection::SumRule>(xy, xz, zy, plane, z, isFloat,
                                                              significantBits);
}

int ProjectMax2(SKvPicBuf* xz, SKvPicBuf* zy, const SKvPicBuf* plane, int32_t z, bool isFloat) {
  return slice_projection::Project<slice_projection::MaxRule>(nullptr, xz, zy, plane, z, isFloat,
                                                              0);
}

int ProjectMin2(SKvPicBuf* xz, SKvPicBuf* zy, const SKvPicBuf* plane, int32_t z, bool isFloat) {
  return slice_projection::Project<slice_projection::MinRule>(nullptr, xz, zy, plane, z, isFloat,
                                                              0);
}

int ProjectSum2(SKvPicBuf* xz, SKvPicBuf* zy, const SKvPicBuf* plane, int32_t z, bool isFloat,
                uint32_t significantBits) {
  return slice_projection::Project<slice_projection::SumRule>(nullptr, xz, zy, plane, z, isFloat,
                                                              significantBits);
}

int ProjectionStart(SKvPicBuf* picture, int32_t mode, bool isFloat) {
  if (picture == nullptr || picture->pData == nullptr) return KV_ERR_ARGUMENT;
  const uint32_t bytes = slice_projection::SampleBytes(*picture, isFloat);
  if (bytes == 0 || !slice_projection::Holds(*picture, picture->uiWidth, picture->uiHeight,
                                             picture->uiComp, bytes))
    return KV_ERR_ARGUMENT;
  if (bytes == 4)
    slice_projection::Fill(*picture, slice_projection::StartOf<float>(mode));
  else if (bytes == 2)
    slice_projection::Fill(*picture, slice_projection::StartOf<uint16_t>(mode));
  else
    slice_projection::Fill(*picture, slice_projection::StartOf<uint8_t>(mode));
  return KV_OK;
}
