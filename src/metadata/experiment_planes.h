#pragma once

// Plane-list steps of the spectral loop that the plane list itself does not
// offer: counting a possibly missing list, default channels whose component
// count is kept, dropping surplus channels, and reading one channel's
// description into its place.

#include <cstdint>

struct SKvPicturePlanes;
class CKvLiteVariantR;
class CKvVariant;

namespace kv::detail {

// Planes of the list; 0 for none or a null list.
uint32_t PlaneCount(const SKvPicturePlanes* planes);
// More channels than any spectral loop has: such a plane list is never made.
constexpr uint32_t kMaxChannels = 1u << 16;

// Fills an empty list with count default planes and samples sample
// settings; its component count becomes theirs. -3 past kMaxChannels.
int CreatePlanes(SKvPicturePlanes* planes, uint32_t count, uint32_t samples);
// Keeps the first count planes, releasing the others, and makes the list's
// component count the sum over the planes kept.
int KeepPlanes(SKvPicturePlanes* planes, uint32_t count);
// Reads the description of `plane` (version 1.1 forms) into that plane and
// makes its sample index `plane`. -9 when the list has no such plane.
int ReadPlaneDesc(SKvPicturePlanes* planes, uint32_t plane, CKvLiteVariantR* in);
int ReadPlaneDesc(SKvPicturePlanes* planes, uint32_t plane, const CKvVariant* in);

}  // namespace kv::detail
