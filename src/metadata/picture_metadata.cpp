// Life cycle of the frame metadata record.

#include "metadata/picture_metadata.h"

#include <ctime>
#include <new>

#include "base/result_codes.h"

// Sets pPhysicalVar null with a count of 0 before anything else runs; the copy constructor and
// every later FreePhysicalVars depend on that pair being valid.
SKvPictureMetadata::SKvPictureMetadata()
    : dTimeAbsolute(-1.0),
      dTimeMSec(-1.0),
      dXPos(-1.0),
      dYPos(-1.0),
      uiRow(0xFFFFFFFF),
      uiCol(0xFFFFFFFF),
      dZPos(-1.0),
      bZPosAbsolute(false),
      dAngle(-1.0),
      dTemperK(-1.0),
      dCalibration(-1.0),
      dAspect(-1.0),
      bCalibrated(false),
      dObjectiveMag(-1.0),
      dObjectiveNA(-1.0),
      dRefractIndex1(-1.0),
      dRefractIndex2(-1.0),
      dZoom(-1.0),
      dProjectiveMag(-1.0),
      pPhysicalVar(nullptr),
      uiPhysicalVarCount(0),
      ePictureXAxis(0),
      ePictureYAxis(1),
      dTimeAxisCalibration(-1.0),
      dZAxisCalibration(-1.0),
      dStgLgCT11(1.0),
      dStgLgCT21(0.0),
      dStgLgCT12(0.0),
      dStgLgCT22(1.0) {}

// The default constructor runs first so that pPhysicalVar is null when operator= frees it through
// AllocPhysicalVars. Otherwise an uninitialised pointer would be deleted.
SKvPictureMetadata::SKvPictureMetadata(const SKvPictureMetadata& other) : SKvPictureMetadata() {
  *this = other;
}

SKvPictureMetadata::~SKvPictureMetadata() {
  FreePhysicalVars();
}

void SKvPictureMetadata::FreePhysicalVars() {
  // delete[] on a null pointer does nothing, so a second call, or a call on a fresh record, has no
  // effect. Nulling the pointer and the count together keeps them in step.
  delete[] pPhysicalVar;
  pPhysicalVar = nullptr;
  uiPhysicalVarCount = 0;
}

int SKvPictureMetadata::AllocPhysicalVars(uint32_t count) {
  // The old quantities are released first, so every outcome leaves none of them behind, including
  // count 0 and a failed allocation. The count is set only after the allocation succeeds.
  FreePhysicalVars();
  if (count == 0) return KV_OK;
  // The trailing () value-initialises each item, so uiIntepretation and dValue start at 0 before a
  // copy or read fills them.
  pPhysicalVar = new (std::nothrow) SKvPmPhysicalQuantity[count]();
  if (!pPhysicalVar) return KV_ERR_NO_MEMORY;
  uiPhysicalVarCount = count;
  return KV_OK;
}

int SKvPictureMetadata::operator=(const SKvPictureMetadata& other) {
  // Without this guard, AllocPhysicalVars would free other.pPhysicalVar, which is the same array,
  // before the loop copies from it.
  if (this == &other) return KV_OK;
  dTimeAbsolute = other.dTimeAbsolute;
  dTimeMSec = other.dTimeMSec;
  dXPos = other.dXPos;
  dYPos = other.dYPos;
  uiRow = other.uiRow;
  uiCol = other.uiCol;
  dZPos = other.dZPos;
  bZPosAbsolute = other.bZPosAbsolute;
  dAngle = other.dAngle;
  dTemperK = other.dTemperK;
  dCalibration = other.dCalibration;
  dAspect = other.dAspect;
  bCalibrated = other.bCalibrated;
  wsObjectiveName = other.wsObjectiveName;
  dObjectiveMag = other.dObjectiveMag;
  dObjectiveNA = other.dObjectiveNA;
  dRefractIndex1 = other.dRefractIndex1;
  dRefractIndex2 = other.dRefractIndex2;
  dZoom = other.dZoom;
  dProjectiveMag = other.dProjectiveMag;
  wsCustomData = other.wsCustomData;
  ePictureXAxis = other.ePictureXAxis;
  ePictureYAxis = other.ePictureYAxis;
  dTimeAxisCalibration = other.dTimeAxisCalibration;
  dZAxisCalibration = other.dZAxisCalibration;
  dStgLgCT11 = other.dStgLgCT11;
  dStgLgCT21 = other.dStgLgCT21;
  dStgLgCT12 = other.dStgLgCT12;
  dStgLgCT22 = other.dStgLgCT22;

  // When the plane copy fails, the destination's planes are emptied but the quantities are still
  // copied. If the quantities then succeed, the plane copy's code is what gets returned.
  int result = sPicturePlanes.Copy(other.sPicturePlanes);
  if (result != KV_OK) sPicturePlanes.Clear();

  // A count without an array is copied as no quantities. For example, a null pointer with
  // uiPhysicalVarCount 4 gives count 0.
  const uint32_t count = other.pPhysicalVar ? other.uiPhysicalVarCount : 0;
  if (AllocPhysicalVars(count) != KV_OK) return KV_ERR_NO_MEMORY;
  for (uint32_t i = 0; i < count; ++i) {
    pPhysicalVar[i].wsName = other.pPhysicalVar[i].wsName;
    pPhysicalVar[i].uiIntepretation = other.pPhysicalVar[i].uiIntepretation;
    pPhysicalVar[i].dValue = other.pPhysicalVar[i].dValue;
  }
  return result;
}

void SKvPictureMetadata::Reset() {
  // std::time gives whole seconds, so the milliseconds always end in 000: 1234 s becomes
  // 1234000.0.
  dTimeAbsolute = static_cast<double>(std::time(nullptr)) * 1000.0;
  dTimeMSec = 0.0;
  dXPos = 0.0;
  dYPos = 0.0;
  uiRow = 0;
  uiCol = 0;
  dZPos = 0.0;
  bZPosAbsolute = false;
  dAngle = 0.0;
  sPicturePlanes.Clear();
  dTemperK = 293.0;
  dCalibration = -1.0;
  dAspect = -1.0;
  bCalibrated = false;
  wsObjectiveName.Empty();
  dObjectiveMag = -1.0;
  dObjectiveNA = -1.0;
  dRefractIndex1 = -1.0;
  dRefractIndex2 = -1.0;
  dZoom = -1.0;
  dProjectiveMag = -1.0;
  FreePhysicalVars();
  wsCustomData.Empty();
  ePictureXAxis = 0;
  ePictureYAxis = 1;
  dTimeAxisCalibration = -1.0;
  dZAxisCalibration = -1.0;
  dStgLgCT11 = 1.0;
  dStgLgCT21 = 0.0;
  dStgLgCT12 = 0.0;
  dStgLgCT22 = 1.0;
}

int SKvPictureMetadata::SetCalibration(const wchar_t* objective, double calibration, double aspect,
                                       double xFactor, double yFactor, double projectiveMag,
                                       double zoom) {
  // A calibration that is not a number counts as set.
  bCalibrated = !(calibration == 0.0);
  // xFactor and yFactor fall back to 1 when they are not positive. projectiveMag and zoom fall
  // back to 1 only when exactly 0, so a negative value is kept.
  const double x = xFactor > 0.0 ? xFactor : 1.0;
  const double y = yFactor > 0.0 ? yFactor : 1.0;
  const double p = projectiveMag != 0.0 ? projectiveMag : 1.0;
  const double z = zoom != 0.0 ? zoom : 1.0;
  // Example: calibration 0.5, xFactor 2, yFactor 3, aspect 1, projectiveMag 4 and zoom 0 give
  // dCalibration 0.5*2/4/1 = 0.25, dAspect 3/2*1 = 1.5, and a stored dZoom of 1.
  dCalibration = calibration * x / p / z;
  dAspect = y / x * aspect;
  wsObjectiveName = objective ? objective : L"";
  dProjectiveMag = p;
  dZoom = z;
  // Only a calibration of exactly 0 resets the axes and axis calibrations to the constructor's
  // values. A calibrated call leaves them as they were.
  if (!bCalibrated) {
    ePictureXAxis = 0;
    ePictureYAxis = 1;
    dTimeAxisCalibration = -1.0;
    dZAxisCalibration = -1.0;
  }
  return KV_OK;
}
