// One level of the 3-D wavelet transform of single-precision volumes, in
// single precision, with double-precision filters and sums, or over exactly
// 8 taps.

#include "base/memory.h"
#include "imaging/wavelet.h"
#include "imaging/wavelet_transform.h"

using namespace kv::detail;

namespace {

// The 3-D transforms hand out arrays of the library's allocator.
const WaveletAllocator kLibrary{[](size_t bytes) { return KV_Alloc(0, bytes); },
                                [](void* p) { KV_Free(p); }};

// Acc is the type the filter sums are kept in. Fixed is a tap count the inner loop is unrolled to,
// with 0 meaning the filter's length. Outputs are numbered 4x + 2y + z, with each bit set to 1
// where filterA was used along that axis: out0 is filterB along all three axes and out7 is filterA
// along all three. Each output is one eighth of the volume. When its slot holds null, it is
// allocated with the library allocator.
template <class Acc, size_t Fixed, class C>
int Forward(float** out0, float** out1, float** out2, float** out3, float** out4, float** out5,
            float** out6, float** out7, uint32_t* halfWidth, uint32_t* halfHeight,
            uint32_t* halfDepth, const float* volume, uint32_t width, uint32_t height,
            uint32_t depth, const C* filterA, const C* filterB, uint32_t length) {
  // All three sizes must be even and at least length. Odd sizes give KV_ERR_NOT_SUPPORTED and
  // short ones KV_ERR_INVALID_DATA. The half sizes are written before allocation, so they are set
  // even when allocation then fails.
  return WaveletForward<Acc, Fixed>(std::array{out0, out1, out2, out3, out4, out5, out6, out7},
                                    {halfWidth, halfHeight, halfDepth}, {{width, height, depth}, 3},
                                    volume, filterA, filterB, length, kLibrary);
}

// With SplitSums, the filterA and filterB terms are kept in separate Acc sums, each is rounded to
// float, and the two are added. Otherwise one sum takes both. The volume is rebuilt along z first,
// then y, then x, so in0..in7 must be numbered as the forward outputs. The sizes written back are
// twice the half sizes.
template <class Acc, size_t Fixed, bool SplitSums, class C>
int Inverse(float** volume, uint32_t* width, uint32_t* height, uint32_t* depth, const float* in0,
            const float* in1, const float* in2, const float* in3, const float* in4,
            const float* in5, const float* in6, const float* in7, uint32_t halfWidth,
            uint32_t halfHeight, uint32_t halfDepth, const C* filterA, const C* filterB,
            uint32_t length) {
  return WaveletInverse<Acc, Fixed, SplitSums>(
      volume, {width, height, depth}, std::array{in0, in1, in2, in3, in4, in5, in6, in7},
      {{halfWidth, halfHeight, halfDepth}, 3}, filterA, filterB, length, kLibrary);
}

}  // namespace

int KV_Wavelet3DForward(float** out0, float** out1, float** out2, float** out3, float** out4,
                        float** out5, float** out6, float** out7, uint32_t* halfWidth,
                        uint32_t* halfHeight, uint32_t* halfDepth, const float* volume,
                        uint32_t width, uint32_t height, uint32_t depth, const float* filterA,
                        const float* filterB, uint32_t length) {
  return Forward<float, 0>(out0, out1, out2, out3, out4, out5, out6, out7, halfWidth, halfHeight,
                           halfDepth, volume, width, height, depth, filterA, filterB, length);
}

int KV_Wavelet3DForwardD(float** out0, float** out1, float** out2, float** out3, float** out4,
                         float** out5, float** out6, float** out7, uint32_t* halfWidth,
                         uint32_t* halfHeight, uint32_t* halfDepth, const float* volume,
                         uint32_t width, uint32_t height, uint32_t depth, const double* filterA,
                         const double* filterB, uint32_t length) {
  // Double filters and double sums, rounded to float once per output sample.
  return Forward<double, 0>(out0, out1, out2, out3, out4, out5, out6, out7, halfWidth, halfHeight,
                            halfDepth, volume, width, height, depth, filterA, filterB, length);
}

int KV_Wavelet3DForward8(float** out0, float** out1, float** out2, float** out3, float** out4,
                         float** out5, float** out6, float** out7, uint32_t* halfWidth,
                         uint32_t* halfHeight, uint32_t* halfDepth, const float* volume,
                         uint32_t width, uint32_t height, uint32_t depth, const float* filterA,
                         const float* filterB, uint32_t length) {
  // length must be exactly 8. Otherwise the call returns KV_ERR_INVALID_DATA before anything is
  // written or allocated.
  return Forward<float, 8>(out0, out1, out2, out3, out4, out5, out6, out7, halfWidth, halfHeight,
                           halfDepth, volume, width, height, depth, filterA, filterB, length);
}

int KV_Wavelet3DInverse(float** volume, uint32_t* width, uint32_t* height, uint32_t* depth,
                        const float* in0, const float* in1, const float* in2, const float* in3,
                        const float* in4, const float* in5, const float* in6, const float* in7,
                        uint32_t halfWidth, uint32_t halfHeight, uint32_t halfDepth,
                        const float* filterA, const float* filterB, uint32_t length) {
  return Inverse<float, 0, false>(volume, width, height, depth, in0, in1, in2, in3, in4, in5, in6,
                                  in7, halfWidth, halfHeight, halfDepth, filterA, filterB, length);
}

int KV_Wavelet3DInverseD(float** volume, uint32_t* width, uint32_t* height, uint32_t* depth,
                         const float* in0, const float* in1, const float* in2, const float* in3,
                         const float* in4, const float* in5, const float* in6, const float* in7,
                         uint32_t halfWidth, uint32_t halfHeight, uint32_t halfDepth,
                         const double* filterA, const double* filterB, uint32_t length) {
  // This is the only variant with SplitSums: for each sample, the double sums of the two filters
  // are rounded to float separately and then added.
  return Inverse<double, 0, true>(volume, width, height, depth, in0, in1, in2, in3, in4, in5, in6,
                                  in7, halfWidth, halfHeight, halfDepth, filterA, filterB, length);
}

int KV_Wavelet3DInverse8(float** volume, uint32_t* width, uint32_t* height, uint32_t* depth,
                         const float* in0, const float* in1, const float* in2, const float* in3,
                         const float* in4, const float* in5, const float* in6, const float* in7,
                         uint32_t halfWidth, uint32_t halfHeight, uint32_t halfDepth,
                         const float* filterA, const float* filterB, uint32_t length) {
  // As with the forward call, length must be exactly 8.
  return Inverse<float, 8, false>(volume, width, height, depth, in0, in1, in2, in3, in4, in5, in6,
                                  in7, halfWidth, halfHeight, halfDepth, filterA, filterB, length);
}

// For arrays from the 3-D calls, which come from KV_Alloc; the 2-D arrays go to KV_WaveletFree
// instead. A null pointer returns KV_ERR_INVALID_DATA.
int KV_WaveletFreeF(float* data) {
  if (!data) return KV_ERR_INVALID_DATA;
  KV_Free(data);
  return KV_OK;
}
