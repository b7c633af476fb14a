// Construction, copying and point access of optical filter spectra.

#include "metadata/optical_filter_spectrum.h"

#include <cstring>

#include "base/memory.h"
#include "base/result_codes.h"

namespace {

// The point returned by the const GetPoint for any out-of-range index.
const SKvOFSpectrumPoint kZeroPoint{};

SKvOFSpectrumPoint* AllocPoints(uint32_t count) {
  // The count is widened to 64 bits before it is multiplied, so the byte size cannot wrap in 32
  // bits.
  return static_cast<SKvOFSpectrumPoint*>(
      KV_Alloc(KV_ALLOC_ZERO, uint64_t(count) * sizeof(SKvOFSpectrumPoint)));
}

}  // namespace

CKvOpticalFilterSpectrum::CKvOpticalFilterSpectrum()
    : uiCount(0), pPoint(nullptr), bPoints(false), m_scratchPoint{} {}

CKvOpticalFilterSpectrum::CKvOpticalFilterSpectrum(uint32_t count) : CKvOpticalFilterSpectrum() {
  if (count == 0) return;
  pPoint = AllocPoints(count);
  // If the allocation fails the spectrum stays empty, with a zero count and a null array.
  if (pPoint) uiCount = count;
}

CKvOpticalFilterSpectrum::CKvOpticalFilterSpectrum(uint32_t type, double wavelength)
    : CKvOpticalFilterSpectrum() {
  // A single point with value 1.0; InsertPoint sets bPoints from the point's type.
  AddPoint(SKvOFSpectrumPoint{type, wavelength, 1.0});
}

CKvOpticalFilterSpectrum::CKvOpticalFilterSpectrum(const double* wavelengths, const double* values,
                                                   uint32_t count)
    : CKvOpticalFilterSpectrum() {
  if (count == 0 || !wavelengths || !values) return;
  pPoint = AllocPoints(count);
  if (!pPoint) return;
  uiCount = count;
  // A sampled curve: bPoints is true and every point is of type KV_OFSP_SAMPLE, so only sample
  // points can be added to it later.
  bPoints = true;
  for (uint32_t i = 0; i < count; ++i)
    pPoint[i] = SKvOFSpectrumPoint{KV_OFSP_SAMPLE, wavelengths[i], values[i]};
}

CKvOpticalFilterSpectrum::CKvOpticalFilterSpectrum(const CKvOpticalFilterSpectrum& other)
    : CKvOpticalFilterSpectrum() {
  *this = other;
}

CKvOpticalFilterSpectrum& CKvOpticalFilterSpectrum::operator=(
    const CKvOpticalFilterSpectrum& other) {
  if (this == &other) return *this;
  Release();
  // The old points are released first; copying an empty spectrum yields an empty one with bPoints
  // false, whatever other.bPoints holds.
  if (other.uiCount == 0) return *this;
  pPoint = AllocPoints(other.uiCount);
  // An allocation failure leaves this spectrum empty rather than partly copied.
  if (!pPoint) return *this;
  std::memcpy(pPoint, other.pPoint, uint64_t(other.uiCount) * sizeof(SKvOFSpectrumPoint));
  uiCount = other.uiCount;
  bPoints = other.bPoints;
  return *this;
}

CKvOpticalFilterSpectrum::~CKvOpticalFilterSpectrum() {
  Release();
}

void CKvOpticalFilterSpectrum::Release() {
  KV_Free(pPoint);
  pPoint = nullptr;
  uiCount = 0;
  bPoints = false;
}

SKvOFSpectrumPoint* CKvOpticalFilterSpectrum::GetPoint(uint32_t index) {
  if (index < uiCount) return &pPoint[index];
  // Writes through an out-of-range index land in the scratch point, which is cleared on every such
  // call, so they are lost.
  m_scratchPoint = SKvOFSpectrumPoint{};
  return &m_scratchPoint;
}

const SKvOFSpectrumPoint* CKvOpticalFilterSpectrum::GetPoint(uint32_t index) const {
  return index < uiCount ? &pPoint[index] : &kZeroPoint;
}

bool CKvOpticalFilterSpectrum::KindDiffers(const SKvOFSpectrumPoint& point) const {
  // Sample points and other points never mix: the first point decides the kind, so a sample point
  // added to a spectrum with bPoints false is refused.
  return uiCount > 0 && bPoints != (point.eType == KV_OFSP_SAMPLE);
}

int CKvOpticalFilterSpectrum::AddPoint(const SKvOFSpectrumPoint& point) {
  return InsertPoint(point, uiCount);
}

int CKvOpticalFilterSpectrum::InsertPoint(const SKvOFSpectrumPoint& point, uint32_t index) {
  // An index equal to uiCount appends; a spectrum of UINT32_MAX points takes no more.
  if (index > uiCount || KindDiffers(point) || uiCount == UINT32_MAX) return KV_ERR_ARGUMENT;
  auto* grown = static_cast<SKvOFSpectrumPoint*>(
      KV_Realloc(pPoint, (uint64_t(uiCount) + 1) * sizeof(SKvOFSpectrumPoint), 0));
  if (!grown) return KV_ERR_NO_MEMORY;
  pPoint = grown;
  std::memmove(pPoint + index + 1, pPoint + index,
               uint64_t(uiCount - index) * sizeof(SKvOFSpectrumPoint));
  pPoint[index] = point;
  // The first point into an empty spectrum decides bPoints.
  if (uiCount == 0) bPoints = point.eType == KV_OFSP_SAMPLE;
  ++uiCount;
  return KV_OK;
}

int CKvOpticalFilterSpectrum::RemovePoint(uint32_t index) {
  if (index >= uiCount) return KV_ERR_ARGUMENT;
  std::memmove(pPoint + index, pPoint + index + 1,
               uint64_t(uiCount - index - 1) * sizeof(SKvOFSpectrumPoint));
  // Removing the last point frees the array, so an emptied spectrum has a null array just like a
  // new one.
  if (--uiCount == 0) {
    KV_Free(pPoint);
    pPoint = nullptr;
  }
  return KV_OK;
}
