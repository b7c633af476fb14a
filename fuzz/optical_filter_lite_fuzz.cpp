// Feeds arbitrary bytes to the lite-variant readers of filter paths and
// probes, then runs the searches and colour computations on what was read.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/memory.h"
#include "metadata/optical_filter_lite_codec.h"

namespace {

// Load copies the input into a block from KV_Alloc and attaches it to the reader. Empty input
// gives a null block with size 0, and so does a failed allocation, so the reader never gets a null
// pointer with a nonzero size.
void Load(CKvLiteVariantR& r, const uint8_t* data, size_t size) {
  void* block = size ? KV_Alloc(0, size) : nullptr;
  if (block) std::memcpy(block, data, size);
  r.Attach(block, block ? size : 0, block ? size : 0);
}

void UseSpectrum(const CKvOpticalFilterSpectrum& s) {
  double peak, low, high;
  uint32_t color, index;
  s.GetPeakWavelength(&peak, &low, &high);
  s.GetRange(&low, &high);
  s.GetMeanColor(&color);
  s.GetCIEColor(&color);
  s.FindNearestPoint(500.0, &index);
  double x[64], y[64];
  // The capacity passed is 64, the same as the length of x and y, so the spectrum is told no more
  // room than the arrays have.
  s.GetGraphPoints(x, y, 64);
  s.GetEdgePoints(x, y, 64);
}

void UsePath(const CKvOpticalFilterPath& path) {
  path.GetExcitationLow();
  path.GetExcitationHigh();
  path.GetEmissionLow();
  path.GetEmissionHigh();
  path.GetEmissionCenter();
  path.GetExcitationWavelength();
  CKvStringW text;
  path.GetEmissionText(text);
  // Only the first eight filters are visited, however many the path reports, which bounds the work
  // done for each input.
  for (uint32_t i = 0; i < path.GetCount() && i < 8; ++i) {
    UseSpectrum(path.GetFilter(i)->m_ExcitationSpectrum);
    UseSpectrum(path.GetFilter(i)->m_EmissionSpectrum);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CKvLiteVariantR reader;
  Load(reader, data, size);
  CKvOpticalFilterPath path;
  // The path is decoded only when entering the named level returns 0, and the level is left again
  // before the probe is looked up. Otherwise path stays default-constructed, and UsePath still
  // runs on it.
  if (reader.EnterLevelByName(L"pFilterPath", nullptr) == 0) {
    KV_OpticalFilterPathFromLiteVariant(path, reader);
    reader.LeaveLevel();
  }
  UsePath(path);

  CKvFluorescentProbe probe;
  if (reader.EnterLevelByName(L"pFluorescentProbe", nullptr) == 0) {
    KV_FluorescentProbeFromLiteVariant(probe, reader);
    reader.LeaveLevel();
  }
  UseSpectrum(probe.m_ExcitationSpectrum);
  UseSpectrum(probe.m_EmissionSpectrum);
  probe.GetEmissionWavelength();
  const double lasers[] = {405, 488, 561, 640};
  probe.FindBestExcitation(lasers, 4);
  CKvOpticalFilterSpectrum passed(probe.m_EmissionSpectrum);
  // GetFilter(0) is reached only when the path has a filter. Otherwise passed stays an unchanged
  // copy of the probe's emission spectrum.
  if (path.GetCount() > 0) passed.IntersectOrBridge(path.GetFilter(0)->m_EmissionSpectrum, true);
  return 0;
}
