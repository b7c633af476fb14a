#pragma once

// The per-plane updates behind the sliced view's projections. Each plane z
// of the loop updates three pictures: XY (X x Y, the projection along the
// loop), row z of XZ (X x Z, the plane projected along Y) and column z of
// ZY (Z x Y, the plane projected along X).
//
// All four pictures have the plane's component count and its depth as held
// in memory: 8 or 16-bit integer samples, or 32-bit floats (isFloat). The
// kernel is chosen from that depth (never from the significant bits), rows
// are found from each picture's own row bytes, and rows must start on whole
// samples.
//
// Max and Min replace a stored sample by a strictly larger (smaller) one.
// A float NaN never replaces a stored value, and a stored NaN ("no value
// yet", the float start of Max and Min) is replaced by any sample; so a
// float projection of all-negative planes holds negative maxima, and a
// position with no number at all stays NaN. Sum adds, saturating at
// 2^significantBits - 1 for integer samples (floats add plainly).
//
// Results: 0; -4 when the pictures do not fit the plane, z or each other
// (nothing is changed then).

#include <cstdint>

struct SKvPicBuf;

// The projection modes of the sliced view (the tags of its pop-up).
enum SliceProjectionMode : int32_t {
  kSliceModeSlices = 1,
  kSliceModeMin = 2,
  kSliceModeMax = 3,
};

int ProjectMax3(SKvPicBuf* xy, SKvPicBuf* xz, SKvPicBuf* zy, const SKvPicBuf* plane, int32_t z,
                bool isFloat);
int ProjectMin3(SKvPicBuf* xy, SKvPicBuf* xz, SKvPicBuf* zy, const SKvPicBuf* plane, int32_t z,
                bool isFloat);
int ProjectSum3(SKvPicBuf* xy, SKvPicBuf* xz, SKvPicBuf* zy, const SKvPicBuf* plane, int32_t z,
                bool isFloat, uint32_t significantBits);
// The same for XZ row z and ZY column z only.
int ProjectMax2(SKvPicBuf* xz, SKvPicBuf* zy, const SKvPicBuf* plane, int32_t z, bool isFloat);
int ProjectMin2(SKvPicBuf* xz, SKvPicBuf* zy, const SKvPicBuf* plane, int32_t z, bool isFloat);
int ProjectSum2(SKvPicBuf* xz, SKvPicBuf* zy, const SKvPicBuf* plane, int32_t z, bool isFloat,
                uint32_t significantBits);

// Sets every sample of the picture to the start of a projection in the
// mode: Max 0 and Min all bits set for integer samples, NaN for floats
// under both; any other mode 0. 0, or -4 for a picture of another depth.
int ProjectionStart(SKvPicBuf* picture, int32_t mode, bool isFloat);
