#pragma once

// The plane-list operations that the spectral loop of the experiment tree
// needs. The experiment code reaches the channel list (SKvPicturePlanes)
// only through these, so it does not depend on that record's layout.
// Planes are numbered from 0; a null list has no planes.

#include <cstdint>

struct SKvPicturePlanes;
class CKvLiteVariantW;
class CKvLiteVariantR;
class CKvVariant;

// A new, empty list (null when it cannot be made) and its release (after
// emptying it); null is allowed.
SKvPicturePlanes* KV_ExpPlanesNew();
void KV_ExpPlanesDelete(SKvPicturePlanes* planes);
// Fills an empty list with count default planes and samples sample settings.
int KV_ExpPlanesCreate(SKvPicturePlanes* planes, uint32_t count, uint32_t samples);
uint32_t KV_ExpPlanesCount(const SKvPicturePlanes* planes);
// A deep copy of src into dst (which holds no planes).
int KV_ExpPlanesCopy(SKvPicturePlanes* dst, const SKvPicturePlanes* src);
// Keeps the first count planes, releasing the others, and makes the list's
// component count the sum over the planes kept.
int KV_ExpPlanesKeep(SKvPicturePlanes* planes, uint32_t count);

// The list in the lite and variant forms of the plane list.
int KV_ExpPlanesToLiteVariant(CKvLiteVariantW* out, const SKvPicturePlanes* planes);
int KV_ExpPlanesFromLiteVariant(SKvPicturePlanes* planes, CKvLiteVariantR* in);
int KV_ExpPlanesToVariant(CKvVariant* out, const SKvPicturePlanes* planes);
int KV_ExpPlanesFromVariant(SKvPicturePlanes* planes, const CKvVariant* in);

// Plane description `plane` in the version 1.1 forms. The readers also set
// the plane's sample index to `plane`.
int KV_ExpPlaneDescToLiteVariant(CKvLiteVariantW* out, const SKvPicturePlanes* planes,
                                 uint32_t plane);
int KV_ExpPlaneDescFromLiteVariant(SKvPicturePlanes* planes, uint32_t plane, CKvLiteVariantR* in);
int KV_ExpPlaneDescToVariant(CKvVariant* out, const SKvPicturePlanes* planes, uint32_t plane);
int KV_ExpPlaneDescFromVariant(SKvPicturePlanes* planes, uint32_t plane, const CKvVariant* in);
