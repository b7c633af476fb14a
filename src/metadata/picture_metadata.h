#pragma once

// The metadata of one frame: acquisition time, stage position, pixel
// calibration, objective, planes (channels), free physical quantities and the
// axis and stage conventions.

#include <cstdint>

#include "base/kv_string.h"
#include "metadata/picture_planes.h"

class CKvLiteVariantR;
class CKvLiteVariantW;
class CKvVariant;

// One named physical value.
struct SKvPmPhysicalQuantity {
  CKvStringW wsName;
  uint32_t uiIntepretation;  // stored and restored, not interpreted
  double dValue;
};

// Owns pPhysicalVar (uiPhysicalVarCount items, null exactly when the count is
// 0) and everything in sPicturePlanes; copies are deep.
struct SKvPictureMetadata {
  // Every double -1.0 but the identity stage matrix, row and column
  // 0xFFFFFFFF, axes 0 and 1, no planes, no quantities.
  SKvPictureMetadata();
  SKvPictureMetadata(const SKvPictureMetadata& other);
  // Deep copy; 0, or -3 when out of memory (the quantities, or the planes,
  // could not be copied: the destination then holds none of them).
  int operator=(const SKvPictureMetadata& other);
  ~SKvPictureMetadata();

  // The state of a frame about to be taken: now as absolute time (ms since
  // 1970), position 0, 293 K, no planes, no quantities.
  void Reset();
  // Sets the calibration group from an objective's calibration and the
  // optical factors; 0.
  int SetCalibration(const wchar_t* objective, double calibration, double aspect, double xFactor,
                     double yFactor, double projectiveMag, double zoom);

  double dTimeAbsolute;
  double dTimeMSec;
  double dXPos;
  double dYPos;
  uint32_t uiRow;
  uint32_t uiCol;
  double dZPos;
  bool bZPosAbsolute;
  double dAngle;
  SKvPicturePlanes sPicturePlanes;
  double dTemperK;
  double dCalibration;
  double dAspect;
  bool bCalibrated;
  CKvStringW wsObjectiveName;
  double dObjectiveMag;
  double dObjectiveNA;
  double dRefractIndex1;
  double dRefractIndex2;
  double dZoom;
  double dProjectiveMag;
  SKvPmPhysicalQuantity* pPhysicalVar;
  uint32_t uiPhysicalVarCount;
  CKvStringW wsCustomData;
  int32_t ePictureXAxis;
  int32_t ePictureYAxis;
  double dTimeAxisCalibration;
  double dZAxisCalibration;
  // The stage matrix, column by column (the stored forms list 11, 12, 21, 22).
  double dStgLgCT11;
  double dStgLgCT21;
  double dStgLgCT12;
  double dStgLgCT22;

  // Replaces the quantities by count default items (none for 0); -3, with no
  // quantities left, when out of memory.
  int AllocPhysicalVars(uint32_t count);
  void FreePhysicalVars();
};

// The variant "RKvPictureMetadata". The reader gives -4 for another run type
// (the record untouched); the writer 0, or -4 when the record templates are
// not registered. Readers leave the plane list empty when it claims more than
// maxPlanes planes (the components of the image bound them).
int KV_PictureMetadataFromVariant(SKvPictureMetadata* out, const CKvVariant* in,
                                  uint32_t maxPlanes = UINT32_MAX);
int KV_VariantFromPictureMetadata(CKvVariant* out, const SKvPictureMetadata* in);
// The lite level "SKvPictureMetadata" in the current level. The reader
// leaves the record untouched when there is none; absent items keep their
// fields. Both give 0.
int KV_PictureMetadataFromLiteVariant(SKvPictureMetadata* out, CKvLiteVariantR* in,
                                      uint32_t maxPlanes = UINT32_MAX);
int KV_LiteVariantFromPictureMetadata(CKvLiteVariantW* out, const SKvPictureMetadata* in);
