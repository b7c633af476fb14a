/*
 * Tests the curve, colour and palette fills against small reference functions over many table
 * layouts. Prepare fills every entry with kSentinel so each test can tell written entries from
 * untouched ones. Selected gives the rule for which entries a comp argument reaches, and RefLinear
 * and RefGamma give the value expected in each reached entry. Entry value 0 takes a colour's high
 * byte and value 2 its low byte.
 */
#include "lut/lut_fill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "base/result_codes.h"
#include "lut/lut.h"
#include "lut/palette.h"
#include "support/display_luts.h"

using kvtest::LutEntry;
using kvtest::SetLutEntry;

namespace {

// The marker left in every entry that a fill should not touch.
constexpr uint32_t kSentinel = 0x5A;

struct Format {
  uint32_t srcBpc, srcComp, dstBpc, dstComp;
};

// Allocates a shared or a separate table, then marks all 2^srcBpc values of every source component
// and destination value.
void Prepare(SKvLut& lut, const Format& f, bool shared = false) {
  ASSERT_EQ(shared ? KV_LutAllocShared(&lut, f.srcBpc, f.srcComp, f.dstBpc, f.dstComp)
                   : KV_LutAlloc(&lut, f.srcBpc, f.srcComp, f.dstBpc, f.dstComp),
            KV_OK);
  for (uint32_t c = 0; c < f.srcComp; ++c)
    for (uint32_t v = 0; v < (1u << f.srcBpc); ++v)
      for (uint32_t k = 0; k < f.dstComp; ++k) SetLutEntry(lut, c, v, k, kSentinel);
}

// ---- plain references -------------------------------------------------

struct Window {
  uint32_t srcLow, dstLow, srcHigh, dstHigh;
};

// An integer straight line, truncated toward zero. For window {20, 10, 200, 240} and v = 110, it
// gives 10 + 90 × 230 / 180 = 125.
int64_t Ramp(const Window& w, uint32_t v) {
  return int64_t{w.dstLow} + (int64_t{v} - w.srcLow) * (int64_t{w.dstHigh} - w.dstLow) /
                                 (int64_t{w.srcHigh} - w.srcLow);
}

// Below srcLow gives dstLow; from srcHigh up gives dstHigh, or dstLow for the window fill. An
// 8-bit destination keeps only the low byte of the ramp, and a deeper one clamps it to 0 through
// 2^dstBpc − 1.
uint32_t RefLinear(const Window& w, uint32_t v, uint32_t dstBpc, bool window) {
  if (v < w.srcLow) return w.dstLow;
  if (v >= w.srcHigh) return window ? w.dstLow : w.dstHigh;
  const int64_t r = Ramp(w, v);
  if (dstBpc <= 8) return static_cast<uint32_t>(r & 0xFF);
  const int64_t d = (int64_t{1} << dstBpc) - 1;
  return static_cast<uint32_t>(r < 0 ? 0 : (r > d ? d : r));
}

// The curve is trunc((x / g)^gamma × g). For an 8-bit table with gamma 2 and x = 128, that is
// (128/255)^2 × 255 = 64.25, so 64. The window fill gives the raw dstLow outside [srcLow,
// srcHigh], bounds included; the plain fill passes the clamped endpoints through the curve.
uint32_t RefGamma(const Window& w, uint32_t v, const Format& f, double gamma, bool window) {
  const double g = f.dstBpc <= 8 ? 255.0 : std::ldexp(1.0, f.srcBpc) - 1;
  const double d = std::ldexp(1.0, f.dstBpc) - 1;
  const double limit = f.dstBpc <= 8 && !window ? 255.0 : d;
  const auto curve = [&](double x) -> uint32_t {
    const double y = std::trunc(std::pow(x / g, gamma) * g);
    // The negated test also sends NaN to 0.
    return !(y > 0) ? 0 : static_cast<uint32_t>(y > limit ? limit : y);
  };
  if (window) return v < w.srcLow || v > w.srcHigh ? w.dstLow : curve(double(Ramp(w, v)));
  if (v < w.srcLow) return curve(w.dstLow);
  if (v >= w.srcHigh) return curve(w.dstHigh);
  return curve(double(Ramp(w, v)));
}

// Entries hold 8 bits when the destination is 8 bits or less, and 16 bits otherwise.
uint32_t Mask(uint32_t value, uint32_t dstBpc) {
  return value & (dstBpc <= 8 ? 0xFFu : 0xFFFFu);
}

// Whether (c, v's value k) is written for this layout and comp.
bool Selected(const Format& f, uint32_t comp, uint32_t c, uint32_t k) {
  // With one source component, or equal counts, comp picks a destination value, and any comp of at
  // least dstComp writes them all. For (10, 1, 8, 3), comp 1 writes only value 1 and comp 7 all
  // three. Otherwise comp picks a source component, and 255 picks every one.
  if (f.srcComp == 1 || f.srcComp == f.dstComp) return comp >= f.dstComp || k == comp;
  return comp == 255 || c == comp;
}

struct CurveCase {
  Format f;
  uint32_t comp;
  Window w;
  double gamma;
};

// The cases cover identity, a descending window, destinations deeper than the source, a 16-bit
// destination and comps past the value count.
const CurveCase kCurveCases[] = {
    {{8, 1, 8, 1}, 0, {0, 0, 255, 255}, 1.0},        {{8, 1, 8, 1}, 0, {20, 10, 200, 240}, 0.5},
    {{10, 1, 8, 3}, 1, {100, 5, 900, 250}, 2.0},     {{10, 1, 8, 3}, 7, {0, 255, 1023, 0}, 1.0},
    {{12, 1, 12, 1}, 0, {50, 100, 4000, 4095}, 1.8}, {{9, 3, 16, 3}, 2, {1, 2, 500, 60000}, 0.7},
    {{8, 2, 10, 2}, 9, {0, 0, 256, 1023}, 1.0},      {{8, 1, 12, 1}, 0, {0, 0, 255, 4095}, 1.0},
};

TEST(LutFillCurves, LinearFillsMatchThePlainRampInEveryLayout) {
  for (const CurveCase& c : kCurveCases) {
    for (bool window : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << c.f.srcBpc << "/" << c.f.srcComp << "/" << c.f.dstBpc << "/" << c.f.dstComp
                   << " comp " << c.comp << (window ? " window" : ""));
      SKvLut lut;
      Prepare(lut, c.f);
      const Window& w = c.w;
      ASSERT_EQ(window
                    ? KV_LutFillLinearWindow(&lut, c.comp, w.srcLow, w.dstLow, w.srcHigh, w.dstHigh)
                    : KV_LutFillLinear(&lut, c.comp, w.srcLow, w.dstLow, w.srcHigh, w.dstHigh),
                KV_OK);
      for (uint32_t comp = 0; comp < c.f.srcComp; ++comp)
        for (uint32_t v = 0; v < (1u << c.f.srcBpc); ++v)
          for (uint32_t k = 0; k < c.f.dstComp; ++k) {
            const uint32_t want = Selected(c.f, c.comp, comp, k)
                                      ? Mask(RefLinear(w, v, c.f.dstBpc, window), c.f.dstBpc)
                                      : kSentinel;
            ASSERT_EQ(LutEntry(lut, comp, v, k), want) << comp << " " << v << " " << k;
          }
    }
  }
}

TEST(LutFillCurves, GammaFillsMatchThePlainCurveInEveryLayout) {
  std::vector<CurveCase> cases(std::begin(kCurveCases), std::end(kCurveCases));
  cases.push_back({{10, 4, 8, 1}, 2, {0, 0, 1023, 255}, 1.4});        // one component's table
  cases.push_back({{10, 4, 8, 1}, 255, {10, 3, 1000, 250}, 0.6});     // every table
  // 257 & 0xFF is 1, so this fills source component 1's table only.
  cases.push_back({{10, 4, 8, 1}, 256 + 1, {0, 0, 1023, 255}, 2.0});  // comp modulo 256
  for (const CurveCase& c : cases) {
    for (bool window : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << c.f.srcBpc << "/" << c.f.srcComp << "/" << c.f.dstBpc << "/" << c.f.dstComp
                   << " comp " << c.comp << (window ? " window" : ""));
      SKvLut lut;
      Prepare(lut, c.f);
      const Window& w = c.w;
      ASSERT_EQ(
          window ? KV_LutFillGammaWindow(&lut, c.comp, w.srcLow, w.dstLow, w.srcHigh, w.dstHigh,
                                         c.gamma)
                 : KV_LutFillGamma(&lut, c.comp, w.srcLow, w.dstLow, w.srcHigh, w.dstHigh, c.gamma),
          KV_OK);
      // The same reduction modulo 256 as the fill applies.
      const uint32_t comp = c.comp & 0xFF;
      for (uint32_t sc = 0; sc < c.f.srcComp; ++sc)
        for (uint32_t v = 0; v < (1u << c.f.srcBpc); ++v)
          for (uint32_t k = 0; k < c.f.dstComp; ++k) {
            const uint32_t want = Selected(c.f, comp, sc, k)
                                      ? Mask(RefGamma(w, v, c.f, c.gamma, window), c.f.dstBpc)
                                      : kSentinel;
            ASSERT_EQ(LutEntry(lut, sc, v, k), want) << sc << " " << v << " " << k;
          }
    }
  }
}

TEST(LutFillCurves, KnownValues) {
  SKvLut lut;
  Prepare(lut, {8, 1, 8, 1});
  ASSERT_EQ(KV_LutFillLinear(&lut, 0, 0, 0, 255, 255), KV_OK);
  for (uint32_t v = 0; v < 256; ++v) ASSERT_EQ(LutEntry(lut, 0, v, 0), v);
  ASSERT_EQ(KV_LutFillGamma(&lut, 0, 0, 0, 255, 255, 2.0), KV_OK);
  // (128/255)^2 × 255 = 64.25, truncated.
  EXPECT_EQ(LutEntry(lut, 0, 128, 0), 64u);
  ASSERT_EQ(KV_LutFillLog(&lut, 0, 0, 0, 255, 255), KV_OK);
  EXPECT_EQ(LutEntry(lut, 0, 0, 0), 0u);
  EXPECT_EQ(LutEntry(lut, 0, 254, 0), 254u);
  EXPECT_EQ(LutEntry(lut, 0, 255, 0), 255u);
  ASSERT_EQ(KV_LutFillExp(&lut, 0, 0, 0, 255, 255), KV_OK);
  EXPECT_EQ(LutEntry(lut, 0, 0, 0), 0u);
  EXPECT_EQ(LutEntry(lut, 0, 255, 0), 255u);
  EXPECT_LT(LutEntry(lut, 0, 128, 0), 128u);
  // A destination deeper than the source keeps its whole ramp (not cut at
  // 2^srcBpc).
  SKvLut deep;
  Prepare(deep, {8, 1, 12, 1});
  ASSERT_EQ(KV_LutFillLinear(&deep, 0, 0, 0, 255, 4095), KV_OK);
  // 200 × 4095 / 255 = 3211 after truncation; a cut at 2^8 would give far less.
  EXPECT_EQ(LutEntry(deep, 0, 200, 0), 200u * 4095 / 255);
}

TEST(LutFillCurves, LogAndExpMatchPlainCurves) {
  const Window w{30, 20, 3000, 3900};
  SKvLut lut;
  Prepare(lut, {12, 1, 12, 1});
  // m and d are both the largest 12-bit value.
  const double m = 4095, d = 4095;
  // NaN and negatives go to 0, and values at or past d are held at d.
  const auto hold = [&](double y) { return !(y > 0) ? 0u : uint32_t(y >= d ? d : y); };
  ASSERT_EQ(KV_LutFillLog(&lut, 0, w.srcLow, w.dstLow, w.srcHigh, w.dstHigh), KV_OK);
  for (uint32_t v = 0; v < 4096; ++v) {
    double y;
    if (v < w.srcLow) {
      // Outside the window, the log curve is taken of the endpoint and scaled by m.
      y = std::log10(w.dstLow + 1.0) / std::log10(m + 1) * m;
    } else if (v >= w.srcHigh) {
      y = std::log10(w.dstHigh + 1.0) / std::log10(m + 1) * m;
    } else {
      y = std::log10(v - w.srcLow + 1.0) * (w.dstHigh - double(w.dstLow)) /
          std::log10(w.srcHigh - double(w.srcLow) + 1);
    }
    ASSERT_EQ(LutEntry(lut, 0, v, 0), hold(y)) << v;
  }
  ASSERT_EQ(KV_LutFillExp(&lut, 0, w.srcLow, w.dstLow, w.srcHigh, w.dstHigh), KV_OK);
  for (uint32_t v = 0; v < 4096; ++v) {
    double y;
    if (v < w.srcLow) {
      y = std::pow(m + 1, w.dstLow / m) - 1;
    } else if (v >= w.srcHigh) {
      y = std::pow(m + 1, w.dstHigh / m) - 1;
    } else {
      y = std::pow(w.srcHigh - double(w.srcLow) + 1,
                   (v - double(w.srcLow)) / (w.dstHigh - double(w.dstLow))) -
          1;
    }
    ASSERT_EQ(LutEntry(lut, 0, v, 0), hold(y)) << v;
  }
}

TEST(LutFillCurves, DegenerateInputsNeverLeaveTheRange) {
  SKvLut lut;
  Prepare(lut, {8, 1, 8, 1});
  // A flat destination window: the exponent's divisor is zero.
  ASSERT_EQ(KV_LutFillExp(&lut, 0, 10, 40, 200, 40), KV_OK);
  for (uint32_t v = 0; v < 200; ++v) EXPECT_EQ(LutEntry(lut, 0, v, 0), LutEntry(lut, 0, 0, 0));
  // Gammas that make the curve undefined or infinite.
  for (double gamma : {std::numeric_limits<double>::quiet_NaN(), -3.0, 1e300, -1e300}) {
    ASSERT_EQ(KV_LutFillGamma(&lut, 0, 0, 0, 255, 255, gamma), KV_OK);
    for (uint32_t v = 0; v < 256; ++v) EXPECT_LE(LutEntry(lut, 0, v, 0), 255u);
  }
  SKvLut wide;
  Prepare(wide, {10, 1, 16, 1});
  // dstHigh is far past 16 bits, and the top entry is held at 65535.
  ASSERT_EQ(KV_LutFillGammaWindow(&wide, 0, 0, 0, 1023, 4000000000u, 0.5), KV_OK);
  EXPECT_EQ(LutEntry(wide, 0, 1023, 0), 65535u);
}

TEST(LutFillCurves, RefusedRequestsWriteNothing) {
  SKvLut lut;
  Prepare(lut, {8, 1, 8, 1});
  // An empty or reversed source window is refused, and entry 7 keeps the marker.
  EXPECT_EQ(KV_LutFillLinear(&lut, 0, 10, 0, 10, 255), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_LutFillGamma(&lut, 0, 20, 0, 10, 255, 1.0), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_LutFillLog(&lut, 0, 5, 0, 5, 255), KV_ERR_ARGUMENT);
  EXPECT_EQ(LutEntry(lut, 0, 7, 0), kSentinel);
  SKvLut rgb;
  Prepare(rgb, {8, 1, 8, 3});
  // Log and exp fills refuse a three-value destination.
  EXPECT_EQ(KV_LutFillLog(&rgb, 0, 0, 0, 255, 255), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_LutFillExp(&rgb, 0, 0, 0, 255, 255), KV_ERR_ARGUMENT);
  SKvLut many;
  Prepare(many, {8, 3, 8, 1});
  // Linear refuses this three-source, one-value layout outright; gamma refuses comp 3, past the
  // three sources.
  EXPECT_EQ(KV_LutFillLinear(&many, 0, 0, 0, 255, 255), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_LutFillGamma(&many, 3, 0, 0, 255, 255, 1.0), KV_ERR_ARGUMENT);
  SKvLut none;
  // Both an unallocated table and a null one are refused.
  EXPECT_EQ(KV_LutFillLinear(&none, 0, 0, 0, 255, 255), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_LutFillGamma(nullptr, 0, 0, 0, 255, 255, 1.0), KV_ERR_ARGUMENT);
}

// ---- colour fills ---------------------------------------------------------

constexpr uint32_t kOrange = 0x2080F0;  // red F0, green 80, blue 20

TEST(LutFillColours, RampsScaleEachColourByteWithTheValue) {
  SKvLut lut;
  Prepare(lut, {10, 1, 8, 3});
  // Each byte is scaled by v / 1023 with truncation: at v = 512, value 2 gets 0xF0 × 512 / 1023 =
  // 120.
  ASSERT_EQ(KV_LutFillColorRamp(&lut, kOrange), KV_OK);
  for (uint32_t v = 0; v < 1024; ++v) {
    ASSERT_EQ(LutEntry(lut, 0, v, 0), 0x20u * v / 1023);
    ASSERT_EQ(LutEntry(lut, 0, v, 1), 0x80u * v / 1023);
    ASSERT_EQ(LutEntry(lut, 0, v, 2), 0xF0u * v / 1023);
  }
  SKvLut wide;
  Prepare(wide, {8, 2, 12, 3});
  const uint32_t colours[] = {kOrange, 0xFFFFFF};
  // Each source component takes its own colour, scaled to the 12-bit destination: 0xF0 × 4095 /
  // 255 at v = 255.
  ASSERT_EQ(KV_LutFillFromColors(&wide, colours, 2), KV_OK);
  EXPECT_EQ(LutEntry(wide, 0, 255, 2), 0xF0u * 4095 / 255);
  EXPECT_EQ(LutEntry(wide, 1, 100, 1), 4095u * 100 / 255);
  // Three colours for two sources is refused, a null colour list is invalid data, and a ramp needs
  // a single source.
  EXPECT_EQ(KV_LutFillFromColors(&wide, colours, 3), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_LutFillFromColors(&wide, nullptr, 2), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_LutFillColorRamp(&wide, kOrange), KV_ERR_ARGUMENT);
}

// Each destination byte is the component's colour scaled by the source table's value t. At the top
// value the over colour replaces it, and at 0 the under colour, when those are enabled.
TEST(LutFillColours, ColourisingWeightsTheSourceAndMarksExposure) {
  // A (10, 1, 10, 2) source: component k's curve value is value k.
  SKvLut source;
  Prepare(source, {10, 1, 10, 2});
  for (uint32_t v = 0; v < 1024; ++v) {
    SetLutEntry(source, 0, v, 0, v);
    SetLutEntry(source, 0, v, 1, 1023 - v);
  }
  // 0xFFFF is past 10 bits, so it is treated as 1023 and takes the over colour.
  SetLutEntry(source, 0, 5, 0, 0xFFFF);  // beyond the depth: held at the largest value
  SKvLut target;
  Prepare(target, {10, 2, 8, 3});
  const uint32_t colours[] = {kOrange, 0x000000};
  const uint32_t over = 0x0000FF, under = 0xFF0000;
  ASSERT_EQ(KV_LutColorize(&target, colours, 2, &source, true, over, true, under), KV_OK);
  EXPECT_EQ(LutEntry(target, 0, 1023, 2), 0xFFu);  // t = max: over colour (red)
  EXPECT_EQ(LutEntry(target, 0, 1023, 0), 0x00u);
  EXPECT_EQ(LutEntry(target, 0, 0, 0), 0xFFu);  // t = 0: under colour (blue)
  EXPECT_EQ(LutEntry(target, 0, 5, 2), 0xFFu);  // held value counts as max
  EXPECT_EQ(LutEntry(target, 0, 600, 1), 0x80u * 600 / 1023);
  // The under colour also where the component's colour is black.
  EXPECT_EQ(LutEntry(target, 1, 1023, 0), 0xFFu);
  EXPECT_EQ(LutEntry(target, 1, 500, 0), 0u);

  SKvLut wrongDepth;
  Prepare(wrongDepth, {8, 1, 8, 2});
  // An 8-bit source table cannot drive the 10-bit target.
  EXPECT_EQ(KV_LutColorize(&target, colours, 2, &wrongDepth, false, 0, false, 0), KV_ERR_ARGUMENT);
  // Without a source: the plain ramps.
  ASSERT_EQ(KV_LutColorize(&target, colours, 2, nullptr, true, over, true, under), KV_OK);
  // Without a source, v = 0 gives black and not the under colour.
  EXPECT_EQ(LutEntry(target, 0, 0, 0), 0u);
  EXPECT_EQ(LutEntry(target, 0, 1023, 2), 0xF0u);
}

TEST(LutFillColours, ColourisingOneTableFromOneOrThreeValues) {
  SKvLut grey;
  Prepare(grey, {9, 1, 9, 1});
  for (uint32_t v = 0; v < 512; ++v) SetLutEntry(grey, 0, v, 0, v);
  SKvLut target;
  Prepare(target, {9, 1, 8, 3});
  // A one-value grey source weights all three bytes. At the top value the over colour is used, and
  // the under colour is off.
  ASSERT_EQ(KV_LutColorizeOne(&target, kOrange, &grey, true, 0x00FF00, false, 0), KV_OK);
  EXPECT_EQ(LutEntry(target, 0, 511, 1), 0xFFu);
  EXPECT_EQ(LutEntry(target, 0, 0, 0), 0u);
  EXPECT_EQ(LutEntry(target, 0, 300, 2), 0xF0u * 300 / 511);

  SKvLut three;
  Prepare(three, {9, 1, 9, 3});
  for (uint32_t v = 0; v < 512; ++v)
    for (uint32_t k = 0; k < 3; ++k) SetLutEntry(three, 0, v, k, k == 1 ? 0 : v);
  // With a three-value source, value k weights byte k. Value 1 is 0 everywhere here, so with the
  // under colour on, v = 100 takes it.
  ASSERT_EQ(KV_LutColorizeOne(&target, kOrange, &three, false, 0, true, 0x123456), KV_OK);
  EXPECT_EQ(LutEntry(target, 0, 100, 0), 0x12u);  // value 1 is 0: under colour
  ASSERT_EQ(KV_LutColorizeOne(&target, kOrange, &three, false, 0, false, 0), KV_OK);
  // With the under colour off, values 0 and 2 scale by v and value 1 scales by 0.
  EXPECT_EQ(LutEntry(target, 0, 100, 0), 0x20u * 100 / 511);
  EXPECT_EQ(LutEntry(target, 0, 100, 1), 0u);

  // A source of another depth would be read past its end.
  SKvLut shallow;
  Prepare(shallow, {8, 1, 8, 1});
  // A source of another depth is refused, and with no source the plain ramp is written.
  EXPECT_EQ(KV_LutColorizeOne(&target, kOrange, &shallow, false, 0, false, 0), KV_ERR_ARGUMENT);
  ASSERT_EQ(KV_LutColorizeOne(&target, kOrange, nullptr, false, 0, false, 0), KV_OK);
  EXPECT_EQ(LutEntry(target, 0, 511, 2), 0xF0u);
}

// ---- palette fills --------------------------------------------------------

void IdentityGrey(SKvLut& grey, uint32_t bpc) {
  Prepare(grey, {bpc, 1, bpc, 1});
  // Maps each value to itself, so palette indices equal the source values.
  for (uint32_t v = 0; v < (1u << bpc); ++v) SetLutEntry(grey, 0, v, 0, v);
}

uint32_t PackedEntry(const SKvLut& lut, uint32_t c, uint32_t v) {
  // Packs the three entry values with value 0 in the low byte, in the form KV_PaletteColor8 is
  // compared against.
  return LutEntry(lut, c, v, 0) | LutEntry(lut, c, v, 1) << 8 | LutEntry(lut, c, v, 2) << 16;
}

TEST(LutFillPalette, GreyTablesIndexThePalette) {
  SKvLut grey, target;
  IdentityGrey(grey, 10);
  Prepare(target, {10, 1, 8, 3});
  ASSERT_EQ(KV_LutFillPalette8(&target, &grey, 1), KV_OK);
  for (uint32_t v = 0; v < 1024; ++v)
    ASSERT_EQ(PackedEntry(target, 0, v), KV_PaletteColor8(1, v, 1024)) << v;

  ASSERT_EQ(KV_LutFillPaletteRange8(&target, &grey, 2, 100, 900, 0, 1023), KV_OK);
  // Below the 100–900 range the entry is grey: 50 × 256 / 1024 = 12 in all three bytes. Inside the
  // range, the palette index is rounded from v × 1023 / 1024.
  EXPECT_EQ(PackedEntry(target, 0, 50), (50u * 256 / 1024) * 0x010101u);
  EXPECT_EQ(PackedEntry(target, 0, 500),
            KV_PaletteColor8(2, static_cast<uint32_t>(500.0 * 1023 / 1024 + 0.5), 1024));

  SKvLut wide;
  Prepare(wide, {10, 1, 12, 3});
  // Palette8 returns OK for a 12-bit destination but leaves the marker.
  EXPECT_EQ(KV_LutFillPalette8(&wide, &grey, 1), KV_OK);  // not 8 bits: nothing written
  EXPECT_EQ(LutEntry(wide, 0, 3, 0), kSentinel);
  KV_LutFillPalette(&wide, &grey, 1);
  // The 16-bit palette colour packs value 0 in bits 0–15 and value 2 in bits 32–47.
  const uint64_t c = KV_PaletteColor16(1, 700, 1024, 4096);
  EXPECT_EQ(LutEntry(wide, 0, 700, 0), c & 0xFFFF);
  EXPECT_EQ(LutEntry(wide, 0, 700, 2), c >> 32 & 0xFFFF);
  KV_LutFillPaletteRange(&wide, &grey, 1, 600, 601, 0, 1023);
  // 1000 is outside 600–601, so it gets grey scaled to 12 bits: 1000 × 4096 / 1024 = 4000.
  EXPECT_EQ(LutEntry(wide, 0, 1000, 1), 1000u * 4096 / 1024);

  // A grey table of another depth is not read.
  SKvLut shallow;
  IdentityGrey(shallow, 8);
  EXPECT_EQ(KV_LutFillPalette8(&target, &shallow, 1), KV_ERR_ARGUMENT);
  const uint32_t before = LutEntry(wide, 0, 700, 0);
  // A grey table of another depth leaves the entries as they were.
  KV_LutFillPalette(&wide, &shallow, 3);
  EXPECT_EQ(LutEntry(wide, 0, 700, 0), before);
}

TEST(LutFillPalette, DirectAndTableFills) {
  SKvLut target;
  Prepare(target, {9, 3, 8, 3});
  // Every source component indexes palette 6 directly by its value.
  ASSERT_EQ(KV_LutFillPaletteDirect(&target, 6), KV_OK);
  for (uint32_t c = 0; c < 3; ++c)
    EXPECT_EQ(PackedEntry(target, c, 300), KV_PaletteColor8(6, 300, 512));
  EXPECT_EQ(KV_LutFillPaletteDirect(&target, 13), KV_ERR_INVALID_DATA);

  uint16_t table[512];
  for (uint32_t v = 0; v < 512; ++v) table[v] = static_cast<uint16_t>(511 - v);
  // Only component 2 goes through the reversed table: v = 10 becomes index 501. The other
  // components keep palette 6.
  ASSERT_EQ(KV_LutFillPaletteComp(&target, 2, table, 7), KV_OK);
  EXPECT_EQ(PackedEntry(target, 2, 10), KV_PaletteColor8(7, 501, 512));
  EXPECT_EQ(PackedEntry(target, 1, 10), KV_PaletteColor8(6, 10, 512));
  // Component 3 is past the three sources, and a null table is refused too.
  EXPECT_EQ(KV_LutFillPaletteComp(&target, 3, table, 7), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_LutFillPaletteTables(&target, nullptr, 7), KV_ERR_INVALID_DATA);
  ASSERT_EQ(KV_LutFillPaletteTables(&target, table, 9), KV_OK);
  for (uint32_t c = 0; c < 3; ++c)
    EXPECT_EQ(PackedEntry(target, c, 0), KV_PaletteColor8(9, 511, 512));

  SKvLut shared;
  Prepare(shared, {8, 4, 8, 3}, true);
  uint8_t bytes[256];
  for (uint32_t v = 0; v < 256; ++v) bytes[v] = static_cast<uint8_t>(v);
  // A byte table serves the 8-bit shared layout, and component 3 is filled like the rest.
  ASSERT_EQ(KV_LutFillPaletteTables(&shared, bytes, 3), KV_OK);
  EXPECT_EQ(PackedEntry(shared, 3, 77), KV_PaletteColor8(3, 77, 256));

  SKvLut wide;
  Prepare(wide, {8, 1, 16, 3});
  // Neither fill accepts a 16-bit destination.
  EXPECT_EQ(KV_LutFillPaletteDirect(&wide, 1), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_LutFillPaletteTables(&wide, bytes, 1), KV_ERR_ARGUMENT);
}

}  // namespace
