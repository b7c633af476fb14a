// Spectral auto-contrast on LUT parameters, over planes of spectral
// fixtures written by the ND2 writer and read back: the gains must bring
// the brightest mix of the visible spectral components to 255, with the
// mix computed here from the samples.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "imaging/float_pic_buf.h"
#include "imaging/pic_buf.h"
#include "lut/auto_contrast.h"
#include "lut/color_mix_entries.h"
#include "lut/histo.h"
#include "lut/lut.h"
#include "lut/lut_param.h"
#include "lut/lut_spectral_build.h"
#include "lut/range_mask.h"
#include "nd2/image_file.h"
#include "support/nd2_fixture.h"
#include "support/test_buffers.h"
#include "support/test_histo.h"
#include "support/test_paths.h"

namespace {

using kvtest::FloatPicBuf;
using kvtest::Histo;
using kvtest::PicBuf;

constexpr uint32_t kSpectral = 4;  // components 0..3; component 4 is transmitted
constexpr double kClip = 0.05;

// Plane 1 of a fixture of bits (12, or 32 for float) and comps components,
// written by the ND2 writer and read back.
std::vector<uint8_t> FixturePlane(const kvtest::TempDir& dir, uint8_t bits, uint32_t comps,
                                  SKvImageAttributes* a) {
  const std::string path = dir.file(bits == 32 ? "spectral_float.nd2" : "spectral.nd2");
  kvtest::Nd2Layout layout;
  layout.width = 23;
  layout.height = 17;
  layout.components = comps;
  layout.bits = bits;
  kvtest::WriteNd2Fixture(path, 3, layout, 2);
  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
  EXPECT_TRUE(reader);
  if (!reader) return {};
  EXPECT_EQ(reader->GetImageAttributes(a), KV_OK);
  std::vector<uint8_t> plane(uint64_t{a->uiWidthBytes} * a->uiHeight);
  EXPECT_EQ(reader->GetImage(1, plane.data()), KV_OK);
  return plane;
}

void IntegerPicture(PicBuf* pic, const std::vector<uint8_t>& plane, const SKvImageAttributes& a) {
  ASSERT_EQ(KV_PicBufAlloc(pic, a.uiWidth, a.uiHeight, a.uiWidthBytes, a.uiBpcSignificant, a.uiComp,
                           false),
            KV_OK);
  std::memcpy(pic->pData, plane.data(), plane.size());
}

double Sample(const SKvPicBuf& pic, uint32_t x, uint32_t y, uint32_t c) {
  const auto* row = static_cast<const uint8_t*>(pic.pData) + uint64_t{y} * pic.uiWidthBytes;
  return reinterpret_cast<const uint16_t*>(row)[x * pic.uiComp + c];
}

// The largest red, green or blue sum over the picture of the selected
// components, each sample as a fraction of full scale times its colour's
// byte, times scale.
double MixMax(const SKvPicBuf& pic, const std::vector<uint32_t>& colours,
              const std::vector<uint32_t>& selected, double scale) {
  const double full = (1u << pic.uiBpc) - 1;
  double best = 0;
  for (uint32_t y = 0; y < pic.uiHeight; ++y)
    for (uint32_t x = 0; x < pic.uiWidth; ++x)
      for (int l = 0; l < 3; ++l) {
        double sum = 0;
        for (uint32_t c : selected)
          sum += Sample(pic, x, y, c) / full * double((colours[c] >> (8 * l)) & 0xFF);
        best = std::max(best, sum * scale);
      }
  return best;
}

// Parameters whose first kSpectral components are spectral, in the given
// colour mode; in grouped mode components 0, 1 form group 0 and 2, 3 group 1.
void SpectralParams(SKvLutParam* p, uint32_t mode) {
  SKvLUTDataSpectral& s = p->sLutDataSpectral;
  s.m_uiSpectralColorMode = mode;
  s.m_uiLutNonTransmittedComponentCount = kSpectral;
  ASSERT_EQ(s.ResizeGroups(2), KV_OK);
  s.m_uiGroupCount = 2;
  for (uint32_t c = 0; c < kSpectral; ++c) p->sCompLutParam[c].uiGroup = c / 2;
}

CKvRangeMask AllVisible(uint32_t comps) {
  CKvRangeMask mask;
  mask.SetSize(comps);
  mask.SetAll();
  return mask;
}

// The first bin from each end of one component's samples whose running
// count reaches the clip share of the pixels (at least one pixel).
std::pair<uint32_t, uint32_t> Cut(const SKvPicBuf& pic, uint32_t c, double percent) {
  std::vector<uint64_t> bins(size_t{1} << pic.uiBpc);
  for (uint32_t y = 0; y < pic.uiHeight; ++y)
    for (uint32_t x = 0; x < pic.uiWidth; ++x) ++bins[size_t(Sample(pic, x, y, c))];
  const uint64_t target =
      std::max<uint64_t>(1, static_cast<uint64_t>(percent / 100 * pic.uiWidth * pic.uiHeight));
  uint32_t low = 0, high = uint32_t(bins.size() - 1);
  for (uint64_t run = 0; (run += bins[low]) < target; ++low) {
  }
  for (uint64_t run = 0; (run += bins[high]) < target; --high) {
  }
  return {low, high};
}

// True colour, all channels: one gain for the mix of the four visible
// spectral components; the transmitted component gets its window from the
// histogram cut.
TEST(AutoContrastSpectral, TrueColourGainAndTransmittedWindow) {
  kvtest::TempDir dir;
  SKvImageAttributes a{};
  const std::vector<uint8_t> plane = FixturePlane(dir, 12, kSpectral + 1, &a);
  PicBuf pic;
  IntegerPicture(&pic, plane, a);
  Histo h;
  ASSERT_EQ(KV_HistoAlloc32(&h, &pic), KV_OK);
  ASSERT_EQ(KV_HistoCompute(&h, &pic, true), KV_OK);
  SKvLutParam p;
  SpectralParams(&p, KV_SPECTRAL_TRUE_COLOR);
  const std::vector<uint32_t> colours = {0x0000FF, 0x00FFFF, 0x00FF00, 0xFF0000, 0xFFFFFF};
  const CKvRangeMask visible = AllVisible(kSpectral + 1);
  ASSERT_EQ(KV_AutoContrastSpectral(&p, &pic, &visible, KV_AUTO_CONTRAST_ALL_CHANNELS,
                                    colours.data(), &h, true, true, kClip, kClip),
            KV_OK);
  const double gain = 255.0 / MixMax(pic, colours, {0, 1, 2, 3}, 0.25);
  EXPECT_NEAR(p.sLutDataSpectral.GetGain(0), gain, 1e-4 * gain);
  EXPECT_EQ(p.sLutDataSpectral.GetOffset(0), 0.0);
  const auto [low, high] = Cut(pic, kSpectral, kClip);
  ASSERT_LT(low, high);
  EXPECT_NEAR(p.GetCompMaxSrc(kSpectral), high / 4095.0, 1.0 / 65535);
  const double min = low / 4095.0;
  EXPECT_NEAR(p.GetCompMinSrc(kSpectral), min / (high / 4095.0) > 0.875 ? min * 0.875 : min,
              1.0 / 65535);

  // A hidden spectral component leaves the mix.
  CKvRangeMask someHidden = visible;
  someHidden.Set(1, false);
  ASSERT_EQ(KV_AutoContrastSpectral(&p, &pic, &someHidden, KV_AUTO_CONTRAST_ALL_CHANNELS,
                                    colours.data(), nullptr, true, true, kClip, kClip),
            KV_OK);
  const double without = 255.0 / MixMax(pic, colours, {0, 2, 3}, 1.0 / 3);
  EXPECT_NEAR(p.sLutDataSpectral.GetGain(0), without, 1e-4 * without);

  // Black spectral components: gain 50.
  PicBuf black;
  ASSERT_EQ(KV_PicBufAlloc(&black, 5, 4, 0, 12, kSpectral + 1, true), KV_OK);
  ASSERT_EQ(KV_AutoContrastSpectral(&p, &black, &visible, KV_AUTO_CONTRAST_ALL_CHANNELS,
                                    colours.data(), nullptr, true, true, kClip, kClip),
            KV_OK);
  EXPECT_EQ(p.sLutDataSpectral.GetGain(0), 50.0);

  EXPECT_EQ(KV_AutoContrastSpectral(&p, nullptr, &visible, 0, colours.data(), nullptr, true, true,
                                    kClip, kClip),
            KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_AutoContrastSpectral(&p, &pic, nullptr, 0, colours.data(), nullptr, true, true,
                                    kClip, kClip),
            KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_AutoContrastSpectral(&p, &pic, &visible, 0, nullptr, nullptr, true, true, kClip,
                                    kClip),
            KV_ERR_INVALID_DATA);
}

// Grouped colours, all channels: disjoint group colours give each group
// G x 255 over the brightest mix of its own components; overlapping ones
// are scaled together so that the display mix (the LUT the document builds
// from the parameters) just reaches 255.
TEST(AutoContrastSpectral, GroupedGains) {
  kvtest::TempDir dir;
  SKvImageAttributes a{};
  const std::vector<uint8_t> plane = FixturePlane(dir, 12, kSpectral, &a);
  PicBuf pic;
  IntegerPicture(&pic, plane, a);
  const CKvRangeMask visible = AllVisible(kSpectral);

  SKvLutParam p;
  SpectralParams(&p, KV_SPECTRAL_GROUPED_COLORS);
  const std::vector<uint32_t> disjoint = {0x0000FF, 0x0000FF, 0x00FF00, 0x00FF00};
  ASSERT_EQ(KV_AutoContrastSpectral(&p, &pic, &visible, KV_AUTO_CONTRAST_ALL_CHANNELS,
                                    disjoint.data(), nullptr, true, true, kClip, kClip),
            KV_OK);
  for (uint32_t g = 0; g < 2; ++g) {
    const double gain = 2 * 255.0 / MixMax(pic, disjoint, {2 * g, 2 * g + 1}, 0.5);
    EXPECT_NEAR(p.sLutDataSpectral.GetGain(g), gain, 1e-4 * gain) << g;
    EXPECT_EQ(p.sLutDataSpectral.GetOffset(g), 0.0);
  }

  const std::vector<uint32_t> overlapping = {0x0000FF, 0x0000FF, 0x00FFFF, 0x00FFFF};
  SKvLutParam q;
  SpectralParams(&q, KV_SPECTRAL_GROUPED_COLORS);
  ASSERT_EQ(KV_AutoContrastSpectral(&q, &pic, &visible, KV_AUTO_CONTRAST_ALL_CHANNELS,
                                    overlapping.data(), nullptr, true, true, kClip, kClip),
            KV_OK);
  const double alone0 = 2 * 255.0 / MixMax(pic, overlapping, {0, 1}, 0.5);
  const double alone1 = 2 * 255.0 / MixMax(pic, overlapping, {2, 3}, 0.5);
  const double k = q.sLutDataSpectral.GetGain(0) / alone0;
  EXPECT_NEAR(q.sLutDataSpectral.GetGain(1) / alone1, k, 1e-4 * k);
  EXPECT_LT(k, 1.0);
  SKvLut lut;
  lut.aCompMask = visible;
  lut.uiSrcBpc = 12;
  ASSERT_EQ(KV_LutBuildSpectral(&lut, &q, overlapping.data(), kSpectral, kSpectral, 1.0), KV_OK);
  double maxima[3];
  ASSERT_EQ(KV_MixMaxRGBWithLut(maxima, pic.pData, pic.uiWidthBytes, 12, kSpectral, pic.uiWidth,
                                pic.uiWidth * pic.uiHeight, &lut),
            KV_OK);
  EXPECT_NEAR(std::max({maxima[0], maxima[1], maxima[2]}), 255.0, 0.05);

  // One channel in grouped mode: only that group, from its own components.
  SKvLutParam one;
  SpectralParams(&one, KV_SPECTRAL_GROUPED_COLORS);
  ASSERT_EQ(KV_AutoContrastSpectral(&one, &pic, &visible, 1, disjoint.data(), nullptr, true, true,
                                    kClip, kClip),
            KV_OK);
  const double gain1 = 255.0 / MixMax(pic, disjoint, {2, 3}, 0.5);
  EXPECT_NEAR(one.sLutDataSpectral.GetGain(1), gain1, 1e-4 * gain1);
  EXPECT_EQ(one.sLutDataSpectral.GetGain(0), 1.0);
}

// Float planes: without clipping the levels are the mix's extremes, the
// gain 255 over the largest and the offset the largest low level (0, as
// the maxima pass has no low end).
TEST(AutoContrastSpectral, FloatGainFromTheMixLevels) {
  kvtest::TempDir dir;
  SKvImageAttributes a{};
  const std::vector<uint8_t> plane = FixturePlane(dir, 32, kSpectral, &a);
  FloatPicBuf pic;
  ASSERT_EQ(KV_FloatPicBufAlloc(&pic, a.uiWidth, a.uiHeight, a.uiWidthBytes, a.uiComp, false),
            KV_OK);
  std::memcpy(pic.pData, plane.data(), plane.size());
  float lo = 0, hi = 0;
  ASSERT_EQ(KV_FloatPicBufGetMinMax(&pic, &lo, &hi), KV_OK);
  pic.fMin = lo;
  pic.fMax = hi;
  // The mix spans 0 (or the minimum, when below 0) to the maximum.
  const double range = double(hi) - std::min(0.0, double(lo));

  SKvLutParam p;
  p.bIsFloat = true;
  SpectralParams(&p, KV_SPECTRAL_TRUE_COLOR);
  const std::vector<uint32_t> colours = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
  const CKvRangeMask visible = AllVisible(kSpectral);
  ASSERT_EQ(KV_AutoContrastSpectralFloat(&p, &pic, &visible, KV_AUTO_CONTRAST_ALL_CHANNELS,
                                         colours.data(), nullptr, false, false, kClip, kClip),
            KV_OK);
  double best = 0;
  for (uint32_t y = 0; y < pic.uiHeight; ++y)
    for (uint32_t x = 0; x < pic.uiWidth; ++x)
      for (int l = 0; l < 3; ++l) {
        double sum = 0;
        for (uint32_t c = 0; c < kSpectral; ++c)
          sum += pic.at(x, y, c) * double((colours[c] >> (8 * l)) & 0xFF);
        best = std::max(best, sum / kSpectral / range);
      }
  const double gain = 255.0 / best;
  EXPECT_NEAR(p.sLutDataSpectral.GetGain(0), gain, 1e-4 * gain);
  EXPECT_EQ(p.sLutDataSpectral.GetOffset(0), 0.0);

  // With clipping the levels come from the mix's colour histograms: the
  // high level is a bin of them, at most 255, and the gain follows it.
  ASSERT_EQ(KV_AutoContrastSpectralFloat(&p, &pic, &visible, KV_AUTO_CONTRAST_ALL_CHANNELS,
                                         colours.data(), nullptr, true, true, kClip, kClip),
            KV_OK);
  double low[3], high[3];
  std::vector<uint8_t> bytes;
  for (uint32_t c : colours)
    for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(c >> (8 * b)));
  const std::vector<uint32_t> flags(kSpectral, 1);
  ASSERT_EQ(KV_ColorMixGetLevelsMasked(low, high, pic.pData, pic.uiWidthBytes, kSpectral,
                                       pic.uiWidth, pic.uiWidth * pic.uiHeight, bytes.data(),
                                       flags.data(), lo, hi, 0.25, kClip, kClip),
            KV_OK);
  const double top = std::max({high[0], high[1], high[2]});
  ASSERT_GT(top, 0.0);
  EXPECT_DOUBLE_EQ(p.sLutDataSpectral.GetGain(0), 255.0 / top);
  EXPECT_DOUBLE_EQ(p.sLutDataSpectral.GetOffset(0), std::max({low[0], low[1], low[2]}));
}

}  // namespace
