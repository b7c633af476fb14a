// The projection updates of the sliced view against a plain reference, for
// each sample type and component class, and what they refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "views/slice_projection.h"

namespace {

// Sample value for the NaN test, stored into float planes.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A picture whose samples are read and written as numbers.
struct Pic : SKvPicBuf {
  // Allocation is checked with EXPECT, so a failed allocation is reported without ending the test;
  // rowBytes 0 is passed when no row stride is given.
  Pic(uint32_t width, uint32_t height, uint32_t bits, uint32_t comps, bool isFloat,
      uint32_t rowBytes = 0)
      : isFloat(isFloat) {
    KV_PicBufInit(this);
    EXPECT_EQ(KV_PicBufAlloc(this, width, height, rowBytes, bits, comps, true), KV_OK);
  }
  ~Pic() { KV_PicBufFree(this); }
  Pic(const Pic&) = delete;
  // Byte address of component c at (x, y): rows are uiWidthBytes apart, a sample is 4 bytes for
  // float, 1 up to 8 bits, else 2. For example 16-bit, 3 components, (2, 1, 1): uiWidthBytes + (2
  // * 3 + 1) * 2 = uiWidthBytes + 14. The 64-bit products keep large offsets from overflowing.
  uint8_t* At(uint32_t x, uint32_t y, uint32_t c) const {
    const uint32_t bytes = isFloat ? 4 : uiBpc <= 8 ? 1 : 2;
    return static_cast<uint8_t*>(pData) + uint64_t{y} * uiWidthBytes +
           (uint64_t{x} * uiComp + c) * bytes;
  }
  // Samples are read with memcpy, so no aligned access to the buffer is needed.
  double Get(uint32_t x, uint32_t y, uint32_t c) const {
    const uint8_t* at = At(x, y, c);
    if (isFloat) {
      float f;
      std::memcpy(&f, at, 4);
      return f;
    }
    if (uiBpc <= 8) return *at;
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
  }
  // Narrows by static_cast with no range check; callers pass values that fit the picture's type.
  void Set(uint32_t x, uint32_t y, uint32_t c, double value) {
    uint8_t* at = At(x, y, c);
    if (isFloat) {
      const auto f = static_cast<float>(value);
      std::memcpy(at, &f, 4);
    } else if (uiBpc <= 8) {
      *at = static_cast<uint8_t>(value);
    } else {
      const auto v = static_cast<uint16_t>(value);
      std::memcpy(at, &v, 2);
    }
  }
  // The whole buffer, row padding included, so an untouched picture can be compared byte for byte.
  std::vector<uint8_t> Bytes() const {
    const auto* p = static_cast<const uint8_t*>(pData);
    return std::vector<uint8_t>(p, p + uiSize);
  }
  bool isFloat;
};

struct Kind {
  uint32_t bits;  // depth of the pictures (in-memory class)
  bool isFloat;
  double lo, hi;  // sample range of the planes
};

// A sample of plane j: spread over the range, different per position.
double SampleOf(const Kind& k, uint32_t j, uint32_t x, uint32_t y, uint32_t c) {
  // The weighted sum modulo 1000 gives h in 0..999, and v runs linearly from lo at h = 0 to hi at
  // h = 999; for 8 bits, h = 500 gives 127.63, floored to 127.
  const uint32_t h = (j * 7919u + x * 104729u + y * 1299709u + c * 15485863u) % 1000u;
  const double v = k.lo + (k.hi - k.lo) * h / 999.0;
  return k.isFloat ? v : std::floor(v);
}

// Plane rows of 9 pixels end before the vectorised blocks of integer rows
// begin; rows of 75 pixels take whole blocks and a shorter last block.
TEST(SliceProjection, ProjectionsMatchAPlainReference) {
  // The last float kind is all negative, so a maximum that kept a starting zero would not match
  // the reference.
  const Kind kinds[] = {{8, false, 0, 255},
                        {12, false, 0, 4095},
                        {16, false, 0, 65535},
                        {32, true, -900.5, 1200.25},
                        {32, true, -50.0, -0.5}};
  enum Rule { kMax, kMin, kSum };
  // Five rows per plane and four planes, so z runs 0..3.
  constexpr uint32_t kH = 5, kZ = 4;
  for (const Kind& k : kinds)
    for (const uint32_t kW : {9u, 75u})
      for (const uint32_t comps : {1u, 3u, 4u})
        for (const Rule rule : {kMax, kMin, kSum}) {
          SCOPED_TRACE(testing::Message() << "bits " << k.bits << " float " << k.isFloat
                                          << " width " << kW << " comps " << comps << " rule "
                                          << rule);
          Pic xy(kW, kH, k.bits, comps, k.isFloat), zy(kZ, kH, k.bits, comps, k.isFloat),
              xz(kW, kZ, k.bits, comps, k.isFloat);
          // Sums are started with mode 0.
          const int32_t mode = rule == kMax ? kSliceModeMax : rule == kMin ? kSliceModeMin : 0;
          // Each projection picture is started before the first plane is applied.
          for (Pic* p : {&xy, &zy, &xz}) ASSERT_EQ(ProjectionStart(p, mode, k.isFloat), KV_OK);
          // Plane j is applied at z = j, filling column j of ZY and row j of XZ.
          for (uint32_t j = 0; j < kZ; ++j) {
            Pic plane(kW, kH, k.bits, comps, k.isFloat);
            for (uint32_t y = 0; y < kH; ++y)
              for (uint32_t x = 0; x < kW; ++x)
                for (uint32_t c = 0; c < comps; ++c) plane.Set(x, y, c, SampleOf(k, j, x, y, c));
            // ProjectSum3 also takes the bits at which integer sums saturate; here the full depth.
            const int rc =
                rule == kMax   ? ProjectMax3(&xy, &xz, &zy, &plane, int32_t(j), k.isFloat)
                : rule == kMin ? ProjectMin3(&xy, &xz, &zy, &plane, int32_t(j), k.isFloat)
                               : ProjectSum3(&xy, &xz, &zy, &plane, int32_t(j), k.isFloat, k.bits);
            ASSERT_EQ(rc, KV_OK);
          }
          // Samples as stored, and combined as the pictures hold them: float
          // sums round to float at each step, integer sums saturate.
          const auto sample = [&k](uint32_t j, uint32_t x, uint32_t y, uint32_t c) {
            const double v = SampleOf(k, j, x, y, c);
            return k.isFloat ? double(float(v)) : v;
          };
          // For 12 bits, 4000 + 200 is capped at 4095.
          const auto combine = [&k, rule](double a, double b) {
            if (rule == kMax) return std::max(a, b);
            if (rule == kMin) return std::min(a, b);
            return k.isFloat ? double(float(a + b)) : std::min(a + b, double((1u << k.bits) - 1));
          };
          // XY at (x, y) folds all planes; ZY at (j, y) folds plane j along its row; XZ at (x, j)
          // folds plane j down its column, each in index order from the first sample.
          for (uint32_t c = 0; c < comps; ++c) {
            for (uint32_t y = 0; y < kH; ++y)
              for (uint32_t x = 0; x < kW; ++x) {
                double e = sample(0, x, y, c);
                for (uint32_t j = 1; j < kZ; ++j) e = combine(e, sample(j, x, y, c));
                ASSERT_EQ(xy.Get(x, y, c), e) << x << "," << y;
              }
            for (uint32_t j = 0; j < kZ; ++j) {
              for (uint32_t y = 0; y < kH; ++y) {
                double e = sample(j, 0, y, c);
                for (uint32_t x = 1; x < kW; ++x) e = combine(e, sample(j, x, y, c));
                ASSERT_EQ(zy.Get(j, y, c), e) << "ZY " << j << "," << y;
              }
              for (uint32_t x = 0; x < kW; ++x) {
                double e = sample(j, x, 0, c);
                for (uint32_t y = 1; y < kH; ++y) e = combine(e, sample(j, x, y, c));
                ASSERT_EQ(xz.Get(x, j, c), e) << "XZ " << x << "," << j;
              }
            }
          }
        }
}

// Of -0 and +0 the first one met stays in ZY, as in a pass in row order,
// however far apart in a wide row they lie.
TEST(SliceProjection, FloatZerosKeepTheFirstOne) {
  // One row of 70 float samples; zeros sit at firstZero, firstZero + 1 and the last column.
  struct Case {
    bool max;
    uint32_t firstZero;  // column of the first zero; a zero of the other sign follows
    bool negativeFirst;
  };
  // Zeros at columns 3, 17, 50 and 61 check that the first zero wins however far it lies from the
  // one that follows.
  for (const Case& t : {Case{true, 3, true}, Case{true, 3, false}, Case{true, 50, true},
                        Case{false, 17, true}, Case{false, 61, false}}) {
    SCOPED_TRACE(testing::Message() << (t.max ? "max" : "min") << " at " << t.firstZero
                                    << (t.negativeFirst ? " -0" : " +0"));
    constexpr uint32_t kW = 70;
    Pic xy(kW, 1, 32, 1, true), zy(1, 1, 32, 1, true), xz(kW, 1, 32, 1, true),
        plane(kW, 1, 32, 1, true);
    const int32_t mode = t.max ? kSliceModeMax : kSliceModeMin;
    for (Pic* p : {&xy, &zy, &xz}) ASSERT_EQ(ProjectionStart(p, mode, true), KV_OK);
    // For Max all other samples are negative and for Min positive, so zeros are the row's
    // extremes; the two later zeros have the other sign.
    for (uint32_t x = 0; x < kW; ++x) plane.Set(x, 0, 0, t.max ? -1.0 - x : 1.0 + x);
    const double first = t.negativeFirst ? -0.0 : 0.0;
    plane.Set(t.firstZero, 0, 0, first);
    plane.Set(t.firstZero + 1, 0, 0, -first);
    plane.Set(kW - 1, 0, 0, -first);
    const auto project = [&] {
      return t.max ? ProjectMax3(&xy, &xz, &zy, &plane, 0, true)
                   : ProjectMin3(&xy, &xz, &zy, &plane, 0, true);
    };
    ASSERT_EQ(project(), KV_OK);
    // -0 and +0 compare equal, so the value check passes for either sign and signbit tells which
    // zero was kept.
    EXPECT_EQ(zy.Get(0, 0, 0), 0.0);
    EXPECT_EQ(std::signbit(zy.Get(0, 0, 0)), t.negativeFirst);
    // A zero stored before stays before any zero of a later row.
    for (uint32_t x = 0; x < kW; ++x) plane.Set(x, 0, 0, -plane.Get(x, 0, 0) * 0.0);
    ASSERT_EQ(project(), KV_OK);
    EXPECT_EQ(std::signbit(zy.Get(0, 0, 0)), t.negativeFirst);
  }
}

// Max2 and Min2 update only XZ and ZY; the marker in XY shows that it is left unchanged.
TEST(SliceProjection, TwoPictureUpdatesLeaveXYAlone) {
  Pic xy(3, 2, 8, 1, false), zy(1, 2, 8, 1, false), xz(3, 1, 8, 1, false), plane(3, 2, 8, 1, false);
  // Plane rows hold 10, 11, 12 and 13, 14, 15, so the row maxima are 12 and 15 and column 2's
  // maximum is 15.
  for (uint32_t i = 0; i < 6; ++i) plane.Set(i % 3, i / 3, 0, 10 + i);
  xy.Set(1, 1, 0, 200);
  const std::vector<uint8_t> before = xy.Bytes();
  ASSERT_EQ(ProjectMax2(&xz, &zy, &plane, 0, false), KV_OK);
  EXPECT_EQ(xy.Bytes(), before);
  EXPECT_EQ(zy.Get(0, 0, 0), 12);
  EXPECT_EQ(zy.Get(0, 1, 0), 15);
  EXPECT_EQ(xz.Get(2, 0, 0), 15);
  // Restarting for Min fills an 8-bit picture with 255, so each first sample replaces it.
  ASSERT_EQ(ProjectionStart(&zy, kSliceModeMin, false), KV_OK);
  ASSERT_EQ(ProjectionStart(&xz, kSliceModeMin, false), KV_OK);
  EXPECT_EQ(zy.Get(0, 0, 0), 255);
  ASSERT_EQ(ProjectMin2(&xz, &zy, &plane, 0, false), KV_OK);
  EXPECT_EQ(xy.Bytes(), before);
  // Row 1's minimum is 13; column 0 holds 10 and 13, so its minimum is 10.
  EXPECT_EQ(zy.Get(0, 1, 0), 13);
  EXPECT_EQ(xz.Get(0, 0, 0), 10);
  // A plane of all 255 leaves earlier minima as they are.
  for (uint32_t i = 0; i < 6; ++i) plane.Set(i % 3, i / 3, 0, 255);
  ASSERT_EQ(ProjectMin2(&xz, &zy, &plane, 0, false), KV_OK);
  EXPECT_EQ(xz.Get(0, 0, 0), 10);
}

// bits is the stored depth and significant the saturation bits passed to the sums, so 8-bit
// pictures with 6 significant bits cap at 63.
TEST(SliceProjection, SumsSaturateAtTheSignificantBits) {
  struct Case {
    uint32_t bits, significant;
    double a, b, sum;
  };
  // 40 + 30 = 70 caps at 63; 100 + 23 = 123 stays below 4095.
  for (const Case& t :
       {Case{8, 8, 200, 100, 255}, Case{8, 6, 40, 30, 63}, Case{12, 12, 4000, 200, 4095},
        Case{16, 16, 60000, 6000, 65535}, Case{12, 12, 100, 23, 123}}) {
    Pic xy(1, 1, t.bits, 1, false), zy(1, 1, t.bits, 1, false), xz(1, 1, t.bits, 1, false),
        plane(1, 1, t.bits, 1, false);
    plane.Set(0, 0, 0, t.a);
    ASSERT_EQ(ProjectSum3(&xy, &xz, &zy, &plane, 0, false, t.significant), KV_OK);
    plane.Set(0, 0, 0, t.b);
    ASSERT_EQ(ProjectSum3(&xy, &xz, &zy, &plane, 0, false, t.significant), KV_OK);
    EXPECT_EQ(xy.Get(0, 0, 0), t.sum) << t.bits << " " << t.a << "+" << t.b;
    EXPECT_EQ(zy.Get(0, 0, 0), t.sum);
    // XZ already holds the sum and gains b once more; for 8 bits 255 + 100 caps at 255.
    ASSERT_EQ(ProjectSum2(&xz, &zy, &plane, 0, false, t.significant), KV_OK);
    EXPECT_EQ(xz.Get(0, 0, 0), std::min(t.sum + t.b, double((1u << t.significant) - 1)));
  }
  // Floats are not capped: -2.5 twice gives -5, and 1e30 twice is compared as the float 2e30f.
  Pic xy(2, 1, 32, 1, true), zy(1, 1, 32, 1, true), xz(2, 1, 32, 1, true), plane(2, 1, 32, 1, true);
  plane.Set(0, 0, 0, -2.5);
  plane.Set(1, 0, 0, 1e30);
  ASSERT_EQ(ProjectSum3(&xy, &xz, &zy, &plane, 0, true, 32), KV_OK);
  ASSERT_EQ(ProjectSum3(&xy, &xz, &zy, &plane, 0, true, 32), KV_OK);
  EXPECT_EQ(xy.Get(0, 0, 0), -5.0);
  EXPECT_EQ(xy.Get(1, 0, 0), 2e30f);
}

TEST(SliceProjection, NaNNeverReplacesAndIsReplaced) {
  Pic xy(3, 1, 32, 1, true), zy(1, 1, 32, 1, true), xz(3, 1, 32, 1, true), plane(3, 1, 32, 1, true);
  // A float Max start fills the pictures with NaN, as the next line checks.
  for (Pic* p : {&xy, &zy, &xz}) ASSERT_EQ(ProjectionStart(p, kSliceModeMax, true), KV_OK);
  EXPECT_TRUE(std::isnan(xy.Get(0, 0, 0)));
  // Plane 0: a number, a NaN, a NaN; plane 1: a NaN, a number, a NaN.
  plane.Set(0, 0, 0, -7);
  plane.Set(1, 0, 0, kNaN);
  plane.Set(2, 0, 0, kNaN);
  // Column 0 keeps -7 over the later NaN, column 1 takes -3 after a NaN, and column 2 sees only
  // NaN and stays NaN; ZY's row maximum is -7, then -3.
  ASSERT_EQ(ProjectMax3(&xy, &xz, &zy, &plane, 0, true), KV_OK);
  plane.Set(0, 0, 0, kNaN);
  plane.Set(1, 0, 0, -3);
  ASSERT_EQ(ProjectMax3(&xy, &xz, &zy, &plane, 0, true), KV_OK);
  EXPECT_EQ(xy.Get(0, 0, 0), -7);
  EXPECT_EQ(xy.Get(1, 0, 0), -3);
  EXPECT_TRUE(std::isnan(xy.Get(2, 0, 0)));
  EXPECT_EQ(zy.Get(0, 0, 0), -3);
}

// Each case breaks one rule against the 4 x 3 pictures, and every refused call must return
// KV_ERR_ARGUMENT.
TEST(SliceProjection, RefusesPicturesThatDoNotFit) {
  struct Case {
    const char* what;
    // Takes the four fitting pictures; each case passes one of them replaced by a misfit or null.
    std::function<int(SKvPicBuf* xy, SKvPicBuf* xz, SKvPicBuf* zy, SKvPicBuf* plane)> call;
  };
  // Pictures of a 4 x 3 plane of two 16-bit components, Z = 2.
  Pic shortXZ(4, 1, 16, 2, false), narrowZY(1, 3, 16, 2, false), oneComp(4, 3, 16, 1, false),
      bytes(4, 3, 8, 2, false), deep(4, 3, 24, 2, false), odd(4, 3, 16, 2, false, 17),
      wide(5, 3, 16, 2, false);
  const Case cases[] = {
      {"z beyond XZ",
       [&](auto xy, auto, auto zy, auto p) { return ProjectMax3(xy, &shortXZ, zy, p, 1, false); }},
      {"z beyond ZY",
       [&](auto xy, auto xz, auto, auto p) { return ProjectMax3(xy, xz, &narrowZY, p, 1, false); }},
      {"negative z",
       [&](auto xy, auto xz, auto zy, auto p) { return ProjectMin3(xy, xz, zy, p, -1, false); }},
      {"other components",
       [&](auto, auto xz, auto zy, auto p) { return ProjectMax3(&oneComp, xz, zy, p, 0, false); }},
      {"other depth",
       [&](auto, auto xz, auto zy, auto p) { return ProjectMax3(&bytes, xz, zy, p, 0, false); }},
      {"other width",
       [&](auto, auto xz, auto zy, auto p) { return ProjectMin3(&wide, xz, zy, p, 0, false); }},
      {"no kernel for 24 bits",
       [&](auto, auto xz, auto zy, auto) { return ProjectMax2(xz, zy, &deep, 0, false); }},
      {"16-bit taken as float",
       [&](auto xy, auto xz, auto zy, auto p) { return ProjectMax3(xy, xz, zy, p, 0, true); }},
      {"rows off whole samples",
       [&](auto xy, auto xz, auto zy, auto) { return ProjectMax3(xy, xz, zy, &odd, 0, false); }},
      {"no XY", [&](auto, auto xz, auto zy,
                    auto p) { return ProjectSum3(nullptr, xz, zy, p, 0, false, 16); }},
      {"no plane",
       [&](auto xy, auto xz, auto zy, auto) { return ProjectMax3(xy, xz, zy, nullptr, 0, false); }},
  };
  for (const Case& t : cases) {
    // The fitting set: XY 4 x 3, XZ 4 wide by Z = 2 rows, ZY Z = 2 wide by 3 rows.
    Pic xy(4, 3, 16, 2, false), xz(4, 2, 16, 2, false), zy(2, 3, 16, 2, false),
        plane(4, 3, 16, 2, false);
    // A nonzero sample, so any write from a partly applied update would show in the byte check
    // below.
    plane.Set(1, 1, 1, 999);
    EXPECT_EQ(t.call(&xy, &xz, &zy, &plane), KV_ERR_ARGUMENT) << t.what;
    // A refused call must leave every output picture at all zero bytes.
    for (const Pic* p : {&xy, &xz, &zy})
      EXPECT_EQ(p->Bytes(), std::vector<uint8_t>(p->uiSize, 0)) << t.what;
  }
  // Starting a projection also refuses the 24-bit picture and a null picture.
  EXPECT_EQ(ProjectionStart(&deep, kSliceModeMin, false), KV_ERR_ARGUMENT);
  EXPECT_EQ(ProjectionStart(nullptr, kSliceModeMin, false), KV_ERR_ARGUMENT);
}

}  // namespace
