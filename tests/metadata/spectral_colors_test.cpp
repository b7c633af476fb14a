/*
 * Checks the conversions from wavelength and spectrum to display colours. These are a piecewise
 * wavelength mapping, a mapping through the CIE 1931 colour-matching tables into sRGB, the colours
 * and mean colours of sampled filter spectra, evenly spread rainbow colours, and the XYZ and RGB
 * steps beneath them. Colours are packed as 0x00BBGGRR, with red in the low byte. Expected CIE
 * results come from a separate script and are compared per channel with Near, which allows for
 * rounding. Sampled and Gauss turn point lists into the filter spectra used by the spectrum tests.
 */
#include "metadata/spectral_colors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "metadata/optical_filter_spectrum.h"

namespace {

// True when every channel of two 0x00BBGGRR colours differs by at most tolerance.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  // Walks the low three bytes with shifts 0, 8 and 16; the top byte is ignored.
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

TEST(SpectralColors, WavelengthToRGB) {
  const struct {
    double w;
    uint32_t color;
  } cases[] = {{0.0, 0xFFFFFF}, {0.4, 0xFFFFFF},   {300, 0xFF00FF},     {380, 0xFF00FF},
               {410, 0xFF007F}, {440, 0xFF0000},   {465, 0xFF7F00},     {500, 0x7FFF00},
               {510, 0x00FF00}, {532.5, 0x00FF7F}, {587.5, 0x007FFF},   {620, 0x0000FF},
               {700, 0x0000FF}, {-5, 0xFFFFFF},    {INFINITY, 0x0000FF}};
  for (const auto& c : cases) {
    uint32_t color = 0x12345678;
    EXPECT_EQ(KV_WavelengthToRGB(&color, c.w), 0);
    EXPECT_EQ(color, c.color) << c.w;
  }
  uint32_t color = 0x12345678;
  // NaN returns 0 but leaves the output as it was, while every value in the table above overwrites
  // it.
  EXPECT_EQ(KV_WavelengthToRGB(&color, NAN), 0);
  EXPECT_EQ(color, 0x12345678u);
  EXPECT_EQ(KV_WavelengthToRGB(nullptr, 500), -4);
}

TEST(SpectralColors, CIETablesHoldThePublishedValues) {
  const double first[4] = {360.0, 0.0001299, 3.917e-06, 0.0006061};
  const double at600[4] = {600.0, 1.0622, 0.631, 0.0008};
  const double last[4] = {830.0, 1.251141e-06, 4.5181e-07, 0.0};
  // The table has one row per nm from 360 nm, so rows 0, 240 and 470 are 360, 600 and 830 nm.
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(KV_CIE1931Table[0][c], first[c]);
    EXPECT_EQ(KV_CIE1931Table[240][c], at600[c]);
    EXPECT_EQ(KV_CIE1931Table[470][c], last[c]);
  }
  // Rows at every nm; the 4-decimal table is the 1 nm table's 380..780 nm
  // rows at 5 nm, rounded.
  double sums1nm[3] = {0, 0, 0}, sums5nm[3] = {0, 0, 0};
  for (uint32_t i = 0; i < KV_CIE1931_ROWS; ++i) {
    EXPECT_EQ(KV_CIE1931Table[i][0], 360.0 + i);
    for (int c = 0; c < 3; ++c) {
      EXPECT_GE(KV_CIE1931Table[i][c + 1], 0.0);
      sums1nm[c] += KV_CIE1931Table[i][c + 1];
      // Every fifth row, weighted by its 5 nm width, builds the 5 nm estimate of each curve's
      // area.
      if (i % 5 == 0) sums5nm[c] += 5 * KV_CIE1931Table[i][c + 1];
    }
  }
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(sums1nm[c], sums5nm[c], 0.01);  // smooth interpolation keeps the area
    EXPECT_NEAR(sums1nm[c], 106.86, 0.04);      // equal-energy white: X, Y, Z nearly equal
  }
  for (uint32_t i = 0; i < KV_CIE1931_5NM_ROWS; ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(KV_CIE1931Table5nm[i][c], KV_CIE1931Table[20 + 5 * i][c + 1], 0.00005 + 1e-12)
          << i;
  EXPECT_EQ(KV_CIE1931Table5nm[0][2], 0.0065);
  EXPECT_EQ(KV_CIE1931Table5nm[2][2], 0.0201);
}

// Expected colours from tests/data/cie/expected_colors.py: the published
// CIE 1931 5 nm table and the standard sRGB definition, computed apart from
// the library (see the script for the method).
TEST(SpectralColors, WavelengthToRGBCIEAgreesWithIndependentComputation) {
  const struct {
    double w;
    uint32_t color;
  } expected[] = {
      {360, 0xFF002C}, {370, 0xFF002C}, {380, 0xFF0031}, {390, 0xFF004A}, {400, 0xFF005F},
      {410, 0xFF0069}, {420, 0xFF006D}, {430, 0xFF006B}, {440, 0xFF0063}, {450, 0xFF0051},
      {460, 0xFF001C}, {470, 0xFF2E00}, {480, 0xFF8600}, {490, 0xFFEC00}, {500, 0xA1FF00},
      {510, 0x4AFF00}, {520, 0x00FF00}, {530, 0x00FF00}, {540, 0x00FF00}, {550, 0x00FF00},
      {560, 0x00FF97}, {570, 0x00FFFA}, {580, 0x00B5FF}, {590, 0x007DFF}, {600, 0x004AFF},
      {610, 0x0000FF}, {650, 0x0000FF}, {700, 0x0000FF}, {820, 0x0000FF},
  };
  for (const auto& e : expected) {
    uint32_t color = 0;
    EXPECT_EQ(KV_WavelengthToRGBCIE(&color, e.w), 0);
    // A tolerance of 1 per channel allows for rounding differences between the library and the
    // script.
    EXPECT_TRUE(Near(color, e.color, 1)) << e.w << ": " << std::hex << color << " vs " << e.color;
  }
  uint32_t color = 1;
  // At 359 nm, at 830 nm (the table's last row) and for NaN the result is 0, not a clamped colour.
  EXPECT_EQ(KV_WavelengthToRGBCIE(&color, 359), 0);
  EXPECT_EQ(color, 0u);
  color = 1;
  EXPECT_EQ(KV_WavelengthToRGBCIE(&color, 830), 0);
  EXPECT_EQ(color, 0u);
  color = 1;
  EXPECT_EQ(KV_WavelengthToRGBCIE(&color, NAN), 0);
  EXPECT_EQ(color, 0u);
  EXPECT_EQ(KV_WavelengthToRGBCIE(&color, 600), 0);
  EXPECT_EQ(color & 0xFF, 0xFFu);  // orange: red at full scale
  EXPECT_EQ(KV_WavelengthToRGBCIE(nullptr, 600), -4);
}

// Splits (wavelength, value) pairs into two parallel arrays and builds the spectrum from them and
// their count.
CKvOpticalFilterSpectrum Sampled(const std::vector<std::pair<double, double>>& points) {
  std::vector<double> w, v;
  for (auto [a, b] : points) w.push_back(a), v.push_back(b);
  return CKvOpticalFilterSpectrum(w.data(), v.data(), uint32_t(w.size()));
}

// Samples exp(-((w - centre) / sigma)^2 / 2) from first to last inclusive in steps of step nm, a
// band that peaks at 1.
std::vector<std::pair<double, double>> Gauss(double centre, double sigma, int first, int last,
                                             int step) {
  std::vector<std::pair<double, double>> p;
  for (int w = first; w <= last; w += step)
    p.emplace_back(w, std::exp(-std::pow((w - centre) / sigma, 2) / 2));
  return p;
}

TEST(SpectralColors, CIEColorOfSpectraAgreesWithIndependentComputation) {
  std::vector<std::pair<double, double>> flat;
  // A flat spectrum from 360 to 830 nm in 10 nm steps comes out near white, with red a little
  // above green and blue (0xE3E7FF).
  for (int w = 360; w <= 830; w += 10) flat.emplace_back(w, 1.0);
  const struct {
    const char* name;
    CKvOpticalFilterSpectrum spectrum;
    uint32_t color;  // from tests/data/cie/expected_colors.py
  } cases[] = {
      {"flat", Sampled(flat), 0xE3E7FF},
      {"gauss600", Sampled(Gauss(600, 30, 480, 720, 2)), 0x0088FF},
      {"gauss450", Sampled(Gauss(450, 15, 390, 510, 3)), 0xFF0049},
      {"band500_560", Sampled({{490, 0}, {500, 1}, {560, 1}, {570, 0}}), 0x00FF00},
  };
  for (const auto& c : cases) {
    uint32_t color = 0;
    EXPECT_EQ(c.spectrum.GetCIEColor(&color), 0);
    EXPECT_TRUE(Near(color, c.color, 2))
        << c.name << ": " << std::hex << color << " vs " << c.color;
  }
  uint32_t color = 7;
  // A single point gives 0, and a line spectrum built from a kind and a wavelength is rejected
  // with -2, leaving the output untouched.
  EXPECT_EQ(Sampled({{500, 1}}).GetCIEColor(&color), 0);
  EXPECT_EQ(color, 0u);
  color = 7;
  EXPECT_EQ(CKvOpticalFilterSpectrum(KV_OFSP_LINE, 500).GetCIEColor(&color), -2);
  EXPECT_EQ(color, 7u);
  // Points out of order, NaN and infinite wavelengths: no crash, some colour.
  EXPECT_EQ(Sampled({{600, 1}, {500, 1}, {NAN, 1}, {550, 1}, {INFINITY, 1}}).GetCIEColor(&color),
            0);
}

TEST(SpectralColors, MeanColor) {
  uint32_t color = 7;
  EXPECT_EQ(Sampled({{465, 1}, {700, 1}}).GetMeanColor(&color), 0);
  EXPECT_EQ(color, 0x7F3F7Fu);  // the mean of 0xFF7F00 and 0x0000FF, truncated
  // Values act as weights: at 3:1, blue is 3 * 0xFF / 4 = 0xBF, green 3 * 0x7F / 4 = 0x5F and red
  // 0xFF / 4 = 0x3F, each truncated.
  EXPECT_EQ(Sampled({{465, 3}, {700, 1}}).GetMeanColor(&color), 0);
  EXPECT_EQ(color, 0xBF5F3Fu);
  // Weights that sum to zero give 0.
  EXPECT_EQ(Sampled({{465, 1}, {700, -1}}).GetMeanColor(&color), 0);
  EXPECT_EQ(color, 0u);
  EXPECT_EQ(Sampled({{465, 1e300}, {700, -1e300}, {500, 1e-300}}).GetMeanColor(&color),
            0);  // no overflow trap
  color = 7;
  EXPECT_EQ(CKvOpticalFilterSpectrum(KV_OFSP_CUT_ON, 500).GetMeanColor(&color), -2);
  EXPECT_EQ(color, 7u);
}

TEST(SpectralColors, RainbowColors) {
  std::vector<uint32_t> six(6), eleven(11);
  // Six entries run from magenta through blue, cyan, green and yellow to red; eleven add the
  // half-way colour between each pair.
  EXPECT_EQ(KV_RainbowColors(six.data(), 6), 0);
  EXPECT_EQ(six,
            (std::vector<uint32_t>{0xFF00FF, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000}));
  EXPECT_EQ(KV_RainbowColors(eleven.data(), 11), 0);
  EXPECT_EQ(eleven,
            (std::vector<uint32_t>{0xFF00FF, 0x7F00FF, 0x0000FF, 0x007FFF, 0x00FFFF, 0x00FF7F,
                                   0x00FF00, 0x7FFF00, 0xFFFF00, 0xFF7F00, 0xFF0000}));
  for (uint32_t n = 1; n <= 40; ++n) {
    // One extra entry past the requested count holds a fill value, so any write beyond n entries
    // is caught.
    std::vector<uint32_t> colors(n + 1, 0xDEADBEEF);
    EXPECT_EQ(KV_RainbowColors(colors.data(), n), 0);
    EXPECT_EQ(colors[n], 0xDEADBEEFu) << n;  // exactly n entries
    EXPECT_EQ(colors[0], 0xFF00FFu) << n;
    if (n > 1) {
      EXPECT_EQ(colors[n - 1], 0xFF0000u) << n;
    }
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(colors[i] >> 24, 0u) << n;
  }
  // Fewer than six: the end colours spread over the entries, no division by zero.
  std::vector<uint32_t> three(3);
  EXPECT_EQ(KV_RainbowColors(three.data(), 3), 0);
  EXPECT_EQ(three, (std::vector<uint32_t>{0xFF00FF, 0x00FFFF, 0xFF0000}));
  // A null array is accepted for zero entries and rejected with -4 when entries are requested.
  EXPECT_EQ(KV_RainbowColors(nullptr, 0), 0);
  EXPECT_EQ(KV_RainbowColors(nullptr, 6), -4);
}

// Spectrum functions for KV_SpectrumToXYZ: a flat one, one that is lit only at exactly 555 nm, and
// a dark one.
double Flat(double) {
  return 1.0;
}
double At555(double w) {
  return w == 555 ? 1.0 : 0.0;
}
double Dark(double) {
  return 0.0;
}

TEST(SpectralColors, SpectrumToXYZAndXYZToRGB) {
  double x = 0, y = 0, z = 0;
  // The outputs are chromaticities normalised so that x + y + z is 1; a flat spectrum lands near
  // 1/3 for each.
  KV_SpectrumToXYZ(Flat, &x, &y, &z);
  EXPECT_NEAR(x, 1.0 / 3, 0.001);
  EXPECT_NEAR(y, 1.0 / 3, 0.001);
  EXPECT_NEAR(x + y + z, 1.0, 1e-12);
  KV_SpectrumToXYZ(At555, &x, &y, &z);
  // Only the 555 nm row contributes, so x is that row's first value divided by the sum of its
  // three values.
  EXPECT_DOUBLE_EQ(x, 0.5121 / (0.5121 + 1.0 + 0.0057));
  KV_SpectrumToXYZ(Dark, &x, &y, &z);
  // A dark spectrum gives zero over zero, hence NaN.
  EXPECT_TRUE(std::isnan(x));

  // Chromaticities of the sRGB red, green and blue primaries and the white point, each as an x, y
  // pair after the name.
  const SKvColorSystem srgb{"sRGB", 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
  double r = 0, g = 0, b = 0;
  KV_XYZToRGB(&srgb, 0.3127, 0.3290, 1 - 0.3127 - 0.3290, &r, &g, &b);
  // The white point gives equal r, g and b, each equal to the white point's y of 0.3290.
  EXPECT_NEAR(r, 0.3290, 1e-12);
  EXPECT_NEAR(g, 0.3290, 1e-12);
  EXPECT_NEAR(b, 0.3290, 1e-12);
  KV_XYZToRGB(&srgb, 0.64, 0.33, 0.03, &r, &g, &b);  // the red primary
  EXPECT_GT(r, 0.1);
  // The red primary's chromaticity gives zero green and blue.
  EXPECT_NEAR(g, 0.0, 1e-12);
  EXPECT_NEAR(b, 0.0, 1e-12);
}

}  // namespace
