// One level of the 2-D wavelet transform of double-precision images.

#include <cstdlib>

#include "imaging/wavelet.h"
#include "imaging/wavelet_transform.h"

using namespace kv::detail;

namespace {

// The 2-D transforms hand out arrays of the C library's allocator.
const WaveletAllocator kMalloc{[](size_t bytes) { return std::malloc(bytes); }, std::free};

}  // namespace

// out0 takes filterB along x and y, out1 filterB along x and filterA along y, out2 the reverse,
// and out3 filterA along both. Width and height must be even and no shorter than length. A null
// *outN gets a new quarter-size malloc array.
int KV_Wavelet2DForward(double** out0, double** out1, double** out2, double** out3,
                        uint32_t* halfWidth, uint32_t* halfHeight, const double* image,
                        uint32_t width, uint32_t height, const double* filterA,
                        const double* filterB, uint32_t length) {
  return WaveletForward<double, 0>(std::array{out0, out1, out2, out3},
                                   {halfWidth, halfHeight, nullptr}, {{width, height, 1}, 2}, image,
                                   filterA, filterB, length, kMalloc);
}

// Width and height come back as twice the half sizes. A null *image gets a new malloc array.
int KV_Wavelet2DInverse(double** image, uint32_t* width, uint32_t* height, const double* in0,
                        const double* in1, const double* in2, const double* in3, uint32_t halfWidth,
                        uint32_t halfHeight, const double* filterA, const double* filterB,
                        uint32_t length) {
  return WaveletInverse<double, 0, false>(
      image, {width, height, nullptr}, std::array{in0, in1, in2, in3},
      {{halfWidth, halfHeight, 1}, 2}, filterA, filterB, length, kMalloc);
}

// Only for arrays from the 2-D calls, which use malloc.
int KV_WaveletFree(double* data) {
  if (!data) return KV_ERR_INVALID_DATA;
  std::free(data);
  return KV_OK;
}
