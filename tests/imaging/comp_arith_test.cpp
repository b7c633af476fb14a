/*
 * Checks the per-component arithmetic kernels (multiply, divide, add, subtract, wrapping add, min,
 * max and offset-gain-gamma) in their one-component, RGB, RGBA and n-component forms. Every kernel
 * takes destination and source pointers with row sizes in bytes, per-component constants, the
 * component count, the bit depth, the row width in pixels, and a pixel count that is width times
 * rows in every call here. ConstOpCases lists, for each sample type, every constant operation with
 * its four layouts and a reference formula. The typed test runs each case on random planes at two
 * depths and compares every sample. Other tests pin worked examples, the fixed-point rounding of
 * division, the refusal of unusable divisors and arguments, and the layout of the per-component
 * lookup table.
 */
#include "imaging/comp_arith.h"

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

// Each kernel of a family under one signature: constants passed as void*.
template <class T>
using ConstFn = std::function<int(T*, uint32_t, const T*, uint32_t, const void* k, uint32_t comps,
                                  uint32_t bits, uint32_t w, uint32_t n)>;

template <class T>
struct ConstOpCase {
  std::string name;
  std::vector<ConstFn<T>> layouts;  // 1, 3, 4 and n components
  std::vector<double> constants;    // per component, converted to the op's type
  char kind;                        // 'd' f64, 'i' i32, 's' sample type
  // Computes the expected result from a source sample v, the component's constant k as a double,
  // and the depth's maximum.
  std::function<int64_t(int64_t v, double k, int64_t max)> reference;
};

// Expands to wrappers for KV_<Op><Bits>, then the RGB, RGBA and Comp forms, in that order, each
// casting the void* constants to K. The order must match kLayoutComps, which picks the layout by
// index.
#define KV_CONST_LAYOUTS(Op, Bits, K)                                                            \
  std::vector<ConstFn<T>> {                                                                      \
    [](T* d, uint32_t dr, const T* s, uint32_t sr, const void* k, uint32_t c, uint32_t b,        \
       uint32_t w, uint32_t n) { return KV_##Op##Bits(d, dr, s, sr, (const K*)k, c, b, w, n); }, \
        [](T* d, uint32_t dr, const T* s, uint32_t sr, const void* k, uint32_t c, uint32_t b,    \
           uint32_t w,                                                                           \
           uint32_t n) { return KV_##Op##Bits##RGB(d, dr, s, sr, (const K*)k, c, b, w, n); },    \
        [](T* d, uint32_t dr, const T* s, uint32_t sr, const void* k, uint32_t c, uint32_t b,    \
           uint32_t w,                                                                           \
           uint32_t n) { return KV_##Op##Bits##RGBA(d, dr, s, sr, (const K*)k, c, b, w, n); },   \
        [](T* d, uint32_t dr, const T* s, uint32_t sr, const void* k, uint32_t c, uint32_t b,    \
           uint32_t w,                                                                           \
           uint32_t n) { return KV_##Op##Bits##Comp(d, dr, s, sr, (const K*)k, c, b, w, n); }    \
  }

// Saturates v to 0..max.
int64_t Clamp(int64_t v, int64_t max) {
  return std::min(std::max<int64_t>(v, 0), max);
}
int64_t RoundClamp(double x, int64_t max) {
  const double e = std::trunc(x + 0.5);
  return e <= 0 ? 0 : std::min<int64_t>(static_cast<int64_t>(std::min(e, 1e18)), max);
}

// Declared here and specialised for uint8_t and uint16_t by KV_CONST_CASES, which takes the sample
// type from the macro T defined around each expansion.
template <class T>
std::vector<ConstOpCase<T>> ConstOpCases();

// Each constant list has five values, enough for the 5-component layout. ints reach past both ends
// of 8 bits (−300, 12000), and factors include 0 and 100, so both clamps are hit. AddWrap reduces
// v + k modulo max + 1 and lifts a negative remainder: at 8 bits, 5 − 20 = −15 becomes 241.
#define KV_CONST_CASES(Bits)                                                             \
  template <>                                                                            \
  std::vector<ConstOpCase<T>> ConstOpCases<T>() {                                        \
    const std::vector<double> ints = {-20, 100, 7, -300, 12000};                         \
    const std::vector<double> samples = {20, 100, 0, 250, 9};                            \
    const std::vector<double> factors = {0.5, 1.7, 3.25, 0.0, 100.0};                    \
    return {                                                                             \
        {"Multiply", KV_CONST_LAYOUTS(MultiplyByConst, Bits, double), factors, 'd',      \
         [](int64_t v, double k, int64_t m) { return RoundClamp(v * k, m); }},           \
        {"Subtract", KV_CONST_LAYOUTS(SubtractConst, Bits, int32_t), ints, 'i',          \
         [](int64_t v, double k, int64_t m) { return Clamp(v - int64_t(k), m); }},       \
        {"Add", KV_CONST_LAYOUTS(AddConst, Bits, int32_t), ints, 'i',                    \
         [](int64_t v, double k, int64_t m) { return Clamp(v + int64_t(k), m); }},       \
        {"AddWrap", KV_CONST_LAYOUTS(AddConstWrap, Bits, int32_t), ints, 'i',            \
         [](int64_t v, double k, int64_t m) {                                            \
           const int64_t x = (v + int64_t(k)) % (m + 1);                                 \
           return int64_t(T(x < 0 ? x + m + 1 : x));                                     \
         }},                                                                             \
        {"Min", KV_CONST_LAYOUTS(MinWithConst, Bits, T), samples, 's',                   \
         [](int64_t v, double k, int64_t) { return std::min<int64_t>(v, int64_t(k)); }}, \
        {"Max", KV_CONST_LAYOUTS(MaxWithConst, Bits, T), samples, 's',                   \
         [](int64_t v, double k, int64_t) { return std::max<int64_t>(v, int64_t(k)); }}, \
    };                                                                                   \
  }
// T is defined for one expansion only and undefined right after, so later template parameters
// named T are not replaced by the macro.
#define T uint8_t
KV_CONST_CASES(8)
#undef T
#define T uint16_t
KV_CONST_CASES(16)
#undef T

// The constants in the operation's own type.
struct Constants {
  // Holds each constant as double, int32_t, uint8_t and uint16_t at once. get<T>() then hands out
  // the array whose type the kernel family takes, chosen by kind.
  Constants(const std::vector<double>& k, char kind) : f(k) {
    for (double v : k) {
      i.push_back(static_cast<int32_t>(v));
      s8.push_back(static_cast<uint8_t>(v));
      s16.push_back(static_cast<uint16_t>(v));
    }
    this->kind = kind;
  }
  template <class T>
  const void* get() const {
    if (kind == 'd') return f.data();
    if (kind == 'i') return i.data();
    // For kind 's', the array matches the sample width: uint8_t for byte samples and uint16_t
    // otherwise.
    if constexpr (sizeof(T) == 1) return s8.data();
    return s16.data();
  }
  std::vector<double> f;
  std::vector<int32_t> i;
  std::vector<uint8_t> s8;
  std::vector<uint16_t> s16;
  char kind;
};

template <class T>
class CompArith : public testing::Test {};
using SampleTypes = testing::Types<uint8_t, uint16_t>;
TYPED_TEST_SUITE(CompArith, SampleTypes);

// Components per layout, in the order of the wrappers KV_CONST_LAYOUTS builds. 5 exercises the
// n-component form.
const uint32_t kLayoutComps[] = {1, 3, 4, 5};

}  // namespace

// Table-driven (1, 3, 4 components) and per-sample (5) kernels give the
// reference value for every layout and depth.
TYPED_TEST(CompArith, EveryLayoutMatchesTheReference) {
  using T = TypeParam;
  // Each sample type gets its full width and a narrower depth (6 of 8, 12 of 16), so clamps and
  // wraps are also tested with max below the type's limit.
  const std::vector<uint32_t> depths =
      sizeof(T) == 1 ? std::vector<uint32_t>{8, 6} : std::vector<uint32_t>{16, 12};
  for (const auto& op : ConstOpCases<T>())
    for (size_t l = 0; l < 4; ++l)
      for (uint32_t bits : depths) {
        const uint32_t comps = kLayoutComps[l];
        const Constants k(op.constants, op.kind);
        Plane<T> src(9, 3, comps), dst(9, 3, comps);
        src.Randomize(bits, bits + comps);
        // Width 9 and pixel count 27 = 9 × 3 cover all three rows.
        ASSERT_EQ(op.layouts[l](dst.data(), dst.rowBytes(), src.data(), src.rowBytes(), k.get<T>(),
                                comps, bits, 9, 27),
                  KV_OK);
        // The depth's top value: 6 bits gives 63 and 12 bits gives 4095.
        const int64_t max = (int64_t{1} << bits) - 1;
        for (uint32_t y = 0; y < 3; ++y)
          for (uint32_t x = 0; x < 9; ++x)
            for (uint32_t c = 0; c < comps; ++c) {
              // Sample-type constants are converted to T, as the kernel receives them.
              const double kc = op.kind == 's' ? double(T(op.constants[c])) : op.constants[c];
              ASSERT_EQ(dst.at(x, y, c), T(op.reference(src.at(x, y, c), kc, max)))
                  << op.name << " comps " << comps << " bits " << bits << " value "
                  << src.at(x, y, c) << " constant " << kc;
            }
        // The bytes past each row's pixels must still hold T(0xA5A5), which is 0xA5 for bytes, so
        // no kernel may write beyond w pixels.
        EXPECT_TRUE(dst.PaddingIs(T(0xA5A5))) << op.name;
      }
}

TEST(CompArith, DivisionExamples) {
  const double three[] = {3, 3, 3, 3, 3};
  uint8_t v8[5] = {200, 200, 200, 200, 200}, d8[5];
  // 200 / 3 = 66.67 rounds to 67. A row size of 1 byte holds one 8-bit sample.
  ASSERT_EQ(KV_DivideByConst8(d8, 1, v8, 1, three, 1, 8, 1, 1), KV_OK);
  EXPECT_EQ(d8[0], 67);
  ASSERT_EQ(KV_DivideByConst8RGB(d8, 3, v8, 3, three, 3, 8, 1, 1), KV_OK);
  EXPECT_EQ(d8[2], 67);
  ASSERT_EQ(KV_DivideByConst8Comp(d8, 5, v8, 5, three, 5, 8, 1, 1), KV_OK);
  EXPECT_EQ(d8[4], 67);
  const double half[] = {0.5};
  uint16_t v16[] = {3000}, d16[1];
  // 3000 / 0.5 = 6000 exceeds the 12-bit maximum and saturates at 4095. A row of 2 bytes is one
  // 16-bit sample.
  ASSERT_EQ(KV_DivideByConst16Comp(d16, 2, v16, 2, half, 1, 12, 1, 1), KV_OK);
  EXPECT_EQ(d16[0], 4095);
  ASSERT_EQ(KV_DivideByConst16(d16, 2, v16, 2, half, 1, 12, 1, 1), KV_OK);
  EXPECT_EQ(d16[0], 4095);
  const double twoAndHalf[] = {2.5, 2.5};
  uint32_t v32[] = {10, 0xFFFFFFFFu}, d32[2];
  // Two 32-bit components per pixel make a row of 8 bytes; 10 / 2.5 = 4.
  ASSERT_EQ(KV_DivideByConst32Comp(d32, 8, v32, 8, twoAndHalf, 2, 32, 1, 1), KV_OK);
  EXPECT_EQ(d32[0], 4u);
  EXPECT_EQ(d32[1], 1717986918u);  // 2^32 - 1 over 2.5, exact in 64 bits
  uint32_t five[5] = {10, 20, 30, 40, 50}, d5[5];
  const double k5[] = {2.5, 2.5, 2.5, 2.5, 10};
  // The fifth component's own constant 10 gives 50 / 10 = 5 at depth 24.
  ASSERT_EQ(KV_DivideByConst32Comp5(d5, 20, five, 20, k5, 5, 24, 1, 1), KV_OK);
  EXPECT_EQ(d5[4], 5u);
}

// Rounding of the fixed-point form, against the formula for every 8-bit value.
TEST(CompArith, FixedPointDivisionRoundsHalvesUp) {
  for (double k : {3.0, 0.7, 7.5, 255.0}) {
    std::vector<uint8_t> src(256 * 5), dst(256 * 5);
    // Each value 0..255 appears in all five components of one pixel, in a single row of 256 pixels
    // (1280 bytes).
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i / 5);
    const double ks[5] = {k, k, k, k, k};
    ASSERT_EQ(KV_DivideByConst8Comp(dst.data(), 1280, src.data(), 1280, ks, 5, 8, 256, 256), KV_OK);
    // The divisor is rounded to 12-bit fixed point: k = 3 gives 12288 and k = 0.7 gives 2867. For
    // v = 200 and k = 3, (819200 + 6144) / 12288 = 67. Quotients above 255 are capped.
    const uint64_t d = static_cast<uint64_t>(k * 4096 + 0.5);
    for (size_t i = 0; i < src.size(); ++i)
      ASSERT_EQ(dst[i], std::min<uint64_t>((src[i] * 4096ull + d / 2) / d, 255)) << k;
  }
}

// A divisor that is negative, zero or too small for the fixed point is
// refused before anything is written, in every layout.
TEST(CompArith, UnusableDivisorsAreRefused) {
  // Negative, zero and NaN all fail k > 0. 1e-9 is positive, but by the fixed-point formula above
  // it gives divisor 0 (1e-9 × 4096 + 0.5 truncates to 0).
  for (double bad : {-2.0, 0.0, std::nan(""), 1e-9}) {
    const double k[5] = {3, 3, bad, 3, 3};
    uint8_t src[5] = {1, 2, 3, 4, 5}, dst[5] = {9, 9, 9, 9, 9};
    // Only component 2 holds the bad value. The 3-component form refuses only values that fail bad
    // > 0 (NaN fails too), while the per-sample forms also refuse 1e-9.
    const bool tableRefuses = !(bad > 0);
    EXPECT_EQ(KV_DivideByConst8Comp(dst, 5, src, 5, k, 5, 8, 1, 1), KV_ERR_INVALID_DATA) << bad;
    EXPECT_EQ(KV_DivideByConst8RGB(dst, 3, src, 3, k, 3, 8, 1, 1),
              tableRefuses ? KV_ERR_INVALID_DATA : KV_OK)
        << bad;
    uint32_t s32[5] = {1, 2, 3, 4, 5}, d32[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(KV_DivideByConst32Comp5(d32, 20, s32, 20, k, 5, 32, 1, 1), KV_ERR_INVALID_DATA);
    // Outputs are checked only after refusals. For 1e-9 the RGB call succeeds and overwrites dst.
    if (tableRefuses) {
      for (uint8_t v : dst) EXPECT_EQ(v, 9);
      for (uint32_t v : d32) EXPECT_EQ(v, 9u);
    }
  }
}

TEST(CompArith, Examples) {
  const int32_t ten[] = {10, 10, 10, 10, 10}, minusTen[] = {-10, -10, -10, -10, -10};
  const int32_t hundred[] = {100}, minusTwenty[] = {-20, -20, -20, -20, -20};
  uint8_t five[5] = {5, 5, 5, 5, 5}, d[5];
  // 5 − 10 saturates at 0, and 250 − (−10) = 260 saturates at 255.
  ASSERT_EQ(KV_SubtractConst8(d, 1, five, 1, ten, 1, 8, 1, 1), KV_OK);
  EXPECT_EQ(d[0], 0);
  uint8_t v250[] = {250};
  ASSERT_EQ(KV_SubtractConst8(d, 1, v250, 1, minusTen, 1, 8, 1, 1), KV_OK);
  EXPECT_EQ(d[0], 255);
  uint16_t v4050[] = {4050}, d16[1];
  // 4050 + 100 = 4150 saturates at the 12-bit maximum 4095, not at 65535.
  ASSERT_EQ(KV_AddConst16(d16, 2, v4050, 2, hundred, 1, 12, 1, 1), KV_OK);
  EXPECT_EQ(d16[0], 4095);
  ASSERT_EQ(KV_AddConst8(d, 1, five, 1, minusTwenty, 1, 8, 1, 1), KV_OK);
  EXPECT_EQ(d[0], 0);
  ASSERT_EQ(KV_AddConst8RGB(d, 3, five, 3, minusTwenty, 3, 8, 1, 1), KV_OK);
  EXPECT_EQ(d[2], 0);
  ASSERT_EQ(KV_AddConst8RGBA(d, 4, five, 4, minusTwenty, 4, 8, 1, 1), KV_OK);
  EXPECT_EQ(d[3], 0);
  ASSERT_EQ(KV_AddConst8Comp(d, 5, five, 5, minusTwenty, 5, 8, 1, 1), KV_OK);
  EXPECT_EQ(d[4], 0);
  const uint8_t twenty[] = {20, 20};
  uint8_t tenThirty[] = {10, 30};
  // With w = 2, n = 2 and one component, the single constant 20 applies to both samples.
  ASSERT_EQ(KV_MaxWithConst8(d, 2, tenThirty, 2, twenty, 1, 8, 2, 2), KV_OK);
  EXPECT_EQ(d[0], 20);
  EXPECT_EQ(d[1], 30);
  ASSERT_EQ(KV_MinWithConst8(d, 2, tenThirty, 2, twenty, 1, 8, 2, 2), KV_OK);
  EXPECT_EQ(d[1], 20);
  // Adding with wrap goes round the whole range: 256 values for 8 bits,
  // 4096 for 12.
  const int32_t minusOne[] = {-1, -1, -1}, one[] = {1, 1, 1};
  uint8_t ends[] = {0, 255, 7}, w[3];
  // With wrap, 0 − 1 becomes 255 and 255 + 1 becomes 0, rather than saturating.
  ASSERT_EQ(KV_AddConstWrap8RGB(w, 3, ends, 3, minusOne, 3, 8, 1, 1), KV_OK);
  EXPECT_EQ(w[0], 255);
  EXPECT_EQ(w[1], 254);
  ASSERT_EQ(KV_AddConstWrap8RGB(w, 3, ends, 3, one, 3, 8, 1, 1), KV_OK);
  EXPECT_EQ(w[0], 1);
  EXPECT_EQ(w[1], 0);
  uint16_t top12[] = {4095}, w16[1];
  ASSERT_EQ(KV_AddConstWrap16(w16, 2, top12, 2, one, 1, 12, 1, 1), KV_OK);
  // At 12 bits, 4095 + 1 wraps to 0, not to 4096.
  EXPECT_EQ(w16[0], 0);
  // Width 0 writes nothing; depths outside the sample width are refused.
  EXPECT_EQ(KV_AddConst8RGB(nullptr, 0, nullptr, 0, ten, 3, 8, 0, 10), KV_OK);
  // 9 bits exceeds the 8-bit sample type; a depth of 0 is refused as well.
  EXPECT_EQ(KV_AddConst8(d, 1, five, 1, ten, 1, 9, 1, 1), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(KV_AddConst16RGB(d16, 6, v4050, 6, ten, 3, 0, 1, 1), KV_ERR_NOT_SUPPORTED);
}

TEST(CompArith, OffsetGainGammaThroughTablesAndPerSample) {
  // Component 0 subtracts 10 and doubles. Components 1 and 2 subtract 10 and apply gamma 2 and
  // gamma 0.5.
  const double offset[] = {-10, -10, -10, -10, -10}, gain[] = {2, 1, 1, 1, 1};
  const double gamma[] = {1, 2, 0.5, 1, 1};
  for (uint32_t comps : kLayoutComps) {
    Plane<uint8_t> src(16, 16, comps), dst(16, 16, comps);
    // The 16 × 16 plane holds each value 0..255 once, at (v % 16, v / 16).
    for (uint32_t v = 0; v < 256; ++v)  // every value once, in every component
      for (uint32_t c = 0; c < comps; ++c) src.at(v % 16, v / 16, c) = static_cast<uint8_t>(v);
    int rc;
    // comps selects the layout: 1, 3 and 4 use their own forms, and 5 uses the n-component form.
    switch (comps) {
      case 1:
        rc = KV_OffsetGainGamma8(dst.data(), dst.rowBytes(), src.data(), src.rowBytes(), offset,
                                 gain, gamma, comps, 8, 16, 256);
        break;
      case 3:
        rc = KV_OffsetGainGamma8RGB(dst.data(), dst.rowBytes(), src.data(), src.rowBytes(), offset,
                                    gain, gamma, comps, 8, 16, 256);
        break;
      case 4:
        rc = KV_OffsetGainGamma8RGBA(dst.data(), dst.rowBytes(), src.data(), src.rowBytes(), offset,
                                     gain, gamma, comps, 8, 16, 256);
        break;
      default:
        rc = KV_OffsetGainGamma8Comp(dst.data(), dst.rowBytes(), src.data(), src.rowBytes(), offset,
                                     gain, gamma, comps, 8, 16, 256);
        break;
    }
    ASSERT_EQ(rc, KV_OK);
    for (uint32_t v = 0; v < 256; ++v)
      for (uint32_t c = 0; c < comps; ++c) {
        // For v below 10 the base is negative. Gamma 1 gives a negative result, clamped to 0.
        // Gamma 2 gives a positive square, so v = 0 gives 100. Gamma 0.5 gives NaN, which the
        // reference maps to 0.
        const double x = std::pow((v + offset[c]) * gain[c], gamma[c]);
        const int64_t want = std::isnan(x) ? 0 : RoundClamp(x, 255);
        ASSERT_EQ(dst.at(v % 16, v / 16, c), want) << comps << " " << v << " " << c;
      }
  }
  uint16_t s16[] = {100}, d16[1];
  // The one-component 16-bit form accepts null offset and gamma: 100 × 2 = 200.
  ASSERT_EQ(KV_OffsetGainGamma16(d16, 2, s16, 2, nullptr, gain, nullptr, 1, 12, 1, 1), KV_OK);
  EXPECT_EQ(d16[0], 200);
  // The n-component and RGB forms refuse null constants with KV_ERR_ARGUMENT, the RGB form even at
  // width 0.
  EXPECT_EQ(KV_OffsetGainGamma16Comp(d16, 2, s16, 2, nullptr, gain, gamma, 1, 12, 1, 1),
            KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_OffsetGainGamma16RGB(d16, 6, s16, 6, nullptr, nullptr, nullptr, 3, 12, 0, 0),
            KV_ERR_ARGUMENT);
  // Width 0 with all constants given succeeds.
  ASSERT_EQ(KV_OffsetGainGamma16RGBA(d16, 8, s16, 8, offset, gain, gamma, 4, 12, 0, 0), KV_OK);
}

TEST(CompArith, PerComponentTableLayout) {
  void** table = nullptr;
  // Builds 2^bits row pointers into one contiguous block, each row holding comps entries, so row
  // 4095 starts 4095 × 3 entries after row 0.
  KV_CompLutAlloc(&table, 12, 3);
  ASSERT_NE(table, nullptr);
  auto** rows = reinterpret_cast<uint16_t**>(table);
  EXPECT_EQ(rows[4095], rows[0] + 4095 * 3);
  // Writing the last entry of the last row checks that the block spans all 4096 × 3 entries.
  rows[4095][2] = 7;
  KV_CompLutFree(&table);
  // Freeing resets the caller's pointer to null.
  EXPECT_EQ(table, nullptr);
  KV_CompLutAlloc(&table, 17, 3);
  // Depths above 16, zero components and a size beyond memory all leave table null.
  EXPECT_EQ(table, nullptr);
  KV_CompLutAlloc(&table, 8, 0);
  EXPECT_EQ(table, nullptr);
  KV_CompLutAlloc(&table, 16, 0xFFFFFFFFu);  // 2^16 x 2^32 entries: no memory
  EXPECT_EQ(table, nullptr);
  // Freeing a null table, or passing nullptr itself, is accepted.
  KV_CompLutFree(&table);
  KV_CompLutFree(nullptr);
}
