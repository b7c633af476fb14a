/*
 * Checks the float histogram fill against a plain double-precision count. FloatPicture puts padded
 * rows of floats behind an SKvFloatPicBuf, and ShapeFor shapes a record from a bare picture header
 * whose pData stays null, so the record gets only its bin shape from it. Reference recounts the
 * expected blocks: for multi-component pictures block 0 holds the per-pixel mean and blocks 1..
 * hold the components, while one-component pictures have a single block. The tests cover storing
 * the range found, random data with NaN and infinities, rectangles and steps, flat and all-NaN
 * pictures, and refused input.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "base/result_codes.h"
#include "imaging/float_pic_buf.h"
#include "imaging/pic_buf.h"
#include "lut/histo.h"
#include "lut/histo_analysis.h"
#include "support/test_histo.h"

using kvtest::Blocks;
using kvtest::Histo;
using kvtest::ReadBlocks;

namespace {

// A float picture over a vector, rows padded by two floats.
struct FloatPicture : SKvFloatPicBuf {
  // The row stride is width * comps + 2 floats, so a 5x1 one-component picture has 7-float rows of
  // 28 bytes; uiSize includes the last row's padding.
  FloatPicture(uint32_t width, uint32_t height, uint32_t comps)
      : SKvFloatPicBuf{}, samples((size_t{width} * comps + 2) * height) {
    uiWidth = width;
    uiHeight = height;
    uiComp = comps;
    uiBpc = 32;
    uiWidthBytes = (width * comps + 2) * 4;
    uiSize = uiWidthBytes * height;
    pData = samples.data();
  }
  float& at(uint32_t x, uint32_t y, uint32_t c) {
    // The stride comes from uiWidthBytes / 4, not from the constructor's width.
    return samples[size_t{y} * (uiWidthBytes / 4) + size_t{x} * uiComp + c];
  }
  std::vector<float> samples;
};

void ShapeFor(Histo* h, uint32_t comps, uint32_t bits, uint32_t elemSize) {
  SKvPicBuf pic{};
  pic.uiWidth = pic.uiHeight = 1;
  pic.uiBpc = static_cast<uint8_t>(bits);
  pic.uiComp = comps;
  ASSERT_EQ(elemSize == 4 ? KV_HistoAlloc32(h, &pic) : KV_HistoAlloc64(h, &pic), KV_OK);
}

// The plain float count: bins over [min(lo, 0), hi], skipped outside.
Blocks Reference(FloatPicture& p, uint32_t bits, float lo, float hi, uint32_t x0, uint32_t y0,
                 uint32_t w, uint32_t h, uint32_t ex, uint32_t ey) {
  // The low end is lo clamped to at most 0, so lo 1 and hi 15 bin over [0, 15]; last is 255 for 8
  // bits.
  const double min = lo > 0 ? 0.0 : lo, last = (1u << bits) - 1;
  Blocks out(p.uiComp > 1 ? p.uiComp + 1 : 1, std::vector<uint64_t>(1u << bits));
  auto count = [&](std::vector<uint64_t>& block, double v) {
    const double t = (v - min) / (hi - min) * last;
    // Truncation sends t in (-1, 0) to bin 0, and the bounds keep every other kept value in
    // 0..last; NaN fails both comparisons and infinities fall outside, so neither is counted.
    if (t > -1 && t < last + 1) ++block[static_cast<size_t>(t)];
  };
  for (uint32_t y = y0; y < y0 + h; y += ey)
    for (uint32_t x = x0; x < x0 + w; x += ex) {
      double sum = 0;
      for (uint32_t c = 0; c < p.uiComp; ++c) {
        count(out[p.uiComp > 1 ? c + 1 : 0], p.at(x, y, c));
        sum += p.at(x, y, c);
      }
      // The mean is binned on the same scale as the components.
      if (p.uiComp > 1) count(out[0], sum / p.uiComp);
    }
  return out;
}

}  // namespace

// Values in 2..10 with no stored range bin from 0 to 10, and the range found
// is stored in the picture.
TEST(HistoFloat, SearchesAndStoresTheRange) {
  FloatPicture p(5, 1, 1);
  const float values[5] = {2.0f, 4.0f, 5.0f, 9.99f, 10.0f};
  for (uint32_t x = 0; x < 5; ++x) p.at(x, 0, 0) = values[x];
  Histo h;
  ShapeFor(&h, 1, 8, 4);
  ASSERT_EQ(KV_HistoComputeFloat(&h, &p, false), KV_OK);
  EXPECT_EQ(p.fMin, 2.0f);
  EXPECT_EQ(p.fMax, 10.0f);
  // The bins start at 0, not at the found minimum: 2 maps to 2 / 10 * 255 = 51, 5 to 127.5 and so
  // bin 127, 9.99 to 254.7 and so 254, and 10 to 255.
  for (uint32_t bin : {51u, 102u, 127u, 254u, 255u}) EXPECT_EQ(KV_HistoGetBin(&h, 0, bin), 1);
  EXPECT_EQ(KV_HistoGetBin(&h, 0, 0), 0);
}

// Random multi-component pictures with values outside the stored range,
// NaN and infinities, rectangles and steps: as the plain count; every block
// is cleared first.
TEST(HistoFloat, MatchesPlainCount) {
  struct Case {
    uint32_t comps, bits, elemSize, mode, x, y, w, h, ex, ey;
    float lo, hi;
  };
  // Mode 1 counts the rectangle; the other modes here, 7 included, are expected to count the whole
  // picture.
  const Case cases[] = {
      {1, 8, 4, 0, 0, 0, 0, 0, 1, 1, -5.0f, 20.0f},
      {3, 8, 8, 0, 0, 0, 0, 0, 2, 3, 1.0f, 15.0f},
      {4, 10, 4, 1, 3, 2, 5, 4, 1, 1, -20.0f, -1.0f},
      {2, 8, 4, 1, 10, 8, 100, 100, 1, 2, 0.0f, 30.0f},
      {3, 8, 4, 7, 0, 0, 0, 0, 1, 1, -3.0f, 3.0f},
  };
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> dist(-25.0f, 25.0f);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.comps << " comps, mode " << k.mode);
    FloatPicture p(13, 11, k.comps);
    for (float& v : p.samples) v = dist(rng);
    p.at(1, 1, 0) = NAN;
    p.at(2, 0, 0) = INFINITY;
    p.at(0, 0, 0) = -INFINITY;
    p.fMin = k.lo;
    p.fMax = k.hi;
    Histo h;
    ShapeFor(&h, k.comps, k.bits, k.elemSize);
    KV_HistoClear(&h);
    // Compute is later called with false, yet the expected blocks are fresh counts, so these stray
    // 0xFF bytes must be cleared by the float fill.
    std::fill(static_cast<uint8_t*>(h.pHisto), static_cast<uint8_t*>(h.pHisto) + 16, 0xFF);
    h.uiMode = k.mode;
    h.uiX = k.x;
    h.uiY = k.y;
    h.uiWidth = k.w;
    h.uiHeight = k.h;
    h.uiEveryX = k.ex;
    h.uiEveryY = k.ey;
    ASSERT_EQ(KV_HistoComputeFloat(&h, &p, false), KV_OK);
    const bool rect = k.mode == 1;
    // The rectangle is clipped at the right and bottom edges: x 10 with width 100 on a 13-wide
    // picture leaves 3 columns.
    const uint32_t w = rect ? std::min(k.w, 13 - k.x) : 13,
                   ht = rect ? std::min(k.h, 11 - k.y) : 11;
    EXPECT_EQ(ReadBlocks(h),
              Reference(p, k.bits, k.lo, k.hi, rect ? k.x : 0, rect ? k.y : 0, w, ht, k.ex, k.ey));
  }
}

// A zero range counts everything in bin 0; a picture of NaN only stores the
// empty range and counts nothing.
TEST(HistoFloat, DegenerateRanges) {
  FloatPicture flat(4, 3, 3);
  std::fill(flat.samples.begin(), flat.samples.end(), -7.5f);
  Histo h;
  ShapeFor(&h, 3, 8, 4);
  ASSERT_EQ(KV_HistoComputeFloat(&h, &flat, true), KV_OK);
  EXPECT_EQ(flat.fMin, -7.5f);
  EXPECT_EQ(flat.fMax, -7.5f);
  // All 12 pixels equal the minimum and fall into bin 0 of each component and of the mean block.
  for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(KV_HistoGetBin(&h, c, 0), 12);
  EXPECT_EQ(ReadBlocks(h)[0][0], 12u);

  FloatPicture nan(4, 3, 3);
  std::fill(nan.samples.begin(), nan.samples.end(), NAN);
  ASSERT_EQ(KV_HistoComputeFloat(&h, &nan, true), KV_OK);
  // With no number found, the stored range stays at FLT_MAX and -FLT_MAX.
  EXPECT_EQ(nan.fMin, FLT_MAX);
  EXPECT_EQ(nan.fMax, -FLT_MAX);
  EXPECT_EQ(ReadBlocks(h), Blocks(4, std::vector<uint64_t>(256)));
}

TEST(HistoFloat, RefusesBadInput) {
  FloatPicture p(4, 3, 3);
  Histo h, mono, unshaped;
  ShapeFor(&h, 3, 8, 4);
  ShapeFor(&mono, 1, 8, 4);
  // A one-component record cannot hold a three-component picture.
  EXPECT_EQ(KV_HistoComputeFloat(&mono, &p, true), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_HistoComputeFloat(&unshaped, &p, true), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_HistoComputeFloat(&h, nullptr, true), KV_ERR_INVALID_DATA);
  h.uiEveryY = 0;
  EXPECT_EQ(KV_HistoComputeFloat(&h, &p, true), KV_ERR_ARGUMENT);
  h.uiEveryY = 1;
  // The last row ends one byte past the block (its padding may be missing).
  p.uiSize = 2 * p.uiWidthBytes + 4 * 3 * 4 - 1;
  EXPECT_EQ(KV_HistoComputeFloat(&h, &p, true), KV_ERR_INVALID_DATA);
  p.uiSize += 1;
  EXPECT_EQ(KV_HistoComputeFloat(&h, &p, true), KV_OK);
  // An 8-byte stride is shorter than a row's 48 bytes of samples.
  p.uiWidthBytes = 8;
  EXPECT_EQ(KV_HistoComputeFloat(&h, &p, true), KV_ERR_INVALID_DATA);
}
