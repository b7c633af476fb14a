/*
 * Tests optical filter paths: the excitation and emission range searches over filters by
 * placement, the emission text, how the excitation wavelength is weighted, copying, and the
 * behaviour of single filters and fluorescent probes. Band builds a spectrum from a cut-on and
 * cut-off pair, Line builds one from a single line point, and Filter wraps excitation, emission
 * and mirror spectra under a placement code. ExpectSearches compares every search result of a path
 * against one expected row.
 */
#include "metadata/optical_filter_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "metadata/fluorescent_probe.h"
#include "metadata/spectral_colors.h"
#include "support/comma_locale.h"

namespace {

// Short aliases for the three point types used to build test spectra.
constexpr uint32_t ON = KV_OFSP_CUT_ON, OFF = KV_OFSP_CUT_OFF, LINE = KV_OFSP_LINE;

CKvOpticalFilterSpectrum Line(double w, double value = 1.0) {
  CKvOpticalFilterSpectrum s;
  s.AddPoint({LINE, w, value});
  return s;
}

CKvOpticalFilterSpectrum Band(double on, double off, double value = 1.0) {
  CKvOpticalFilterSpectrum s;
  s.AddPoint({ON, on, value});
  s.AddPoint({OFF, off, value});
  return s;
}

CKvOpticalFilter Filter(uint32_t placement, const CKvOpticalFilterSpectrum& excitation,
                        const CKvOpticalFilterSpectrum& emission = {},
                        const CKvOpticalFilterSpectrum& mirror = {}) {
  // Every filter gets the name "f" and fixed middle arguments. Only the placement and the spectra
  // vary between filters.
  return CKvOpticalFilter(L"f", placement, 0, 1, 0, excitation, emission, mirror);
}

struct Searched {
  double exLow, exHigh, emLow, emHigh, emCenter;
  const wchar_t* text;  // "unchanged" when nothing is found
};

void ExpectSearches(const CKvOpticalFilterPath& path, const Searched& e) {
  EXPECT_EQ(path.GetExcitationLow(), e.exLow);
  EXPECT_EQ(path.GetExcitationHigh(), e.exHigh);
  EXPECT_EQ(path.GetEmissionLow(), e.emLow);
  EXPECT_EQ(path.GetEmissionHigh(), e.emHigh);
  EXPECT_EQ(path.GetEmissionCenter(), e.emCenter);
  // The text is preset to "unchanged" so that a search finding nothing is seen to leave the string
  // alone.
  CKvStringW text(L"unchanged");
  path.GetEmissionText(text);
  EXPECT_STREQ(text.GetString(), e.text);
}

TEST(FilterPath, Searches) {
  {
    SCOPED_TRACE("excitation band wins before the mirror");
    // The placement-1 excitation band 450-490 is used, not the mirror lines. The emission band
    // 500-550 comes from the placement-2 filter, and its center is (500 + 550) / 2 = 525.
    ExpectSearches(CKvOpticalFilterPath(Filter(1, Band(450, 490)), Filter(3, Line(500), Line(505)),
                                        Filter(2, {}, Band(500, 550))),
                   {450, 490, 500, 550, 525, L"500.0 - 550.0"});
  }
  {
    SCOPED_TRACE("block: line excitation, band emission through the combined search");
    ExpectSearches(CKvOpticalFilterPath(Filter(6, Line(488), Band(500, 550))),
                   {488, 488, 500, 550, 525, L"500.0 - 550.0"});
  }
  {
    SCOPED_TRACE("no emission band above the excitation");
    // The only emission band, 400-450, lies below the 488 excitation line. Every emission result
    // is 0 and the text is left as it was.
    ExpectSearches(CKvOpticalFilterPath(Filter(6, Line(488), Band(400, 450))),
                   {488, 488, 0, 0, 0, L"unchanged"});
  }
  {
    SCOPED_TRACE("emission line; mirror band");
    ExpectSearches(
        CKvOpticalFilterPath(Filter(3, Band(470, 430), Band(520, 560)), Filter(2, {}, Line(532))),
        {430, 470, 532, 532, 532, L"532.0"});
  }
  {
    SCOPED_TRACE("combined: intersected excitation and emission spectra");
    // The placement-6 emission band 470-600 is intersected with the mirror's 520-650, giving
    // 520-600 with center 560. The mirror's 700 line lies outside the range and plays no part.
    CKvOpticalFilterSpectrum mirrorEmission = Band(520, 650);
    mirrorEmission.AddPoint({LINE, 700, 1});
    const CKvOpticalFilter filters[] = {Filter(1, Band(400, 500)), Filter(4, Band(450, 480)),
                                        Filter(6, {}, Band(470, 600)),
                                        Filter(3, {}, mirrorEmission)};
    ExpectSearches(CKvOpticalFilterPath(filters, 4), {400, 500, 520, 600, 560, L"520.0 - 600.0"});
  }
  {
    SCOPED_TRACE("empty path");
    ExpectSearches(CKvOpticalFilterPath(), {0, 0, 0, 0, 0, L"unchanged"});
  }
}

TEST(FilterPath, EmissionTextIgnoresTheNumericLocale) {
  // 500.25 is formatted as "500.2" with a decimal point, even after the process locale is switched
  // to a decimal comma.
  const CKvOpticalFilterPath path(Filter(2, {}, Band(500.25, 550)));
  kvtest::CommaDecimalLocale comma;
  // The test is skipped on systems that have no locale using a decimal comma.
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");  // the process really formats with a comma now
  CKvStringW text;
  path.GetEmissionText(text);
  EXPECT_STREQ(text.GetString(), L"500.2 - 550.0");
}

TEST(FilterPath, ExcitationWavelength) {
  EXPECT_EQ(
      CKvOpticalFilterPath(Filter(1, Line(405)), Filter(6, Line(561))).GetExcitationWavelength(),
      561);
  // Weighted by the first point's value: a line at 405 (weight 1) and a band
  // 480-520 (midpoint 500, weight 3).
  EXPECT_EQ(CKvOpticalFilterPath(Filter(1, Line(405)), Filter(3, Band(480, 520, 3)))
                .GetExcitationWavelength(),
            (405 + 3 * 500) / 4.0);
  // No weight: the first filter's wavelength.
  EXPECT_EQ(CKvOpticalFilterPath(Filter(1, Line(405, 0)), Filter(3, Line(500, 0)))
                .GetExcitationWavelength(),
            405);
  // A line at 440 comes first, followed by a band whose points have value 0. The result is the
  // line's 440.
  CKvOpticalFilterSpectrum three = Line(440);
  three.AddPoint({ON, 450, 0});
  three.AddPoint({OFF, 490, 0});
  EXPECT_EQ(CKvOpticalFilterPath(Filter(1, three)).GetExcitationWavelength(), 440);
  // A filter with only an emission spectrum gives no excitation wavelength, so the result is 0.
  EXPECT_EQ(CKvOpticalFilterPath(Filter(2, {}, Line(500))).GetExcitationWavelength(), 0);
}

TEST(FilterPath, CopiesAndAccess) {
  CKvOpticalFilterPath three(Filter(1, Line(405)), Filter(3, Line(500)),
                             Filter(2, {}, Band(500, 550)));
  three.m_sDescr = L"three";
  CKvOpticalFilterPath one(Filter(2, {}, Line(700)));
  // Assignment copies every filter: the placements match but the filter pointers differ. The
  // description is copied too.
  one = three;
  ASSERT_EQ(one.GetCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(one.GetFilter(i)->m_ePlacement, three.GetFilter(i)->m_ePlacement);
    EXPECT_NE(one.GetFilter(i), three.GetFilter(i));
  }
  EXPECT_EQ(one.GetFilter(2)->m_EmissionSpectrum.GetPoint(1)->dWavelength, 550);
  EXPECT_EQ(one.m_sDescr, L"three");
  // An index past the last filter returns null, and an empty path has a null filter array.
  EXPECT_EQ(one.GetFilter(3), nullptr);
  one = CKvOpticalFilterPath();
  EXPECT_EQ(one.GetCount(), 0u);
  EXPECT_EQ(one.GetFilters(), nullptr);
  const CKvOpticalFilter filters[2];
  EXPECT_EQ(CKvOpticalFilterPath(filters, 2).GetCount(), 2u);
  // A null array with a count of 2 gives an empty path.
  EXPECT_EQ(CKvOpticalFilterPath(nullptr, 2).GetCount(), 0u);
}

TEST(OpticalFilter, DefaultsPlacementAndSpectra) {
  CKvOpticalFilter f;
  EXPECT_EQ(f.m_ePlacement, 1u);
  // A default filter has placement 1, spectrum type 7 and colour 0.
  EXPECT_EQ(f.m_eSpctType, 7u);
  EXPECT_EQ(f.m_uiColor, 0u);
  CKvOpticalFilter named(L"GFP", 1, 0, 1, 0, Band(450, 490), {}, {});
  EXPECT_EQ(named.m_sUserName, L"GFP");
  // SetName returns 0 yet keeps the name given at construction.
  EXPECT_EQ(named.SetName(L"other"), 0);
  EXPECT_EQ(named.m_sUserName, L"GFP");

  // After moving to placement 2, the emission spectrum holds the 450-490 band, and the excitation
  // spectrum still has its two points.
  EXPECT_EQ(named.SetPlacement(2), 0);
  EXPECT_EQ(named.GetPlacement(), 2u);
  EXPECT_EQ(named.m_EmissionSpectrum.GetPoint(1)->dWavelength, 490);
  EXPECT_EQ(named.m_ExcitationSpectrum.GetCount(), 2u);
  // Placement 3 is refused with -4 and the placement stays 2. Setting placement 1 again while it
  // is already 1 is also refused with -4.
  EXPECT_EQ(named.SetPlacement(3), -4);
  EXPECT_EQ(named.GetPlacement(), 2u);
  EXPECT_EQ(named.SetPlacement(1), 0);
  EXPECT_EQ(named.SetPlacement(1), -4);

  const struct {
    uint32_t placement;
    bool excitation, emission, mirror;
  } uses[] = {{0, false, false, false}, {1, true, false, false}, {2, false, true, false},
              {3, true, true, true},    {4, true, false, false}, {5, false, false, false},
              {6, true, true, false},   {9, false, false, false}};
  for (const auto& u : uses) {
    CKvOpticalFilter g;
    g.m_ePlacement = u.placement;
    EXPECT_EQ(g.GetExcitationSpectrum() != nullptr, u.excitation) << u.placement;
    EXPECT_EQ(g.GetEmissionSpectrum() != nullptr, u.emission) << u.placement;
    EXPECT_EQ(g.GetMirrorSpectrum() != nullptr, u.mirror) << u.placement;
  }
}

TEST(FluorescentProbe, ConstructionAndWavelengths) {
  const CKvFluorescentProbe none;
  // A probe built with no colour gets 0xFFFFFF. DAPI built from wavelengths alone gets 0xFF6600,
  // and an explicit colour such as 0x123 is kept as given.
  EXPECT_EQ(none.m_uiColor, 0xFFFFFFu);
  EXPECT_FALSE(none.HasEmissionSpectrum());
  EXPECT_EQ(none.GetEmissionWavelength(), 0.0);

  CKvFluorescentProbe dapi(L"DAPI", 405, 460);
  EXPECT_EQ(dapi.m_uiColor, 0xFF6600u);
  EXPECT_EQ(dapi.m_ExcitationSpectrum.GetPoint(0)->eType, LINE);
  EXPECT_EQ(dapi.m_EmissionSpectrum.GetPoint(0)->dTValue, 1.0);
  EXPECT_EQ(dapi.GetExcitationWavelength(), 405);
  EXPECT_EQ(dapi.GetEmissionWavelength(), 460);
  double peak = 0, low = 0, high = 0;
  EXPECT_EQ(dapi.GetEmissionPeak(&peak, &low, &high), 0);
  EXPECT_EQ(peak, 460);
  dapi.ClearEmissionSpectrum();
  EXPECT_FALSE(dapi.HasEmissionSpectrum());
  EXPECT_EQ(CKvFluorescentProbe(L"x", 0x123, 405, 460).m_uiColor, 0x123u);

  // No peak: a single point's wavelength, else the weighted mean rounded.
  CKvOpticalFilterSpectrum noPeak;
  noPeak.AddPoint({OFF, 450, 1});
  noPeak.AddPoint({ON, 500, 3});
  // A single sampled point with no band, so the excitation wavelength is its own 510.
  CKvOpticalFilterSpectrum sampledNoBand = CKvOpticalFilterSpectrum(KV_OFSP_SAMPLE, 510);
  const CKvFluorescentProbe p(L"p", 0, sampledNoBand, noPeak);
  EXPECT_EQ(p.GetEmissionWavelength(), 488);  // (450 + 3 x 500) / 4 = 487.5
  EXPECT_EQ(p.GetExcitationWavelength(), 510);
}

TEST(FluorescentProbe, FindBestExcitation) {
  std::vector<double> w, v;
  // A Gaussian curve centred on 490 nm with width 30, sampled every 5 nm from 400 to 600.
  for (int x = 400; x <= 600; x += 5) {
    w.push_back(x);
    v.push_back(std::exp(-std::pow((x - 490) / 30.0, 2)));
  }
  const CKvFluorescentProbe probe(
      L"GFP", 0, CKvOpticalFilterSpectrum(w.data(), v.data(), uint32_t(w.size())), {});
  const double lasers[] = {405, 488, 561};
  // Of 405, 488 and 561, index 1 (488) is chosen, the one closest to the 490 peak.
  EXPECT_EQ(probe.FindBestExcitation(lasers, 3), 1);
  const double outside[] = {350, 650};
  // Both wavelengths lie outside the 400-600 sampled range, so none is chosen. With 650 and 561,
  // index 1 is chosen because 561 is the only one inside the range.
  EXPECT_EQ(probe.FindBestExcitation(outside, 2), -1);
  const double mixed[] = {650, 561};
  EXPECT_EQ(probe.FindBestExcitation(mixed, 2), 1);
  // A null list, a zero count and a probe with no spectrum all give -1.
  EXPECT_EQ(probe.FindBestExcitation(nullptr, 3), -1);
  EXPECT_EQ(probe.FindBestExcitation(lasers, 0), -1);
  EXPECT_EQ(CKvFluorescentProbe().FindBestExcitation(lasers, 3), -1);
}

}  // namespace
