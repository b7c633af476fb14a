#pragma once

// Element-wise operations on spectra for frequency-domain filtering, and the
// placement of a kernel for circular convolution. Complex arrays hold
// width x height pairs (real, imaginary) of floats, row after row. The
// Fourier transform itself is the caller's. Nothing happens for a null
// array or a width or height below 1.

#include <cstdint>

// Each element becomes its power: (a^2 + b^2, 0).
void KV_ComplexPowerSpectrum(float* complex, int32_t width, int32_t height);
// Each real part a becomes c / a with c = width x height x sigma^2 (in
// single precision); every real part becomes 0 when c < 1e-30. A zero power
// gives an infinite ratio, which KV_RegularizedInverse turns into 0.
void KV_NoiseToSignalRatio(float* complex, int32_t width, int32_t height, double sigma);
// H becomes conj(H) / (|H|^2 + K) with K the real parts of k (single
// precision); (1, 0) where the denominator is not above 1e-30.
void KV_RegularizedInverse(float* h, const float* k, int32_t width, int32_t height);
// The kernel's quadrants go to the array's corners so that the kernel's
// centre element (kernelHeight / 2, kernelWidth / 2) lands on (0, 0): with
// hw = kernelWidth / 2, hh = kernelHeight / 2, cols = min(hw, width / 2 + 1)
// and rows = min(hh, height / 2 + 1), for i < rows and j < cols
// array(i, j) = kernel(hh + i, hw + j), array(i, width - 1 - j) =
// kernel(hh + i, hw - 1 - j), and likewise from the bottom rows. Other
// elements keep their values.
void KV_PlaceKernelQuadrants(float* array, int32_t width, uint32_t height, const float* kernel,
                             int32_t kernelWidth, int32_t kernelHeight);
