/*
 * Checks the pixel arithmetic kernels from image_arith.h against values computed in the test. For
 * uint8_t and uint16_t, the KV_TWO_IMAGE_* macros build a table of TwoImageCase entries. Each
 * entry wraps an add, subtract, max, min, offset-subtract or weighted-add kernel, in its 1-, 3-,
 * 4-component or any-count form, behind one TwoImageFn signature, beside a reference lambda for
 * one sample. The typed test runs every entry on random 6 by 3 planes at several depths, compares
 * each sample with its reference and requires the padding to be left alone. The plain TESTs pin
 * single worked values, saturation, 32-bit sums, masking, the weighted running average and
 * correlation.
 */
#include "imaging/image_arith.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "support/test_planes.h"

using kvtest::Plane;

namespace {

// A two-picture kernel of either width under one signature, with the
// reference result of one component value.
template <class T>
using TwoImageFn = std::function<int(T*, uint32_t, const T*, uint32_t, const T*, uint32_t,
                                     uint32_t comps, uint32_t bits, uint32_t w, uint32_t n)>;

// One table row. name labels failures. comps is the layout's component count. fn wraps the kernel.
// reference gives the expected sample from a, b, the component index c and the top value m =
// 2^bits - 1; c is needed for the per-component offsets.
template <class T>
struct TwoImageCase {
  std::string name;
  uint32_t comps;  // 0: any count (tested with 5)
  TwoImageFn<T> fn;
  std::function<int64_t(int64_t a, int64_t b, uint32_t c, int64_t max)> reference;
};

// Per-component offsets for SubtractImagesOffset, indexed by c in the off reference. Five entries
// cover the five-component any-count run. With a = b = 0, component 0 gives 1000, which clamps to
// 255 at 8 bits. Component 4 gives -70000, which clamps to 0 at every tested depth.
const int32_t kOffsets[] = {1000, -7, 0, 300, -70000};

// Clamps to the range 0 to max, e.g. -5 gives 0 and 300 with max 255 gives 255.
int64_t ClampRef(int64_t v, int64_t max) {
  return std::min(std::max<int64_t>(v, 0), max);
}

// Expands to four cases for one operation: the plain kernel with comps 1, its RGB and RGBA forms,
// and the Comp form marked with comps 0. Token pasting builds kernel names such as
// KV_AddImages8RGB, and stringizing gives labels such as "AddImages8RGB". The generic lambdas
// forward the ten TwoImageFn arguments untouched, so this macro fits only kernels with exactly
// that signature.
#define KV_TWO_IMAGE_LAYOUTS(Op, Bits, Ref, ...)                                                \
  TwoImageCase<T>{#Op #Bits, 1, [](auto... x) { return KV_##Op##Bits(x...); }, Ref},            \
      TwoImageCase<T>{#Op #Bits "RGB", 3, [](auto... x) { return KV_##Op##Bits##RGB(x...); },   \
                      Ref},                                                                     \
      TwoImageCase<T>{#Op #Bits "RGBA", 4, [](auto... x) { return KV_##Op##Bits##RGBA(x...); }, \
                      Ref},                                                                     \
      TwoImageCase<T> {                                                                         \
#Op #Bits "Comp", 0, [](auto... x) { return KV_##Op##Bits##Comp(x...); }, Ref               \
  }

// Splices the operation's own arguments in front of comps.
#define KV_TWO_IMAGE_WITH(Op, Bits, Ref, ...)                                                        \
  TwoImageCase<T>{#Op #Bits, 1,                                                                      \
                  [](T* d, uint32_t dr, const T* a, uint32_t ar, const T* b, uint32_t br,            \
                     uint32_t c, uint32_t bits, uint32_t w, uint32_t n) {                            \
                    return KV_##Op##Bits(d, dr, a, ar, b, br, __VA_ARGS__, c, bits, w, n);           \
                  },                                                                                 \
                  Ref},                                                                              \
      TwoImageCase<T>{#Op #Bits "RGB", 3,                                                            \
                      [](T* d, uint32_t dr, const T* a, uint32_t ar, const T* b, uint32_t br,        \
                         uint32_t c, uint32_t bits, uint32_t w, uint32_t n) {                        \
                        return KV_##Op##Bits##RGB(d, dr, a, ar, b, br, __VA_ARGS__, c, bits, w,      \
                                                  n);                                                \
                      },                                                                             \
                      Ref},                                                                          \
      TwoImageCase<T>{#Op #Bits "RGBA", 4,                                                           \
                      [](T* d, uint32_t dr, const T* a, uint32_t ar, const T* b, uint32_t br,        \
                         uint32_t c, uint32_t bits, uint32_t w, uint32_t n) {                        \
                        return KV_##Op##Bits##RGBA(d, dr, a, ar, b, br, __VA_ARGS__, c, bits, w,     \
                                                   n);                                               \
                      },                                                                             \
                      Ref},                                                                          \
      TwoImageCase<T> {                                                                              \
#Op #Bits "Comp", 0,                                                                             \
        [](T * d, uint32_t dr, const T* a, uint32_t ar, const T* b, uint32_t br, uint32_t c,         \
           uint32_t bits, uint32_t w,                                                                \
           uint32_t                                                                                  \
               n) { return KV_##Op##Bits##Comp(d, dr, a, ar, b, br, __VA_ARGS__, c, bits, w, n); },  \
                                                                                                 Ref \
  }

// Only declared here; KV_TWO_IMAGE_CASES supplies the uint8_t and uint16_t specializations.
template <class T>
std::vector<TwoImageCase<T>> TwoImageCases();

// Defines TwoImageCases<T>() for whatever type T is #defined to at expansion, and pairs the
// Bits-bit kernels with their references. add saturates at m, sub floors at 0, off adds
// kOffsets[c] before clamping, and weighted scales 0.75 and 0.5 by m and rounds them to integers.
// At 8 bits this gives wa = 191 and wb = 128, so a = 200, b = 100 yields (38200 + 12800) / 255 =
// 200.
#define KV_TWO_IMAGE_CASES(Bits)                                                             \
  template <>                                                                                \
  std::vector<TwoImageCase<T>> TwoImageCases<T>() {                                          \
    auto add = [](int64_t a, int64_t b, uint32_t, int64_t m) { return std::min(a + b, m); }; \
    auto sub = [](int64_t a, int64_t b, uint32_t, int64_t) {                                 \
      return std::max<int64_t>(a - b, 0);                                                    \
    };                                                                                       \
    auto mx = [](int64_t a, int64_t b, uint32_t, int64_t) { return std::max(a, b); };        \
    auto mn = [](int64_t a, int64_t b, uint32_t, int64_t) { return std::min(a, b); };        \
    auto off = [](int64_t a, int64_t b, uint32_t c, int64_t m) {                             \
      return ClampRef(a - b + kOffsets[c], m);                                               \
    };                                                                                       \
    auto weighted = [](int64_t a, int64_t b, uint32_t, int64_t m) {                          \
      const int64_t wa = int64_t(0.75 * m + 0.5), wb = int64_t(0.5 * m + 0.5);               \
      return ClampRef((a * wa + b * wb) / m, m);                                             \
    };                                                                                       \
    return {KV_TWO_IMAGE_LAYOUTS(AddImages, Bits, add),                                      \
            KV_TWO_IMAGE_LAYOUTS(SubtractImages, Bits, sub),                                 \
            KV_TWO_IMAGE_LAYOUTS(MaxImages, Bits, mx),                                       \
            KV_TWO_IMAGE_LAYOUTS(MinImages, Bits, mn),                                       \
            KV_TWO_IMAGE_WITH(SubtractImagesOffset, Bits, off, kOffsets),                    \
            KV_TWO_IMAGE_WITH(AddImagesWeighted, Bits, weighted, 0.75, 0.5)};                \
  }
// T is a macro so that the macro body names the sample type. It is undefined afterwards, leaving
// the template parameters named T below unaffected.
#define T uint8_t
KV_TWO_IMAGE_CASES(8)
#undef T
#define T uint16_t
KV_TWO_IMAGE_CASES(16)
#undef T

template <class T>
class ImageArith : public testing::Test {};
using SampleTypes = testing::Types<uint8_t, uint16_t>;
TYPED_TEST_SUITE(ImageArith, SampleTypes);

}  // namespace

TYPED_TEST(ImageArith, TwoPictureOperationsMatchTheReference) {
  using T = TypeParam;
  // Each type runs at its full depth and at narrower ones (7; 12 and 9), so saturation at 2^bits -
  // 1 happens below the type's own maximum.
  const std::vector<uint32_t> depths =
      sizeof(T) == 1 ? std::vector<uint32_t>{8, 7} : std::vector<uint32_t>{16, 12, 9};
  for (const auto& k : TwoImageCases<T>())
    for (uint32_t bits : depths) {
      // comps 0 marks the any-count kernel, which is exercised here with five components.
      const uint32_t comps = k.comps ? k.comps : 5;
      Plane<T> a(6, 3, comps), b(6, 3, comps), d(6, 3, comps);
      a.Randomize(bits, 1);
      b.Randomize(bits, 2);
      // The last two arguments are the row width and the pixel count, so 6 and 18 make three rows
      // of six.
      ASSERT_EQ(k.fn(d.data(), d.rowBytes(), a.data(), a.rowBytes(), b.data(), b.rowBytes(), comps,
                     bits, 6, 18),
                KV_OK);
      // The top sample value at this depth, e.g. 511 for 9 bits; the references clamp to it.
      const int64_t max = (int64_t{1} << bits) - 1;
      for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 6; ++x)
          for (uint32_t c = 0; c < comps; ++c)
            ASSERT_EQ(d.at(x, y, c), k.reference(a.at(x, y, c), b.at(x, y, c), c, max))
                << k.name << " bits " << bits << " " << x << "," << y << "," << c;
      // Samples past each row's width must still read T(0xA5A5), i.e. 0xA5 for uint8_t, so the
      // kernel wrote only inside the rows.
      EXPECT_TRUE(d.PaddingIs(T(0xA5A5))) << k.name;
    }
}

TEST(ImageArith, Examples) {
  uint8_t a8[] = {200, 100}, b8[] = {100, 50}, d8[2];
  // One row of two pixels; 200 + 100 saturates at 255.
  ASSERT_EQ(KV_AddImages8(d8, 2, a8, 2, b8, 2, 1, 8, 2, 2), KV_OK);
  EXPECT_EQ(d8[0], 255);
  // Starting one sample in, with row bytes 1 and a 7-bit depth: 100 + 50 = 150 saturates at 127.
  ASSERT_EQ(KV_AddImages8(d8, 2, a8 + 1, 1, b8 + 1, 1, 1, 7, 1, 1), KV_OK);
  EXPECT_EQ(d8[0], 127);
  uint8_t wa[] = {100}, wb[] = {200};
  // Each weight of 0.5 becomes int(0.5 x 255 + 0.5) = 128, and (100 x 128 + 200 x 128) / 255 =
  // 150.
  ASSERT_EQ(KV_AddImagesWeighted8(d8, 1, wa, 1, wb, 1, 0.5, 0.5, 1, 8, 1, 1), KV_OK);
  EXPECT_EQ(d8[0], 150);
  uint16_t a16[] = {100, 4000}, b16[] = {300, 0}, d16[2];
  // Row bytes 4 hold both 16-bit samples in one row; 100 - 300 floors at 0.
  ASSERT_EQ(KV_SubtractImages16(d16, 4, a16, 4, b16, 4, 1, 16, 2, 2), KV_OK);
  EXPECT_EQ(d16[0], 0);
  const int32_t offset[] = {1000};
  // With offset 1000 at 12 bits, 100 - 300 + 1000 = 800, and 4000 - 0 + 1000 = 5000 clamps to
  // 4095.
  ASSERT_EQ(KV_SubtractImagesOffset16(d16, 4, a16, 4, b16, 4, offset, 1, 12, 2, 2), KV_OK);
  EXPECT_EQ(d16[0], 800);
  EXPECT_EQ(d16[1], 4095);
}

// 16-bit pictures with weights that push a x WA + b x WB past 2^31 stay
// exact in 64 bits.
TEST(ImageArith, WeightedAddDoesNotOverflow) {
  // A weight of 0.5 at 16 bits is 32768, so pixel 0 sums to 65535 x 32768 x 2, about 2^32. Divided
  // by 65535 that is 65536, which clamps to 65535.
  uint16_t a[] = {65535, 65535}, b[] = {65535, 0}, d[2];
  ASSERT_EQ(KV_AddImagesWeighted16(d, 4, a, 4, b, 4, 0.5, 0.5, 1, 16, 2, 2), KV_OK);
  EXPECT_EQ(d[0], 65535);
  EXPECT_EQ(d[1], 32768);  // 65535 x 32768 / 65535
  // For weights of opposite sign far beyond any sample range, only the result code is checked.
  ASSERT_EQ(KV_AddImagesWeighted16(d, 4, a, 4, b, 4, 1e300, -1e300, 1, 16, 2, 2), KV_OK);
  ASSERT_EQ(KV_AddImagesWeighted16(d, 4, a, 4, b, 4, NAN, -2.0, 1, 16, 2, 2), KV_OK);
  EXPECT_EQ(d[0], 0);  // negative sums clamp to 0
  // The 8-bit any-count kernel reads the 16-bit arrays as bytes, as one single-component pixel
  // with a depth of 0; only the result code is checked.
  ASSERT_EQ(
      KV_AddImagesWeighted8Comp(reinterpret_cast<uint8_t*>(d), 1, reinterpret_cast<uint8_t*>(a), 1,
                                reinterpret_cast<uint8_t*>(b), 1, 0.5, 0.5, 1, 0, 1, 1),
      KV_OK);
}

TEST(ImageArith, ThirtyTwoBitSums) {
  const uint32_t a[] = {0xFFFFFFF0u, 5, 1, 2, 3}, b[] = {0x100, 6, 1, 2, 3};
  uint32_t d[5];
  // Five 32-bit components in one pixel (row bytes 20). 0xFFFFFFF0 + 0x100 exceeds 32 bits and
  // saturates to 0xFFFFFFFF, while 5 + 6 = 11.
  ASSERT_EQ(KV_AddImages32Comp5(d, 20, a, 20, b, 20, 5, 32, 1, 1), KV_OK);
  EXPECT_EQ(d[0], 0xFFFFFFFFu);
  EXPECT_EQ(d[1], 11u);
  // At 24 bits the any-count form saturates the same sum to 2^24 - 1.
  ASSERT_EQ(KV_AddImages32Comp(d, 20, a, 20, b, 20, 5, 24, 1, 1), KV_OK);
  EXPECT_EQ(d[0], 0xFFFFFFu);
  // Operands swapped: 0x100 - 0xFFFFFFF0 floors at 0, and 6 - 5 = 1.
  ASSERT_EQ(KV_SubtractImages32Comp5(d, 20, b, 20, a, 20, 5, 32, 1, 1), KV_OK);
  EXPECT_EQ(d[0], 0u);
  EXPECT_EQ(d[1], 1u);
  // Two components only: 0xFFFFFFF0 - 0x100 = 0xFFFFFEF0, with nothing to clamp.
  ASSERT_EQ(KV_SubtractImages32Comp(d, 20, a, 20, b, 20, 2, 32, 1, 1), KV_OK);
  EXPECT_EQ(d[0], 0xFFFFFEF0u);
}

TEST(ImageArith, MaskingKeepsTheSignificantBits) {
  std::vector<uint16_t> p = {0xFFFF, 0x1234, 0xEEEE, 0xF00F, 7};  // two rows of 2, 1 padding
  // Row bytes 6 are three 16-bit samples, so width 2 and 4 pixels touch p[0], p[1], p[3] and p[4].
  // p[2] is padding and keeps 0xEEEE. 0xF00F & 0x0FFF = 0x000F.
  ASSERT_EQ(KV_AndPixels16(p.data(), 6, 0x0FFF, 2, 4), KV_OK);
  EXPECT_EQ(p[0], 0x0FFF);
  EXPECT_EQ(p[1], 0x0234);
  EXPECT_EQ(p[2], 0xEEEE);
  EXPECT_EQ(p[3], 0x000F);
  // Each row of the RGB kernel stops at its last pixel.
  std::vector<uint8_t> rgb = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xFF, 0xFF, 0xFF, 0xFF};
  // Row bytes 4 with width 1 and 2 pixels mask bytes 0 to 2 and 4 to 6, while bytes 3 and 7 stay
  // 0xFF; 0xAA & 0x0F = 0x0A.
  ASSERT_EQ(KV_AndPixels8RGB(rgb.data(), 4, 0x0F, 1, 2), KV_OK);
  EXPECT_EQ(rgb[2], 0x0F);
  EXPECT_EQ(rgb[3], 0xFF);
  EXPECT_EQ(rgb[4], 0x0A);
  EXPECT_EQ(rgb[7], 0xFF);
  // One row of nine single-component pixels also reaches byte 8, giving 0xFF & 0xF0 = 0xF0. The
  // three-component pass with mask 0x3 then clears it.
  ASSERT_EQ(KV_AndPixels8(rgb.data(), 9, 0xF0, 9, 9), KV_OK);
  EXPECT_EQ(rgb[8], 0xF0);
  ASSERT_EQ(KV_AndPixels8Comp(rgb.data(), 9, 0x3, 3, 3, 3), KV_OK);
  EXPECT_EQ(rgb[8], 0);
  // The RGB pass touches p[0] to p[2] only. The five-component pass reaches p[4], which has held 7
  // since the first mask, and 7 & 0x1 = 1.
  ASSERT_EQ(KV_AndPixels16RGB(p.data(), 10, 0x3, 1, 1), KV_OK);
  ASSERT_EQ(KV_AndPixels16Comp(p.data(), 10, 0x1, 5, 1, 1), KV_OK);
  EXPECT_EQ(p[4], 1);
}

TEST(ImageArith, WeightedRunningAverage) {
  uint8_t d[] = {0, 100, 100, 100, 9, 9, 9}, s[] = {50, 200, 200, 200, 1, 1, 1};
  double acc[] = {0, 3, 0}, w[] = {1, 1, 0};
  // Each pixel becomes (d x acc + s x w) / (acc + w), and acc grows by w. Row 0 gives (0 x 0 + 50
  // x 1) / 1 = 50 with acc 1. Row 1 gives (100 x 3 + 200 x 1) / 4 = 125 with acc 4. Row bytes 8
  // for acc and w are one double.
  ASSERT_EQ(KV_AccumulateWeighted8(d, 1, acc, 8, s, 1, w, 8, 1, 2), KV_OK);
  EXPECT_EQ(d[0], 50);
  EXPECT_EQ(acc[0], 1.0);
  EXPECT_EQ(d[1], 125);
  EXPECT_EQ(acc[1], 4.0);
  // Three-component rows starting at d + 1. Row 0 uses acc[1] = 4 and w = 1. Row 1 uses acc[2] = 0
  // and w[2] = 0.
  ASSERT_EQ(KV_AccumulateWeighted8RGB(d + 1, 3, acc + 1, 8, s + 1, 3, w + 1, 8, 1, 2), KV_OK);
  EXPECT_EQ(d[1], 140);  // (125 x 4 + 200) / 5
  EXPECT_EQ(d[4], 9);    // W + w = 0: the pixel is kept
  EXPECT_EQ(acc[2], 0.0);
  uint16_t d16[] = {1000, 2000}, s16[] = {3000, 65535};
  double acc16[] = {1}, w16[] = {-1e308};
  // For the remaining calls, with a weight of -1e308 or with zero width and pixel count, only the
  // result code is checked.
  ASSERT_EQ(KV_AccumulateWeighted16Comp(d16, 4, acc16, 8, s16, 4, w16, 8, 2, 1, 1), KV_OK);
  ASSERT_EQ(KV_AccumulateWeighted16(d16, 2, acc16, 8, s16, 2, w16, 8, 1, 1), KV_OK);
  ASSERT_EQ(KV_AccumulateWeighted16RGB(d16, 6, acc16, 8, s16, 6, w16, 8, 0, 0), KV_OK);
  ASSERT_EQ(KV_AccumulateWeighted8Comp(d, 2, acc, 8, s, 2, w, 8, 2, 1, 1), KV_OK);
}

TEST(ImageArith, Correlation) {
  Plane<uint16_t> a(16, 8, 3), b(16, 8, 3), neg(16, 8, 3), flat(16, 8, 3, 3, 7);
  a.Randomize(12, 4);
  b.Randomize(12, 5);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t i = 0; i < 48; ++i) neg.at(0, y, i) = static_cast<uint16_t>(4095 - a.at(0, y, i));
  double r = -1;
  ASSERT_EQ(KV_Correlation16RGB(a.data(), a.rowBytes(), a.data(), a.rowBytes(), 16, 128, &r),
            KV_OK);
  EXPECT_NEAR(r, 1.0, 1e-12);
  ASSERT_EQ(KV_Correlation16RGB(a.data(), a.rowBytes(), neg.data(), neg.rowBytes(), 16, 128, &r),
            KV_OK);
  // The anticorrelated pair reports 0, not -1, matching the max(coef, 0) taken for the reference
  // below.
  EXPECT_EQ(r, 0.0);
  ASSERT_EQ(KV_Correlation16RGB(a.data(), a.rowBytes(), flat.data(), flat.rowBytes(), 16, 128, &r),
            KV_OK);
  EXPECT_EQ(r, 0.0);
  // Component 1 alone, against a reference computed here.
  const uint64_t onlyOne = 2;
  ASSERT_EQ(KV_Correlation16Comp(a.data(), a.rowBytes(), b.data(), b.rowBytes(), 3, 16, 128, &r,
                                 &onlyOne),
            KV_OK);
  // Pearson coefficient over the 128 component-1 samples: (sum ab - sum a x sum b / n) / sqrt((sum
  // aa - (sum a)^2 / n) x (sum bb - (sum b)^2 / n)).
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const double u = a.at(x, y, 1), v = b.at(x, y, 1);
      sa += u, sb += v, saa += u * u, sbb += v * v, sab += u * v;
    }
  const double n = 128,
               coef = (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
  EXPECT_NEAR(r, std::max(coef, 0.0), 1e-12);
  // A selection with no bits set yields 0 even for identical inputs.
  const uint64_t none = 0;
  ASSERT_EQ(
      KV_Correlation16Comp(a.data(), a.rowBytes(), a.data(), a.rowBytes(), 3, 16, 128, &r, &none),
      KV_OK);
  EXPECT_EQ(r, 0.0);
  // 16-bit squares exceed 32 bits; the sums stay exact.
  const uint16_t big[] = {65535, 0, 65535, 0};
  // Four 16-bit samples in one row. 65535 squared is close to 2^32, so the sums must be kept
  // beyond 32 bits to come out at exactly 1.
  ASSERT_EQ(KV_Correlation16(big, 8, big, 8, 4, 4, &r), KV_OK);
  EXPECT_NEAR(r, 1.0, 1e-12);
  r = 5;
  // A pixel count of 0 is refused, and the result is still set to 0; a null result pointer is
  // refused too.
  EXPECT_EQ(KV_Correlation16(big, 8, big, 8, 4, 0, &r), KV_ERR_ARGUMENT);
  EXPECT_EQ(r, 0.0);
  EXPECT_EQ(KV_Correlation16(big, 8, big, 8, 4, 4, nullptr), KV_ERR_ARGUMENT);
  const uint8_t g[] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(KV_Correlation8(g, 6, g, 6, 6, 6, &r), KV_OK);
  EXPECT_NEAR(r, 1.0, 1e-12);
  // The same six bytes, read as two RGB pixels and as two three-component pixels with a null
  // selection, also correlate to 1.
  ASSERT_EQ(KV_Correlation8RGB(g, 6, g, 6, 2, 2, &r), KV_OK);
  EXPECT_NEAR(r, 1.0, 1e-12);
  ASSERT_EQ(KV_Correlation8Comp(g, 6, g, 6, 2, 3, 3, &r, nullptr), KV_OK);
  EXPECT_NEAR(r, 1.0, 1e-12);
}
