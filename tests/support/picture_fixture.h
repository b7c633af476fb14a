#pragma once

#include "metadata/picture_metadata.h"

// Picture planes and picture metadata with every field set, for round trips.
namespace kvtest {

// Three planes: a colour brightfield plane, a spectral laser-scanning plane
// with a dye and a two-filter path, and a widefield plane with pinhole and
// series index; two sample settings.
SKvPicturePlanes SamplePlanes();
// Every field away from its constructed value, the planes above and three
// quantities.
void FillPictureMetadata(SKvPictureMetadata& md);

// Field by field. The chip size and objective calibration of a plane are
// compared only when withChip is set (the template-based XML reader does not
// keep them).
void ExpectSamePlane(const SKvPicturePlaneDesc& a, const SKvPicturePlaneDesc& b, bool withChip);
void ExpectSamePlanes(const SKvPicturePlanes& a, const SKvPicturePlanes& b, bool withChip);
void ExpectSameMetadata(const SKvPictureMetadata& a, const SKvPictureMetadata& b, bool withChip);

}  // namespace kvtest
