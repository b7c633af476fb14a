// Nearest-neighbour resize: a column table and a row table map every
// destination pixel to one source pixel, computed once per call; a
// destination row whose source row is that of the row above (every
// enlargement) is a block copy of that row.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pixel_rows.h"
#include "imaging/resample_bands.h"
#include "imaging/resample_kernels.h"

using namespace kv::detail;

namespace {

constexpr int64_t kFillPixel = -1;

// Sample offset of a destination column in its source row, or kFillPixel;
// the source row of a destination row, or null for a row of fill pixels.
template <class T>
struct NearestTables {
  std::vector<int64_t> columns;
  std::vector<const T*> rows;
};

template <class T, class N>
void GatherRows(const ResampleTarget& dst, N n, const NearestTables<T>& map, const T* fill,
                size_t first, size_t end) {
  const size_t c = n.get();
  const size_t rowLen = size_t{dst.width} * c * sizeof(T);
  auto* base = static_cast<uint8_t*>(dst.data);
  const T* marker = nullptr;
  for (size_t j = first; j < end; ++j) {
    T* out = reinterpret_cast<T*>(base + j * dst.rowBytes);
    const T* in = map.rows[j];
    if (!in) {
      for (size_t i = 0; i < dst.width; ++i) std::memcpy(out + i * c, fill, c * sizeof(T));
      marker = nullptr;
    } else if (in == marker) {
      std::memcpy(out, base + (j - 1) * dst.rowBytes, rowLen);
    } else {
      for (size_t i = 0; i < dst.width; ++i, out += c) {
        const int64_t at = map.columns[i];
        const T* s = at == kFillPixel ? fill : in + at;
        for (size_t k = 0; k < c; ++k) out[k] = s[k];
      }
      marker = in;
    }
  }
}

template <class T>
int Gather(const ResampleTarget& dst, uint32_t comps, const NearestTables<T>& map, const T* fill) {
  const uint32_t bands = ResampleBandCount(dst.height, uint64_t{dst.width} * comps);
  WithComps(comps, [&](auto n) {
    RunResampleBands(dst.height, bands, [&](uint32_t, size_t first, size_t end) {
      GatherRows(dst, n, map, fill, first, end);
    });
  });
  return KV_OK;
}

// Position of a destination pixel's centre, limited to the last of `limit`
// source pixels.
int64_t Centre(double position, int64_t limit) {
  return std::clamp<int64_t>(static_cast<int64_t>(std::floor(position)), 0, limit - 1);
}

// Float pictures take the first pixel of a pixel's block when reducing
// (scale in single precision), the pixel under its centre otherwise.
int64_t FloatPosition(uint32_t i, float scale) {
  if (scale > 1.0f) return static_cast<int64_t>(std::floor(static_cast<float>(i) * scale));
  return static_cast<int64_t>(std::floor((i + 0.5) * static_cast<double>(scale)));
}

template <class T>
int ResizeWith(const ResampleTarget& dst, const ResampleSource& src, uint32_t comps) {
  NearestTables<T> map;
  map.columns.resize(dst.width);
  map.rows.resize(dst.height);
  const int64_t lastX = int64_t{src.width} - src.rectX, lastY = int64_t{src.height} - src.rectY;
  const float fx = float(src.rectW) / float(dst.width), fy = float(src.rectH) / float(dst.height);
  for (uint32_t i = 0; i < dst.width; ++i) {
    const int64_t x = std::is_floating_point_v<T>
                          ? std::clamp<int64_t>(FloatPosition(i, fx), 0, lastX - 1)
                          : Centre((i + 0.5) * src.rectW / dst.width, lastX);
    map.columns[i] = x * comps;
  }
  const auto* first = static_cast<const uint8_t*>(src.data);
  for (uint32_t j = 0; j < dst.height; ++j) {
    const int64_t y = std::is_floating_point_v<T>
                          ? std::clamp<int64_t>(FloatPosition(j, fy), 0, lastY - 1)
                          : Centre((j + 0.5) * src.rectH / dst.height, lastY);
    map.rows[j] = reinterpret_cast<const T*>(first + size_t(y) * src.rowBytes);
  }
  return Gather<T>(dst, comps, map, nullptr);
}

// Pixels whose source pixel the buffer lacks take the fill pixel.
template <class T>
int WindowWith(const ResampleWindow& dst, const ResampleBuffer& src, uint32_t comps) {
  NearestTables<T> map;
  map.columns.resize(dst.winW);
  map.rows.resize(dst.winH);
  const double sx = static_cast<double>(src.fullW) / dst.fullW,
               sy = static_cast<double>(src.fullH) / dst.fullH;
  const int64_t bufEndX = int64_t{src.x} + src.bufW, bufEndY = int64_t{src.y} + src.bufH;
  for (uint32_t i = 0; i < dst.winW; ++i) {
    const int64_t x = Centre((int64_t{dst.winX} + i + 0.5) * sx, src.fullW);
    map.columns[i] = x >= src.x && x < bufEndX ? (x - src.x) * comps : kFillPixel;
  }
  const auto* buffer = static_cast<const uint8_t*>(src.data);
  for (uint32_t j = 0; j < dst.winH; ++j) {
    const int64_t y = Centre((int64_t{dst.winY} + j + 0.5) * sy, src.fullH);
    map.rows[j] = y >= src.y && y < bufEndY
                      ? reinterpret_cast<const T*>(buffer + size_t(y - src.y) * src.rowBytes)
                      : nullptr;
  }
  const ResampleTarget out{dst.data, dst.rowBytes, dst.winW, dst.winH};
  return Gather<T>(out, comps, map, static_cast<const T*>(src.fill));
}

}  // namespace

namespace kv::detail {

int NearestResize(SampleKind kind, const ResampleTarget& dst, const ResampleSource& src,
                  uint32_t comps) {
  return Guarded([&] {
    return WithSampleType(kind,
                          [&](auto zero) { return ResizeWith<decltype(zero)>(dst, src, comps); });
  });
}

int NearestWindow(SampleKind kind, const ResampleWindow& dst, const ResampleBuffer& src,
                  uint32_t comps) {
  return Guarded([&] {
    return kind == SampleKind::k8 ? WindowWith<uint8_t>(dst, src, comps)
                                  : WindowWith<uint16_t>(dst, src, comps);
  });
}

}  // namespace kv::detail
