// Noise estimates of integer planes, float arrays and every component of a
// picture.

#include "imaging/plane_noise.h"

#include "base/result_codes.h"
#include "imaging/integer_plane.h"
#include "imaging/noise_estimate.h"

using namespace kv::detail;

namespace {

// Gives 0.0 rather than an error when the plane is not of sample type T or its block does not hold
// its rows, so a plane of the other depth class reads as noiseless; component c is viewed through
// IntegerComponent.
template <class T>
double ComponentNoise(const SKvPicBuf* p, uint32_t c) {
  if (!HoldsSamples<T>(p) || !PicHolds(p)) return 0.0;
  return EstimateNoise(IntegerComponent<const T>(*p, c));
}

}  // namespace

double KV_EstimateNoise8(const SKvPicBuf* plane) {
  return ComponentNoise<uint8_t>(plane, 0);
}

double KV_EstimateNoise16(const SKvPicBuf* plane) {
  return ComponentNoise<uint16_t>(plane, 0);
}

double KV_EstimateNoiseFloat(const float* array, uint32_t width, uint32_t height) {
  if (!array) return 0.0;
  return EstimateNoise(PackedPlane(array, width, height));
}

// BySampleType chooses T from uiBpc. The check repeats ComponentNoise's own, so a failing picture
// returns -9 instead of leaving zeros in sigmas.
int KV_PicBufEstimateNoise(const SKvPicBuf* picture, double* sigmas) {
  if (!picture || !sigmas) return KV_ERR_INVALID_DATA;
  return BySampleType(picture->uiBpc, [&](auto sample) {
    using T = decltype(sample);
    if (!HoldsSamples<T>(picture) || !PicHolds(picture)) return int{KV_ERR_INVALID_DATA};
    // sigmas must hold uiComp values; each component is estimated separately.
    for (uint32_t c = 0; c < picture->uiComp; ++c) sigmas[c] = ComponentNoise<T>(picture, c);
    return int{KV_OK};
  });
}
