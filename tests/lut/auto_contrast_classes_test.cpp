#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "lut/auto_contrast.h"
#include "lut/histo.h"
#include "lut/lut.h"
#include "lut/lut_param_classes.h"
#include "lut/lut_spectral_build.h"
#include "support/test_buffers.h"
#include "support/test_histo.h"
#include "support/test_planes.h"

using kvtest::Histo;
using kvtest::PicBuf;
using kvtest::Plane;

namespace {

using Counts = std::vector<std::vector<uint64_t>>;

void Shape(Histo* h, uint32_t bits, const Counts& counts) {
  SKvPicBuf pic{};
  pic.uiWidth = pic.uiHeight = 10;
  pic.uiBpc = static_cast<uint8_t>(bits);
  pic.uiComp = static_cast<uint32_t>(counts.size());
  ASSERT_EQ(KV_HistoAlloc32(h, &pic), KV_OK);
  KV_HistoClear(h);
  for (uint32_t c = 0; c < counts.size(); ++c) kvtest::WriteComp(*h, c, counts[c]);
}

std::vector<uint64_t> Bins(uint32_t bits, std::initializer_list<std::pair<uint32_t, uint64_t>> at) {
  std::vector<uint64_t> v(size_t{1} << bits);
  for (const auto& [bin, n] : at) v[bin] = n;
  return v;
}

uint32_t Level(uint32_t cut, double histoMax, double classMax) {
  return static_cast<uint32_t>(cut / histoMax * classMax + 0.5);
}

// A picture of random samples below 2^bits with the given component count.
void Random(PicBuf* pic, uint32_t width, uint32_t height, uint32_t bits, uint32_t comps,
            uint32_t seed) {
  ASSERT_EQ(KV_PicBufAlloc(pic, width, height, 0, bits, comps, false), KV_OK);
  std::mt19937 rng(seed);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t i = 0; i < width * comps; ++i) {
      uint8_t* row = pic->bytes() + y * pic->uiWidthBytes;
      if (bits > 8)
        reinterpret_cast<uint16_t*>(row)[i] = static_cast<uint16_t>(rng() % (1u << bits));
      else
        row[i] = static_cast<uint8_t>(rng());
    }
}

uint32_t Sample(const SKvPicBuf& pic, uint32_t x, uint32_t y, uint32_t c) {
  const uint8_t* row = static_cast<const uint8_t*>(pic.pData) + y * pic.uiWidthBytes;
  if (pic.uiBpc > 8) return reinterpret_cast<const uint16_t*>(row)[x * pic.uiComp + c];
  return row[x * pic.uiComp + c];
}

// Plain reference: the largest blue, green or red sum over the pixels of
// sum of sample x colour byte over the selected components, x scale / max.
double ReferenceMixMax(const SKvPicBuf& pic, const std::vector<uint32_t>& colours,
                       uint32_t selected, double scale) {
  const double max = (1u << pic.uiBpc) - 1;
  double best = 0;
  for (uint32_t y = 0; y < pic.uiHeight; ++y)
    for (uint32_t x = 0; x < pic.uiWidth; ++x)
      for (int l = 0; l < 3; ++l) {
        double sum = 0;
        for (uint32_t c = 0; c < selected; ++c)
          sum += Sample(pic, x, y, c) * double((colours[c] >> (8 * l)) & 0xFF);
        best = std::max(best, sum * scale / max);
      }
  return best;
}

// Plain single-component cut: the first bin from each end whose cumulative
// count reaches percent of the pixels.
std::pair<uint32_t, uint32_t> ReferenceCut(const SKvPicBuf& pic, uint32_t c, double percent) {
  std::vector<uint64_t> bins(size_t{1} << pic.uiBpc);
  for (uint32_t y = 0; y < pic.uiHeight; ++y)
    for (uint32_t x = 0; x < pic.uiWidth; ++x) ++bins[Sample(pic, x, y, c)];
  const uint64_t target =
      std::max<uint64_t>(1, static_cast<uint64_t>(percent / 100 * pic.uiWidth * pic.uiHeight));
  uint32_t low = 0, high = 0;
  uint64_t run = 0;
  for (low = 0; (run += bins[low]) < target; ++low) {
  }
  run = 0;
  for (high = static_cast<uint32_t>(bins.size() - 1); (run += bins[high]) < target; --high) {
  }
  return {low, high};
}

}  // namespace

// The RGB form cuts over all three components (the extremes sit in the
// third) and writes levels of the class's depth.
TEST(AutoContrastClasses, RgbCutsAllThreeComponents) {
  Histo h;
  Shape(&h, 8,
        {Bins(8, {{100, 50}}), Bins(8, {{120, 50}}), Bins(8, {{7, 1}, {130, 49}, {250, 1}})});
  CKvLutParamRGB rgb;
  ASSERT_EQ(rgb.Create(12), KV_OK);
  ASSERT_EQ(KV_AutoContrastLutParamRGB(&rgb, &h, true, true, 1, 1), KV_OK);
  for (uint32_t ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(rgb.GetMin(ch), Level(7, 255, 4095));
    EXPECT_EQ(rgb.GetMax(ch), Level(250, 255, 4095));
  }
  ASSERT_EQ(rgb.Create(8), KV_OK);
  rgb.Reset();
  ASSERT_EQ(KV_AutoContrastLutParamRGB(&rgb, &h, false, true, 1, 1), KV_OK);
  EXPECT_EQ(rgb.GetMin(0), 0u);
  EXPECT_EQ(rgb.GetMax(0), 250u);
  EXPECT_EQ(KV_AutoContrastLutParamRGB(&rgb, &h, false, false, 1, 1), KV_ERR_INVALID_DATA);
  Histo mono;
  Shape(&mono, 8, {Bins(8, {{1, 1}})});
  EXPECT_EQ(KV_AutoContrastLutParamRGB(&rgb, &mono, true, true, 1, 1), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_AutoContrastLutParamRGB(nullptr, &h, true, true, 1, 1), KV_ERR_INVALID_DATA);
}

// The MCH form cuts each channel over its own run of components; a channel
// whose run leaves the histogram stops the loop with earlier channels set.
TEST(AutoContrastClasses, MchCutsEachChannelsComponents) {
  Histo h;
  Shape(&h, 10,
        {Bins(10, {{10, 5}, {20, 5}}), Bins(10, {{300, 9}}), Bins(10, {{400, 9}}),
         Bins(10, {{100, 1}, {400, 7}, {900, 1}}), Bins(10, {{2, 1}, {1000, 1}})});
  CKvLutParamMCH mch;
  const uint32_t table[3] = {1, 3, 1};
  ASSERT_EQ(mch.Create(3, 5, table, 10), KV_OK);
  ASSERT_EQ(KV_AutoContrastLutParamMCH(&mch, &h, true, true, 1, 1), KV_OK);
  const uint32_t want[3][2] = {{10, 20}, {100, 900}, {2, 1000}};
  for (uint32_t ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(mch.GetMin(ch), want[ch][0]) << ch;
    EXPECT_EQ(mch.GetMax(ch), want[ch][1]) << ch;
  }
  const uint32_t wide[3] = {1, 3, 2};
  CKvLutParamMCH six;
  ASSERT_EQ(six.Create(3, 6, wide, 10), KV_OK);
  EXPECT_EQ(KV_AutoContrastLutParamMCH(&six, &h, true, true, 1, 1), KV_ERR_INVALID_DATA);
  EXPECT_EQ(six.GetMin(1), 100u);
  CKvLutParamMCH empty;
  EXPECT_EQ(KV_AutoContrastLutParamMCH(&empty, &h, true, true, 1, 1), KV_ERR_INVALID_DATA);
}

// The mixing maxima by depth against the plain sums.
TEST(AutoContrastClasses, MixMaxMatchesPlainSums) {
  const std::vector<uint32_t> colours = {0x0000FF, 0x00FF80, 0xFF2010, 0xFFFFFF};
  const uint32_t bits[2] = {8, 12};
  for (uint32_t b : bits) {
    PicBuf pic;
    Random(&pic, 17, 9, b, 4, b);
    std::vector<uint8_t> bytes;
    for (uint32_t c : colours)
      for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(c >> (8 * k)));
    const uint16_t selection[4] = {0xFFFF, 1, 0xFFFF, 0};
    double maxima[3];
    ASSERT_EQ(KV_MixMaxRGB(maxima, pic.pData, pic.uiWidthBytes, b, 4, 17, 17 * 9, bytes.data(),
                           selection, 0.5),
              KV_OK);
    const double best = std::max({maxima[0], maxima[1], maxima[2]});
    EXPECT_NEAR(best, ReferenceMixMax(pic, colours, 3, 0.5), 1e-3 * best) << b;
    EXPECT_EQ(
        KV_MixMaxRGB(maxima, nullptr, pic.uiWidthBytes, b, 4, 17, 17, bytes.data(), selection, 1),
        KV_ERR_INVALID_DATA);
    EXPECT_EQ(
        KV_MixMaxRGB(maxima, pic.pData, pic.uiWidthBytes, b, 4, 17, 17, bytes.data(), nullptr, 1),
        KV_ERR_ARGUMENT);
    EXPECT_EQ(KV_MixMaxRGB(maxima, pic.pData, pic.uiWidthBytes, 17, 4, 17, 17, bytes.data(),
                           selection, 1),
              KV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(KV_MixMaxRGBWithLut(maxima, pic.pData, pic.uiWidthBytes, 20, 4, 17, 17, nullptr),
              KV_ERR_NOT_SUPPORTED);

    // Through a LUT whose four visible components carry the same colours
    // with offset 0 and scale 1: the mix of all four, scaled by 1 / 4.
    SKvLut lut;
    ASSERT_EQ(KV_LutAlloc(&lut, b, 4, 8, 3), KV_OK);
    SKvParam* param = KV_LutAllocCompParam(&lut);
    ASSERT_NE(param, nullptr);
    for (uint32_t c = 0; c < 4; ++c) param[c] = SKvParam{0.0, 1.0, 1.0, colours[c]};
    ASSERT_EQ(KV_MixMaxRGBWithLut(maxima, pic.pData, pic.uiWidthBytes, b, 4, 17, 17 * 9, &lut),
              KV_OK);
    const double mixed = std::max({maxima[0], maxima[1], maxima[2]});
    EXPECT_NEAR(mixed, ReferenceMixMax(pic, colours, 4, 0.25), 1e-3 * mixed) << b;
  }
}

// Custom colours: every node's gain brings the brightest mix of the
// spectral components to 255; the ordinary channel after them gets its
// offset and gain from a cut at the asked percentage (each component
// counted once).
TEST(AutoContrastClasses, SpectralCustomColor) {
  PicBuf pic;
  Random(&pic, 40, 30, 12, 4, 21);
  CKvLutParamSpectralCustomColor cls;
  const uint32_t table[4] = {1, 1, 1, 1};
  ASSERT_EQ(cls.Create(2, 3, 4, 4, table, 12), KV_OK);
  ASSERT_EQ(cls.SetNodeColor(0, 0x0000FF), KV_OK);
  ASSERT_EQ(cls.SetNodeColor(1, 0x00FF00), KV_OK);
  ASSERT_EQ(KV_AutoContrastLutParamSpectralCustomColor(&cls, &pic, true, true, 2, 2), KV_OK);
  std::vector<uint32_t> colours(4);
  ASSERT_EQ(cls.GetComponentColors(colours.data()), KV_OK);
  const double gain = 255.0 / ReferenceMixMax(pic, colours, 3, 1.0 / 3);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(cls.GetOffset(i), 0.0);
    EXPECT_NEAR(cls.GetGain(i), gain, 1e-4 * gain);
  }
  const auto [low, high] = ReferenceCut(pic, 3, 2);
  EXPECT_EQ(cls.GetOffset(2), low / 4095.0 * 4095.0);
  EXPECT_DOUBLE_EQ(cls.GetGain(2), 4095.0 / high);

  // No high cut: the ordinary channel's gain is 100000.
  ASSERT_EQ(KV_AutoContrastLutParamSpectralCustomColor(&cls, &pic, true, false, 2, 2), KV_OK);
  EXPECT_EQ(cls.GetGain(2), 100000.0);
  // A mix that never leaves 0 gives gain 50 to every node.
  for (uint32_t y = 0; y < 30; ++y)
    for (uint32_t x = 0; x < 40 * 4; ++x)
      if (x % 4 < 3) reinterpret_cast<uint16_t*>(pic.bytes() + y * pic.uiWidthBytes)[x] = 0;
  ASSERT_EQ(KV_AutoContrastLutParamSpectralCustomColor(&cls, &pic, true, true, 2, 2), KV_OK);
  EXPECT_EQ(cls.GetGain(0), 50.0);
  EXPECT_EQ(cls.GetGain(1), 50.0);

  pic.uiComp = 3;
  EXPECT_EQ(KV_AutoContrastLutParamSpectralCustomColor(&cls, &pic, true, true, 2, 2),
            KV_ERR_INVALID_DATA);
}

// True colour: the argument colours, entry 0 for the spectral part; an
// offset above 0.875 of the high cut is lowered by that share.
TEST(AutoContrastClasses, SpectralTrueColor) {
  PicBuf pic;
  Random(&pic, 16, 16, 10, 3, 4);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x)  // the ordinary channel: 900 or 1000
      reinterpret_cast<uint16_t*>(pic.bytes() + y * pic.uiWidthBytes)[x * 3 + 2] =
          (x + y) % 2 ? 1000 : 900;
  CKvLutParamSpectralTrueColor cls;
  const uint32_t table[3] = {1, 1, 1};
  ASSERT_EQ(cls.Create(2, 3, 3, table, 10), KV_OK);
  const std::vector<uint32_t> colours = {0x0000FF, 0x00FF00, 0xFFFFFF};
  EXPECT_EQ(KV_AutoContrastLutParamSpectralTrueColor(&cls, nullptr, &pic, true, true, 1, 1),
            KV_ERR_INVALID_DATA);
  ASSERT_EQ(KV_AutoContrastLutParamSpectralTrueColor(&cls, colours.data(), &pic, true, true, 1, 1),
            KV_OK);
  const double gain = 255.0 / ReferenceMixMax(pic, colours, 2, 0.5);
  EXPECT_NEAR(cls.GetGain(0), gain, 1e-4 * gain);
  EXPECT_EQ(cls.GetOffset(0), 0.0);
  EXPECT_NEAR(cls.GetOffset(1), 900 * 0.875, 1e-9);
  EXPECT_DOUBLE_EQ(cls.GetGain(1), 1023.0 / 1000);
  // A picture whose depth claims more bytes than its rows hold is refused.
  pic.uiBpc = 20;
  ASSERT_EQ(cls.Create(2, 3, 3, table, 20), KV_OK);
  EXPECT_EQ(KV_AutoContrastLutParamSpectralTrueColor(&cls, colours.data(), &pic, true, true, 1, 1),
            KV_ERR_INVALID_DATA);
}

// Grouped: disjoint group colours give each group G x 255 over the
// brightest mix of its own components; overlapping colours are scaled
// together, so that the mix of the whole class just reaches 255.
TEST(AutoContrastClasses, SpectralGrouped) {
  PicBuf pic;
  Random(&pic, 24, 20, 12, 4, 9);
  CKvLutParamSpectralGrouped cls;
  const uint32_t table[4] = {1, 1, 1, 1}, sizes[2] = {2, 1};
  ASSERT_EQ(cls.Create(2, sizes, 3, 4, 4, table, 12), KV_OK);
  ASSERT_EQ(cls.SetGroupColor(0, 0x0000FF), KV_OK);
  ASSERT_EQ(cls.SetGroupColor(1, 0x00FF00), KV_OK);
  ASSERT_EQ(KV_AutoContrastLutParamSpectralGrouped(&cls, &pic, true, true, 2, 2), KV_OK);
  const std::vector<uint32_t> colours = {0x0000FF, 0x0000FF, 0x00FF00, 0};
  // Group 0 mixes components 0 and 1; group 1 is component 2 alone.
  const double gain0 = 2 * 255.0 / ReferenceMixMax(pic, colours, 2, 0.5);
  EXPECT_NEAR(cls.GetGain(0), gain0, 1e-4 * gain0);
  std::vector<uint32_t> third = {0, 0, 0x00FF00, 0};
  const double gain1 = 2 * 255.0 / ReferenceMixMax(pic, third, 3, 1.0);
  EXPECT_NEAR(cls.GetGain(1), gain1, 1e-4 * gain1);
  EXPECT_EQ(cls.GetOffset(0), 0.0);
  const auto [low, high] = ReferenceCut(pic, 3, 2);
  EXPECT_DOUBLE_EQ(cls.GetGain(2), 4095.0 / high);
  EXPECT_DOUBLE_EQ(cls.GetOffset(2), double(low));

  // Overlapping colours over spectral channels only.
  CKvLutParamSpectralGrouped all;
  const uint32_t allSizes[2] = {2, 2};
  ASSERT_EQ(all.Create(2, allSizes, 4, 4, 4, table, 12), KV_OK);
  ASSERT_EQ(all.SetGroupColor(0, 0x0000FF), KV_OK);
  ASSERT_EQ(all.SetGroupColor(1, 0x00FFFF), KV_OK);
  ASSERT_EQ(KV_AutoContrastLutParamSpectralGrouped(&all, &pic, true, true, 2, 2), KV_OK);
  SKvLut lut;
  ASSERT_EQ(KV_LutBuildFromLutParamSpectralGrouped(&lut, &all, 1.0), KV_OK);
  double maxima[3];
  ASSERT_EQ(KV_MixMaxRGBWithLut(maxima, pic.pData, pic.uiWidthBytes, 12, 4, 24, 24 * 20, &lut),
            KV_OK);
  EXPECT_NEAR(std::max({maxima[0], maxima[1], maxima[2]}), 255.0, 0.05);

  pic.uiComp = 3;
  EXPECT_EQ(KV_AutoContrastLutParamSpectralGrouped(&cls, &pic, true, true, 2, 2),
            KV_ERR_INVALID_DATA);
}
