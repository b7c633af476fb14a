// Power spectra, noise-to-signal ratios, regularised inverses and kernel
// placement on complex and float arrays.

#include "imaging/spectrum_ops.h"

#include <algorithm>

namespace {

// Elements of a width x height array, counted in 64 bits; 0 when either
// size is below 1.
uint64_t Elements(int32_t width, int64_t height) {
  // Sizes of zero or below give 0, so the callers' loops do nothing.
  if (width < 1 || height < 1) return 0;
  // The product is taken in 64 bits: 70000 x 70000 = 4.9e9 would wrap in 32 bits.
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
}

}  // namespace

void KV_ComplexPowerSpectrum(float* complex, int32_t width, int32_t height) {
  if (!complex) return;
  const uint64_t n = Elements(width, height);
  for (uint64_t i = 0; i < n; ++i) {
    float* e = complex + 2 * i;
    // Reads the imaginary part before the next line clears it.
    e[0] = e[0] * e[0] + e[1] * e[1];
    e[1] = 0.0f;
  }
}

void KV_NoiseToSignalRatio(float* complex, int32_t width, int32_t height, double sigma) {
  if (!complex) return;
  const uint64_t n = Elements(width, height);
  // Computed in float: 256 x 256 with sigma 0.1 gives about 655.36.
  const float c = static_cast<float>(width) * static_cast<float>(height) *
                  static_cast<float>(sigma) * static_cast<float>(sigma);
  for (uint64_t i = 0; i < n; ++i) {
    float& a = complex[2 * i];
    // Imaginary parts are left unchanged; a real part of 0 gives infinity.
    a = c < 1e-30f ? 0.0f : c / a;
  }
}

void KV_RegularizedInverse(float* h, const float* k, int32_t width, int32_t height) {
  if (!h || !k) return;
  const uint64_t n = Elements(width, height);
  for (uint64_t i = 0; i < n; ++i) {
    float& a = h[2 * i];
    float& b = h[2 * i + 1];
    // Only the real part of k is used.
    const float d = a * a + b * b + k[2 * i];
    if (static_cast<double>(d) > 1e-30) {
      a = a / d;
      // Negating b gives the conjugate in the numerator.
      b = -b / d;
    } else {
      a = 1.0f;
      b = 0.0f;
    }
  }
}

void KV_PlaceKernelQuadrants(float* array, int32_t width, uint32_t height, const float* kernel,
                             int32_t kernelWidth, int32_t kernelHeight) {
  if (!array || !kernel || width < 1 || height < 1) return;
  const int64_t w = width, h = height, kw = kernelWidth;
  const int64_t hw = kernelWidth / 2, hh = kernelHeight / 2;
  // Halves are computed as kernel size / 2: a kernel 4 wide gives hw = 2, so kernel columns 2 and
  // 3 go to columns 0 and 1, and columns 1 and 0 go to width - 1 and width - 2.
  const int64_t cols = std::min<int64_t>(hw, w / 2 + 1), rows = std::min<int64_t>(hh, h / 2 + 1);
  auto at = [&](int64_t y, int64_t x) -> float& { return array[y * w + x]; };
  auto k = [&](int64_t y, int64_t x) { return kernel[y * kw + x]; };
  for (int64_t i = 0; i < rows; ++i)
    for (int64_t j = 0; j < cols; ++j) {
      at(i, j) = k(hh + i, hw + j);
      at(i, w - 1 - j) = k(hh + i, hw - 1 - j);
      // The bottom rows take the kernel rows above its centre.
      at(h - 1 - i, j) = k(hh - 1 - i, hw + j);
      at(h - 1 - i, w - 1 - j) = k(hh - 1 - i, hw - 1 - j);
    }
}
