/*
 * Builds, copies and frees plane descriptions, and converts between the numeric modality codes of
 * older stored forms and the KV_MODALITY bit mask. Arrays come from KV_PlaneDescArrayNew and go
 * back through KV_PlaneDescArrayDelete, which also nulls the caller's pointer.
 * KV_CheckModalityMask replaces an inconsistent mask with a fallback chosen by the component
 * count.
 */
#include "metadata/picture_plane_desc.h"

#include <new>

#include "base/result_codes.h"

SKvPicturePlaneDesc::SKvPicturePlaneDesc()
    : uiCompCount(1),
      uiSampleIndex(0),
      dObjCalibration1to1(0.0),
      sizeObjFullChip{0, 0},
      uiModalityMask(KV_MODALITY_WIDEFIELD),
      dLampVoltage(0.0),
      dFadingCorr(0.0),
      uiColor(KV_COLOR_WHITE),
      dAcqTime(0.0),
      dPinholeDiameter(-1.0),
      iChannelSeriesIndex(-1) {}

SKvPicturePlaneDesc::SKvPicturePlaneDesc(const SKvPicturePlaneDesc& other) = default;

int SKvPicturePlaneDesc::operator=(const SKvPicturePlaneDesc& other) {
  if (this == &other) return KV_OK;
  uiCompCount = other.uiCompCount;
  uiSampleIndex = other.uiSampleIndex;
  dObjCalibration1to1 = other.dObjCalibration1to1;
  sizeObjFullChip = other.sizeObjFullChip;
  uiModalityMask = other.uiModalityMask;
  pFluorescentProbe = other.pFluorescentProbe;
  pFilterPath = other.pFilterPath;
  dLampVoltage = other.dLampVoltage;
  dFadingCorr = other.dFadingCorr;
  uiColor = other.uiColor;
  sDescription = other.sDescription;
  dAcqTime = other.dAcqTime;
  dPinholeDiameter = other.dPinholeDiameter;
  iChannelSeriesIndex = other.iChannelSeriesIndex;
  return KV_OK;
}

SKvPicturePlaneDesc::~SKvPicturePlaneDesc() = default;

int KV_PlaneDescArrayNew(SKvPicturePlaneDesc** out, uint32_t count) {
  if (!out) return KV_ERR_ARGUMENT;
  *out = nullptr;
  if (count == 0) return KV_OK;
  // The throwing new is used, and std::bad_alloc becomes KV_ERR_NO_MEMORY. *out was nulled first,
  // so it stays null on failure.
  try {
    *out = new SKvPicturePlaneDesc[count];
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  return KV_OK;
}

int KV_PlaneDescArrayCopy(SKvPicturePlaneDesc* dst, const SKvPicturePlaneDesc* src,
                          uint32_t count) {
  // Nothing is checked here: dst and src must each hold count planes. A count of 0 copies nothing.
  for (uint32_t i = 0; i < count; ++i) dst[i] = src[i];
  return KV_OK;
}

void KV_PlaneDescArrayDelete(SKvPicturePlaneDesc** array) {
  if (!array) return;
  // delete[] of a null *array does nothing, so an array from a count-0 KV_PlaneDescArrayNew can be
  // passed here.
  delete[] * array;
  *array = nullptr;
}

uint32_t KV_IsWidefieldFluorescence(uint32_t mask) {
  return mask & KV_MODALITY_WIDEFIELD;
}

uint64_t KV_ModalityMaskFromCode(uint32_t code) {
  // Each mask combines KV_MODALITY bits. Code 1 gives 0x102, which is brightfield plus
  // KV_MODALITY_LEGACY. Codes 9 and 11 share a mask. Code 0 or any unlisted code gives 0x101,
  // which is widefield plus legacy.
  switch (code) {
    case 1:
      return 0x102;
    case 2:
      return 0x201;
    case 3:
      return 0x401;
    case 4:
      return 0x801;
    case 5:
      return 0x10201;
    case 6:
      return 0x11;
    case 7:
      return 0x21;
    case 8:
      return 0x200201;
    case 9:
    case 11:
      return 0x800201;
    case 10:
      return 0x400201;
    default:
      return 0x101;
  }
}

uint32_t KV_ModalityCodeFromMask(uint64_t mask) {
  struct Rule {
    uint64_t bits;
    uint32_t code;
  };
  static constexpr Rule kRules[] = {
      {KV_MODALITY_MULTIPHOTON, 5},
      {KV_MODALITY_SPECTRAL, 8},
      {KV_MODALITY_QWIL_IF, 10},
      {KV_MODALITY_QWIL_NF, 11},
      {KV_MODALITY_SPINNING_DISK, 3},
      {KV_MODALITY_SWEPT_SLIT | KV_MODALITY_SWEPT_PINHOLE, 4},
      {KV_MODALITY_LASER_SCANNING, 2},
      {KV_MODALITY_PHASE, 6},
      {KV_MODALITY_DIC, 7},
      {KV_MODALITY_BRIGHTFIELD, 1},
  };
  // Rules are tried in order and the first with a bit in the mask wins. 0x10201 has both the
  // multiphoton and laser-scanning bits and yields 5, not 2. 0x800201 yields 11, so code 9 comes
  // back as 11. A mask with none of these bits gives 0.
  for (const Rule& rule : kRules)
    if (mask & rule.bits) return rule.code;
  return 0;
}

namespace {

// At most one bit of the group, or exactly one when required.
bool OneOf(uint64_t mask, uint64_t group, bool required) {
  const uint64_t bits = mask & group;
  if (bits == 0) return !required;
  // bits & (bits - 1) clears the lowest set bit, so the result is 0 only for a single bit. 0x400
  // passes, while 0x600 leaves 0x400 and fails.
  return (bits & (bits - 1)) == 0;
}

}  // namespace

uint64_t KV_CheckModalityMask(uint64_t mask, uint32_t componentCount) {
  // The groups are: 0x3, widefield or brightfield, where exactly one is required; 0x30, phase or
  // DIC; 0x1F00, the legacy bit and the confocal kinds; and 0x7F00000, which holds the spectral
  // and QWIL bits. For example, 0x10201 is returned as is, while 0x3 with three components becomes
  // KV_MODALITY_BRIGHTFIELD.
  const bool valid = OneOf(mask, 0x3, true) && OneOf(mask, 0x30, false) &&
                     OneOf(mask, 0x1F00, false) && OneOf(mask, 0x7F00000, false);
  if (valid) return mask;
  return componentCount == 3 ? KV_MODALITY_BRIGHTFIELD : KV_MODALITY_WIDEFIELD;
}
