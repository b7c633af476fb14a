#include "metadata/experiment_planes.h"

#include "base/result_codes.h"
#include "metadata/picture_planes.h"

namespace kv::detail {
namespace {

void SumComponents(SKvPicturePlanes* planes) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < PlaneCount(planes); ++i) sum += planes->sPlane[i].uiCompCount;
  planes->uiCompCount = uint32_t(sum > UINT32_MAX ? UINT32_MAX : sum);
}

template <typename Source, typename Read>
int ReadInto(SKvPicturePlanes* planes, uint32_t plane, Source* in, Read read) {
  if (plane >= PlaneCount(planes)) return KV_ERR_INVALID_DATA;
  const int result = read(&planes->sPlane[plane], in);
  planes->sPlane[plane].uiSampleIndex = plane;
  return result;
}

}  // namespace

uint32_t PlaneCount(const SKvPicturePlanes* planes) {
  return planes && planes->sPlane ? planes->uiCount : 0;
}

int CreatePlanes(SKvPicturePlanes* planes, uint32_t count, uint32_t samples) {
  if (!planes) return KV_ERR_ARGUMENT;
  if (count > kMaxChannels || samples > kMaxChannels) return KV_ERR_NO_MEMORY;
  const int result = planes->Create(count, samples);
  if (result == KV_OK) SumComponents(planes);
  return result;
}

int KeepPlanes(SKvPicturePlanes* planes, uint32_t count) {
  if (!planes) return KV_ERR_ARGUMENT;
  if (count < PlaneCount(planes)) {
    SKvPicturePlanes kept;
    if (kept.Create(count, planes->sSampleSetting ? planes->uiSampleCount : 0) != KV_OK)
      return KV_ERR_NO_MEMORY;
    for (uint32_t i = 0; i < count; ++i) kept.sPlane[i] = planes->sPlane[i];
    kept.sDescription = planes->sDescription;
    kept.eRepresentation = planes->eRepresentation;
    if (planes->Copy(kept) != KV_OK) return KV_ERR_NO_MEMORY;
  }
  SumComponents(planes);
  return KV_OK;
}

int ReadPlaneDesc(SKvPicturePlanes* planes, uint32_t plane, CKvLiteVariantR* in) {
  return ReadInto(planes, plane, in, KV_PicturePlaneDescFromLiteVariant);
}

int ReadPlaneDesc(SKvPicturePlanes* planes, uint32_t plane, const CKvVariant* in) {
  return ReadInto(planes, plane, in, KV_PicturePlaneDescFromVariant);
}

}  // namespace kv::detail
