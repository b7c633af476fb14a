// Life cycle and queries of the plane list.

#include "metadata/picture_planes.h"

#include <new>

#include "base/failure.h"
#include "base/result_codes.h"
#include "lut/range_mask.h"
#include "metadata/record_codec.h"

// All counts are zero and both arrays null. The copy constructor delegates here first, so the
// ReleaseArrays inside Copy only ever meets null pointers on a fresh object.
SKvPicturePlanes::SKvPicturePlanes()
    : uiCount(0),
      uiCompCount(0),
      sPlane(nullptr),
      uiSampleCount(0),
      sSampleSetting(nullptr),
      eRepresentation(0) {}

SKvPicturePlanes::SKvPicturePlanes(const SKvPicturePlanes& other) : SKvPicturePlanes() {
  Copy(other);
}

SKvPicturePlanes& SKvPicturePlanes::operator=(const SKvPicturePlanes& other) {
  Copy(other);
  return *this;
}

SKvPicturePlanes::~SKvPicturePlanes() {
  ReleaseArrays();
}

// Frees both arrays and nulls both pointers but leaves the counts alone; every caller resets or
// reassigns the counts right after, so they never describe freed memory.
void SKvPicturePlanes::ReleaseArrays() {
  KV_PlaneDescArrayDelete(&sPlane);
  delete[] sSampleSetting;
  sSampleSetting = nullptr;
}

void SKvPicturePlanes::Clear() {
  ReleaseArrays();
  uiCount = 0;
  uiCompCount = 0;
  uiSampleCount = 0;
}

// The counts are zeroed before allocating, so a failed allocation leaves an empty list rather than
// counts over null arrays.
int SKvPicturePlanes::Create(uint32_t planeCount, uint32_t sampleCount) {
  ReleaseArrays();
  uiCount = 0;
  uiSampleCount = 0;
  SKvPicturePlaneDesc* planes = nullptr;
  if (KV_PlaneDescArrayNew(&planes, planeCount) != KV_OK) return KV_ERR_NO_MEMORY;
  SKvSampleSetting* samples = nullptr;
  if (sampleCount > 0) {
    // With nothrow new, a failure becomes KV_ERR_NO_MEMORY instead of an exception; the plane
    // array already made is freed so nothing leaks.
    samples = new (std::nothrow) SKvSampleSetting[sampleCount];
    if (!samples) {
      KV_PlaneDescArrayDelete(&planes);
      return KV_ERR_NO_MEMORY;
    }
  }
  sPlane = planes;
  uiCount = planeCount;
  sSampleSetting = samples;
  uiSampleCount = sampleCount;
  return KV_OK;
}

int SKvPicturePlanes::Copy(const SKvPicturePlanes& src) {
  // The early return is needed because ReleaseArrays below would otherwise free the very arrays
  // being copied.
  if (this == &src) return KV_OK;
  // A null array counts as zero entries whatever its count says, so a list with a stale count
  // copies as an empty one.
  const uint32_t count = src.sPlane ? src.uiCount : 0;
  const uint32_t sampleCount = src.sSampleSetting ? src.uiSampleCount : 0;
  SKvPicturePlaneDesc* planes = nullptr;
  if (KV_PlaneDescArrayNew(&planes, count) != KV_OK) return KV_ERR_NO_MEMORY;
  KV_PlaneDescArrayCopy(planes, src.sPlane, count);
  SKvSampleSetting* samples = nullptr;
  if (sampleCount > 0) {
    samples = new (std::nothrow) SKvSampleSetting[sampleCount];
    if (!samples) {
      KV_PlaneDescArrayDelete(&planes);
      return KV_ERR_NO_MEMORY;
    }
  }
  // Release happens only after both allocations succeeded, which is what leaves this list
  // unchanged on failure.
  ReleaseArrays();
  sPlane = planes;
  uiCount = count;
  sSampleSetting = samples;
  uiSampleCount = sampleCount;
  uiCompCount = src.uiCompCount;
  sDescription = src.sDescription;
  eRepresentation = src.eRepresentation;
  return KV_OK;
}

SKvSampleSetting* SKvPicturePlanes::GetSampleSetting(uint32_t plane) const {
  // Both the plane index and its sample index are checked; e.g. uiCount 2 and uiSampleCount 1,
  // with plane 1 holding uiSampleIndex 1, gives null.
  if (plane >= uiCount || !sPlane || !sSampleSetting) return nullptr;
  const uint32_t index = sPlane[plane].uiSampleIndex;
  return index < uiSampleCount ? &sSampleSetting[index] : nullptr;
}

CKvStringW SKvPicturePlanes::GetCameraName(uint32_t /*plane*/) const {
  return CKvStringW();
}

CKvStringW SKvPicturePlanes::GetOpticalConfigName(uint32_t /*plane*/) const {
  return CKvStringW();
}

bool SKvPicturePlanes::IsSpectral() const {
  if (IsRepresentation2() || !sPlane) return false;
  bool anySpectral = false;
  // Any plane that has neither spectral bit and is not a one-component brightfield plane makes the
  // list non-spectral. Such brightfield planes pass but never set anySpectral, so a list of only
  // those is not spectral.
  for (uint32_t i = 0; i < uiCount; ++i) {
    const SKvPicturePlaneDesc& plane = sPlane[i];
    const uint64_t mask = plane.uiModalityMask;
    const bool monoBrightfield = (mask & KV_MODALITY_BRIGHTFIELD) && plane.uiCompCount == 1;
    if (!(mask & (KV_MODALITY_SPECTRAL | KV_MODALITY_SPECTRAL_OTHER)) && !monoBrightfield)
      return false;
    if (mask & KV_MODALITY_SPECTRAL) anySpectral = true;
  }
  return anySpectral;
}

uint32_t SKvPicturePlanes::GetVisibleCompCount(const CKvRangeMask* visiblePlanes) const {
  // This shortcut comes before the null check: one plane with three list components counts 3
  // whatever its modality.
  if (uiCount == 1 && uiCompCount == 3) return 3;
  if (!sPlane) return 0;
  uint32_t count = 0;
  for (uint32_t i = 0; i < uiCount; ++i) {
    if (visiblePlanes && !visiblePlanes->IsSet(i)) continue;
    // Planes are counted, not components: a visible non-brightfield three-component plane adds 1
    // here.
    if (!(sPlane[i].uiModalityMask & KV_MODALITY_BRIGHTFIELD)) ++count;
  }
  return count;
}

void kv::detail::CheckPlaneComponentCount(SKvPicturePlanes* list) {
  // The sum is kept in 64 bits; e.g. two planes of 0x80000000 components sum to 2^32, and the list
  // is then cleared instead of being given a wrapped total of 0.
  uint64_t sum = 0;
  for (uint32_t i = 0; list->sPlane && i < list->uiCount; ++i) sum += list->sPlane[i].uiCompCount;
  if (sum == list->uiCompCount) return;
  PrintFailure();
  if (sum > UINT32_MAX) {
    list->Clear();
    return;
  }
  list->uiCompCount = static_cast<uint32_t>(sum);
}
