/*
 * Checks the box mean filter, the local contrast filter and their window helpers on small
 * one-component pictures, comparing every output sample with plain reference results from kvtest.
 * Load copies a plane into a new picture whose rows carry padding, the filter writes a
 * destination, and Plane reads the samples back without the padding so whole vectors can be
 * compared. The two Check helpers loop over kShapes and seed the random plane from the shape, so
 * every run sees the same data. The remaining tests pin worked examples, the error codes for
 * refused pictures and arguments, and how windows, rows and rectangles are moved into a picture.
 */
#include "imaging/box_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "base/result_codes.h"
#include "support/filter_references.h"
#include "support/test_buffers.h"

using kvtest::PicBuf;

namespace {

// Fills w × h samples with rng() % (max + 1), so every value lies in 0..max; the fixed seed gives
// the same plane on every run.
template <class T>
std::vector<T> RandomPlane(uint32_t w, uint32_t h, uint32_t max, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<T> v(size_t{w} * h);
  for (T& s : v) s = static_cast<T>(rng() % (max + 1));
  return v;
}

// A one-component picture holding the plane, rows padded by pad samples.
template <class T>
void Load(PicBuf& p, const std::vector<T>& plane, uint32_t w, uint32_t h, uint32_t bits,
          uint32_t pad = 3) {
  // The stride is (w + pad) × sizeof(T) bytes, so each row ends in pad unused samples that the
  // filters must skip; the copy below writes only the first w samples of each row.
  ASSERT_EQ(KV_PicBufAlloc(&p, w, h, (w + pad) * sizeof(T), bits, 1, true), KV_OK);
  for (uint32_t y = 0; y < h; ++y)
    std::copy(plane.begin() + y * w, plane.begin() + (y + 1) * w,
              reinterpret_cast<T*>(p.bytes() + y * p.uiWidthBytes));
}

// Reads the picture row by row through uiWidthBytes and drops the row padding, so the result can
// be compared with a packed w × h reference vector.
template <class T>
std::vector<T> Plane(const PicBuf& p) {
  std::vector<T> v(size_t{p.uiWidth} * p.uiHeight);
  for (uint32_t y = 0; y < p.uiHeight; ++y)
    for (uint32_t x = 0; x < p.uiWidth; ++x)
      v[y * p.uiWidth + x] =
          reinterpret_cast<const T*>(static_cast<const uint8_t*>(p.pData) + y * p.uiWidthBytes)[x];
  return v;
}

// One test picture: its width, its height and the window size passed to the filter.
struct Shape {
  uint32_t w, h;
  int32_t size;
};
// Odd and even windows, windows longer than the picture, grids with and
// without a remainder, single rows and columns.
const Shape kShapes[] = {{13, 9, 2}, {13, 9, 3},  {13, 9, 4},  {13, 9, 7},  {8, 8, 6},
                         {5, 5, 3},  {1, 1, 2},   {1, 11, 4},  {11, 1, 3},  {4, 3, 5},
                         {7, 6, 50}, {17, 21, 8}, {21, 17, 9}, {3, 12, 12}, {9, 5, 2}};

template <class T>
void CheckMeanFilterAgainstReference(int (*filter)(SKvPicBuf*, const SKvPicBuf*, int32_t),
                                     uint32_t bits) {
  for (const Shape& s : kShapes) {
    // The depth bounds the values: 12 bits gives 0..4095 held in uint16_t. The seed mixes width
    // and window size, so different shapes get different planes.
    const auto plane = RandomPlane<T>(s.w, s.h, (1u << bits) - 1, s.w * 31 + s.size);
    PicBuf src, dst;
    Load(src, plane, s.w, s.h, bits);
    // Destination rows are padded by 1 sample and source rows by 3, so the two strides differ and
    // a filter that mixes them up fails.
    Load(dst, std::vector<T>(plane.size()), s.w, s.h, bits, 1);
    ASSERT_EQ(filter(&dst, &src, s.size), KV_OK);
    const auto expected = kvtest::BoxMeanReference(plane, s.w, s.h, s.size);
    EXPECT_EQ(Plane<T>(dst), expected) << s.w << "x" << s.h << " size " << s.size;
    // In place gives the same.
    ASSERT_EQ(filter(&src, &src, s.size), KV_OK);
    EXPECT_EQ(Plane<T>(src), expected) << s.w << "x" << s.h << " size " << s.size;
  }
}

// Builds the expected output. base is the source or, with smooth, its box mean. lo and hi are the
// local minimum and maximum of base over the window. Each source sample is then moved away from
// the midpoint of lo and hi by gain.
template <class T>
void CheckLocalContrastAgainstReference(
    int (*filter)(SKvPicBuf*, const SKvPicBuf*, int32_t, bool, double), uint32_t bits) {
  const int64_t max = (1 << bits) - 1;
  for (const Shape& s : kShapes)
    for (bool smooth : {false, true})
      for (double gain : {0.0, 1.5, -0.7}) {
        const auto plane = RandomPlane<T>(s.w, s.h, uint32_t(max), s.h * 7 + s.size);
        PicBuf src, dst;
        Load(src, plane, s.w, s.h, bits);
        Load(dst, std::vector<T>(plane.size()), s.w, s.h, bits, 0);
        ASSERT_EQ(filter(&dst, &src, s.size, smooth, gain), KV_OK);
        // With smooth, the extremes come from the mean-filtered plane, but the sample that is
        // scaled below is still the unfiltered plane[i].
        const auto base = smooth ? kvtest::BoxMeanReference(plane, s.w, s.h, s.size) : plane;
        const auto lo = kvtest::LocalExtremeReference(base, s.w, s.h, s.size, true);
        const auto hi = kvtest::LocalExtremeReference(base, s.w, s.h, s.size, false);
        // The gain becomes a fixed-point factor with 10 fraction bits, truncated toward zero: 1.5
        // gives 1536, −0.7 gives −716, and 0 gives 0, so every output then equals its midpoint.
        const int64_t k = static_cast<int64_t>(gain * 1024);
        std::vector<T> expected(plane.size());
        for (size_t i = 0; i < plane.size(); ++i) {
          // The midpoint is truncated: lo 3 and hi 8 give 5.
          const int64_t mid = (int64_t(lo[i]) + hi[i]) / 2;
          // Worked example: plane 200, mid 100 and gain 1.5 give (100 × 1536) >> 10 = 150, plus
          // 100 = 250. Results outside 0..max are clamped, not wrapped.
          expected[i] = static_cast<T>(
              std::clamp<int64_t>((((plane[i] - mid) * k) >> 10) + mid, 0, max));
        }
        EXPECT_EQ(Plane<T>(dst), expected)
            << s.w << "x" << s.h << " size " << s.size << " smooth " << smooth << " gain " << gain;
      }
}

}  // namespace

TEST(BoxFilter, MeanFilterMatchesThePlainMean) {
  // The 12-bit run uses the 16-bit filter on uint16_t samples limited to 0..4095.
  CheckMeanFilterAgainstReference<uint8_t>(KV_MeanFilter8, 8);
  CheckMeanFilterAgainstReference<uint16_t>(KV_MeanFilter16, 16);
  CheckMeanFilterAgainstReference<uint16_t>(KV_MeanFilter16, 12);
}

TEST(BoxFilter, MeanFilterWindowSumsPast32Bits) {
  // 300 x 260 samples of 65535 in one window: the sums need 64 bits.
  const std::vector<uint16_t> plane(300 * 260, 65535);
  PicBuf src, dst;
  Load(src, plane, 300, 260, 16);
  Load(dst, std::vector<uint16_t>(plane.size()), 300, 260, 16);
  // A window of 1000 is longer than both sides, so each window holds the whole constant plane:
  // 78000 × 65535 ≈ 5.11 × 10^9, above 2^32 ≈ 4.29 × 10^9. Any 32-bit wrap would change the
  // output.
  ASSERT_EQ(KV_MeanFilter16(&dst, &src, 1000), KV_OK);
  EXPECT_EQ(Plane<uint16_t>(dst), plane);
}

TEST(BoxFilter, MeanFilterEdgeCases) {
  // A 5 × 5 plane of 9 with a 0 at index 12, which is x 2, y 2.
  std::vector<uint8_t> plane(25, 9);
  plane[12] = 0;
  PicBuf src, dst;
  Load(src, plane, 5, 5, 8);
  Load(dst, plane, 5, 5, 8);
  ASSERT_EQ(KV_MeanFilter8(&dst, &src, 3), KV_OK);
  const auto out = Plane<uint8_t>(dst);
  // Each pixel from (1,1) to (3,3) has the centre inside its 3 × 3 window: 8 × 9 / 9 = 8.
  for (uint32_t y = 1; y <= 3; ++y)
    for (uint32_t x = 1; x <= 3; ++x) EXPECT_EQ(out[y * 5 + x], 8) << x << "," << y;
  // At the corner the window is cut at the picture edge to x 0..1, y 0..1. That misses the centre,
  // so the mean of the four samples present stays 9.
  EXPECT_EQ(out[0], 9);

  // Size 2 averages the pixel with its left and upper neighbours.
  const std::vector<uint8_t> ramp = {0, 10, 20, 30, 40, 50};
  Load(src, ramp, 3, 2, 8);
  Load(dst, ramp, 3, 2, 8);
  ASSERT_EQ(KV_MeanFilter8(&dst, &src, 2), KV_OK);
  // Edge windows average only the samples present: (1,0) gives (0 + 10) / 2 = 5, (0,1) gives (0 +
  // 30) / 2 = 15, and (2,1) gives (10 + 20 + 40 + 50) / 4 = 30.
  EXPECT_EQ(Plane<uint8_t>(dst), (std::vector<uint8_t>{0, 5, 15, 15, 20, 30}));

  // Window sizes below 2, negative ones included, are refused with KV_ERR_NOT_SUPPORTED rather
  // than a data error.
  EXPECT_EQ(KV_MeanFilter8(&dst, &src, 1), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(KV_MeanFilter8(&dst, &src, -5), KV_ERR_NOT_SUPPORTED);
}

TEST(BoxFilter, FiltersRefuseUnusablePictures) {
  PicBuf a, b, wide, deep, three;
  // a and b match (4 × 3, 8 bits). wide differs in width, deep has a 12-bit depth, and three has
  // three components.
  Load(a, std::vector<uint8_t>(12, 1), 4, 3, 8);
  Load(b, std::vector<uint8_t>(12, 1), 4, 3, 8);
  Load(wide, std::vector<uint8_t>(15, 1), 5, 3, 8);
  Load(deep, std::vector<uint16_t>(12, 1), 4, 3, 12);
  ASSERT_EQ(KV_PicBufAlloc(&three, 4, 3, 0, 8, 3, true), KV_OK);
  // Each refusal below differs from a valid call in one property: size, component count, source or
  // destination depth, or a null picture.
  EXPECT_EQ(KV_MeanFilter8(&wide, &a, 3), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_MeanFilter8(&three, &a, 3), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_MeanFilter8(&b, &deep, 3), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_MeanFilter16(&deep, &a, 3), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_MeanFilter8(nullptr, &a, 3), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_LocalContrast8(&wide, &a, 2, false, 1), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_LocalContrast16(&b, &a, 2, false, 1), KV_ERR_INVALID_DATA);
  // The local contrast filters refuse window 1 with the same code as the mean filter. They treat a
  // NaN gain as an argument error, not a data error.
  EXPECT_EQ(KV_LocalContrast8(&b, &a, 1, false, 1), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(KV_LocalContrast8(&b, &a, 2, false, std::nan("")), KV_ERR_ARGUMENT);
  b.uiWidthBytes = 3;  // rows shorter than their samples
  EXPECT_EQ(KV_MeanFilter8(&b, &a, 3), KV_ERR_INVALID_DATA);
}

TEST(BoxFilter, LocalContrastMatchesThePlainReference) {
  CheckLocalContrastAgainstReference<uint8_t>(KV_LocalContrast8, 8);
  CheckLocalContrastAgainstReference<uint16_t>(KV_LocalContrast16, 16);
  CheckLocalContrastAgainstReference<uint16_t>(KV_LocalContrast16, 10);
}

TEST(BoxFilter, LocalContrastGains) {
  // Gain 1.0 is k = 1024, so ((v − mid) × 1024) >> 10 + mid returns each sample unchanged.
  const auto plane = RandomPlane<uint8_t>(12, 10, 255, 5);
  PicBuf src, dst;
  Load(src, plane, 12, 10, 8);
  Load(dst, plane, 12, 10, 8);
  ASSERT_EQ(KV_LocalContrast8(&dst, &src, 4, false, 1.0), KV_OK);
  EXPECT_EQ(Plane<uint8_t>(dst), plane);

  // A pixel 20 above its local mid-point ends 40 above it.
  std::vector<uint8_t> flat(64, 100);
  flat[36] = 140;  // on the grid: local min 100, max 140, mid 120
  Load(src, flat, 8, 8, 8);
  Load(dst, flat, 8, 8, 8);
  ASSERT_EQ(KV_LocalContrast8(&dst, &src, 2, false, 2.0), KV_OK);
  EXPECT_EQ(Plane<uint8_t>(dst)[36], 160);
  ASSERT_EQ(KV_LocalContrast8(&dst, &src, 2, false, 1e12), KV_OK);  // huge gains saturate
  EXPECT_EQ(Plane<uint8_t>(dst)[36], 255);
}

TEST(BoxFilter, LocalContrastInterpolationStaysBetweenItsEnds) {
  // A falling run from 1 to 0 between two grid columns: rounding each step
  // down must not step below 0 (which would wrap to 255 in bytes).
  const std::vector<uint8_t> row = {1, 1, 1, 1, 0};
  PicBuf src, dst;
  Load(src, row, 5, 1, 8);
  Load(dst, row, 5, 1, 8);
  // Gain 0 sets every output to its local midpoint. With only 0 and 1 present, each output must
  // therefore stay within 0..1.
  ASSERT_EQ(KV_LocalContrast8(&dst, &src, 2, false, 0.0), KV_OK);
  for (uint8_t v : Plane<uint8_t>(dst)) EXPECT_LE(v, 1);
}

TEST(BoxFilter, WindowShifts) {
  // start..end is an inclusive range and size is the length it must fit in; expectStart and
  // expectEnd are where the range must end up.
  struct Case {
    int32_t start, end;
    uint32_t size;
    int32_t expectStart, expectEnd;
  };
  // −2..2 in 10 moves right to 0..4 and keeps its 5 positions; 7..11 moves left to 5..9. A range
  // longer than size becomes 0..size−1, size 0 gives 0..−1, and ranges at the int32 extremes must
  // land inside without overflow.
  const Case cases[] = {{-2, 2, 10, 0, 4},    {7, 11, 10, 5, 9}, {3, 5, 10, 3, 5},
                        {-5, 20, 10, 0, 9},   {0, 0, 0, 0, -1},  {-2147483647 - 1, 0, 4, 0, 3},
                        {2147483000, 2147483647, 100, 0, 99}};
  for (const Case& c : cases) {
    int32_t s = c.start, e = c.end;
    ASSERT_EQ(KV_ShiftWindowInside(&s, &e, &c.size), KV_OK);
    EXPECT_EQ(s, c.expectStart) << c.start << ".." << c.end;
    EXPECT_EQ(e, c.expectEnd) << c.start << ".." << c.end;
  }
  PicBuf pic;
  ASSERT_EQ(KV_PicBufAlloc(&pic, 10, 6, 0, 8, 1, false), KV_OK);
  // The rectangle is x0, y0, x1, y1. x 8..12 in a width of 10 moves to 5..9, and y −1..2 moves to
  // 0..3.
  int32_t rect[4] = {8, -1, 12, 2};
  ASSERT_EQ(KV_ShiftRectInside(rect, &pic), KV_OK);
  EXPECT_EQ(rect[0], 5);
  EXPECT_EQ(rect[2], 9);
  EXPECT_EQ(rect[1], 0);
  EXPECT_EQ(rect[3], 3);
  int32_t s = 4, e = 8;
  // Rows 4..8 in a 6-row picture shift up to 1..5.
  ASSERT_EQ(KV_ShiftRowsInside(&s, &e, &pic), KV_OK);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(e, 5);
  EXPECT_EQ(KV_ShiftWindowInside(nullptr, &e, &pic.uiWidth), KV_ERR_ARGUMENT);
}

TEST(BoxFilter, RangeExtremesAndComparison) {
  const uint8_t bytes[] = {5, 200, 3, 9};
  uint8_t out8[2] = {1, 1};
  // Ranges are half-open: 1..4 covers {200, 3, 9}. out[0] gets the minimum and out[1] the maximum.
  KV_GetMinMaxU8Range(1, 4, bytes, out8);
  EXPECT_EQ(out8[0], 3);
  EXPECT_EQ(out8[1], 200);
  KV_GetMinMaxU8Range(2, 2, bytes, out8);
  // An empty range returns the starting values of the search: 255 for the minimum and 0 for the
  // maximum.
  EXPECT_EQ(out8[0], 255);
  EXPECT_EQ(out8[1], 0);
  out8[1] = 7;
  // The negative start acts as 0, so only bytes[0] is seen. The min-only form leaves out[1] at 7.
  KV_GetMinU8Range(-4, 1, bytes, out8);
  EXPECT_EQ(out8[0], 5);
  EXPECT_EQ(out8[1], 7);
  KV_GetMaxU8Range(0, 4, bytes, out8);
  EXPECT_EQ(out8[1], 200);

  const uint16_t words[] = {500, 60000, 3};
  uint16_t out16[2];
  KV_GetMinMaxU16Range(0, 3, words, out16);
  EXPECT_EQ(out16[0], 3);
  EXPECT_EQ(out16[1], 60000);
  // A reversed range counts as empty, with 65535 and 0 as the 16-bit starting values.
  KV_GetMinMaxU16Range(3, 0, words, out16);
  EXPECT_EQ(out16[0], 65535);
  EXPECT_EQ(out16[1], 0);
  KV_GetMinU16Range(0, 2, words, out16);
  // The min of 0..2 is 500 and the max of 2..3 is 3; each is written to its own slot.
  KV_GetMaxU16Range(2, 3, words, out16);
  EXPECT_EQ(out16[0], 500);
  EXPECT_EQ(out16[1], 3);

  // A consistent order: equal values compare equal, so sorting is safe.
  const uint16_t a = 4, b = 4, c = 5;
  // CompareU16 returns −1, 0 or 1, in the form a qsort comparator takes.
  EXPECT_EQ(KV_CompareU16(&a, &b), 0);
  EXPECT_EQ(KV_CompareU16(&a, &c), -1);
  EXPECT_EQ(KV_CompareU16(&c, &a), 1);
}
