// Intersection of two spectra: the light that passes both, as used to find
// what of a probe's emission reaches the camera through a filter path.

#include <vector>

#include "metadata/optical_filter_spectrum.h"

namespace {

bool EndsBand(uint32_t type) {
  return type == KV_OFSP_CUT_OFF || type == KV_OFSP_LINE;
}
bool StartsBand(uint32_t type) {
  return type == KV_OFSP_CUT_ON || type == KV_OFSP_LINE;
}

// One spectrum walked by Intersect: its points, the read index and whether
// it passes light below the point at that index.
struct Walk {
  SKvOFSpectrumPoint* points;
  uint32_t count;
  uint32_t index = 0;
  bool passes;

  Walk(SKvOFSpectrumPoint* p, uint32_t n)
      : points(p), count(n), passes(p[0].eType == KV_OFSP_CUT_OFF) {}
  SKvOFSpectrumPoint& Current() { return points[index]; }
};

// The distance from an edge that ends a band of one spectrum up to the next
// edge that starts a band of the other, when that lies above it; else < 0.
double FacingDistance(const SKvOFSpectrumPoint& lower, const SKvOFSpectrumPoint& upper) {
  if (upper.dWavelength > lower.dWavelength && EndsBand(lower.eType) && StartsBand(upper.eType))
    return upper.dWavelength - lower.dWavelength;
  return -1.0;
}

void NoteGap(double* gap, double d) {
  if (d >= 0 && (*gap > d || *gap < 0)) *gap = d;
}

// Moves the upper edge just below the lower one when they are at most
// tolerance apart, so that the two overlap.
void CloseGap(const SKvOFSpectrumPoint& lower, SKvOFSpectrumPoint& upper, double tolerance) {
  const double d = FacingDistance(lower, upper);
  if (d >= 0 && d <= tolerance) upper.dWavelength = lower.dWavelength - 1.0;
}

}  // namespace

CKvOpticalFilterSpectrum& CKvOpticalFilterSpectrum::Intersect(CKvOpticalFilterSpectrum& other,
                                                              double* gap, double tolerance) {
  if (uiCount == 0) {
    *this = other;
    if (gap) *gap = 0.0;
    return *this;
  }
  if (other.uiCount == 0) return *this;

  std::vector<SKvOFSpectrumPoint> own(pPoint, pPoint + uiCount);
  Walk a(own.data(), uint32_t(own.size()));
  Walk b(other.pPoint, other.uiCount);
  CKvOpticalFilterSpectrum result;
  // When one spectrum runs out of points, it goes on passing or blocking as
  // after its last point (a final cut-on passes everything above it), and
  // the rest of the other spectrum is taken by the same rule.
  while (a.index < a.count || b.index < b.count) {
    const bool both = a.index < a.count && b.index < b.count;
    if (both) {
      SKvOFSpectrumPoint& pa = a.Current();
      SKvOFSpectrumPoint& pb = b.Current();
      if (gap) {
        NoteGap(gap, FacingDistance(pa, pb));
        NoteGap(gap, FacingDistance(pb, pa));
      }
      if (tolerance > 0) {
        CloseGap(pa, pb, tolerance);
        CloseGap(pb, pa, tolerance);
      }
    }
    const bool fromA = both ? b.Current().dWavelength > a.Current().dWavelength : a.index < a.count;
    Walk& self = fromA ? a : b;
    const Walk& opposite = fromA ? b : a;
    const SKvOFSpectrumPoint& p = self.Current();
    SKvOFSpectrumPoint kept = p;
    if (opposite.passes && tolerance > 0) kept.dWavelength += tolerance;
    if (p.eType >= KV_OFSP_SAMPLE && p.eType <= KV_OFSP_LINE && opposite.passes) {
      result.AddPoint(kept);
      if (gap) *gap = 0.0;
    }
    switch (p.eType) {
      case KV_OFSP_SAMPLE:
        self.passes = self.index + 1 < self.count;
        break;
      case KV_OFSP_CUT_ON:
        self.passes = true;
        break;
      case KV_OFSP_CUT_OFF:
        self.passes = false;
        break;
      default:
        break;
    }
    ++self.index;
  }
  if (gap && *gap != 0.0) return *this;
  *this = result;
  return *this;
}

CKvOpticalFilterSpectrum& CKvOpticalFilterSpectrum::IntersectOrBridge(
    const CKvOpticalFilterSpectrum& other, bool bridgeGap) {
  double gap = -1.0;
  CKvOpticalFilterSpectrum intersection(*this);
  CKvOpticalFilterSpectrum otherCopy(other);
  intersection.Intersect(otherCopy, &gap, 0.0);
  if (!bridgeGap || gap <= 0) {
    *this = intersection;
    return *this;
  }
  CKvOpticalFilterSpectrum bridged(other);
  return Intersect(bridged, nullptr, gap);
}
