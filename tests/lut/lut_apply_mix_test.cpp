#include "lut/lut_apply_mix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "base/result_codes.h"
#include "lut/color_mix.h"
#include "lut/display_kernels.h"
#include "lut/screen_blend.h"
#include "support/display_luts.h"
#include "support/test_planes.h"

using kvtest::Plane;

namespace {

template <class T>
Plane<T> Noise(uint32_t width, uint32_t rows, uint32_t comps, uint32_t bits, uint32_t seed) {
  Plane<T> p(width, rows, comps);
  p.Randomize(bits, seed);
  return p;
}

template <class TD, class TS>
int Mix(Plane<TD>& dst, uint32_t dstBits, const Plane<TS>& src, uint32_t srcBits, const SKvLut* lut,
        uint32_t pixelCount) {
  return KV_LutApplyMix(reinterpret_cast<uint8_t*>(dst.data()), 3, dstBits, dst.rowBytes(),
                        src.data(), src.comps(), srcBits, src.rowBytes(), lut, src.width(),
                        pixelCount);
}

const uint8_t* const* const* Tables8(const SKvLut& lut) {
  return static_cast<const uint8_t* const* const*>(lut.pLut);
}

}  // namespace

// Refused requests answer -4 or -2 and write nothing.
TEST(LutApplyMix, RefusedRequestsWriteNothing) {
  struct Case {
    const char* what;
    uint32_t lutSrcBits, lutComps, lutDstBits, lutDstComps;
    uint32_t srcBits, dstBits, dstComps;
    int want;
  };
  const Case cases[] = {
      {"12-bit LUT used for 16 bits", 12, 3, 8, 3, 16, 8, 3, KV_ERR_ARGUMENT},
      {"LUT of 3 values, 4 asked", 12, 3, 8, 3, 12, 8, 4, KV_ERR_ARGUMENT},
      {"4 destination components", 12, 2, 8, 4, 12, 8, 4, KV_ERR_NOT_SUPPORTED},
      {"byte source, word output", 8, 2, 16, 3, 8, 16, 3, KV_ERR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SKvLut lut;
    ASSERT_EQ(KV_LutAlloc(&lut, c.lutSrcBits, c.lutComps, c.lutDstBits, c.lutDstComps), KV_OK);
    Plane<uint16_t> src = Noise<uint16_t>(4, 2, c.lutComps, 12, 1);
    Plane<uint8_t> dst(8, 2, 4, 0, 0x5A);
    EXPECT_EQ(KV_LutApplyMix(dst.data(), c.dstComps, c.dstBits, dst.rowBytes(), src.data(),
                             c.lutComps, c.srcBits, src.rowBytes(), &lut, 4, 8),
              c.want);
    EXPECT_TRUE(dst.PaddingIs(0x5A));
    EXPECT_EQ(dst.at(0, 0), 0x5A);
  }
  uint8_t dst[3] = {1, 2, 3};
  const uint8_t src[3] = {};
  EXPECT_EQ(KV_LutApplyMix(dst, 3, 8, 3, src, 3, 8, 3, nullptr, 1, 1), KV_ERR_ARGUMENT);

  // Format fields changed after the tables were made: the 4096-entry tables
  // must not be read as 65536-entry ones.
  SKvLut lut;
  ASSERT_EQ(KV_LutAlloc(&lut, 12, 3, 8, 3), KV_OK);
  lut.uiSrcBpc = 16;
  const uint16_t wide[3] = {65535, 65535, 65535};
  EXPECT_EQ(KV_LutApplyMix(dst, 3, 8, 3, wide, 3, 16, 6, &lut, 1, 1), KV_ERR_ARGUMENT);
  EXPECT_EQ(dst[0], 1);
}

// Each row of the selection: the dispatcher gives exactly what the named
// kernel of its row gives, for every component count, both source depths
// and 16-bit output.
TEST(LutApplyMix, EverySelectionRowMatchesItsKernel) {
  for (uint32_t n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    SKvLut lut8, lut12, lut16out;
    ASSERT_TRUE(kvtest::MakeDisplayLut(lut8, 8, n, 8, 255, n));
    ASSERT_TRUE(kvtest::MakeDisplayLut(lut12, 12, n, 8, 255, n + 10));
    ASSERT_TRUE(kvtest::MakeDisplayLut(lut16out, 12, n, 12, 4095, n + 20));
    lut12.aCompMask.Reset(1);  // one hidden component where there are several
    const uint64_t visible = n == 1 ? 1 : ((uint64_t{1} << n) - 1) & ~uint64_t{2};
    const uint8_t under[4] = {1, 2, 3, 0};
    ASSERT_EQ(KV_LutCopyUnderExpColor(&lut12, under, 8), KV_OK);

    const Plane<uint8_t> bytes = Noise<uint8_t>(33, 3, n, 8, n);
    const Plane<uint16_t> words = Noise<uint16_t>(33, 3, n, 16, n);  // high bits set too
    Plane<uint8_t> got(33, 3, 3), want(33, 3, 3);
    Plane<uint16_t> got16(33, 3, 3), want16(33, 3, 3);

    ASSERT_EQ(Mix(got, 8, bytes, 8, &lut8, 99), KV_OK);
    const uint64_t all = ~uint64_t{0};
    if (n == 1) {
      KV_LutRGB8FromU8x1(want.data(), want.rowBytes(), bytes.data(), bytes.rowBytes(),
                         static_cast<const uint8_t* const*>(lut8.pLut), 33, 99);
    } else {
      KV_LutRGB8FromU8xN(want.data(), want.rowBytes(), bytes.data(), n, bytes.rowBytes(),
                         Tables8(lut8), &all, 33, 99);
    }
    EXPECT_TRUE(std::memcmp(got.data(), want.data(), got.rowBytes() * 3) == 0) << "byte source";

    ASSERT_EQ(Mix(got, 8, words, 12, &lut12, 99), KV_OK);
    if (n == 1) {
      KV_LutRGB8FromU16x1Under(want.data(), want.rowBytes(), words.data(), 12, words.rowBytes(),
                               static_cast<const uint8_t* const*>(lut12.pLut), under, 33, 99);
    } else {
      KV_LutRGB8FromU16xNUnder(want.data(), want.rowBytes(), words.data(), 12, words.rowBytes(), n,
                               Tables8(lut12), &visible, under, 33, 99);
    }
    EXPECT_TRUE(std::memcmp(got.data(), want.data(), got.rowBytes() * 3) == 0) << "word source";

    ASSERT_EQ(Mix(got16, 12, words, 12, &lut16out, 99), KV_OK);
    const auto t16 = static_cast<const uint16_t* const* const*>(lut16out.pLut);
    if (n == 1) {
      KV_LutRGB16FromU16x1(want16.data(), want16.rowBytes(), words.data(), words.rowBytes(), 12,
                           static_cast<const uint16_t* const*>(lut16out.pLut), 33, 99);
    } else if (n <= 6) {
      const auto kernel = n == 2   ? KV_LutRGB16FromU16x2
                          : n == 3 ? KV_LutRGB16FromU16x3
                          : n == 4 ? KV_LutRGB16FromU16x4
                          : n == 5 ? KV_LutRGB16FromU16x5
                                   : KV_LutRGB16FromU16x6;
      kernel(want16.data(), want16.rowBytes(), words.data(), words.rowBytes(), 12, t16, &all, 33,
             99);
    } else {
      KV_LutRGB16FromU16xN(want16.data(), want16.rowBytes(), words.data(), n, words.rowBytes(), 12,
                           t16, &all, 33, 99);
    }
    EXPECT_TRUE(std::memcmp(got16.data(), want16.data(), got16.rowBytes() * 3) == 0) << "RGB16";
  }
}

// Colour-mixing parameters route byte output to the mixing kernels, even
// with exposure colours; word output ignores them.
TEST(LutApplyMix, MixingParametersSelectTheMixingKernels) {
  SKvLut lut;
  ASSERT_TRUE(kvtest::MakeDisplayLut(lut, 12, 4, 8, 0, 3));  // tables all black
  SKvParam* p = KV_LutAllocCompParam(&lut);
  ASSERT_NE(p, nullptr);
  for (uint32_t c = 0; c < 4; ++c) p[c] = SKvParam{0.0, 1.0, 1.0, 0x00FFFFFFu};
  const uint8_t over[4] = {9, 9, 9, 0};
  ASSERT_EQ(KV_LutCopyOverExpColor(&lut, over, 8), KV_OK);
  const Plane<uint16_t> src = Noise<uint16_t>(16, 2, 4, 10, 4);
  Plane<uint8_t> got(16, 2, 3), want(16, 2, 3);
  ASSERT_EQ(Mix(got, 8, src, 12, &lut, 32), KV_OK);
  ASSERT_EQ(KV_ColorMixToRGB16(want.data(), want.rowBytes(), src.data(), 12, src.rowBytes(), 4,
                               &lut, 16, 32),
            KV_OK);
  EXPECT_TRUE(std::memcmp(got.data(), want.data(), got.rowBytes() * 2) == 0);
  EXPECT_NE(got.at(5, 1, 0), 0);

  SKvLut wide;
  ASSERT_TRUE(kvtest::MakeDisplayLut(wide, 12, 4, 12, 0, 3));
  ASSERT_NE(KV_LutAllocCompParam(&wide), nullptr);
  Plane<uint16_t> got16(16, 2, 3, 3, 0x1234);
  ASSERT_EQ(Mix(got16, 12, src, 12, &wide, 32), KV_OK);
  EXPECT_EQ(got16.at(5, 1, 0), 0);  // the black tables, not the mix
}

// Rows: pixelCount / width whole rows; the rest of the pixels untouched.
TEST(LutApplyMix, ConvertsWholeRowsOnly) {
  SKvLut lut;
  ASSERT_TRUE(kvtest::MakeDisplayLut(lut, 8, 2, 8, 255, 8));
  const Plane<uint8_t> src = Noise<uint8_t>(5, 3, 2, 8, 8);
  Plane<uint8_t> dst(5, 3, 3, 0, 0x77);
  ASSERT_EQ(Mix(dst, 8, src, 8, &lut, 4), KV_OK);
  EXPECT_EQ(dst.at(0, 0), 0x77);
  ASSERT_EQ(Mix(dst, 8, src, 8, &lut, 11), KV_OK);
  EXPECT_NE(dst.at(4, 1, 2), 0x77);
  EXPECT_EQ(dst.at(0, 2), 0x77);
  EXPECT_EQ(KV_LutApplyMix(dst.data(), 3, 8, 15, src.data(), 2, 8, 10, &lut, 0, 15), KV_OK);
}

// A component mask shorter than the component count hides the components
// past it (it is not read beyond its size), and the LUT is left as it was.
TEST(LutApplyMix, ShortMaskHidesTheComponentsPastIt) {
  SKvLut lut;
  ASSERT_TRUE(kvtest::MakeDisplayLut(lut, 12, 4, 8, 255, 9));
  ASSERT_EQ(lut.aCompMask.SetSize(2), KV_OK);
  const Plane<uint16_t> src = Noise<uint16_t>(9, 2, 4, 12, 9);
  Plane<uint8_t> got(9, 2, 3), want(9, 2, 3);
  ASSERT_EQ(Mix(got, 8, src, 12, &lut, 18), KV_OK);
  const uint64_t firstTwo = 3;
  KV_LutRGB8FromU16x4(want.data(), want.rowBytes(), src.data(), 12, src.rowBytes(), Tables8(lut),
                      &firstTwo, 9, 18);
  EXPECT_TRUE(std::memcmp(got.data(), want.data(), got.rowBytes() * 2) == 0);
  EXPECT_EQ(lut.aCompMask.GetSize(), 2u);
}

// Byte sources with fewer significant bits than 8 are masked to them before
// indexing their 2^bits-entry tables.
TEST(LutApplyMix, NarrowByteSourcesStayInsideTheirTables) {
  SKvLut lut;
  ASSERT_TRUE(kvtest::MakeDisplayLut(lut, 6, 3, 8, 255, 6));
  const uint8_t src[3] = {255, 64 + 5, 63};
  uint8_t dst[3];
  ASSERT_EQ(KV_LutApplyMix(dst, 3, 8, 3, src, 3, 6, 3, &lut, 1, 1), KV_OK);
  uint8_t want = kvtest::LutEntry(lut, 0, 63, 0);
  want = g_aScreenBlend[want][kvtest::LutEntry(lut, 1, 5, 0)];
  want = g_aScreenBlend[want][kvtest::LutEntry(lut, 2, 63, 0)];
  EXPECT_EQ(dst[0], want);
}

// The LUT is only read: two threads may convert through one LUT whose mask
// is held as a progression.
TEST(LutApplyMix, TwoThreadsShareOneLut) {
  SKvLut lut;
  ASSERT_TRUE(kvtest::MakeDisplayLut(lut, 12, 5, 8, 255, 12));
  ASSERT_EQ(lut.aCompMask.SetRange(0, 4, 2), KV_OK);
  const Plane<uint16_t> src = Noise<uint16_t>(64, 16, 5, 12, 12);
  Plane<uint8_t> a(64, 16, 3), b(64, 16, 3);
  std::thread t([&] { EXPECT_EQ(Mix(a, 8, src, 12, &lut, 64 * 16), KV_OK); });
  EXPECT_EQ(Mix(b, 8, src, 12, &lut, 64 * 16), KV_OK);
  t.join();
  EXPECT_TRUE(std::memcmp(a.data(), b.data(), a.rowBytes() * 16) == 0);
  EXPECT_TRUE(lut.aCompMask.HasStep());
}

// 200 components (more than the 192 of the LUT records): every one of them
// shown folds in order, and none is read from a short array.
TEST(LutApplyMix, TwoHundredComponents) {
  const uint32_t n = 200;
  SKvLut lut;
  ASSERT_TRUE(kvtest::MakeDisplayLut(lut, 8, n, 8, 40, 200));
  ASSERT_EQ(lut.aCompMask.SetSize(n), KV_OK);
  ASSERT_EQ(lut.aCompMask.SetRange(0, n - 1, 1), KV_OK);
  const Plane<uint8_t> src = Noise<uint8_t>(3, 2, n, 8, 200);
  Plane<uint8_t> dst(3, 2, 3);
  ASSERT_EQ(Mix(dst, 8, src, 8, &lut, 6), KV_OK);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x)
      for (uint32_t k = 0; k < 3; ++k) {
        uint32_t acc = 0;
        for (uint32_t c = 0; c < n; ++c)
          acc = g_aScreenBlend[acc][kvtest::LutEntry(lut, c, src.at(x, y, c), k)];
        EXPECT_EQ(dst.at(x, y, k), acc);
      }
}

// Planes with more pixels than their tables hold entries fold entries built
// for the call, eight pixels at a time: the bytes are those of the display
// kernels (which fold a chunk at a time), with widths that leave pixels past
// the last eight, a hidden component, exposure colours and samples with bits
// above the depth.
TEST(LutApplyMix, LargePlanesMatchTheDisplayKernels) {
  struct Case {
    uint32_t bits, comps, width, rows;
    bool exposure;
  };
  const Case cases[] = {{8, 3, 203, 12, false},  {8, 7, 101, 40, true},
                        {12, 4, 203, 90, false}, {12, 4, 203, 90, true},
                        {12, 7, 205, 130, true}, {16, 2, 131, 1001, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.comps << " components");
    SKvLut lut;
    ASSERT_TRUE(kvtest::MakeDisplayLut(lut, c.bits, c.comps, 8, 255, c.comps + c.bits));
    uint64_t visible = (uint64_t{1} << c.comps) - 1;
    if (c.comps > 4) {
      lut.aCompMask.Reset(2);
      visible &= ~uint64_t{4};
    }
    const uint8_t overRecord[4] = {7, 8, 9, 0}, underRecord[4] = {1, 2, 3, 1};
    const uint8_t* over = c.exposure ? overRecord : nullptr;
    const uint8_t* under = c.exposure ? underRecord : nullptr;
    if (c.exposure) {
      ASSERT_EQ(KV_LutCopyOverExpColor(&lut, overRecord, 8), KV_OK);
      ASSERT_EQ(KV_LutCopyUnderExpColor(&lut, underRecord, 8), KV_OK);
    }
    const uint32_t pixels = c.width * c.rows, top = (1u << c.bits) - 1;
    Plane<uint8_t> got(c.width, c.rows, 3), want(c.width, c.rows, 3);
    if (c.bits == 8) {
      Plane<uint8_t> src = Noise<uint8_t>(c.width, c.rows, c.comps, 8, c.comps);
      src.at(9, 1, c.comps - 1) = 0;
      src.at(c.width - 1, 2, 0) = static_cast<uint8_t>(top);
      ASSERT_EQ(Mix(got, 8, src, 8, &lut, pixels), KV_OK);
      ASSERT_EQ(KV_LutRGB8FromU8xNExposure(want.data(), want.rowBytes(), src.data(), c.comps,
                                           src.rowBytes(), Tables8(lut), &visible, over, under,
                                           c.width, pixels),
                KV_OK);
    } else {
      Plane<uint16_t> src = Noise<uint16_t>(c.width, c.rows, c.comps, 16, c.comps);
      src.at(9, 1, c.comps - 1) = 0;
      src.at(c.width - 1, 2, 0) = static_cast<uint16_t>(top);
      ASSERT_EQ(Mix(got, 8, src, c.bits, &lut, pixels), KV_OK);
      ASSERT_EQ(KV_LutRGB8FromU16xNExposure(want.data(), want.rowBytes(), src.data(), c.bits,
                                            src.rowBytes(), c.comps, Tables8(lut), &visible, over,
                                            under, c.width, pixels),
                KV_OK);
    }
    EXPECT_TRUE(std::memcmp(got.data(), want.data(), size_t{got.rowBytes()} * c.rows) == 0);
  }
}
