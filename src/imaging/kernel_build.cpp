// Gaussian kernels in float pictures and the bilinear resampling of square
// kernels.

#include <algorithm>
#include <cmath>

#include "base/result_codes.h"
#include "imaging/diffusion.h"
#include "imaging/float_pic_checks.h"

using namespace kv::detail;

int KV_GaussianKernel(SKvFloatPicBuf* kernel, float sigma) {
  if (!IsSound(kernel) || kernel->uiComp != 1) return KV_ERR_INVALID_DATA;
  const auto k = ComponentView(*kernel, 0);
  const double s = sigma, reach = std::max(4.0 * s, 3.0);
  const int64_t cx = k.width / 2, cy = k.height / 2;
  float sum = 0.0f;
  for (uint32_t y = 0; y < k.height; ++y)
    for (uint32_t x = 0; x < k.width; ++x) {
      const double dx = double(int64_t{x} - cx), dy = double(int64_t{y} - cy);
      if (std::fabs(dx) > reach || std::fabs(dy) > reach) continue;
      // Without a spread (or with one that is not a number) only the centre
      // weighs: exp(-0 / 0) has no value.
      const float v = s > 0.0 ? static_cast<float>(std::exp(-(dx * dx + dy * dy) / (s * s)))
                              : (dx == 0.0 && dy == 0.0 ? 1.0f : 0.0f);
      k.At(x, y) = v;
      sum += v;
    }
  for (uint32_t y = 0; y < k.height; ++y)
    for (uint32_t x = 0; x < k.width; ++x) k.At(x, y) /= sum;
  return KV_OK;
}

void KV_ResampleKernelBilinear(float* dst, const float* src, uint32_t dstWidth, uint32_t dstHeight,
                               uint32_t srcSize) {
  if (!dst || !src || dstWidth == 0 || dstHeight == 0 || srcSize == 0) return;
  const double stepX = double(srcSize) / dstWidth, stepY = double(srcSize) / dstHeight;
  const uint64_t last = srcSize - 1;
  // Accumulated positions stay below srcSize; the indices are held inside
  // the kernel all the same.
  auto index = [last](double f) { return std::min<uint64_t>(static_cast<uint64_t>(f), last); };
  auto at = [&](uint64_t y, uint64_t x) { return double{src[y * srcSize + x]}; };
  double sum = 0.0;
  double fy = 0.0;
  for (uint64_t j = 0; j < dstHeight; ++j, fy += stepY) {
    const uint64_t y0 = index(std::floor(fy)), y1 = index(std::ceil(fy));
    const double wy = 1.0 - (fy - std::floor(fy));
    double fx = 0.0;
    for (uint64_t i = 0; i < dstWidth; ++i, fx += stepX) {
      const uint64_t x0 = index(std::floor(fx)), x1 = index(std::ceil(fx));
      const double wx = 1.0 - (fx - std::floor(fx));
      const double v = (at(y0, x1) * (1.0 - wx) + at(y0, x0) * wx) * wy +
                       (at(y1, x1) * (1.0 - wx) + at(y1, x0) * wx) * (1.0 - wy);
      const float stored = static_cast<float>(v);
      dst[j * dstWidth + i] = stored;
      sum += stored;
    }
  }
  // A kernel whose values cancel has no sum to normalise by.
  const float divisor = static_cast<float>(sum);
  if (divisor == 0.0f) return;
  for (uint64_t n = 0; n < uint64_t{dstWidth} * dstHeight; ++n) dst[n] /= divisor;
}
