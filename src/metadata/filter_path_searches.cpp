// The wavelengths at which a filter path excites and observes: limits,
// centres and texts of the excitation and emission, and the excitation
// wavelength.

#include <algorithm>
#include <initializer_list>

#include "base/result_codes.h"
#include "metadata/optical_filter_path.h"

namespace {

using Spectrum = CKvOpticalFilterSpectrum;

// What a search found: one wavelength, or a pair (a band, or an edge with
// the point after it) kept in stored order.
struct Found {
  // When found is false, Low, High and Center all give 0.0, so a failed search reads as wavelength
  // 0.
  bool found = false;
  bool pair = false;
  double first = 0.0;
  double second = 0.0;

  // The wavelength fills both slots, so Low and High both return w.
  static Found Line(double w) { return Found{true, false, w, w}; }
  static Found Pair(double a, double b) { return Found{true, true, a, b}; }
  // A pair may be stored in descending order. Pair(520, 480) gives Low 480, High 520 and Center
  // 500.
  double Low() const { return found ? std::min(first, second) : 0.0; }
  double High() const { return found ? std::max(first, second) : 0.0; }
  double Center() const { return found ? (pair ? (first + second) / 2 : first) : 0.0; }
};

bool IsSingleLine(const Spectrum& s) {
  return s.GetCount() == 1;
}

// The points must be a cut-on followed by a cut-off. The reverse order is not a band.
bool IsBand(const Spectrum& s) {
  return s.GetCount() == 2 && s.GetPoint(0)->eType == KV_OFSP_CUT_ON &&
         s.GetPoint(1)->eType == KV_OFSP_CUT_OFF;
}

// The test fails when GetRange does not return KV_OK. A range of 500 to 550 has midpoint 525, so
// it passes.
bool HasPositiveRangeMidpoint(const Spectrum& s) {
  double low = 0.0, high = 0.0;
  return s.GetRange(&low, &high) == KV_OK && (low + high) / 2 > 0;
}

enum class Shape { Line, Band };

// The first filter of the placement whose spectrum has the shape.
template <typename SpectrumOf, typename Extra>
Found FirstOfShape(const CKvOpticalFilterPath& path, uint32_t placement, Shape shape,
                   SpectrumOf spectrumOf, Extra extra) {
  // Filters are visited in path order, and the first one that matches returns at once.
  for (uint32_t i = 0; i < path.GetCount(); ++i) {
    const CKvOpticalFilter& f = *path.GetFilter(i);
    if (f.m_ePlacement != placement) continue;
    const Spectrum& s = spectrumOf(f);
    // The extra test runs before the shape test, so a rejected spectrum is skipped even when its
    // shape fits.
    if (!extra(s)) continue;
    if (shape == Shape::Line && IsSingleLine(s)) return Found::Line(s.GetPoint(0)->dWavelength);
    if (shape == Shape::Band && IsBand(s))
      return Found::Pair(s.GetPoint(0)->dWavelength, s.GetPoint(1)->dWavelength);
  }
  return Found{};
}

const Spectrum& ExcitationOf(const CKvOpticalFilter& f) {
  return f.m_ExcitationSpectrum;
}
const Spectrum& EmissionOf(const CKvOpticalFilter& f) {
  return f.m_EmissionSpectrum;
}
bool Any(const Spectrum&) {
  return true;
}

// A block filter line wins over everything. After it come an excitation-filter line, an excitation
// band, a mirror line and a mirror band, in that order.
Found ExcitationSearch(const CKvOpticalFilterPath& path) {
  const struct {
    uint32_t placement;
    Shape shape;
  } steps[] = {{KV_OF_PLACEMENT_BLOCK, Shape::Line},
               {KV_OF_PLACEMENT_EXCITATION, Shape::Line},
               {KV_OF_PLACEMENT_EXCITATION, Shape::Band},
               {KV_OF_PLACEMENT_MIRROR, Shape::Line},
               {KV_OF_PLACEMENT_MIRROR, Shape::Band}};
  for (const auto& step : steps) {
    const Found f = FirstOfShape(path, step.placement, step.shape, ExcitationOf, Any);
    if (f.found) return f;
  }
  return Found{};
}

// The light that all filters of the placements pass, bridging gaps between them.
template <typename SpectrumOf, typename Accept>
Spectrum PassedByAll(const CKvOpticalFilterPath& path, std::initializer_list<uint32_t> placements,
                     SpectrumOf spectrumOf, Accept accept) {
  // The result starts empty. Filters with no points, or rejected by accept, take no part.
  Spectrum passed;
  for (uint32_t i = 0; i < path.GetCount(); ++i) {
    const CKvOpticalFilter& f = *path.GetFilter(i);
    const Spectrum& s = spectrumOf(f);
    if (std::find(placements.begin(), placements.end(), f.m_ePlacement) == placements.end())
      continue;
    if (s.GetCount() == 0 || !accept(s)) continue;
    passed.IntersectOrBridge(s, true);
  }
  return passed;
}

// The first emission edge or line above where the excitation light ends.
Found CombinedEmissionSearch(const CKvOpticalFilterPath& path, bool centred) {
  const auto acceptEmission = [centred](const Spectrum& s) {
    return !centred || HasPositiveRangeMidpoint(s);
  };
  const Spectrum ex = PassedByAll(path,
                                  {KV_OF_PLACEMENT_EXCITATION, KV_OF_PLACEMENT_MIRROR,
                                   KV_OF_PLACEMENT_EXCITATION_SIDE, KV_OF_PLACEMENT_BLOCK},
                                  ExcitationOf, Any);
  const Spectrum em =
      PassedByAll(path, {KV_OF_PLACEMENT_EMISSION, KV_OF_PLACEMENT_MIRROR, KV_OF_PLACEMENT_BLOCK},
                  EmissionOf, acceptEmission);
  // Finds the first cut-off or line in the combined excitation, which marks where the excitation
  // light ends. If there is none, nothing is found.
  uint32_t k = 0;
  while (k < ex.GetCount() && ex.GetPoint(k)->eType != KV_OFSP_CUT_OFF &&
         ex.GetPoint(k)->eType != KV_OFSP_LINE)
    ++k;
  if (k == ex.GetCount()) return Found{};
  const double exEnd = ex.GetPoint(k)->dWavelength;
  for (uint32_t j = 0; j < em.GetCount(); ++j) {
    const SKvOFSpectrumPoint& p = *em.GetPoint(j);
    if (!(p.dWavelength > exEnd)) continue;
    if (p.eType == KV_OFSP_LINE) return Found::Line(p.dWavelength);
    // Emission cut-off points above exEnd are passed over. A cut-on pairs with whatever point
    // follows it. For example, with exEnd 500 and emission points cut-on 510 and cut-off 550, the
    // result is Pair(510, 550).
    if (p.eType != KV_OFSP_CUT_ON) continue;
    if (j + 1 < em.GetCount()) return Found::Pair(p.dWavelength, em.GetPoint(j + 1)->dWavelength);
    // A cut-on with no point after it gives a single line.
    return Found::Line(p.dWavelength);
  }
  return Found{};
}

// centred: the search behind the emission centre and text, which takes only
// mirror lines and emission spectra whose range has a midpoint above 0.
Found EmissionSearch(const CKvOpticalFilterPath& path, bool centred) {
  // The midpoint test is used only in the centred search, and only for mirror lines at the fourth
  // step.
  const auto mirrorLine = [centred](const Spectrum& s) {
    return !centred || HasPositiveRangeMidpoint(s);
  };
  Found f = FirstOfShape(path, KV_OF_PLACEMENT_BLOCK, Shape::Line, EmissionOf, Any);
  if (!f.found) f = FirstOfShape(path, KV_OF_PLACEMENT_EMISSION, Shape::Line, EmissionOf, Any);
  if (!f.found) f = FirstOfShape(path, KV_OF_PLACEMENT_EMISSION, Shape::Band, EmissionOf, Any);
  if (!f.found) f = FirstOfShape(path, KV_OF_PLACEMENT_MIRROR, Shape::Line, EmissionOf, mirrorLine);
  if (!f.found) f = FirstOfShape(path, KV_OF_PLACEMENT_MIRROR, Shape::Band, EmissionOf, Any);
  // The combined spectrum of the path is used only when no single filter has a usable line or
  // band.
  if (!f.found) f = CombinedEmissionSearch(path, centred);
  return f;
}

// Block filters are excluded here; GetExcitationWavelength handles them first, by themselves.
bool IsExcitationSide(uint32_t placement) {
  return placement == KV_OF_PLACEMENT_EXCITATION || placement == KV_OF_PLACEMENT_MIRROR ||
         placement == KV_OF_PLACEMENT_EXCITATION_SIDE;
}

}  // namespace

double CKvOpticalFilterPath::GetExcitationLow() const {
  return ExcitationSearch(*this).Low();
}
double CKvOpticalFilterPath::GetExcitationHigh() const {
  return ExcitationSearch(*this).High();
}
double CKvOpticalFilterPath::GetEmissionLow() const {
  // Low and High use the search without the midpoint test. Center and the text use it, so they can
  // come from a different filter.
  return EmissionSearch(*this, false).Low();
}
double CKvOpticalFilterPath::GetEmissionHigh() const {
  return EmissionSearch(*this, false).High();
}
double CKvOpticalFilterPath::GetEmissionCenter() const {
  return EmissionSearch(*this, true).Center();
}

void CKvOpticalFilterPath::GetEmissionText(CKvStringW& out) const {
  const Found f = EmissionSearch(*this, true);
  // When nothing is found, out is left unchanged.
  if (!f.found) return;
  // The string's formatting is independent of the process locale.
  if (f.pair)
    out.Format(L"%.1lf - %.1lf", f.first, f.second);
  else
    out.Format(L"%.1lf", f.first);
}

double CKvOpticalFilterPath::GetExcitationWavelength() const {
  const Found block = FirstOfShape(*this, KV_OF_PLACEMENT_BLOCK, Shape::Line, ExcitationOf, Any);
  if (block.found) return block.first;
  double weights = 0.0, weighted = 0.0, fallback = 0.0;
  for (uint32_t i = 0; i < m_uiCount; ++i) {
    const CKvOpticalFilter& f = m_pFilter[i];
    const Spectrum& s = f.m_ExcitationSpectrum;
    if (!IsExcitationSide(f.m_ePlacement) || s.GetCount() == 0) continue;
    const SKvOFSpectrumPoint& p = *s.GetPoint(0);
    // Only spectra of one or two points are weighted, each by its first point's dTValue. A line at
    // 488 with weight 1 and a band 540 to 560 with weight 0.5 give (488 + 275) / 1.5 ≈ 508.7.
    if (s.GetCount() <= 2) {
      const bool midpoint = s.GetCount() == 2 && p.eType == KV_OFSP_CUT_ON;
      const double w = midpoint ? (p.dWavelength + s.GetPoint(1)->dWavelength) / 2 : p.dWavelength;
      weights += p.dTValue;
      weighted += p.dTValue * w;
      // The fallback comes only from the filter at index 0. It is returned when no weight is
      // positive, and otherwise the result is 0.0.
      if (i == 0) fallback = w;
    } else if (i == 0 && p.eType == KV_OFSP_LINE) {
      fallback = p.dWavelength;
    }
  }
  return weights > 0 ? weighted / weights : fallback;
}
