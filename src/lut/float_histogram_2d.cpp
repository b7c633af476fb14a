// The two-component histogram of a float plane.

#include <cmath>

#include "imaging/pixel_rows.h"
#include "lut/color_mix_entries.h"

using namespace kv::detail;

namespace {

// Index trunc(v) when it lies in 0..255, else -1 (also for not a number).
inline int BinIndex(float v) {
  // Values between -1 and 0 truncate to bin 0, so -0.5 still counts; 256.0 itself is out of range.
  return v > -1.0f && v < 256.0f ? static_cast<int>(v) : -1;
}

template <class T>
int Count(T* bins, const float* src, uint32_t rowBytes, uint32_t comps, uint32_t compA,
          uint32_t compB, uint32_t width, uint64_t count, float min, float k) {
  return ForEachRow(
      width, count,
      [&](const float* row) {
        for (const float* p = row; p != row + size_t{comps} * width; p += comps) {
          // A pixel counts only when both of its components land in 0..255; a picks the row of
          // bins and b the column.
          const int a = BinIndex((p[compA] - min) * k), b = BinIndex((p[compB] - min) * k);
          if (a >= 0 && b >= 0) ++bins[a * 256 + b];
        }
      },
      MakeRows(src, rowBytes, size_t{comps} * width));
}

}  // namespace

int KV_Histogram2DFloat(void* bins, uint32_t binBytes, const float* src, uint32_t rowBytes,
                        uint32_t comps, uint32_t compA, uint32_t compB, uint64_t, uint64_t,
                        uint64_t, uint64_t, uint32_t width, uint64_t count, float min, float max) {
  if (!bins || !src || width == 0 || count == 0 || compA >= comps || compB >= comps)
    return KV_ERR_ARGUMENT;
  // k maps min..max onto 256 bins: with min 0 and max 1, k is 256, so 0.5 falls in bin 128 and 1.0
  // falls outside.
  const float k = 256.0f / (max - min);
  if (!(k > 0.0f) || !std::isfinite(k)) return KV_ERR_ARGUMENT;
  // Any other bin size counts nothing and still returns 0.
  if (binBytes == 4)
    return Count(static_cast<uint32_t*>(bins), src, rowBytes, comps, compA, compB, width, count, min, k);
  if (binBytes == 8)
    return Count(static_cast<uint64_t*>(bins), src, rowBytes, comps, compA, compB, width, count, min, k);
  return KV_OK;
}
