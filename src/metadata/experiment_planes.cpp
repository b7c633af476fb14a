/*
 * Makes every plane-list operation a no-op. KV_ExpPlanesNew gives null, the count is 0, delete
 * does nothing, and every other call returns KV_ERR_NOT_SUPPORTED without touching its arguments.
 */
#include "metadata/experiment_planes.h"

#include "base/result_codes.h"

// This build has no plane-list record: no list can be made, so spectral
// loops hold no channels and no plane form is written or read.

SKvPicturePlanes* KV_ExpPlanesNew() {
  // SetupSpectral then returns success with no list, and ReadSpectral ends with a null pPlanes,
  // which KV_ExpPlanesDelete accepts.
  return nullptr;
}
void KV_ExpPlanesDelete(SKvPicturePlanes*) {}
int KV_ExpPlanesCreate(SKvPicturePlanes*, uint32_t, uint32_t) {
  return KV_ERR_NOT_SUPPORTED;
}
uint32_t KV_ExpPlanesCount(const SKvPicturePlanes*) {
  // With a count of 0, ReadSpectral always ends in DropChannels.
  return 0;
}
int KV_ExpPlanesCopy(SKvPicturePlanes*, const SKvPicturePlanes*) {
  return KV_ERR_NOT_SUPPORTED;
}
int KV_ExpPlanesKeep(SKvPicturePlanes*, uint32_t) {
  return KV_ERR_NOT_SUPPORTED;
}
int KV_ExpPlanesToLiteVariant(CKvLiteVariantW*, const SKvPicturePlanes*) {
  return KV_ERR_NOT_SUPPORTED;
}
int KV_ExpPlanesFromLiteVariant(SKvPicturePlanes*, CKvLiteVariantR*) {
  return KV_ERR_NOT_SUPPORTED;
}
int KV_ExpPlanesToVariant(CKvVariant*, const SKvPicturePlanes*) {
  return KV_ERR_NOT_SUPPORTED;
}
int KV_ExpPlanesFromVariant(SKvPicturePlanes*, const CKvVariant*) {
  return KV_ERR_NOT_SUPPORTED;
}
int KV_ExpPlaneDescToLiteVariant(CKvLiteVariantW*, const SKvPicturePlanes*, uint32_t) {
  return KV_ERR_NOT_SUPPORTED;
}
int KV_ExpPlaneDescFromLiteVariant(SKvPicturePlanes*, uint32_t, CKvLiteVariantR*) {
  return KV_ERR_NOT_SUPPORTED;
}
int KV_ExpPlaneDescToVariant(CKvVariant*, const SKvPicturePlanes*, uint32_t) {
  return KV_ERR_NOT_SUPPORTED;
}
int KV_ExpPlaneDescFromVariant(SKvPicturePlanes*, uint32_t, const CKvVariant*) {
  return KV_ERR_NOT_SUPPORTED;
}
