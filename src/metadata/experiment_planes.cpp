#include "metadata/experiment_planes.h"

#include <new>

#include "base/result_codes.h"
#include "metadata/picture_planes.h"

namespace {

void SumComponents(SKvPicturePlanes* planes) {
  uint64_t sum = 0;
  for (uint32_t i = 0; planes->sPlane && i < planes->uiCount; ++i)
    sum += planes->sPlane[i].uiCompCount;
  planes->uiCompCount = uint32_t(sum > UINT32_MAX ? UINT32_MAX : sum);
}

bool HasPlane(const SKvPicturePlanes* planes, uint32_t plane) {
  return planes && planes->sPlane && plane < planes->uiCount;
}

}  // namespace

SKvPicturePlanes* KV_ExpPlanesNew() {
  return new (std::nothrow) SKvPicturePlanes();
}

void KV_ExpPlanesDelete(SKvPicturePlanes* planes) {
  delete planes;
}

int KV_ExpPlanesCreate(SKvPicturePlanes* planes, uint32_t count, uint32_t samples) {
  if (!planes) return KV_ERR_ARGUMENT;
  const int result = planes->Create(count, samples);
  if (result == KV_OK) SumComponents(planes);
  return result;
}

uint32_t KV_ExpPlanesCount(const SKvPicturePlanes* planes) {
  return planes && planes->sPlane ? planes->uiCount : 0;
}

int KV_ExpPlanesCopy(SKvPicturePlanes* dst, const SKvPicturePlanes* src) {
  if (!dst || !src) return KV_ERR_ARGUMENT;
  return dst->Copy(*src);
}

int KV_ExpPlanesKeep(SKvPicturePlanes* planes, uint32_t count) {
  if (!planes) return KV_ERR_ARGUMENT;
  if (count < KV_ExpPlanesCount(planes)) {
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

int KV_ExpPlanesToLiteVariant(CKvLiteVariantW* out, const SKvPicturePlanes* planes) {
  return KV_LiteVariantFromPicturePlanes(out, planes);
}

int KV_ExpPlanesFromLiteVariant(SKvPicturePlanes* planes, CKvLiteVariantR* in) {
  return KV_PicturePlanesFromLiteVariant(planes, in);
}

int KV_ExpPlanesToVariant(CKvVariant* out, const SKvPicturePlanes* planes) {
  return KV_VariantFromPicturePlanes(out, planes);
}

int KV_ExpPlanesFromVariant(SKvPicturePlanes* planes, const CKvVariant* in) {
  return KV_PicturePlanesFromVariant(planes, in);
}

int KV_ExpPlaneDescToLiteVariant(CKvLiteVariantW* out, const SKvPicturePlanes* planes,
                                 uint32_t plane) {
  if (!planes) return KV_ERR_ARGUMENT;
  return KV_LiteVariantFromPicturePlaneDescV1_1(out, planes, plane);
}

int KV_ExpPlaneDescFromLiteVariant(SKvPicturePlanes* planes, uint32_t plane, CKvLiteVariantR* in) {
  if (!HasPlane(planes, plane)) return KV_ERR_INVALID_DATA;
  const int result = KV_PicturePlaneDescFromLiteVariant(&planes->sPlane[plane], in);
  planes->sPlane[plane].uiSampleIndex = plane;
  return result;
}

int KV_ExpPlaneDescToVariant(CKvVariant* out, const SKvPicturePlanes* planes, uint32_t plane) {
  if (!planes) return KV_ERR_ARGUMENT;
  return KV_VariantFromPicturePlaneDescV1_1(out, planes, plane);
}

int KV_ExpPlaneDescFromVariant(SKvPicturePlanes* planes, uint32_t plane, const CKvVariant* in) {
  if (!HasPlane(planes, plane)) return KV_ERR_INVALID_DATA;
  const int result = KV_PicturePlaneDescFromVariant(&planes->sPlane[plane], in);
  planes->sPlane[plane].uiSampleIndex = plane;
  return result;
}
