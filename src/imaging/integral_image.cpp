// Integral images, box sums from them, and the sum of two float pictures.

#include <algorithm>

#include "base/result_codes.h"
#include "imaging/diffusion.h"
#include "imaging/float_pic_checks.h"

using namespace kv::detail;

int KV_FloatArraysAdd(SKvFloatPicBuf* dst, const SKvFloatPicBuf* a, const SKvFloatPicBuf* b) {
  // All three buffers must pass, and match dst in size, before anything is written.
  for (const SKvFloatPicBuf* p : {static_cast<const SKvFloatPicBuf*>(dst), a, b})
    if (!IsSound(p) || p->uiComp != 1 || !SameSize(*p, *dst)) return KV_ERR_INVALID_DATA;
  const auto d = ComponentView(*dst, 0);
  const auto x = ComponentView(*a, 0), y = ComponentView(*b, 0);
  for (uint32_t r = 0; r < d.height; ++r)
    for (uint32_t c = 0; c < d.width; ++c) d.At(c, r) = x.At(c, r) + y.At(c, r);
  return KV_OK;
}

// Each entry becomes the sum of all entries above and to its left, itself included, using the row
// above once it is already converted: rows [1 2], [3 4] become [1 3], [4 10].
void KV_IntegralImage(float* array, uint32_t width, uint32_t height) {
  if (!array) return;
  for (uint64_t y = 0; y < height; ++y) {
    float* row = array + y * width;
    const float* above = y > 0 ? row - width : nullptr;
    float run = 0.0f;
    for (uint32_t x = 0; x < width; ++x) {
      run += row[x];
      row[x] = above ? above[x] + run : run;
    }
  }
}

void KV_BoxSumFromIntegral(float* dst, const float* integral, uint32_t width, uint32_t height,
                           uint32_t size) {
  if (!dst || !integral) return;
  const uint64_t r = size, h = size / 2;
  // Without room for a border of size on each side nothing is written, and height - r cannot wrap.
  if (uint64_t{width} <= 2 * r || uint64_t{height} <= 2 * r) return;
  auto s = [&](uint64_t x, uint64_t y) { return integral[y * width + x]; };
  for (uint64_t y = r; y < height - r; ++y)
    for (uint64_t x = r; x < width - r; ++x) {
      // The four corners sit h = size / 2 past the box's start and end; the border pixels of dst
      // keep their values.
      const float sum =
          s(x - r + h, y - r + h) + s(x + h, y + h) - s(x + h, y - r + h) - s(x - r + h, y + h);
      // Negative sums are written as 0.
      dst[y * width + x] = std::max(0.0f, sum);
    }
}
