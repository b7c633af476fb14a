/*
 * Tests the wavelet filter tables, the filter builders, and the 2-D and 3-D forward and inverse
 * transforms. Filter, Bands2D and Bands3D hold arrays that the library hands out and release them
 * through the library's own free calls when the scope ends, so an ASSERT that leaves a test early
 * still frees them. The 2-D forward transform is checked against a direct periodic-convolution
 * reference built from AnalyseRows and Transpose. Both transforms are also checked by
 * reconstructing their input. The refusal tests check that a failed call leaves the caller's
 * pointers and sizes as they were.
 */
#include "imaging/wavelet.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "base/result_codes.h"

namespace {

// A built filter, released at the end of the test.
template <class T>
struct Filter {
  // p stays null until a builder succeeds, and the destructor frees only a non-null p, because
  // freeing a null filter is refused with KV_ERR_INVALID_DATA.
  T* p = nullptr;
  uint32_t length = 0;
  ~Filter() {
    if (p) KV_WaveletFilterFree(&p);
  }
};

// Arrays handed out by the 2-D transforms.
struct Bands2D {
  // The entries start null, and a null entry asks the forward transform to allocate that band.
  // Only non-null entries are freed, because KV_WaveletFree(nullptr) returns an error rather than
  // doing nothing.
  std::array<double*, 4> out{};
  ~Bands2D() {
    for (double* p : out)
      if (p) KV_WaveletFree(p);
  }
};
struct Bands3D {
  // Holds the eight octant outputs of the float 3-D transforms, or the single reconstructed
  // volume, and frees them with the float variant of the free call.
  std::array<float*, 8> out{};
  ~Bands3D() {
    for (float* p : out)
      if (p) KV_WaveletFreeF(p);
  }
};

// The fixed seed makes the image the same on every run, with values drawn uniformly from [-100,
// 100).
std::vector<double> RandomImage(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-100, 100);
  std::vector<double> v(n);
  for (double& x : v) x = d(rng);
  return v;
}

// One level along rows then columns, straight from the definition:
// out(k) = sum f(i) line((2k + i - h + 1) mod N).
std::vector<double> AnalyseRows(const std::vector<double>& img, size_t w, size_t h, const double* f,
                                size_t L) {
  // Each row is halved, so w must be even. The output is w/2 wide and h tall, row-major.
  std::vector<double> out(w / 2 * h);
  // The tap window starts at 2k - half + 1. For L = 2 (half 1) that is x = 2k + i, the Haar pair
  // (2k, 2k+1). For L = 6 (half 3) it runs from 2k - 2 to 2k + 3.
  const long half = static_cast<long>(L / 2);
  for (size_t y = 0; y < h; ++y)
    for (size_t k = 0; k < w / 2; ++k) {
      double s = 0;
      for (size_t i = 0; i < L; ++i) {
        // C++ % keeps the sign of the dividend, so the result is shifted by w and taken mod w
        // again to wrap into [0, w). For example, with w = 24, (-2 % 24 + 24) % 24 = 22. This
        // makes the extension periodic.
        const long x = ((2 * long(k) + long(i) - half + 1) % long(w) + long(w)) % long(w);
        s += f[i] * img[y * w + x];
      }
      out[y * (w / 2) + k] = s;
    }
  return out;
}
// Swaps the axes so that AnalyseRows can filter columns. The result is h wide and w tall.
std::vector<double> Transpose(const std::vector<double>& img, size_t w, size_t h) {
  std::vector<double> t(img.size());
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) t[x * h + y] = img[y * w + x];
  return t;
}

// For each order, the Daubechies taps must sum to sqrt 2 and the float table must equal the double
// table rounded to float.
TEST(WaveletFilters, TablesAreOrthonormalFilterBanks) {
  for (int32_t order = 1; order <= 38; ++order) {
    const double* t = KV_DaubechiesTable(order);
    const float* tf = KV_DaubechiesTableF(order);
    ASSERT_TRUE(t && tf) << order;
    // Order N has 2N taps.
    const int n = 2 * order;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      sum += t[i];
      EXPECT_EQ(tf[i], static_cast<float>(t[i]));
    }
    EXPECT_NEAR(sum, std::sqrt(2.0), 1e-13) << order;
    for (int shift = 0; shift < n; shift += 2) {
      double dot = 0;
      // Only even shifts are checked, because the autocorrelation must be 1 at shift 0 and 0 at
      // each other shift that is a multiple of the decimation step of 2.
      for (int i = 0; i + shift < n; ++i) dot += t[i] * t[i + shift];
      EXPECT_NEAR(dot, shift == 0 ? 1.0 : 0.0, 1e-13) << order << " shift " << shift;
    }
  }
  // Order N has 6N taps. Unlike the Daubechies tables, these sum to 2 and their squares also sum
  // to 2, so they are not unit-norm. The builders scale them (see below).
  for (int32_t order = 1; order <= 5; ++order) {
    const double* t = KV_CoifletTable(order);
    ASSERT_TRUE(t);
    double sum = 0, squares = 0;
    for (int i = 0; i < 6 * order; ++i) {
      sum += t[i];
      squares += t[i] * t[i];
    }
    EXPECT_NEAR(sum, 2.0, 1e-13);
    EXPECT_NEAR(squares, 2.0, 1e-13);
  }
  // Closed forms: Daubechies 2 is (1 + r3, 3 + r3, 3 - r3, 1 - r3) / (4 r2),
  // Coiflet 1 starts (1 - r7) / 16, (5 + r7) / 16, (14 + 2 r7) / 16.
  const double r3 = std::sqrt(3.0), r2 = std::sqrt(2.0), r7 = std::sqrt(7.0);
  const double db2[] = {(1 + r3) / (4 * r2), (3 + r3) / (4 * r2), (3 - r3) / (4 * r2),
                        (1 - r3) / (4 * r2)};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(KV_DaubechiesTable(2)[i], db2[i], 1e-15);
  EXPECT_NEAR(KV_CoifletTable(1)[0], (1 - r7) / 16, 1e-15);
  EXPECT_NEAR(KV_CoifletTable(1)[1], (5 + r7) / 16, 1e-15);
  EXPECT_NEAR(KV_CoifletTable(1)[2], (14 + 2 * r7) / 16, 1e-15);
  // The Daubechies tables exist only for orders 1..38 and the Coiflet tables only for 1..5. Other
  // orders give null.
  EXPECT_EQ(KV_DaubechiesTable(0), nullptr);
  EXPECT_EQ(KV_DaubechiesTableF(39), nullptr);
  EXPECT_EQ(KV_CoifletTable(6), nullptr);
}

TEST(WaveletFilters, BuildersScaleReverseAndAlternate) {
  Filter<double> lo, hi, coif;
  ASSERT_EQ(KV_DaubechiesLowPass(&lo.p, &lo.length, 1), KV_OK);
  ASSERT_EQ(KV_DaubechiesHighPass(&hi.p, &hi.length, 1), KV_OK);
  // Order 1 is Haar: two taps of 1/sqrt 2. The high pass has the same magnitudes with the second
  // sign flipped.
  ASSERT_EQ(lo.length, 2u);
  EXPECT_NEAR(lo.p[0], 0.7071067812, 1e-10);
  EXPECT_NEAR(lo.p[1], 0.7071067812, 1e-10);
  EXPECT_NEAR(hi.p[0], 0.7071067812, 1e-10);
  EXPECT_NEAR(hi.p[1], -0.7071067812, 1e-10);

  ASSERT_EQ(KV_CoifletHighPass(&coif.p, &coif.length, 1), KV_OK);
  ASSERT_EQ(coif.length, 6u);
  // The built Coiflet taps are table values multiplied by 0.7071, not by exactly 1/sqrt 2. That
  // gap is why the reconstruction test needs its coifletGain.
  EXPECT_NEAR(coif.p[0], -0.0221405431 * 0.7071, 1e-10);
  EXPECT_NEAR(coif.p[1], 0.1028594569 * 0.7071, 1e-10);

  // A caller's array is filled in place.
  float own[8] = {};
  // A non-null pointer makes the builder fill the caller's array and hand back the same pointer.
  // Nothing is allocated here, so no Filter is used and nothing is freed.
  float* ownPtr = own;
  uint32_t length = 0;
  ASSERT_EQ(KV_DaubechiesHighPassF(&ownPtr, &length, 4), KV_OK);
  EXPECT_EQ(ownPtr, own);
  EXPECT_EQ(length, 8u);
  // own[1] is the negated table tap 6, which is 8 - 1 - 1. The high pass is the low-pass table
  // reversed, with the sign flipped at odd positions.
  EXPECT_EQ(own[1], -KV_DaubechiesTableF(4)[6]);

  // Orders outside the family touch nothing.
  double* untouched = nullptr;
  // The sentinel 77 shows whether a failed call wrote the length.
  length = 77;
  EXPECT_EQ(KV_DaubechiesLowPass(&untouched, &length, 0), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_DaubechiesLowPass(&untouched, &length, 39), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_CoifletLowPass(&untouched, &length, 6), KV_ERR_INVALID_DATA);
  EXPECT_EQ(length, 77u);
  EXPECT_EQ(untouched, nullptr);
  EXPECT_EQ(KV_DaubechiesLowPass(nullptr, &length, 1), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_DaubechiesLowPass(&untouched, nullptr, 1), KV_ERR_ARGUMENT);

  // Freeing a null filter is an error rather than a no-op. This is why Filter's destructor checks
  // p first.
  EXPECT_EQ(KV_WaveletFilterFree(&untouched), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_WaveletFilterFree(static_cast<double**>(nullptr)), KV_ERR_ARGUMENT);

  double r[4] = {1, 2, 3, 4}, out[4];
  ASSERT_EQ(KV_ReverseFilter(out, r, 4), KV_OK);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[3], 1);
  // The source and the destination may be the same array.
  ASSERT_EQ(KV_ReverseFilter(r, r, 4), KV_OK);  // in place
  EXPECT_EQ(r[0], 4);
  EXPECT_EQ(r[3], 1);
  EXPECT_EQ(KV_ReverseFilterF(nullptr, own, 2), KV_ERR_ARGUMENT);
}

// The expectations fix the band order: 0 is low along rows and columns, 1 is low along rows and
// high along columns, 2 is high along rows and low along columns, and 3 is high along both.
TEST(Wavelet2D, HaarOfTwoByTwo) {
  Filter<double> lo, hi;
  ASSERT_EQ(KV_DaubechiesLowPass(&lo.p, &lo.length, 1), KV_OK);
  ASSERT_EQ(KV_DaubechiesHighPass(&hi.p, &hi.length, 1), KV_OK);
  const double a = 3, b = 5, c = 11, d = -7;
  const double img[] = {a, b, c, d};
  Bands2D bands;
  uint32_t hw = 0, hh = 0;
  // The high-pass filter comes before the low-pass one in the argument list. Passing them in the
  // other order would exchange the roles of the bands.
  ASSERT_EQ(KV_Wavelet2DForward(&bands.out[0], &bands.out[1], &bands.out[2], &bands.out[3], &hw,
                                &hh, img, 2, 2, hi.p, lo.p, 2),
            KV_OK);
  EXPECT_EQ(hw, 1u);
  EXPECT_EQ(hh, 1u);
  // Each 1-D Haar step scales by 1/sqrt 2, so two steps scale by 1/2. Here that gives (3 + 5 + 11
  // - 7) / 2 = 6.
  EXPECT_NEAR(bands.out[0][0], (a + b + c + d) / 2, 1e-12);
  EXPECT_NEAR(bands.out[1][0], (a + b - c - d) / 2, 1e-12);
  EXPECT_NEAR(bands.out[2][0], (a - b + c - d) / 2, 1e-12);
  EXPECT_NEAR(bands.out[3][0], (a - b - c + d) / 2, 1e-12);
}

// Rows then columns against the definition, with an odd-length half (Coiflet:
// 6 taps, h = 3) and an even one.
TEST(Wavelet2D, MatchesDefinitionAndReconstructs) {
  struct Case {
    bool coiflet;
    int32_t order;
  };
  // Daubechies orders 1, 2, 4 and 6 give 2, 4, 8 and 12 taps, with even halves. Coiflet orders 1
  // and 2 give 6 and 12 taps, with halves 3 and 6.
  const Case cases[] = {{false, 1}, {false, 2}, {false, 4}, {false, 6}, {true, 1}, {true, 2}};
  // The Coiflet filters are scaled by 0.7071 for 1 / sqrt 2: each axis's
  // analysis and synthesis together scale by (0.7071 sqrt 2)^2.
  const double coifletGain = std::pow(0.7071 * std::sqrt(2.0), 4);
  // Both axes are even and at least as long as the largest filter of 12 taps. The bands come out
  // 12 x 8.
  const size_t w = 24, h = 16;
  const std::vector<double> img = RandomImage(w * h, 7);
  for (const Case& k : cases) {
    Filter<double> lo, hi;
    if (k.coiflet) {
      ASSERT_EQ(KV_CoifletLowPass(&lo.p, &lo.length, k.order), KV_OK);
      ASSERT_EQ(KV_CoifletHighPass(&hi.p, &hi.length, k.order), KV_OK);
    } else {
      ASSERT_EQ(KV_DaubechiesLowPass(&lo.p, &lo.length, k.order), KV_OK);
      ASSERT_EQ(KV_DaubechiesHighPass(&hi.p, &hi.length, k.order), KV_OK);
    }
    Bands2D bands;
    uint32_t hw, hh;
    ASSERT_EQ(KV_Wavelet2DForward(&bands.out[0], &bands.out[1], &bands.out[2], &bands.out[3], &hw,
                                  &hh, img.data(), w, h, hi.p, lo.p, lo.length),
              KV_OK);
    const size_t L = lo.length;
    // rowsB is the row pass through the low-pass filter and rowsA the row pass through the
    // high-pass filter.
    const auto rowsB = AnalyseRows(img, w, h, lo.p, L), rowsA = AnalyseRows(img, w, h, hi.p, L);
    // For each band, the half-width row result is transposed, its h-long columns are filtered with
    // AnalyseRows, and the result is transposed back to (w/2) x (h/2) row-major.
    const std::vector<double> expect[4] = {
        Transpose(AnalyseRows(Transpose(rowsB, w / 2, h), h, w / 2, lo.p, L), h / 2, w / 2),
        Transpose(AnalyseRows(Transpose(rowsB, w / 2, h), h, w / 2, hi.p, L), h / 2, w / 2),
        Transpose(AnalyseRows(Transpose(rowsA, w / 2, h), h, w / 2, lo.p, L), h / 2, w / 2),
        Transpose(AnalyseRows(Transpose(rowsA, w / 2, h), h, w / 2, hi.p, L), h / 2, w / 2)};
    for (int n = 0; n < 4; ++n)
      for (size_t i = 0; i < w / 2 * h / 2; ++i)
        ASSERT_NEAR(bands.out[n][i], expect[n][i], 1e-9) << k.order << " band " << n << " " << i;

    Bands2D back;
    uint32_t bw = 0, bh = 0;
    ASSERT_EQ(KV_Wavelet2DInverse(&back.out[0], &bw, &bh, bands.out[0], bands.out[1], bands.out[2],
                                  bands.out[3], hw, hh, hi.p, lo.p, lo.length),
              KV_OK);
    EXPECT_EQ(bw, w);
    EXPECT_EQ(bh, h);
    // Daubechies filters reconstruct exactly up to rounding. Coiflet output comes back scaled by
    // coifletGain.
    const double gain = k.coiflet ? coifletGain : 1.0;
    for (size_t i = 0; i < w * h; ++i)
      ASSERT_NEAR(back.out[0][i], img[i] * gain, 1e-9) << k.order << " at " << i;
  }
}

// Daubechies 3 (6 taps) on a constant 4.5. Low-pass taps sum to sqrt 2, so each axis multiplies
// the constant by sqrt 2, giving 4.5 * 2 = 9. The detail bands must come out 0.
TEST(Wavelet2D, ConstantImageHasOnlyAnApproximation) {
  Filter<double> lo, hi;
  ASSERT_EQ(KV_DaubechiesLowPass(&lo.p, &lo.length, 3), KV_OK);
  ASSERT_EQ(KV_DaubechiesHighPass(&hi.p, &hi.length, 3), KV_OK);
  const std::vector<double> img(8 * 6, 4.5);
  // The caller's own arrays are used as they are.
  std::vector<double> own(4 * 3, -1);
  Bands2D bands;
  // Set explicitly to null so that band 0 is allocated by the transform.
  bands.out[0] = nullptr;
  double* ownPtr = own.data();
  uint32_t hw, hh;
  ASSERT_EQ(KV_Wavelet2DForward(&bands.out[0], &ownPtr, &bands.out[2], &bands.out[3], &hw, &hh,
                                img.data(), 8, 6, hi.p, lo.p, lo.length),
            KV_OK);
  EXPECT_EQ(ownPtr, own.data());
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_NEAR(bands.out[0][i], 9.0, 1e-12);
    EXPECT_NEAR(own[i], 0.0, 1e-12);
    EXPECT_NEAR(bands.out[2][i], 0.0, 1e-12);
    EXPECT_NEAR(bands.out[3][i], 0.0, 1e-12);
  }
}

TEST(Wavelet2D, RefusesWhatItCannotTransform) {
  Filter<double> lo6, hi6;
  ASSERT_EQ(KV_DaubechiesLowPass(&lo6.p, &lo6.length, 3), KV_OK);
  ASSERT_EQ(KV_DaubechiesHighPass(&hi6.p, &hi6.length, 3), KV_OK);
  const std::vector<double> img(64, 1.0);
  Bands2D b;
  uint32_t hw = 99, hh = 99;
  // Each case varies only the width, the height and the tap count. The outputs stay null across
  // every refusal.
  auto forward = [&](uint32_t w, uint32_t h, uint32_t L) {
    return KV_Wavelet2DForward(&b.out[0], &b.out[1], &b.out[2], &b.out[3], &hw, &hh, img.data(), w,
                               h, hi6.p, lo6.p, L);
  };
  EXPECT_EQ(forward(6, 4, 6), KV_ERR_INVALID_DATA);   // filter longer than the height
  EXPECT_EQ(forward(5, 4, 2), KV_ERR_NOT_SUPPORTED);  // odd width
  EXPECT_EQ(forward(4, 4, 1), KV_ERR_INVALID_DATA);   // no extension for one tap
  EXPECT_EQ(forward(0, 4, 2), KV_ERR_INVALID_DATA);
  // After all four refusals the half width still holds its sentinel, and the loop below confirms
  // that no band was allocated.
  EXPECT_EQ(hw, 99u);
  for (double* p : b.out) EXPECT_EQ(p, nullptr);
  EXPECT_EQ(KV_Wavelet2DForward(&b.out[0], &b.out[1], &b.out[2], &b.out[3], &hw, &hh, nullptr, 4, 4,
                                hi6.p, lo6.p, 2),
            KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_Wavelet2DForward(nullptr, &b.out[1], &b.out[2], &b.out[3], &hw, &hh, img.data(), 4,
                                4, hi6.p, lo6.p, 2),
            KV_ERR_ARGUMENT);

  double* image = nullptr;
  uint32_t w = 0, h = 0;
  const double* in = img.data();
  EXPECT_EQ(KV_Wavelet2DInverse(&image, &w, &h, in, in, in, in, 2, 3, hi6.p, lo6.p, 6),
            KV_ERR_INVALID_DATA);  // 6 taps over a 4-sample axis
  // A half width of 2^31 doubles to 2^32, which does not fit in 32 bits.
  EXPECT_EQ(KV_Wavelet2DInverse(&image, &w, &h, in, in, in, in, 0x80000000u, 1, hi6.p, lo6.p, 2),
            KV_ERR_INVALID_DATA);  // twice the half width leaves 32 bits
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(KV_WaveletFree(nullptr), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_WaveletFreeF(nullptr), KV_ERR_INVALID_DATA);
}

// Same as RandomImage but in float, with values in [-10, 10).
std::vector<float> RandomVolume(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-10, 10);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

// Runs the plain float pair, the D pair with double filters, and the 8 pair, which accepts only 8
// taps, all with Daubechies 4. The 2e-4 tolerance absorbs float rounding over three axes.
TEST(Wavelet3D, EveryMemberReconstructs) {
  const uint32_t w = 10, h = 8, d = 12;
  const std::vector<float> vol = RandomVolume(size_t{w} * h * d, 3);
  Filter<float> lo, hi;
  Filter<double> loD, hiD;
  ASSERT_EQ(KV_DaubechiesLowPassF(&lo.p, &lo.length, 4), KV_OK);
  ASSERT_EQ(KV_DaubechiesHighPassF(&hi.p, &hi.length, 4), KV_OK);
  ASSERT_EQ(KV_DaubechiesLowPass(&loD.p, &loD.length, 4), KV_OK);
  ASSERT_EQ(KV_DaubechiesHighPass(&hiD.p, &hiD.length, 4), KV_OK);
  enum Member { kSingle, kDouble, kEight };
  for (Member m : {kSingle, kDouble, kEight}) {
    Bands3D b;
    auto& o = b.out;
    uint32_t hw, hh, hd;
    int rc = m == kSingle
                 ? KV_Wavelet3DForward(&o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &hw,
                                       &hh, &hd, vol.data(), w, h, d, hi.p, lo.p, 8)
             : m == kDouble
                 ? KV_Wavelet3DForwardD(&o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &hw,
                                        &hh, &hd, vol.data(), w, h, d, hiD.p, loD.p, 8)
                 : KV_Wavelet3DForward8(&o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &hw,
                                        &hh, &hd, vol.data(), w, h, d, hi.p, lo.p, 8);
    ASSERT_EQ(rc, KV_OK) << m;
    // Each axis is halved: 10, 8, 12 become 5, 4, 6.
    EXPECT_EQ(hw, 5u);
    EXPECT_EQ(hh, 4u);
    EXPECT_EQ(hd, 6u);
    Bands3D result;
    // A reference into result.out[0], so the inverse writes its allocation straight into the
    // holder, whose destructor frees it.
    float*& back = result.out[0];
    uint32_t bw, bh, bd;
    rc = m == kSingle   ? KV_Wavelet3DInverse(&back, &bw, &bh, &bd, o[0], o[1], o[2], o[3], o[4],
                                              o[5], o[6], o[7], hw, hh, hd, hi.p, lo.p, 8)
         : m == kDouble ? KV_Wavelet3DInverseD(&back, &bw, &bh, &bd, o[0], o[1], o[2], o[3], o[4],
                                               o[5], o[6], o[7], hw, hh, hd, hiD.p, loD.p, 8)
                        : KV_Wavelet3DInverse8(&back, &bw, &bh, &bd, o[0], o[1], o[2], o[3], o[4],
                                               o[5], o[6], o[7], hw, hh, hd, hi.p, lo.p, 8);
    ASSERT_EQ(rc, KV_OK) << m;
    EXPECT_EQ(bw, w);
    EXPECT_EQ(bh, h);
    EXPECT_EQ(bd, d);
    for (size_t i = 0; i < vol.size(); ++i) ASSERT_NEAR(back[i], vol[i], 2e-4) << m << " " << i;
  }
}

// A volume that changes only along one axis has detail only in the output
// filtered with A along that axis: BBA for z, BAB for y, ABB for x.
TEST(Wavelet3D, OutputsAreNumberedXMostSignificant) {
  Filter<float> lo, hi;
  ASSERT_EQ(KV_DaubechiesLowPassF(&lo.p, &lo.length, 1), KV_OK);
  ASSERT_EQ(KV_DaubechiesHighPassF(&hi.p, &hi.length, 1), KV_OK);
  const uint32_t n = 4;
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<float> vol(n * n * n);
    for (uint32_t z = 0; z < n; ++z)
      for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
          const uint32_t along = axis == 0 ? x : axis == 1 ? y : z;
          // Values alternate between +1 and -1 along one axis and are constant along the other
          // two. With Haar, the difference along that axis has magnitude 2 / sqrt 2 = sqrt 2. Each
          // low pass along a constant axis multiplies by sqrt 2, which gives 2 sqrt 2. The low
          // pass along the alternating axis gives 0.
          vol[(z * n + y) * n + x] = along % 2 == 0 ? 1.0f : -1.0f;
        }
    Bands3D b;
    auto& o = b.out;
    uint32_t hw, hh, hd;
    ASSERT_EQ(KV_Wavelet3DForward(&o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &hw, &hh,
                                  &hd, vol.data(), n, n, n, hi.p, lo.p, 2),
              KV_OK);
    // Output bits run x, y, z from the most significant bit, with a bit set where the high pass
    // was applied along that axis: x is 4 (100), y is 2 (010) and z is 1 (001).
    const int detail = axis == 0 ? 4 : axis == 1 ? 2 : 1;
    for (int k = 0; k < 8; ++k)
      for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(std::fabs(o[k][i]), k == detail ? 2.0f * std::sqrt(2.0f) : 0.0f, 1e-5)
            << "axis " << axis << " output " << k;
  }
}

TEST(Wavelet3D, RefusalsLeaveTheCallersArrays) {
  Filter<float> lo, hi;
  ASSERT_EQ(KV_DaubechiesLowPassF(&lo.p, &lo.length, 2), KV_OK);
  ASSERT_EQ(KV_DaubechiesHighPassF(&hi.p, &hi.length, 2), KV_OK);
  std::vector<float> vol(64, 1.0f), own(8, 5.0f);
  Bands3D b;
  auto& o = b.out;
  // Slot 3 holds a caller-owned array, so it is reset to null before Bands3D's destructor could
  // free it.
  o[3] = own.data();
  uint32_t hw = 0, hh = 0, hd = 0;
  auto forward = [&](uint32_t w, uint32_t h, uint32_t d, uint32_t L) {
    return KV_Wavelet3DForward(&o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &hw, &hh,
                               &hd, vol.data(), w, h, d, hi.p, lo.p, L);
  };
  EXPECT_EQ(forward(4, 4, 2, 4), KV_ERR_INVALID_DATA);  // 4 taps over a depth of 2
  EXPECT_EQ(forward(4, 4, 3, 2), KV_ERR_NOT_SUPPORTED);
  // Sizes whose work arrays cannot be had: nothing of the caller's is freed.
  EXPECT_EQ(forward(1u << 20, 1u << 20, 1u << 20, 4), KV_ERR_INVALID_DATA);
  EXPECT_EQ(own[0], 5.0f);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(o[k], k == 3 ? own.data() : nullptr);
  o[3] = nullptr;
  // The 8-tap members need 8 taps.
  EXPECT_EQ(KV_Wavelet3DForward8(&o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &hw, &hh,
                                 &hd, vol.data(), 4, 4, 4, hi.p, lo.p, 4),
            KV_ERR_INVALID_DATA);
  float* back = nullptr;
  uint32_t w, h, d;
  const float* in = vol.data();
  EXPECT_EQ(KV_Wavelet3DInverse8(&back, &w, &h, &d, in, in, in, in, in, in, in, in, 2, 2, 2, hi.p,
                                 lo.p, 4),
            KV_ERR_INVALID_DATA);
  // A null input band is refused as an argument error, and back remains null.
  EXPECT_EQ(KV_Wavelet3DInverse(&back, &w, &h, &d, in, in, in, in, in, in, in, nullptr, 2, 2, 2,
                                hi.p, lo.p, 4),
            KV_ERR_ARGUMENT);
  EXPECT_EQ(back, nullptr);
}

}  // namespace
