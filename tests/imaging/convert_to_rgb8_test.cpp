#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pixel_dispatch.h"
#include "lut/display_lut_build.h"
#include "lut/lut.h"
#include "lut/lut_param.h"
#include "lut/range_mask.h"
#include "lut/row_bands.h"
#include "lut/screen_blend.h"
#include "support/display_luts.h"
#include "support/test_planes.h"

using kvtest::Plane;

namespace {

// Fills component c's entries so that it shows in channel c % 3 at the
// value's top 8 bits (the other channels 0).
void ChannelRamps(SKvLut& lut, uint32_t bits, uint32_t comps) {
  ASSERT_TRUE(kvtest::MakeDisplayLut(lut, bits, comps, 8, 0, 1));
  for (uint32_t c = 0; c < comps; ++c)
    for (uint32_t v = 0; v < (1u << bits); ++v)
      kvtest::SetLutEntry(lut, c, v, c % 3, v >> (bits - 8));
}

template <class T>
Plane<T> Ramp(uint32_t width, uint32_t rows, uint32_t comps, uint32_t bits) {
  Plane<T> p(width, rows, comps);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t i = 0; i < width * comps; ++i)
      p.at(0, y, i) = static_cast<T>((y * 977 + i * 131) & ((1u << bits) - 1));
  return p;
}

template <class T>
int Convert(Plane<uint8_t>& dst, const Plane<T>& src, uint32_t bits, const SKvLut* lut) {
  return KV_ConvertToRGB8(dst.data(), dst.rowBytes(), src.data(), src.comps(), bits, src.rowBytes(),
                          src.width(), src.width() * src.rows(), lut);
}

}  // namespace

// Without a LUT: grey is expanded (deeper samples narrowed by shifting),
// three components copied or narrowed; 2 or 4 components are refused.
TEST(ConvertToRGB8, WithoutLutGivesTheExpectedBytes) {
  for (uint32_t bits : {8u, 12u, 16u}) {
    SCOPED_TRACE(bits);
    for (uint32_t comps : {1u, 3u}) {
      Plane<uint8_t> dst(7, 3, 3, 3, 0xEE);
      int rc;
      std::vector<uint32_t> src;
      if (bits == 8) {
        const auto p = Ramp<uint8_t>(7, 3, comps, 8);
        rc = Convert(dst, p, 8, nullptr);
        for (uint32_t y = 0; y < 3; ++y)
          for (uint32_t x = 0; x < 7; ++x)
            for (uint32_t k = 0; k < 3; ++k)
              ASSERT_EQ(dst.at(x, y, k), p.at(x, y, comps == 1 ? 0 : k));
      } else {
        const auto p = Ramp<uint16_t>(7, 3, comps, bits);
        rc = Convert(dst, p, bits, nullptr);
        for (uint32_t y = 0; y < 3; ++y)
          for (uint32_t x = 0; x < 7; ++x)
            for (uint32_t k = 0; k < 3; ++k)
              ASSERT_EQ(dst.at(x, y, k), p.at(x, y, comps == 1 ? 0 : k) >> (bits - 8));
      }
      EXPECT_EQ(rc, KV_OK);
      EXPECT_TRUE(dst.PaddingIs(0xEE));
    }
    Plane<uint8_t> dst(7, 3, 3);
    EXPECT_EQ(Convert(dst, Ramp<uint16_t>(7, 3, 4, 12), 12, nullptr), KV_ERR_ARGUMENT);
    EXPECT_EQ(Convert(dst, Ramp<uint16_t>(7, 3, 2, 12), 12, nullptr), KV_ERR_ARGUMENT);
  }
}

// With a LUT: a 4-channel plane of 8, 12 and 16 bits gives the screen fold
// of its channel ramps, exactly; a grey plane goes through its one table.
TEST(ConvertToRGB8, WithLutGivesTheExpectedBytes) {
  for (uint32_t bits : {8u, 12u, 16u}) {
    SCOPED_TRACE(bits);
    SKvLut lut;
    ChannelRamps(lut, bits, 4);
    Plane<uint8_t> dst(9, 2, 3, 3, 0xEE);
    std::vector<uint32_t> samples;
    if (bits == 8) {
      const auto p = Ramp<uint8_t>(9, 2, 4, bits);
      ASSERT_EQ(Convert(dst, p, bits, &lut), KV_OK);
      for (uint32_t i = 0; i < 9 * 2 * 4; ++i) samples.push_back(p.at(i / 4 % 9, i / 36, i % 4));
    } else {
      const auto p = Ramp<uint16_t>(9, 2, 4, bits);
      ASSERT_EQ(Convert(dst, p, bits, &lut), KV_OK);
      for (uint32_t i = 0; i < 9 * 2 * 4; ++i) samples.push_back(p.at(i / 4 % 9, i / 36, i % 4));
    }
    for (uint32_t px = 0; px < 18; ++px) {
      const uint32_t* s = &samples[px * 4];
      const uint32_t shift = bits - 8;
      // blue: components 0 and 3 folded; green: 1; red: 2.
      const uint32_t blue = g_aScreenBlend[s[0] >> shift][s[3] >> shift];
      EXPECT_EQ(dst.at(px % 9, px / 9, 0), blue);
      EXPECT_EQ(dst.at(px % 9, px / 9, 1), s[1] >> shift);
      EXPECT_EQ(dst.at(px % 9, px / 9, 2), s[2] >> shift);
    }
    EXPECT_TRUE(dst.PaddingIs(0xEE));
  }

  SKvLut grey;
  ASSERT_EQ(KV_LutAlloc(&grey, 12, 1, 8, 3), KV_OK);
  for (uint32_t v = 0; v < 4096; ++v)
    for (uint32_t k = 0; k < 3; ++k) kvtest::SetLutEntry(grey, 0, v, k, (v >> 4) ^ k);
  const uint16_t src[2] = {0xF123, 4095};  // file data above the 12 bits
  uint8_t dst[6];
  ASSERT_EQ(KV_ConvertToRGB8(dst, 6, src, 1, 12, 4, 2, 2, &grey), KV_OK);
  EXPECT_EQ(dst[0], 0x12);
  EXPECT_EQ(dst[5], 0xFF ^ 2);
}

// An RGB plane with its own display LUT (one table of three values, each
// component's curve in its value, as the RGB build makes it) goes through
// the LUT kernels between its depth and 8 bits: every byte is its
// component's entry, also for samples with bits above their depth.
TEST(ConvertToRGB8, RgbPlanesThroughTheirDisplayLut) {
  SKvLutParam p;
  p.SetCompMaxSrc(0, 0.6);
  p.SetCompMinSrc(1, 0.2);
  p.SetCompGammaSrc(2, 0.5);
  const CKvRangeMask all(3, 0, 2, 1);
  for (uint32_t bits : {8u, 10u, 12u, 16u}) {
    SCOPED_TRACE(bits);
    SKvLut lut;
    ASSERT_EQ(KV_LutBuildRGB(&lut, &p, bits, nullptr, &all, true), KV_OK);
    ASSERT_EQ(lut.uiSrcComp, 1u);
    ASSERT_EQ(lut.uiDstComp, 3u);
    Plane<uint8_t> dst(11, 3, 3, 3, 0xEE);
    const uint32_t mask = (1u << bits) - 1;
    std::vector<uint32_t> samples;
    if (bits == 8) {
      const auto src = Ramp<uint8_t>(11, 3, 3, 8);
      ASSERT_EQ(Convert(dst, src, bits, &lut), KV_OK);
      for (uint32_t i = 0; i < 11 * 3 * 3; ++i) samples.push_back(src.at(i / 3 % 11, i / 33, i % 3));
    } else {
      auto src = Ramp<uint16_t>(11, 3, 3, bits);
      if (bits < 16) src.at(4, 1, 2) |= uint16_t(1u << bits);  // a bit above the depth
      ASSERT_EQ(Convert(dst, src, bits, &lut), KV_OK);
      for (uint32_t i = 0; i < 11 * 3 * 3; ++i) samples.push_back(src.at(i / 3 % 11, i / 33, i % 3));
    }
    for (uint32_t i = 0; i < 11 * 3 * 3; ++i)
      ASSERT_EQ(dst.at(i / 3 % 11, i / 33, i % 3), kvtest::LutEntry(lut, 0, samples[i] & mask, i % 3))
          << i;
    EXPECT_TRUE(dst.PaddingIs(0xEE));
  }
}

// The visible components decide the path: none gives black, one is shown
// alone through its own table, indices past the plane's components count as
// hidden; a LUT for 16-bit output is refused.
TEST(ConvertToRGB8, VisibleComponentsChooseThePath) {
  SKvLut lut;
  ChannelRamps(lut, 12, 3);
  const auto src = Ramp<uint16_t>(5, 2, 3, 12);
  Plane<uint8_t> dst(5, 2, 3, 3, 0xEE);

  lut.aCompMask.Clear();
  ASSERT_EQ(Convert(dst, src, 12, &lut), KV_OK);
  EXPECT_EQ(dst.at(4, 1, 2), 0);
  EXPECT_TRUE(dst.PaddingIs(0xEE));

  lut.aCompMask.Set(1, true);
  ASSERT_EQ(Convert(dst, src, 12, &lut), KV_OK);
  EXPECT_EQ(dst.at(3, 1, 1), src.at(3, 1, 1) >> 4);
  EXPECT_EQ(dst.at(3, 1, 0), 0);

  lut.aCompMask.Clear();
  lut.aCompMask.Set(40, true);  // no such component in a 3-component plane
  std::memset(dst.data(), 0x33, 5 * 3);
  ASSERT_EQ(Convert(dst, src, 12, &lut), KV_OK);
  EXPECT_EQ(dst.at(0, 0, 0), 0);

  SKvLut wide;
  ASSERT_TRUE(kvtest::MakeDisplayLut(wide, 12, 3, 16, 0, 1));
  EXPECT_EQ(Convert(dst, src, 12, &wide), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_ConvertToRGB8(dst.data(), 15, src.data(), 3, 12, 30, 0, 10, &lut), KV_OK);
}

// Every dispatcher returns 0 for an empty region before looking at anything
// else, and -2 for a depth it does not serve.
TEST(PixelDispatch, EmptyRegionsAndUnservedDepths) {
  using Call = int (*)(uint32_t width, uint32_t count, uint32_t bits, void* buf);
  const Call calls[] = {
      [](uint32_t w, uint32_t n, uint32_t b, void* p) {
        return KV_FillPixels(p, 1, static_cast<int32_t>(b), 64, p, w, n);
      },
      [](uint32_t w, uint32_t n, uint32_t b, void* p) {
        return KV_SetComponent(p, 1, b, 64, 0, 1, w, n);
      },
      [](uint32_t w, uint32_t n, uint32_t b, void* p) {
        return KV_CopyComponent(p, 1, 64, 0, p, 1, 64, 0, b, w, n);
      },
      [](uint32_t w, uint32_t n, uint32_t b, void* p) {
        return KV_ExpandGray(p, 3, 64, p, 64, b, w, n);
      },
      [](uint32_t w, uint32_t n, uint32_t b, void* p) {
        return KV_ReduceToGray(p, 64, p, 3, 64, nullptr, b, w, n);
      },
      [](uint32_t w, uint32_t n, uint32_t b, void* p) {
        return KV_ConvertBits(p, b, 64, p, 12, 64, 1, w, n);
      },
      [](uint32_t w, uint32_t n, uint32_t b, void* p) {
        return KV_AndPixels(p, 64, 1, 1, b, w, n);
      },
      [](uint32_t w, uint32_t n, uint32_t b, void* p) {
        const double k[1] = {2};
        return KV_MultiplyByConst(p, 64, p, 64, k, 1, b, w, n);
      },
      [](uint32_t w, uint32_t n, uint32_t b, void* p) {
        const int32_t k[1] = {2};
        return KV_AddConst(p, 64, p, 64, k, 1, b, w, n);
      },
      [](uint32_t w, uint32_t n, uint32_t b, void* p) {
        return KV_PaintBinary(p, 1, b, 1, 64, static_cast<uint8_t*>(p), 0, 8, w, n, 0);
      },
      [](uint32_t w, uint32_t n, uint32_t b, void* p) {
        return KV_LutApply(p, 64, p, 64, nullptr, 1, b, w, n);
      },
      [](uint32_t w, uint32_t n, uint32_t b, void* p) {
        return KV_LutApplyMono(p, 3, b, 64, p, b, 64, nullptr, w, n);
      },
  };
  alignas(8) uint8_t buf[256] = {};
  for (const Call call : calls) {
    EXPECT_EQ(call(0, 10, 40, nullptr), KV_OK);
    EXPECT_EQ(call(4, 0, 40, nullptr), KV_OK);
    EXPECT_EQ(call(4, 4, 40, buf), KV_ERR_NOT_SUPPORTED);
  }
}

// Tables are checked against the request: an 8-bit LUT applied to 12-bit
// samples is refused, and a 12-bit flat table used for 16-bit words masks
// them to its 12 bits.
TEST(PixelDispatch, LutTablesAreNeverReadPastTheirEnd) {
  SKvLut lut8;
  ASSERT_EQ(KV_LutAlloc(&lut8, 8, 1, 8, 1), KV_OK);
  uint16_t words[4] = {4095, 4095, 4095, 4095};
  uint16_t out[4];
  EXPECT_EQ(KV_LutApply(out, 8, words, 8, &lut8, 1, 12, 4, 4), KV_ERR_NOT_SUPPORTED);

  SKvLut lut12;
  ASSERT_EQ(KV_LutAlloc(&lut12, 12, 1, 16, 1), KV_OK);
  static_cast<uint16_t*>(lut12.pLut)[4095] = 77;
  words[0] = 0xFFFF;
  ASSERT_EQ(KV_LutApplyMono(out, 1, 16, 8, words, 12, 8, &lut12, 4, 4), KV_OK);
  EXPECT_EQ(out[0], 77);

  lut12.uiSrcBpc = 16;  // fields no longer describe the tables
  EXPECT_EQ(KV_LutApplyMono(out, 1, 16, 8, words, 16, 8, &lut12, 4, 4), KV_ERR_ARGUMENT);
}

// The colour of KV_PaintBinary is 8 bytes: a pixel of more storage is
// refused instead of read past it.
TEST(PixelDispatch, PaintBinaryColourFitsItsEightBytes) {
  uint8_t dst[16] = {};
  const uint8_t mask[1] = {0xFF};
  EXPECT_EQ(KV_PaintBinary(dst, 9, 8, 0x0807060504030201ull, 16, mask, 0, 1, 1, 1, 0),
            KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_PaintBinary(dst, 5, 12, 1, 16, mask, 0, 1, 1, 1, 0), KV_ERR_ARGUMENT);
  ASSERT_EQ(KV_PaintBinary(dst, 4, 12, 0x0004000300020001ull, 16, mask, 0, 1, 1, 1, 0), KV_OK);
  EXPECT_EQ(dst[6], 4);
}

// One shown component gives the bytes of the one-component path, exposure
// colours (one of them flagged) included, whichever kernels render it.
TEST(ConvertToRGB8, OneShownComponentMatchesTheOneComponentPath) {
  for (uint32_t comps : {1u, 4u}) {
    SKvLut lut;
    ASSERT_TRUE(kvtest::MakeDisplayLut(lut, 12, comps, 8, 255, comps));
    const uint8_t over[4] = {1, 2, 3, 1}, under[4] = {4, 5, 6, 0};
    ASSERT_EQ(KV_LutCopyOverExpColor(&lut, over, 8), KV_OK);
    ASSERT_EQ(KV_LutCopyUnderExpColor(&lut, under, 8), KV_OK);
    const uint32_t shown = comps - 1;
    if (comps > 1) {
      lut.aCompMask.Clear();
      lut.aCompMask.Set(shown, true);
    }
    Plane<uint16_t> src(300, 240, comps);  // large enough to be banded
    src.Randomize(16, 3);
    src.at(5, 5, shown) = 0;
    src.at(6, 5, shown) = 4095;
    Plane<uint8_t> got(300, 240, 3), want(300, 240, 3);
    ASSERT_EQ(Convert(got, src, 12, &lut), KV_OK);
    ASSERT_EQ(KV_LutApplyOneComp(want.data(), 3, 8, want.rowBytes(), src.data(), comps, 12,
                                 src.rowBytes(), shown, &lut, 300, 300 * 240),
              KV_OK);
    EXPECT_TRUE(std::memcmp(got.data(), want.data(), size_t{got.rowBytes()} * 240) == 0) << comps;
    EXPECT_EQ(got.at(5, 5, 0), 4);
  }
}

namespace {

// The four-byte conversions against the three-byte one on the same plane:
// red, green, blue (RGBA) or blue, green, red (BGRA, the viewer's pixels)
// from the three bytes, alpha 255, padding untouched, and the same result,
// on one thread and on many.
template <class T>
void ExpectRGBAOfRGB(const Plane<T>& src, uint32_t bits, const SKvLut* lut) {
  Plane<uint8_t> three(src.width(), src.rows(), 3, 3, 0xEE);
  const int rc = Convert(three, src, bits, lut);
  struct Entry {
    decltype(&KV_ConvertToRGBA8) convert;
    int red;  // byte of red in a pixel
  };
  for (const Entry& e : {Entry{&KV_ConvertToRGBA8, 0}, Entry{&KV_ConvertToBGRA8, 2}}) {
    SCOPED_TRACE(e.red);
    for (uint32_t threads : {1u, 0u}) {
      SCOPED_TRACE(threads);
      kv::detail::SetMixThreadLimit(threads);
      Plane<uint8_t> four(src.width(), src.rows(), 4, 5, 0xEE);
      const int rc4 = e.convert(four.data(), four.rowBytes(), src.data(), src.comps(), bits,
                                src.rowBytes(), src.width(), src.pixels(), lut);
      kv::detail::SetMixThreadLimit(0);
      ASSERT_EQ(rc4, rc);
      if (rc != KV_OK) continue;
      for (uint32_t y = 0; y < src.rows(); ++y)
        for (uint32_t x = 0; x < src.width(); ++x) {
          ASSERT_EQ(four.at(x, y, uint32_t(e.red)), three.at(x, y, 2)) << x << "," << y;
          ASSERT_EQ(four.at(x, y, 1), three.at(x, y, 1));
          ASSERT_EQ(four.at(x, y, uint32_t(2 - e.red)), three.at(x, y, 0));
          ASSERT_EQ(four.at(x, y, 3), 255);
        }
      EXPECT_TRUE(four.PaddingIs(0xEE));
    }
  }
}

}  // namespace

// Every route of the three-byte conversion gives the same colours as four
// bytes: the table kernels (several components shown, one shown, with
// exposure colours) write them directly, the other routes (no LUT, one
// source component, colour mixing, nothing shown, refusals) are widened in
// bands. Planes of 130 x 600 pixels take several bands.
TEST(ConvertToRGBA8, GivesTheColoursOfTheThreeByteConversion) {
  const auto four = Ramp<uint16_t>(130, 600, 4, 12);
  SKvLut lut;
  ChannelRamps(lut, 12, 4);
  ExpectRGBAOfRGB(four, 12, &lut);
  const uint32_t over = 0x0000FF, under = 0x00FF00;
  KV_LutSetOverExpColor(&lut, &over);
  KV_LutSetUnderExpColor(&lut, &under);
  ExpectRGBAOfRGB(four, 12, &lut);
  // Planes too small to pay for four-byte tables of every component
  // (7800 pixels) or for any table search (200 pixels) widen the entries
  // as they gather them.
  ExpectRGBAOfRGB(Ramp<uint16_t>(130, 60, 4, 12), 12, &lut);
  ExpectRGBAOfRGB(Ramp<uint16_t>(20, 10, 4, 12), 12, &lut);
  lut.aCompMask.Clear();
  lut.aCompMask.Set(2, true);
  ExpectRGBAOfRGB(four, 12, &lut);
  lut.aCompMask.Clear();
  ExpectRGBAOfRGB(four, 12, &lut);

  // A component count the kernels take at run time.
  SKvLut seven;
  ChannelRamps(seven, 12, 7);
  ExpectRGBAOfRGB(Ramp<uint16_t>(130, 600, 7, 12), 12, &seven);

  const auto bytes = Ramp<uint8_t>(130, 600, 3, 8);
  SKvLut bytesLut;
  ChannelRamps(bytesLut, 8, 3);
  ExpectRGBAOfRGB(bytes, 8, &bytesLut);
  ExpectRGBAOfRGB(bytes, 8, nullptr);
  ExpectRGBAOfRGB(Ramp<uint16_t>(130, 600, 1, 16), 16, nullptr);

  SKvLut mix;
  ASSERT_EQ(KV_LutAlloc(&mix, 12, 4, 8, 3), KV_OK);
  SKvParam* p = KV_LutAllocCompParam(&mix);
  for (uint32_t c = 0; c < 4; ++c) p[c] = SKvParam{0.0, 1.0, 0.8, 0x00FF8040u >> (4 * c)};
  ExpectRGBAOfRGB(four, 12, &mix);

  SKvLut wide;
  ASSERT_TRUE(kvtest::MakeDisplayLut(wide, 12, 4, 16, 0, 1));
  ExpectRGBAOfRGB(four, 12, &wide);  // refused alike
  ExpectRGBAOfRGB(Ramp<uint16_t>(9, 4, 2, 12), 12, nullptr);
}

// Destination rows too short for four bytes a pixel, or overlapping, are
// refused before anything is written.
TEST(ConvertToRGBA8, RowsThatCannotHoldFourBytesAreRefused) {
  SKvLut lut;
  ChannelRamps(lut, 12, 4);
  const auto src = Ramp<uint16_t>(8, 4, 4, 12);
  std::vector<uint8_t> dst(8 * 4 * 4, 0x11);
  for (auto convert : {&KV_ConvertToRGBA8, &KV_ConvertToBGRA8}) {
    for (const SKvLut* l :
         {static_cast<const SKvLut*>(&lut), static_cast<const SKvLut*>(nullptr)}) {
      EXPECT_EQ(convert(dst.data(), 8 * 3, src.data(), 4, 12, src.rowBytes(), 8, 32, l),
                KV_ERR_ARGUMENT);
      EXPECT_EQ(dst[0], 0x11);
    }
    EXPECT_EQ(convert(dst.data(), 32, nullptr, 4, 12, src.rowBytes(), 8, 32, &lut),
              KV_ERR_ARGUMENT);
  }
}
