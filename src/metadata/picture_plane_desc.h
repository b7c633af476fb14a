#pragma once

// One plane (channel) of a picture: its component count, modality, dye,
// filter path, colour and name.

#include <cstdint>

#include "base/kv_string.h"
#include "metadata/fluorescent_probe.h"
#include "metadata/optical_filter_path.h"

// Modality bits of SKvPicturePlaneDesc::uiModalityMask.
enum : uint64_t {
  KV_MODALITY_WIDEFIELD = 0x1,  // widefield fluorescence
  KV_MODALITY_BRIGHTFIELD = 0x2,
  KV_MODALITY_PHASE = 0x10,            // phase contrast
  KV_MODALITY_DIC = 0x20,              // DI contrast
  KV_MODALITY_LEGACY = 0x100,          // set with bit 0 or 1 by the older codes
  KV_MODALITY_LASER_SCANNING = 0x200,  // laser-scanning confocal
  KV_MODALITY_SPINNING_DISK = 0x400,   // spinning-disk confocal
  KV_MODALITY_SWEPT_SLIT = 0x800,      // swept-field confocal, slit
  KV_MODALITY_SWEPT_PINHOLE = 0x1000,  // swept-field confocal, pinholes
  KV_MODALITY_MULTIPHOTON = 0x10000,   // multi-photon fluorescence
  KV_MODALITY_SPECTRAL = 0x200000,
  KV_MODALITY_QWIL_IF = 0x400000,
  KV_MODALITY_QWIL_NF = 0x800000,
  KV_MODALITY_SPECTRAL_OTHER = 0x1000000,  // also taken as spectral
};

// Colours are 0x00BBGGRR: 0xFF0000 is blue.
constexpr uint32_t KV_COLOR_WHITE = 0xFFFFFF;

struct SKvSize {
  int32_t cx;
  int32_t cy;
};

class SKvPicturePlaneDesc {
 public:
  // One component, widefield fluorescence, white, no pinhole, no series.
  SKvPicturePlaneDesc();
  SKvPicturePlaneDesc(const SKvPicturePlaneDesc& other);
  // Copies every field; 0.
  int operator=(const SKvPicturePlaneDesc& other);
  virtual ~SKvPicturePlaneDesc();

  uint32_t uiCompCount;
  uint32_t uiSampleIndex;      // index of the plane's sample setting in its list
  double dObjCalibration1to1;  // as recorded
  SKvSize sizeObjFullChip;     // full camera chip, as recorded
  uint64_t uiModalityMask;
  CKvFluorescentProbe pFluorescentProbe;
  CKvOpticalFilterPath pFilterPath;
  double dLampVoltage;          // as recorded
  double dFadingCorr;           // as recorded
  uint32_t uiColor;             // display colour 0x00BBGGRR
  CKvStringW sDescription;      // the plane's name
  double dAcqTime;              // as recorded
  double dPinholeDiameter;      // -1.0 when unknown
  int32_t iChannelSeriesIndex;  // -1 when none
};

// An array of count constructed planes in *out (null for count 0); release
// it with KV_PlaneDescArrayDelete. 0, -3 when it cannot be allocated, -4 for
// a null out.
int KV_PlaneDescArrayNew(SKvPicturePlaneDesc** out, uint32_t count);
// Assigns count planes element by element; 0.
int KV_PlaneDescArrayCopy(SKvPicturePlaneDesc* dst, const SKvPicturePlaneDesc* src, uint32_t count);
// Destroys the planes, frees the array and nulls *array.
void KV_PlaneDescArrayDelete(SKvPicturePlaneDesc** array);

// mask AND 1.
uint32_t KV_IsWidefieldFluorescence(uint32_t mask);

// The modality codes of the older stored forms.
uint64_t KV_ModalityMaskFromCode(uint32_t code);
uint32_t KV_ModalityCodeFromMask(uint64_t mask);
// The mask when it is valid (one of widefield or brightfield; at most one
// contrast method, confocal kind and spectral kind); otherwise brightfield for
// a three-component plane and widefield fluorescence for any other.
uint64_t KV_CheckModalityMask(uint64_t mask, uint32_t componentCount);
