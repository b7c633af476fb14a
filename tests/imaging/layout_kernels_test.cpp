/*
 * Checks the sample-layout kernels from layout_kernels.h: component fill, set and copy, grey
 * expansion and reduction, depth conversion, shifts and casts, RGB/RGBA repacking, comparison,
 * pixel replacement, label-masked copies, linear mapping of 32-bit samples and row combining
 * through a lookup table. Kernels<T> binds the 8- and 16-bit member of each family under one name,
 * so the typed tests run at both widths; the LayoutKernels8 tests call kernels by name with
 * hand-worked values. Each test calls a kernel with a row width and a total pixel count and
 * compares every sample with a value computed in the test, usually also requiring unchanged
 * padding. The last test covers argument checks that must refuse before anything is written.
 */
#include "imaging/layout_kernels.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/result_codes.h"
#include "support/test_planes.h"

using kvtest::Plane;

namespace {

// The 8- and 16-bit members of each kernel family, so one typed test covers
// both depths.
template <class T>
struct Kernels;
// The 8-bit bindings. kBits is the full depth passed to Randomize and to the label-copy kernels.
// Each constexpr auto member is a function pointer, so K::Fill(...) calls KV_FillPixels8 directly.
template <>
struct Kernels<uint8_t> {
  static constexpr uint32_t kBits = 8;
  static constexpr auto Fill = KV_FillPixels8;
  static constexpr auto Set = KV_SetComponent8;
  static constexpr auto Copy = KV_CopyComponent8;
  static constexpr auto GrayRGB = KV_GrayToRGB8;
  static constexpr auto GrayRGBA = KV_GrayToRGBA8;
  static constexpr auto GrayComp = KV_GrayToComp8;
  static constexpr auto RGBGray = KV_RGBToGray8;
  static constexpr auto RGBAGray = KV_RGBAToGray8;
  static constexpr auto CompGray = KV_CompToGray8;
  static constexpr auto ToRGB = KV_RGBAToRGB8;
  static constexpr auto ToRGBA = KV_RGBToRGBA8;
  static constexpr auto CompareComp = KV_CompareComponent8;
  static constexpr auto Replace = KV_ReplacePixels8;
};
// The 16-bit bindings must name the same members as the 8-bit ones, because the typed tests use
// every member for both types.
template <>
struct Kernels<uint16_t> {
  static constexpr uint32_t kBits = 16;
  static constexpr auto Fill = KV_FillPixels16;
  static constexpr auto Set = KV_SetComponent16;
  static constexpr auto Copy = KV_CopyComponent16;
  static constexpr auto GrayRGB = KV_GrayToRGB16;
  static constexpr auto GrayRGBA = KV_GrayToRGBA16;
  static constexpr auto GrayComp = KV_GrayToComp16;
  static constexpr auto RGBGray = KV_RGBToGray16;
  static constexpr auto RGBAGray = KV_RGBAToGray16;
  static constexpr auto CompGray = KV_CompToGray16;
  static constexpr auto ToRGB = KV_RGBAToRGB16;
  static constexpr auto ToRGBA = KV_RGBToRGBA16;
  static constexpr auto CompareComp = KV_CompareComponent16;
  static constexpr auto Replace = KV_ReplacePixels16;
};

template <class T>
class LayoutKernels : public testing::Test {};
using SampleTypes = testing::Types<uint8_t, uint16_t>;
TYPED_TEST_SUITE(LayoutKernels, SampleTypes);

// Counts other than 3 and 4 exercise the comps argument with layouts that have no RGB or RGBA
// form.
const uint32_t kCompCounts[] = {1, 2, 3, 4, 5, 7};

}  // namespace

TYPED_TEST(LayoutKernels, FillSetAndCopyComponents) {
  using T = TypeParam;
  using K = Kernels<T>;
  for (uint32_t comps : kCompCounts) {
    SCOPED_TRACE(comps);
    Plane<T> p(5, 3, comps);
    std::vector<T> pixel(comps);
    for (uint32_t c = 0; c < comps; ++c) pixel[c] = static_cast<T>(100 + c);
    // Fill copies the comps samples of pixel into each pixel; width 5 and 15 pixels give three
    // rows. Components hold 100 + c, and Set then overwrites the last with 7, so a 3-component
    // pixel reads 100, 101, 7.
    ASSERT_EQ(K::Fill(p.data(), comps, p.rowBytes(), pixel.data(), 5, 15), KV_OK);
    const uint32_t last = comps - 1;
    ASSERT_EQ(K::Set(p.data(), comps, p.rowBytes(), last, T(7), 5, 15), KV_OK);
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 5; ++x)
        for (uint32_t c = 0; c < comps; ++c) ASSERT_EQ(p.at(x, y, c), c == last ? 7 : 100 + c);
    EXPECT_TRUE(p.PaddingIs(T(0xA5A5)));
    // A component index equal to comps is out of range and is refused.
    EXPECT_EQ(K::Set(p.data(), comps, p.rowBytes(), comps, T(1), 5, 15), KV_ERR_ARGUMENT);

    // Component `last` of a random source into component 0 of a 2-component
    // destination and back into every component of a comps destination.
    Plane<T> src(5, 3, comps), mid(5, 3, 2), dst(5, 3, comps);
    src.Randomize(K::kBits, comps);
    // Component last of src goes to component 1 of mid. mid's component 0 is never written and
    // must still read T(0xA5A5).
    ASSERT_EQ(
        K::Copy(mid.data(), 2, mid.rowBytes(), 1, src.data(), comps, src.rowBytes(), last, 5, 15),
        KV_OK);
    // mid's component 1 is then copied into each component of dst in turn, so every dst component
    // ends up equal to src's last.
    for (uint32_t c = 0; c < comps; ++c)
      ASSERT_EQ(
          K::Copy(dst.data(), comps, dst.rowBytes(), c, mid.data(), 2, mid.rowBytes(), 1, 5, 15),
          KV_OK);
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 5; ++x) {
        ASSERT_EQ(mid.at(x, y, 0), T(0xA5A5));
        for (uint32_t c = 0; c < comps; ++c) ASSERT_EQ(dst.at(x, y, c), src.at(x, y, last));
      }
    EXPECT_TRUE(dst.PaddingIs(T(0xA5A5)));
    // Component 2 does not exist in the 2-component mid and is refused.
    EXPECT_EQ(
        K::Copy(mid.data(), 2, mid.rowBytes(), 2, src.data(), comps, src.rowBytes(), 0, 5, 15),
        KV_ERR_ARGUMENT);
  }
}

TYPED_TEST(LayoutKernels, GrayExpansion) {
  using T = TypeParam;
  using K = Kernels<T>;
  Plane<T> grey(6, 4, 1);
  grey.Randomize(K::kBits, 3);
  for (uint32_t comps : kCompCounts) {
    SCOPED_TRACE(comps);
    Plane<T> rgb(6, 4, comps), comp(6, 4, comps);
    // The fixed-layout kernels exist only for 3 and 4 components, while GrayComp runs for every
    // count.
    if (comps == 3) {
      ASSERT_EQ(K::GrayRGB(rgb.data(), rgb.rowBytes(), grey.data(), grey.rowBytes(), 6, 24), KV_OK);
    } else if (comps == 4) {
      ASSERT_EQ(K::GrayRGBA(rgb.data(), rgb.rowBytes(), grey.data(), grey.rowBytes(), 6, 24),
                KV_OK);
    }
    ASSERT_EQ(K::GrayComp(comp.data(), comps, comp.rowBytes(), grey.data(), grey.rowBytes(), 6, 24),
              KV_OK);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 6; ++x)
        for (uint32_t c = 0; c < comps; ++c) {
          ASSERT_EQ(comp.at(x, y, c), grey.at(x, y));
          if (comps == 3 || comps == 4) {
            // The RGBA form writes 0 to component 3; the other components take the grey value.
            ASSERT_EQ(rgb.at(x, y, c), c == 3 ? 0 : grey.at(x, y));
          }
        }
    EXPECT_TRUE(comp.PaddingIs(T(0xA5A5)));
  }
}

TYPED_TEST(LayoutKernels, ReductionWithoutWeightsIsTheRoundedMean) {
  using T = TypeParam;
  using K = Kernels<T>;
  // Without weights, the result is the mean rounded half up. For 3 components, 1, 2, 4 give (7 +
  // 1) / 3 = 2; for 2 components, 1, 2 give (3 + 1) / 2 = 2.
  for (uint32_t comps : {3u, 4u, 5u, 2u}) {
    SCOPED_TRACE(comps);
    Plane<T> src(7, 3, comps), dst(7, 3, 1);
    src.Randomize(K::kBits, comps + 10);
    // Counts 3 and 4 use the fixed-layout kernels and 5 and 2 the any-count one, each with a null
    // weight pointer.
    int rc =
        comps == 3
            ? K::RGBGray(dst.data(), dst.rowBytes(), src.data(), src.rowBytes(), nullptr, 7, 21)
        : comps == 4
            ? K::RGBAGray(dst.data(), dst.rowBytes(), src.data(), src.rowBytes(), nullptr, 7, 21)
            : K::CompGray(dst.data(), dst.rowBytes(), src.data(), comps, src.rowBytes(), nullptr, 7,
                          21);
    ASSERT_EQ(rc, KV_OK);
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 7; ++x) {
        uint64_t sum = 0;
        for (uint32_t c = 0; c < comps; ++c) sum += src.at(x, y, c);
        ASSERT_EQ(dst.at(x, y), (sum + comps / 2) / comps);
      }
  }
}

TYPED_TEST(LayoutKernels, WeightedReductionUsesIntegerWeights) {
  using T = TypeParam;
  using K = Kernels<T>;
  const uint64_t full = K::kBits == 8 ? 255 : 65535;
  const double w3[] = {0.299, 0.587, 0.114};
  const double w5[] = {9.0, 0.1, 0.2, 0.3, 0.15};  // entry 0 is not read
  for (uint32_t comps : {3u, 4u, 5u}) {
    SCOPED_TRACE(comps);
    const double* w = comps == 5 ? w5 : w3;
    std::vector<uint64_t> W(comps);
    // Double weights are scaled by full and rounded to integers, but component rest takes what is
    // left, so the integers sum to exactly full. For RGB at 8 bits, int(0.299 x 255 + 0.5) = 76
    // and int(0.587 x 255 + 0.5) = 150, so component 2 gets 29. For RGBA, rest is 3, so no fourth
    // weight is read.
    const uint32_t rest = comps == 3 ? 2 : comps == 4 ? 3 : 0;
    uint64_t left = full;
    for (uint32_t c = 0; c < comps; ++c)
      if (c != rest) {
        W[c] = static_cast<uint64_t>(w[c] * double(full) + 0.5);
        left -= W[c];
      }
    W[rest] = left;
    Plane<T> src(9, 2, comps), dst(9, 2, 1);
    src.Randomize(K::kBits, comps);
    // A white pixel: the integer weights sum to full, so each term W x full / full is W and the
    // total is exactly full.
    for (uint32_t c = 0; c < comps; ++c) src.at(8, 1, c) = T(full);  // a white pixel
    int rc =
        comps == 3 ? K::RGBGray(dst.data(), dst.rowBytes(), src.data(), src.rowBytes(), w, 9, 18)
        : comps == 4
            ? K::RGBAGray(dst.data(), dst.rowBytes(), src.data(), src.rowBytes(), w, 9, 18)
            : K::CompGray(dst.data(), dst.rowBytes(), src.data(), comps, src.rowBytes(), w, 9, 18);
    ASSERT_EQ(rc, KV_OK);
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < 9; ++x) {
        uint64_t sum = 0;
        // Each component's W x sample / full is floored before adding, so the check also fixes
        // that order of rounding.
        for (uint32_t c = 0; c < comps; ++c) sum += W[c] * src.at(x, y, c) / full;
        ASSERT_EQ(dst.at(x, y), T(sum));
      }
    EXPECT_EQ(dst.at(8, 1), T(full));
  }
}

TEST(LayoutKernels8, ReductionExamples) {
  const uint8_t rgba[] = {1, 2, 3, 4, 255, 255, 255, 255};
  uint8_t grey[2] = {};
  // Null weights on RGBA give (1 + 2 + 3 + 4 + 2) / 4 = 3, the mean rounded half up.
  ASSERT_EQ(KV_RGBAToGray8(grey, 2, rgba, 8, nullptr, 2, 2), KV_OK);
  EXPECT_EQ(grey[0], 3);
  const double w[] = {0.299, 0.587, 0.114};
  // The second pixel is white, so it reads the sum of the integer weights.
  ASSERT_EQ(KV_RGBAToGray8(grey, 2, rgba, 8, w, 2, 2), KV_OK);
  EXPECT_EQ(grey[1], 76 + 150 + 29);  // component 3 takes the remaining 0
  const uint8_t white[] = {255, 255, 255};
  ASSERT_EQ(KV_RGBToGray8(grey, 1, white, 3, nullptr, 1, 1), KV_OK);
  EXPECT_EQ(grey[0], 255);
  // For RGB, component 2 takes the remainder, so two entries are all that is read; only the result
  // code is checked.
  const double nonsense[] = {-1e300, 1e300};  // wrap instead of overflowing
  EXPECT_EQ(KV_RGBToGray8(grey, 1, white, 3, nonsense, 1, 1), KV_OK);
}

TEST(LayoutKernels8, DepthChangesShift) {
  const uint16_t wide[] = {4095, 15, 0x1234, 65535};
  uint8_t narrow[4];
  // The arguments are destination, its row bytes, source, source depth 12, source row bytes,
  // components, width and pixel count. Going from 12 to 8 bits shifts right by 4: 4095 becomes
  // 255, 15 becomes 0, and 0x1234 becomes 0x123, of which the byte keeps 0x23.
  ASSERT_EQ(KV_ConvertBits16To8(narrow, 4, wide, 12, 8, 1, 4, 4), KV_OK);
  EXPECT_EQ(narrow[0], 255);
  EXPECT_EQ(narrow[1], 0);
  EXPECT_EQ(narrow[2], 0x23);
  const uint8_t bytes[] = {255, 1};
  uint16_t out[2];
  // Going from 8 to 12 bits shifts left by 4: 255 x 16 = 4080 and 1 x 16 = 16.
  ASSERT_EQ(KV_ConvertBits8To16(out, 12, 4, bytes, 2, 1, 2, 2), KV_OK);
  EXPECT_EQ(out[0], 4080);
  EXPECT_EQ(out[1], 16);
  const uint16_t ten[] = {1023, 17};
  // Going from 10 to 14 bits shifts left by 4.
  ASSERT_EQ(KV_ConvertBits16To16(out, 14, 4, ten, 10, 4, 1, 2, 2), KV_OK);
  EXPECT_EQ(out[0], 1023 * 16);
  EXPECT_EQ(out[1], 17 * 16);
  const uint16_t fourteen[] = {16383, 31};
  // Going from 14 to 10 bits shifts right by 4: 16383 becomes 1023 and 31 becomes 1.
  ASSERT_EQ(KV_ConvertBits16To16(out, 10, 4, fourteen, 14, 4, 1, 2, 2), KV_OK);
  EXPECT_EQ(out[0], 1023);
  EXPECT_EQ(out[1], 1);
  // A negative count shifts left (1023 << 2 = 4092); a positive one shifts right (4092 >> 3 =
  // 511).
  ASSERT_EQ(KV_ShiftBits16(out, 1, 4, -2, 2, 2), KV_OK);
  EXPECT_EQ(out[0], 4092);
  ASSERT_EQ(KV_ShiftBits16(out, 1, 4, 3, 2, 2), KV_OK);
  EXPECT_EQ(out[0], 511);
  ASSERT_EQ(KV_ShiftBits16(out, 1, 4, INT32_MIN, 2, 2), KV_OK);  // modulo 32: by 0
  EXPECT_EQ(out[0], 511);
  // 4 - 8 modulo 32 is 28, and a shift by 28 leaves none of 65535's bits in the byte.
  ASSERT_EQ(KV_ConvertBits16To8(narrow, 4, wide, 4, 8, 1, 4, 4), KV_OK);  // 4 - 8 modulo 32
  EXPECT_EQ(narrow[3], 0);
}

TEST(LayoutKernels8, DepthChangeMatchesAShiftForEveryPair) {
  Plane<uint16_t> src(4, 3, 3);
  // For every pair of depths from 9 to 16, widening must equal a left shift and narrowing a right
  // shift; e.g. 12 to 9 bits maps 4095 to 511.
  for (uint32_t srcBits = 9; srcBits <= 16; ++srcBits)
    for (uint32_t dstBits = 9; dstBits <= 16; ++dstBits) {
      src.Randomize(srcBits, srcBits * 17 + dstBits);
      Plane<uint16_t> dst(4, 3, 3);
      ASSERT_EQ(KV_ConvertBits16To16(dst.data(), dstBits, dst.rowBytes(), src.data(), srcBits,
                                     src.rowBytes(), 3, 4, 12),
                KV_OK);
      for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t i = 0; i < 12; ++i) {
          // at(0, y, i) walks the 12 samples of a row (4 pixels of 3 components) as components of
          // pixel 0.
          const uint32_t v = src.at(0, y, i);
          const uint32_t want =
              dstBits >= srcBits ? v << (dstBits - srcBits) : v >> (srcBits - dstBits);
          ASSERT_EQ(dst.at(0, y, i), uint16_t(want)) << srcBits << "->" << dstBits;
        }
      EXPECT_TRUE(dst.PaddingIs(0xA5A5));
    }
}

TEST(LayoutKernels8, CastsKeepLowBits) {
  const uint16_t s16[] = {0x1234, 0x00FF, 0xABCD};
  uint8_t d8[3] = {9, 9, 9};
  // In these calls the source depth picks the source sample width: 5 and 8 read bytes, 12 and 16
  // read 16-bit samples, and 17, 24 and 32 read 32-bit samples. Here the low byte is kept, so
  // 0x1234 becomes 0x34.
  ASSERT_EQ(KV_CastTo8(d8, 3, s16, 6, 16, 3, 3), KV_OK);
  EXPECT_EQ(d8[0], 0x34);
  EXPECT_EQ(d8[2], 0xCD);
  uint16_t d16[3] = {9, 9, 9};
  EXPECT_EQ(KV_CastTo16(d16, 6, s16, 6, 40, 3, 3), KV_OK);  // no source type: nothing
  EXPECT_EQ(d16[0], 9);
  const uint32_t s32[] = {0x12345678, 1, 0xFFFFFFFF};
  // 32-bit samples keep their low 16 bits: 0x12345678 becomes 0x5678.
  ASSERT_EQ(KV_CastTo16RGB(d16, 6, s32, 12, 24, 1, 1), KV_OK);
  EXPECT_EQ(d16[0], 0x5678);
  EXPECT_EQ(d16[2], 0xFFFF);
  uint32_t d32[3];
  const uint8_t s8[] = {200, 1, 2};
  ASSERT_EQ(KV_CastTo32Comp(d32, 12, s8, 3, 8, 3, 1, 1), KV_OK);
  EXPECT_EQ(d32[0], 200u);
  ASSERT_EQ(KV_CastTo32(d32, 12, s32, 12, 32, 3, 3), KV_OK);
  EXPECT_EQ(d32[2], 0xFFFFFFFFu);
  ASSERT_EQ(KV_CastTo8RGB(d8, 3, s8, 3, 5, 1, 1), KV_OK);
  EXPECT_EQ(d8[0], 200);
  // 0x12345678 keeps its low byte, 0x78.
  ASSERT_EQ(KV_CastTo8Comp(d8, 3, s32, 12, 17, 3, 1, 1), KV_OK);
  EXPECT_EQ(d8[0], 0x78);
  ASSERT_EQ(KV_CastTo16Comp(d16, 6, s8, 3, 8, 3, 1, 1), KV_OK);
  EXPECT_EQ(d16[1], 1);
  // The 16-bit 0x00FF widens unchanged to 32 bits.
  ASSERT_EQ(KV_CastTo32RGB(d32, 12, s16, 6, 12, 1, 1), KV_OK);
  EXPECT_EQ(d32[1], 0xFFu);
}

TYPED_TEST(LayoutKernels, RepackingBetweenThreeAndFour) {
  using T = TypeParam;
  using K = Kernels<T>;
  Plane<T> rgb(5, 2, 3), rgba(5, 2, 4), back(5, 2, 3);
  rgb.Randomize(K::kBits, 1);
  // Alpha 77 is written into component 3 of each pixel, and dropping it again must give back the
  // RGB samples exactly.
  ASSERT_EQ(K::ToRGBA(rgba.data(), rgba.rowBytes(), rgb.data(), rgb.rowBytes(), T(77), 5, 10),
            KV_OK);
  ASSERT_EQ(K::ToRGB(back.data(), back.rowBytes(), rgba.data(), rgba.rowBytes(), 5, 10), KV_OK);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(rgba.at(x, y, 3), 77);
      for (uint32_t c = 0; c < 3; ++c) ASSERT_EQ(back.at(x, y, c), rgb.at(x, y, c));
    }
  EXPECT_TRUE(back.PaddingIs(T(0xA5A5)));
  EXPECT_TRUE(rgba.PaddingIs(T(0xA5A5)));
}

TYPED_TEST(LayoutKernels, Comparisons) {
  using T = TypeParam;
  using K = Kernels<T>;
  Plane<T> a(4, 3, 3), b(4, 3, 3);
  a.Randomize(K::kBits, 5);
  // The same arguments as for a; the zero results below require b to start out identical to a.
  b.Randomize(K::kBits, 5);
  const uint32_t bpc = K::kBits;
  // KV_CompareRows works on bytes and is told the component count and the bits per component.
  EXPECT_EQ(KV_CompareRows(reinterpret_cast<uint8_t*>(a.data()), a.rowBytes(),
                           reinterpret_cast<uint8_t*>(b.data()), b.rowBytes(), 3, bpc, 4, 12),
            0);
  EXPECT_EQ(K::CompareComp(a.data(), 3, a.rowBytes(), 1, b.data(), 3, b.rowBytes(), 1, 4, 12), 0);
  // After one sample of component 1 is changed, the row comparison is non-zero. The component-1
  // comparison equals a - b at that sample: -1, or a positive value if a + 1 wrapped to 0 in T.
  b.at(2, 1, 1) = T(a.at(2, 1, 1) + 1);
  EXPECT_EQ(KV_CompareRows(reinterpret_cast<uint8_t*>(a.data()), a.rowBytes(),
                           reinterpret_cast<uint8_t*>(b.data()), b.rowBytes(), 3, bpc, 4, 12) != 0,
            true);
  EXPECT_EQ(K::CompareComp(a.data(), 3, a.rowBytes(), 1, b.data(), 3, b.rowBytes(), 1, 4, 12),
            int(a.at(2, 1, 1)) - int(b.at(2, 1, 1)));
  // Component 0 is untouched, so comparing it still gives 0.
  EXPECT_EQ(K::CompareComp(a.data(), 3, a.rowBytes(), 0, b.data(), 3, b.rowBytes(), 0, 4, 12), 0);
}

TYPED_TEST(LayoutKernels, ReplaceAndLabelCopies) {
  using T = TypeParam;
  using K = Kernels<T>;
  // The checks expect every sample and the padding of p to start at 0.
  Plane<T> p(4, 2, 3, 3, 0);
  const T oldPx[] = {0, 0, 0}, newPx[] = {1, 2, 3};
  p.at(1, 1, 2) = 5;
  // Only pixels whose three samples all equal oldPx become newPx. Pixel (1, 1) has component 2 set
  // to 5, so it is kept.
  ASSERT_EQ(K::Replace(p.data(), 3, p.rowBytes(), newPx, oldPx, 4, 8), KV_OK);
  EXPECT_EQ(p.at(0, 0, 2), 3);
  EXPECT_EQ(p.at(1, 1, 0), 0);  // not all samples matched
  EXPECT_TRUE(p.PaddingIs(0));

  Plane<T> src(4, 2, 3), dst(4, 2, 3, 3, 0), dstNot(4, 2, 3, 3, 0);
  src.Randomize(K::kBits, 2);
  Plane<uint16_t> labels(4, 2, 1, 0, 0);
  labels.at(1, 0) = labels.at(3, 1) = 500;
  auto* d = reinterpret_cast<uint8_t*>(dst.data());
  auto* dn = reinterpret_cast<uint8_t*>(dstNot.data());
  const auto* s = reinterpret_cast<const uint8_t*>(src.data());
  // Byte pointers plus K::kBits select the sample width. The Label form copies the pixels labelled
  // 500, the NotLabel form copies the rest, and other destination pixels keep 0.
  ASSERT_EQ(KV_CopyPixelsWhereLabel16(d, dst.rowBytes(), s, src.rowBytes(), labels.data(),
                                      labels.rowBytes(), 500, 3, K::kBits, 4, 8),
            KV_OK);
  ASSERT_EQ(KV_CopyPixelsWhereNotLabel16(dn, dstNot.rowBytes(), s, src.rowBytes(), labels.data(),
                                         labels.rowBytes(), 500, 3, K::kBits, 4, 8),
            KV_OK);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      for (uint32_t c = 0; c < 3; ++c) {
        const bool hit = labels.at(x, y) == 500;
        ASSERT_EQ(dst.at(x, y, c), hit ? src.at(x, y, c) : 0);
        ASSERT_EQ(dstNot.at(x, y, c), hit ? 0 : src.at(x, y, c));
      }
}

// One component under the labels: component 2 of an RGB source into
// component 0 of a two-component destination; the other component and the
// unselected pixels keep their values.
TYPED_TEST(LayoutKernels, ComponentCopiesUnderLabels) {
  using T = TypeParam;
  using K = Kernels<T>;
  // The checks expect dst and dstNot to start at 9 in every sample and in the padding.
  Plane<T> src(5, 3, 3), dst(5, 3, 2, 4, 9), dstNot(5, 3, 2, 4, 9);
  src.Randomize(K::kBits, 6);
  Plane<uint8_t> labels(5, 3, 1, 1, 0);
  labels.at(0, 0) = labels.at(4, 1) = labels.at(2, 2) = 3;
  auto* d = reinterpret_cast<uint8_t*>(dst.data());
  auto* dn = reinterpret_cast<uint8_t*>(dstNot.data());
  const auto* s = reinterpret_cast<const uint8_t*>(src.data());
  // Component 2 of src goes into component 0 where the byte label equals 3; the NotLabel form
  // takes the other pixels.
  ASSERT_EQ(KV_CopyComponentWhereLabel8(d, 2, dst.rowBytes(), 0, s, 3, src.rowBytes(), 2,
                                        labels.data(), labels.rowBytes(), 3, K::kBits, 5, 15),
            KV_OK);
  ASSERT_EQ(KV_CopyComponentWhereNotLabel8(dn, 2, dstNot.rowBytes(), 0, s, 3, src.rowBytes(), 2,
                                           labels.data(), labels.rowBytes(), 3, K::kBits, 5, 15),
            KV_OK);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) {
      const bool hit = labels.at(x, y) == 3;
      ASSERT_EQ(dst.at(x, y, 0), hit ? src.at(x, y, 2) : T(9)) << x << "," << y;
      ASSERT_EQ(dstNot.at(x, y, 0), hit ? T(9) : src.at(x, y, 2));
      ASSERT_EQ(dst.at(x, y, 1), T(9));
    }
  EXPECT_TRUE(dst.PaddingIs(9));
  // Fifteen 16-bit labels, all 3, with row bytes 10 (five labels per row). Every pixel is
  // selected, so dst component 1 takes src component 0 everywhere, as checked at (4, 2).
  std::vector<uint16_t> wide(15, 3);
  ASSERT_EQ(KV_CopyComponentWhereLabel16(d, 2, dst.rowBytes(), 1, s, 3, src.rowBytes(), 0,
                                         wide.data(), 10, 3, K::kBits, 5, 15),
            KV_OK);
  EXPECT_EQ(dst.at(4, 2, 1), src.at(4, 2, 0));
  // Component 2 is out of range for the two-component destination.
  EXPECT_EQ(KV_CopyComponentWhereLabel16(d, 2, dst.rowBytes(), 2, s, 3, src.rowBytes(), 0,
                                         wide.data(), 10, 3, K::kBits, 5, 15),
            KV_ERR_ARGUMENT);
}

TEST(LayoutKernels8, LabelCopiesWithByteLabels) {
  const uint8_t src[] = {1, 2, 3, 4}, labels[] = {7, 0, 7, 0};
  uint8_t dst[4] = {}, dstNot[4] = {};
  // One row of four single-component bytes: pixels with label 7 go to dst and the others to
  // dstNot, leaving zeros elsewhere.
  ASSERT_EQ(KV_CopyPixelsWhereLabel8(dst, 4, src, 4, labels, 4, 7, 1, 8, 4, 4), KV_OK);
  ASSERT_EQ(KV_CopyPixelsWhereNotLabel8(dstNot, 4, src, 4, labels, 4, 7, 1, 8, 4, 4), KV_OK);
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), (std::vector<uint8_t>{1, 0, 3, 0}));
  EXPECT_EQ(std::vector<uint8_t>(dstNot, dstNot + 4), (std::vector<uint8_t>{0, 2, 0, 4}));
}

TEST(LayoutKernels8, ComponentCopiesAcrossDepths) {
  const uint16_t s16[] = {4095, 1, 2, 0x0800, 3, 4};  // two 12-bit RGB pixels
  uint8_t d8[2];
  // The arguments are destination, its component count, row bytes, component and depth, then the
  // same five for the source, then width and pixel count. Component 0 of two 12-bit RGB pixels
  // goes to 8 bits by a right shift of 4: 4095 becomes 255 and 0x0800 becomes 0x80.
  ASSERT_EQ(KV_CopyComponentBits16To8(d8, 1, 2, 0, 8, s16, 3, 12, 0, 12, 2, 2), KV_OK);
  EXPECT_EQ(d8[0], 255);
  EXPECT_EQ(d8[1], 0x80);
  uint16_t d16[2];
  // Component 2 goes from 12 to 16 bits, so the second pixel's 4 becomes 64.
  ASSERT_EQ(KV_CopyComponentBits16To16(d16, 1, 4, 0, 16, s16, 3, 12, 2, 12, 2, 2), KV_OK);
  EXPECT_EQ(d16[1], 64);
  const uint8_t s8[] = {63, 1};
  // Going from 6 to 8 bits gives 63 << 2 = 252; the next call, from 8 to 12 bits, gives 63 x 16.
  ASSERT_EQ(KV_CopyComponentBits8To8(d8, 1, 2, 0, 8, s8, 1, 2, 0, 6, 2, 2), KV_OK);
  EXPECT_EQ(d8[0], 252);
  ASSERT_EQ(KV_CopyComponentBits8To16(d16, 1, 4, 0, 12, s8, 1, 2, 0, 8, 2, 2), KV_OK);
  EXPECT_EQ(d16[0], 63 * 16);
  // Component 1 of a one-component destination is refused.
  EXPECT_EQ(KV_CopyComponentBits8To16(d16, 1, 4, 1, 12, s8, 1, 2, 0, 8, 2, 2), KV_ERR_ARGUMENT);
}

TEST(LayoutKernels8, LinearMappingOf32BitSamples) {
  const uint32_t src[] = {1000, 70000, 5};
  // The values below agree with (v - second field) x first field / third field + fourth field,
  // e.g. 1000 x 2 / 10 + 1 = 201.
  const SKvLinearMap maps[3] = {{2, 0, 10, 1}, {1, 0, 1, 0}, {1, 10, 1, 0}};
  uint16_t d16[3];
  // In the RGB form each component uses its own map, and the 16-bit results are limited to the
  // 12-bit depth argument.
  ASSERT_EQ(KV_MapLinear32To16RGB(d16, 12, 6, src, 12, maps, 1, 1), KV_OK);
  EXPECT_EQ(d16[0], 201);
  EXPECT_EQ(d16[1], 4095);  // limited to 12 bits
  EXPECT_EQ(d16[2], 4095);  // 5 - 10 wraps in unsigned arithmetic, then limited
  uint8_t d8[3];
  // With the identity map, the 8-bit component 1 keeps 70000's low byte rather than being limited.
  ASSERT_EQ(KV_MapLinear32To8Comp(d8, 3, src, 12, maps, 3, 1, 1), KV_OK);
  EXPECT_EQ(d8[0], 201);
  EXPECT_EQ(d8[1], uint8_t(70000));
  // The one-component form applies maps[0] to all three samples of the row.
  ASSERT_EQ(KV_MapLinear32To8(d8, 3, src, 12, maps, 3, 3), KV_OK);
  EXPECT_EQ(d8[2], 2);  // 5 x 2 / 10 + 1
  // maps + 1 starts at the identity map; at 16 bits, 70000 is limited to 65535.
  ASSERT_EQ(KV_MapLinear32To16(d16, 16, 6, src, 12, maps + 1, 3, 3), KV_OK);
  EXPECT_EQ(d16[1], 65535);
  ASSERT_EQ(KV_MapLinear32To8RGB(d8, 3, src, 12, maps, 1, 1), KV_OK);
  ASSERT_EQ(KV_MapLinear32To16Comp(d16, 8, 6, src, 12, maps, 2, 1, 1), KV_OK);
  EXPECT_EQ(d16[0], 201);
  // A zero third field, which acts as the divisor in the values above, is refused before d16 is
  // written.
  const SKvLinearMap zero[1] = {{1, 0, 0, 0}};
  d16[0] = 9;
  EXPECT_EQ(KV_MapLinear32To16(d16, 16, 6, src, 12, zero, 3, 3), KV_ERR_ARGUMENT);
  EXPECT_EQ(d16[0], 9);
}

TEST(LayoutKernels8, CombineRowsThroughATwoDimensionalTable) {
  std::vector<uint8_t> table(65536);
  // Entry i holds (i >> 8) ^ (i & 0xFF), so for any pair of bytes the table gives their XOR,
  // whichever of dst and src forms the high byte.
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>((i >> 8) ^ (i & 0xFF));
  uint8_t dst[] = {1, 2, 3, 4}, src[] = {5, 6, 7, 8};
  // Row bytes 2, one 8-bit component, width 2 and 4 pixels give two rows. Each dst byte becomes
  // the table entry for itself and the matching src byte.
  ASSERT_EQ(KV_CombineRows2D(dst, 2, src, 2, table.data(), 1, 8, 2, 4), KV_OK);
  EXPECT_EQ(dst[0], 1 ^ 5);
  EXPECT_EQ(dst[3], 4 ^ 8);
  // Row bytes 1 are shorter than the two-pixel row. The call is refused and writes its message to
  // standard output, which is captured so it can be compared.
  testing::internal::CaptureStdout();
  EXPECT_EQ(KV_CombineRows2D(dst, 1, src, 2, table.data(), 1, 8, 2, 4), KV_ERR_ARGUMENT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFailure!");
}

// Rows that overlap (row bytes shorter than a row, or not whole samples) are
// refused before anything is written; a single row needs no row bytes.
TEST(LayoutKernels8, OverlappingRowsAreRefused) {
  // dst starts at 0xEEEE, so any write by a refused call would show.
  std::vector<uint16_t> dst(64, 0xEEEE), src(64, 1);
  const uint16_t fill[] = {1, 2, 3};
  // Two 16-bit RGB pixels need 12 bytes a row: 10 is too short, and 13 is not a whole number of
  // samples.
  EXPECT_EQ(KV_FillPixels16(dst.data(), 3, 10, fill, 2, 4), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_FillPixels16(dst.data(), 3, 13, fill, 2, 4), KV_ERR_ARGUMENT);
  // Source row bytes 2 hold one 16-bit grey pixel, not the row's two.
  EXPECT_EQ(KV_GrayToRGB16(dst.data(), 12, src.data(), 2, 2, 4), KV_ERR_ARGUMENT);
  // Source row bytes 5 fall short of the 6 bytes in one 16-bit RGB pixel.
  EXPECT_EQ(KV_ConvertBits16To16(dst.data(), 12, 12, src.data(), 16, 5, 3, 1, 2), KV_ERR_ARGUMENT);
  for (uint16_t v : dst) ASSERT_EQ(v, 0xEEEE);
  EXPECT_EQ(KV_FillPixels16(dst.data(), 3, 0, fill, 2, 3), KV_OK);  // one row
  EXPECT_EQ(dst[5], 3);
  EXPECT_EQ(dst[6], 0xEEEE);
  EXPECT_EQ(KV_FillPixels16(nullptr, 3, 0, fill, 0, 3), KV_OK);  // no width, no rows
}
