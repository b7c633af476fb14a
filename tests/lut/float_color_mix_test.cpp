/*
 * Checks RenderFloatColorMix, which turns interleaved float samples into 24-bit pixels by mixing
 * each visible LUT component's colour, against Model, a per-pixel reference that applies offset,
 * scale, gamma and a screen blend in plain float arithmetic. MakeLut must run first in each test,
 * because it fills the component records and the visibility mask that both the renderer and Model
 * read. Random planes, hand-worked single pixels, strides and argument refusals, and a padded
 * float picture rendered through KV_FloatBufferToRGB8 are each checked separately. The packed
 * parameter layout from PrepareFloatColorMixParams is checked as well.
 */
#include "lut/float_color_mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "base/result_codes.h"
#include "imaging/float_pic_buf.h"
#include "lut/color_mix_entries.h"
#include "lut/lut.h"
#include "lut/palette.h"

namespace {

using kv::detail::FloatMixParams;
using kv::detail::PrepareFloatColorMixParams;

// One LUT component as the tests describe it: offset and scale map a sample, gamma shapes it,
// colour holds three channel bytes, and visible sets its mask bit.
struct Comp {
  double offset, scale, gamma;
  uint32_t colour;
  bool visible;
};

// A mixing LUT (records only, as a float plane's LUT has no tables).
void MakeLut(SKvLut& lut, const std::vector<Comp>& comps, int32_t palette) {
  // The shape fields are filled before KV_LutAllocCompParam is called; the output is always three
  // 8-bit channels.
  lut.uiSrcComp = static_cast<uint8_t>(comps.size());
  lut.uiDstBpc = 8;
  lut.uiDstComp = 3;
  ASSERT_NE(KV_LutAllocCompParam(&lut), nullptr);
  // The mask is cleared and resized to the component count, and then each component's bit is set
  // from visible.
  lut.aCompMask.Clear();
  lut.aCompMask.SetSize(static_cast<uint32_t>(comps.size()));
  for (size_t c = 0; c < comps.size(); ++c) {
    lut.pCompParam[c] = SKvParam{comps[c].offset, comps[c].scale, comps[c].gamma, comps[c].colour};
    lut.aCompMask.Set(static_cast<uint32_t>(c), comps[c].visible);
  }
  // Model treats a null table from KV_PaletteTable as no palette and writes the raw blended bytes.
  lut.m_iGradient = palette;
}

// Clamps a blended channel to a byte: NaN and negatives give 0, anything above 255 gives 255, and
// the rest truncate, so 191.75 becomes 191.
uint8_t Byte(float v) {
  if (std::isnan(v) || v < 0.0f) return 0;
  return v > 255.0f ? 255 : static_cast<uint8_t>(v);
}

// The plain per-pixel model: every component of the LUT looked up in place.
std::vector<uint8_t> Model(const std::vector<float>& src, uint32_t comps, const SKvLut& lut,
                           uint32_t width, uint32_t rows, float fMin, float fMax) {
  // Both limits 0 mean a range of 1; otherwise fMin widens the range only when it is below 0, so
  // fMin 10 with fMax 100 gives a range of 100, and fMin -50 with fMax 100 gives 150.
  const float hi = (fMin == 0.0f && fMax == 0.0f) ? 1.0f : fMax;
  const float range = hi - std::min(0.0f, fMin);
  // k maps x into 0..1 for the gamma power, and k255 avoids the pow call for gamma 1; with a range
  // of 100, a sample of 50 gives y = 127.5.
  const float k = 1.0f / range, k255 = 255.0f * k;
  const uint8_t* palette = KV_PaletteTable(lut.m_iGradient);
  std::vector<uint8_t> out(size_t{width} * rows * 3);
  for (size_t i = 0; i < size_t{width} * rows; ++i) {
    float acc[3] = {0, 0, 0};
    for (uint32_t c = 0; c < comps; ++c) {
      // Hidden components are skipped entirely, so even huge offsets and scales on them change
      // nothing.
      if (!lut.aCompMask.IsSet(c)) continue;
      const SKvParam& p = lut.pCompParam[c];
      float x = (src[i * comps + c] + float(p.dOffset)) * float(p.dScale);
      // The test !(x > 0) also catches NaN, so a NaN sample or one below the black level
      // contributes 0, and pow(0, g) stays 0 for both the fractional and the gamma-2 cases.
      if (!(x > 0.0f)) x = 0.0f;
      const float g = float(p.dGamma);
      const float y = g == 1.0f ? x * k255 : std::pow(x * k, g) * 255.0f;
      for (int l = 0; l < 3; ++l) {
        // Each colour byte l, taken as a weight from 0 to 1, scales y into channel l.
        const float t = float((p.uiColor >> (8 * l)) & 0xFF) / 255.0f * y;
        // Screen blend on a 0..255 scale: two contributions of 128 give 128 + 128 - 128*128/255 =
        // 191.75, which Byte truncates to 191; a contribution of 0 leaves acc unchanged.
        acc[l] = (acc[l] + t) - (t * acc[l]) / 255.0f;
      }
    }
    // Output byte b takes channel 2-b, so colour byte 0 lands in the third output byte; a palette
    // entry is indexed by the clamped byte, and its bytes are read in the same reversed order.
    for (int b = 0; b < 3; ++b) {
      const uint8_t v = Byte(acc[2 - b]);
      out[i * 3 + b] = palette ? palette[v * 3 + (2 - b)] : v;
    }
  }
  return out;
}

// A fixed seed gives the renderer and Model the same samples on every run.
std::vector<float> RandomPlane(size_t n, float lo, float hi, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

// Each case renders a 37x5 plane of random samples from -20 to 120, covering values below black
// and above the range, and must match Model byte for byte; the cases mix hidden and visible
// components, both limits 0, fMin above and below 0, and several palette indices.
TEST(RenderFloatColorMix, MatchesThePlainModel) {
  const Comp red{0.0, 1.0, 1.0, 0x0000FF, true}, green{-5.0, 1.5, 0.5, 0x00FF00, true},
      blue{10.0, 0.8, 2.2, 0xFF0000, true}, grey{0.0, 2.0, 1.0, 0x808080, true},
      hidden{1e6, 1e6, 3.0, 0xFFFFFF, false};
  struct Case {
    std::vector<Comp> comps;
    float fMin, fMax;
    int32_t palette;
  } cases[] = {
      {{red}, 0.0f, 100.0f, -1},
      {{red, green, blue}, 10.0f, 100.0f, -1},
      {{red, green, blue}, -50.0f, 100.0f, 2},
      {{hidden, red, hidden, green, blue}, 0.0f, 0.0f, -1},
      {{grey, hidden, blue, green, red, grey, hidden, red, green, blue, grey, hidden},
       0.0f,
       60.0f,
       11},
      {{hidden, hidden, hidden}, 0.0f, 10.0f, 1},
      {{red, green}, 0.0f, 50.0f, 13},  // past the palette list: no palette
      {{red, green}, 0.0f, 50.0f, -2},
  };
  const uint32_t width = 37, rows = 5;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    SKvLut lut;
    MakeLut(lut, c.comps, c.palette);
    const auto comps = static_cast<uint32_t>(c.comps.size());
    const std::vector<float> src =
        RandomPlane(size_t{width} * rows * comps, -20.0f, 120.0f, static_cast<uint32_t>(i));
    // Prefilled with 0xAB so that any byte the renderer skipped would differ from Model.
    std::vector<uint8_t> dst(size_t{width} * rows * 3, 0xAB);
    // Strides are in bytes: 3 per output pixel and 4 per float sample; the pixel count is passed
    // as a 64-bit total, not as a row count.
    ASSERT_EQ(RenderFloatColorMix(dst.data(), width * 3, src.data(), width * comps * 4, comps, &lut,
                                  width, uint64_t{width} * rows, c.fMin, c.fMax),
              KV_OK);
    EXPECT_EQ(dst, Model(src, comps, lut, width, rows, c.fMin, c.fMax));
  }
}

// Single pixels worked by hand with Model's arithmetic; for example, 40 on a range of 100 gives 40
// * 2.55 = 102, and a colour of 0x0000FF lands in the last byte.
TEST(RenderFloatColorMix, HandWorkedPixels) {
  struct Case {
    const char* what;
    std::vector<Comp> comps;
    std::vector<float> pixel;
    float fMin, fMax;
    uint8_t want[3];  // blue, green, red
  } cases[] = {
      {"one red component at the range",
       {{0.0, 1.0, 1.0, 0x0000FF, true}},
       {100.0f},
       0.0f,
       100.0f,
       {0, 0, 255}},
      {"fMin above 0 does not narrow the range",
       {{0.0, 1.0, 1.0, 0x0000FF, true}},
       {50.0f},
       10.0f,
       100.0f,
       {0, 0, 127}},
      {"fMin below 0 widens it",
       {{0.0, 1.0, 1.0, 0x00FF00, true}},
       {75.0f},
       -50.0f,
       100.0f,
       {0, 127, 0}},
      {"both limits 0: range 1",
       {{0.0, 1.0, 1.0, 0xFF0000, true}},
       {0.5f},
       0.0f,
       0.0f,
       {127, 0, 0}},
      {"screen of two halves truncates 191.75",
       {{0.0, 1.0, 1.0, 0x0000FF, true}, {0.0, 1.0, 1.0, 0x0000FF, true}},
       {128.0f, 128.0f},
       0.0f,
       255.0f,
       {0, 0, 191}},
      {"below the black level with a fractional gamma adds nothing",
       {{0.0, 1.0, 1.0, 0xFFFFFF, true}, {-50.0, 1.0, 0.5, 0x0000FF, true}},
       {100.0f, 10.0f},
       0.0f,
       100.0f,
       {255, 255, 255}},
      {"below the black level with a fractional gamma, alone, is black",
       {{0.0, 1.0, 1.0, 0x00FF00, true}, {-50.0, 1.0, 0.5, 0x0000FF, true}},
       {40.0f, 10.0f},
       0.0f,
       100.0f,
       {0, 102, 0}},
      {"below the black level with gamma 2 stays black",
       {{-50.0, 1.0, 2.0, 0x0000FF, true}},
       {0.0f},
       0.0f,
       100.0f,
       {0, 0, 0}},
      {"below the black level does not darken the others",
       {{0.0, 1.0, 1.0, 0x0000FF, true}, {-50.0, 1.0, 1.0, 0x0000FF, true}},
       {40.0f, 10.0f},
       0.0f,
       100.0f,
       {0, 0, 102}},
      {"a not-a-number sample adds nothing",
       {{0.0, 1.0, 1.0, 0x00FF00, true}, {0.0, 1.0, 1.0, 0x0000FF, true}},
       {40.0f, std::numeric_limits<float>::quiet_NaN()},
       0.0f,
       100.0f,
       {0, 102, 0}},
      {"a sum past 255 is held",
       {{0.0, 4.0, 1.0, 0xFFFFFF, true}},
       {100.0f},
       0.0f,
       100.0f,
       {255, 255, 255}},
      {"a not-a-number sample gives 0",
       {{0.0, 1.0, 1.0, 0xFFFFFF, true}},
       {std::numeric_limits<float>::quiet_NaN()},
       0.0f,
       100.0f,
       {0, 0, 0}},
      {"hidden components add nothing",
       {{1e9, 1e9, 1.0, 0xFFFFFF, false}, {0.0, 1.0, 1.0, 0x00FF00, true}},
       {1.0f, 100.0f},
       0.0f,
       100.0f,
       {0, 255, 0}},
      {"a range that is not positive shows nothing",
       {{0.0, 1.0, 1.0, 0xFFFFFF, true}},
       {5.0f},
       -5.0f,
       -5.0f,
       {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SKvLut lut;
    MakeLut(lut, c.comps, -1);
    const auto comps = static_cast<uint32_t>(c.comps.size());
    // Preset to nonzero bytes so that a pixel expected to be black is seen to have been written.
    uint8_t dst[3] = {1, 2, 3};
    ASSERT_EQ(
        RenderFloatColorMix(dst, 3, c.pixel.data(), comps * 4, comps, &lut, 1, 1, c.fMin, c.fMax),
        KV_OK);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 3), std::vector<uint8_t>(c.want, c.want + 3));
  }
}

// With every component hidden the blend stays 0, so each pixel is palette entry 0, with its three
// bytes written in reversed order.
TEST(RenderFloatColorMix, NothingVisibleGivesPaletteEntryZero) {
  SKvLut lut;
  MakeLut(lut, {{0.0, 1.0, 1.0, 0xFFFFFF, false}, {0.0, 1.0, 1.0, 0xFFFFFF, false}}, 1);
  const float src[4] = {50.0f, 60.0f, 70.0f, 80.0f};
  uint8_t dst[6];
  ASSERT_EQ(RenderFloatColorMix(dst, 6, src, 16, 2, &lut, 2, 2, 0.0f, 100.0f), KV_OK);
  const uint8_t* p = KV_PaletteTable(1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(dst[i * 3 + 0], p[2]);
    EXPECT_EQ(dst[i * 3 + 1], p[1]);
    EXPECT_EQ(dst[i * 3 + 2], p[0]);
  }
}

TEST(RenderFloatColorMix, RowsStridesAndRefusals) {
  SKvLut lut;
  MakeLut(lut, {{0.0, 1.0, 1.0, 0x0000FF, true}, {0.0, 1.0, 1.0, 0x00FF00, true}}, -1);
  // 7 pixels of width 3: two rows; the seventh pixel and the row padding
  // stay as they were.
  const uint32_t width = 3, srcRow = 40, dstRow = 12;
  // Three 40-byte source rows, each filled with 50.0; a pixel reads 24 bytes of a source row and
  // writes 9 of the 12 destination bytes.
  std::vector<float> src(3 * srcRow / 4, 50.0f);
  std::vector<uint8_t> dst(3 * dstRow, 0xEE);
  ASSERT_EQ(
      RenderFloatColorMix(dst.data(), dstRow, src.data(), srcRow, 2, &lut, width, 7, 0.0f, 100.0f),
      KV_OK);
  // At a range of 100, a sample of 50 gives 127 for red and green and 0 for blue, and none of
  // these equals 0xEE, so a byte counts as written exactly when it changed.
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t b = 0; b < dstRow; ++b) {
      const bool written = r < 2 && b < 9;
      EXPECT_EQ(dst[r * dstRow + b] != 0xEE, written) << r << " " << b;
    }

  // Every refused call must leave dst as it was. A destination row of 8 bytes is short of the 9
  // needed, a source row of 20 is short of 24, and 26 covers the 24 bytes yet is still refused;
  // width 0 is accepted only when there are no pixels.
  std::vector<uint8_t> untouched(dst);
  const float* s = src.data();
  EXPECT_EQ(RenderFloatColorMix(dst.data(), 8, s, srcRow, 2, &lut, width, 6, 0, 100),
            KV_ERR_ARGUMENT);
  EXPECT_EQ(RenderFloatColorMix(dst.data(), dstRow, s, 20, 2, &lut, width, 6, 0, 100),
            KV_ERR_ARGUMENT);
  EXPECT_EQ(RenderFloatColorMix(dst.data(), dstRow, s, 26, 2, &lut, width, 6, 0, 100),
            KV_ERR_ARGUMENT);
  EXPECT_EQ(RenderFloatColorMix(dst.data(), dstRow, s, srcRow, 2, &lut, 0, 6, 0, 100),
            KV_ERR_ARGUMENT);
  EXPECT_EQ(RenderFloatColorMix(dst.data(), dstRow, s, srcRow, 2, &lut, 0, 0, 0, 100), KV_OK);
  EXPECT_EQ(RenderFloatColorMix(nullptr, dstRow, s, srcRow, 2, &lut, width, 6, 0, 100),
            KV_ERR_ARGUMENT);
  EXPECT_EQ(RenderFloatColorMix(dst.data(), dstRow, s, srcRow, 2, nullptr, width, 6, 0, 100),
            KV_ERR_ARGUMENT);
  // A visible component without a record: refused, nothing read or written.
  lut.aCompMask.Set(2, true);
  EXPECT_EQ(RenderFloatColorMix(dst.data(), dstRow, s, srcRow, 3, &lut, width, 6, 0, 100),
            KV_ERR_ARGUMENT);
  EXPECT_EQ(dst, untouched);
}

// A float picture with padded rows, rendered over its own value range
// through the display entry, as the volume view does.
TEST(RenderFloatColorMix, FloatPictureWithPaddedRows) {
  SKvFloatPicBuf pic;
  KV_FloatPicBufInit(&pic);
  const uint32_t width = 13, height = 4, comps = 3;
  ASSERT_EQ(KV_FloatPicBufAlloc(&pic, width, height, width * comps * 4 + 8, comps, true), KV_OK);
  const std::vector<float> packed = RandomPlane(size_t{width} * height * comps, -3.0f, 40.0f, 77);
  // The rows are padded 8 bytes past the 13x3 floats, so the copy steps by uiWidthBytes/4 floats
  // per row while packed stays dense for Model.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t i = 0; i < width * comps; ++i)
      pic.pData[y * pic.uiWidthBytes / 4 + i] = packed[y * width * comps + i];
  float min = 0, max = 0;
  // The picture's own minimum and maximum become the range for both the renderer and Model.
  ASSERT_EQ(KV_FloatPicBufGetMinMax(&pic, &min, &max), KV_OK);
  SKvLut lut;
  MakeLut(lut,
          {{0.0, 1.0, 0.7, 0x0000FF, true},
           {2.0, 1.0, 1.0, 0x00FF00, true},
           {0.0, 0.5, 1.0, 0xFF0000, true}},
          4);
  std::vector<uint8_t> dst(size_t{width} * height * 3);
  // KV_FloatBufferToRGB8 takes the component count and source stride in a different order from
  // RenderFloatColorMix, and it must honour the padded stride for its output to match the dense
  // Model.
  ASSERT_EQ(KV_FloatBufferToRGB8(dst.data(), width * 3, pic.pData, comps, pic.uiWidthBytes, width,
                                 uint64_t{width} * height, &lut, min, max),
            KV_OK);
  EXPECT_EQ(dst, Model(packed, comps, lut, width, height, min, max));
  KV_FloatPicBufFree(&pic);
}

// Components 1 and 3 are visible, so the span runs from component 1 to component 3, includes
// hidden component 2, and is padded to n = 8 entries.
TEST(PrepareFloatColorMixParams, SpanPaddedWithNeutralEntries) {
  SKvLut lut;
  MakeLut(lut,
          {{1, 1, 1, 0, false},
           {2.0, 3.0, 0.5, 0x80FF0000, true},
           {4, 4, 4, 0x00FFFFFF, false},
           {5.0, 6.0, 2.0, 0x000000FF, true},
           {7, 7, 7, 7, false}},
          -1);
  FloatMixParams p;
  ASSERT_EQ(PrepareFloatColorMixParams(p, lut, 5), KV_OK);
  EXPECT_EQ(p.first, 1u);
  EXPECT_EQ(p.span, 3u);
  EXPECT_EQ(p.n, 8u);
  ASSERT_EQ(p.flags.size(), 16u);
  // The flags mark span entries 0 and 2 as visible; hidden entry 1 and the padding stay 0.
  const uint8_t flags[16] = {255, 0, 255};
  EXPECT_EQ(p.flags, std::vector<uint8_t>(flags, flags + 16));
  // Colours take four floats per entry, each a byte divided by 255: entry 0's 0x80FF0000 gives 1.0
  // at index 2 and 128/255 at index 3, so the top byte is kept too.
  EXPECT_EQ(p.colours[2], 1.0f);
  EXPECT_EQ(p.colours[3], 128.0f / 255.0f);
  // Entry 2 is component 3, whose offset is 5.
  EXPECT_EQ(p.offsets[2], 5.0f);
  EXPECT_EQ(p.gammas[0], 0.5f);
  // Padding entries are neutral: offset 0, scale 1, gamma 1, and a zero first colour value.
  for (uint32_t k = 3; k < 8; ++k) {
    EXPECT_EQ(p.offsets[k], 0.0f);
    EXPECT_EQ(p.scales[k], 1.0f);
    EXPECT_EQ(p.gammas[k], 1.0f);
    EXPECT_EQ(p.colours[k * 4], 0.0f);
  }
  // With nothing visible, first becomes the component count, and span and n are 0.
  lut.aCompMask.Clear();
  ASSERT_EQ(PrepareFloatColorMixParams(p, lut, 5), KV_OK);
  EXPECT_EQ(p.first, 5u);
  EXPECT_EQ(p.span, 0u);
  EXPECT_EQ(p.n, 0u);
}

}  // namespace
