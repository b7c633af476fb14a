/*
 * Checks the conversions from RGB to HSI, HSI to RGB, RGB to YCbCr and YCbCr to RGB on
 * three-component pictures at 8, 12 and 16 bits. Pictures store components in B, G, R order, which
 * is why the examples set component 2 for red. Each conversion is compared, within one sample
 * step, with a double-precision reference built from the formulas and then floored and clamped.
 * YCbCr is also converted back to RGB as a round trip. Further tests pin worked values, the 12-bit
 * path through 16-bit arithmetic, and that refused calls leave the destination bytes unchanged.
 */
#include "imaging/colour_space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "base/result_codes.h"
#include "support/test_buffers.h"

namespace {

// A zeroed picture with sample access.
struct PicBuf : kvtest::PicBuf {
  // Row stride 0 is passed to KV_PicBufAlloc. Get and Set then step through rows by the
  // uiWidthBytes the allocation reports.
  PicBuf(uint32_t width, uint32_t height, uint32_t bpc, uint32_t comps = 3) {
    EXPECT_EQ(KV_PicBufAlloc(this, width, height, 0, bpc, comps, true), KV_OK);
  }

  uint32_t Get(uint32_t x, uint32_t y, uint32_t c) const {
    const auto* row = static_cast<const uint8_t*>(pData) + size_t{y} * uiWidthBytes;
    // Samples are read as interleaved triples: bytes up to 8 bits per component, 16-bit words
    // above that. A 12-bit picture thus holds 0..4095 in 16-bit words.
    return uiBpc <= 8 ? row[x * 3 + c] : reinterpret_cast<const uint16_t*>(row)[x * 3 + c];
  }
  void Set(uint32_t x, uint32_t y, uint32_t c, uint32_t v) {
    auto* row = static_cast<uint8_t*>(pData) + size_t{y} * uiWidthBytes;
    if (uiBpc <= 8) {
      row[x * 3 + c] = static_cast<uint8_t>(v);
    } else {
      reinterpret_cast<uint16_t*>(row)[x * 3 + c] = static_cast<uint16_t>(v);
    }
  }
};

// Independent references computed from the formulas in doubles, on the
// scale 0..max.
void HsiReference(double r, double g, double b, double max, double out[3]) {
  // A grey pixel has zero saturation and zero hue, and its intensity equals its value. This branch
  // also keeps black, whose sum is zero, out of the divisions below.
  if (r == g && g == b) {
    out[0] = r, out[1] = 0, out[2] = 0;
    return;
  }
  // The output is intensity, saturation, hue. Saturation 1 − 3·min/sum is scaled to 0..max.
  const double sum = r + g + b;
  out[0] = sum / 3;
  out[1] = (1 - 3 * std::min({r, g, b}) / sum) * max;
  // The cosine of the hue angle: red (255, 0, 0) gives 1, and green (0, 255, 0) gives −127.5 / 255
  // = −0.5.
  const double c = ((r - g) + (r - b)) / 2 / std::sqrt((r - g) * (r - g) + (g - b) * (r - b));
  // The hue's cosine is resolved in steps of 2 / 10000, as the library does.
  const double index = std::floor(std::clamp((c + 1) * 5000, 0.0, 10000.0));
  // c = −0.5 gives index 2500, cosine −0.5, angle 2π/3 and h = 1/3, so green's hue is 85 at 8
  // bits. Blue takes the mirrored 1 − 1/3 = 2/3, which is 170.
  double h = std::acos(2 * index / 10000 - 1) / (2 * M_PI);
  if (b > g) h = 1 - h;
  out[2] = h * max;
}

// Inverts the above from intensity, saturation and hue on 0..max. The hue angle picks one of three
// 120° sectors, and the result comes back in B, G, R order, capped at max.
void RgbFromHsiReference(double i, double s, double h, double max, double out[3]) {
  if (i == 0) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  if (s == 0) {
    out[0] = out[1] = out[2] = i;
    return;
  }
  const double x = 2 * M_PI * h / max, sat = s / max, k = 3 * i;
  auto p = [sat](double y) { return (1 + sat * std::cos(y) / std::cos(M_PI / 3 - y)) / 3; };
  const double q = (1 - sat) / 3;
  double r, g, b;
  if (x <= 2 * M_PI / 3) {
    r = p(x), b = q, g = 1 - r - b;
  } else if (x <= 4 * M_PI / 3) {
    g = p(x - 2 * M_PI / 3), r = q, b = 1 - r - g;
  } else {
    b = p(x - 4 * M_PI / 3), g = q, r = 1 - g - b;
  }
  out[0] = std::min(b * k, max), out[1] = std::min(g * k, max), out[2] = std::min(r * k, max);
}

// Inputs come in B, G, R order and are divided by scale (256 or 65536). Y uses the weights 0.299,
// 0.587 and 0.114; the second output comes from R − Y and the third from B − Y, both centred at
// scale / 2.
void YccReference(double b, double g, double r, double scale, double out[3]) {
  r /= scale, g /= scale, b /= scale;
  const double y = 0.299 * r + 0.587 * g + 0.114 * b;
  out[0] = y * scale;
  out[1] = (r - y) * 0.713 * scale + scale / 2;
  out[2] = (b - y) * 0.564 * scale + scale / 2;
}

// Reference values are floored, then clamped to 0..max, before comparison.
double Limited(double v, double max) {
  return std::clamp(std::floor(v), 0.0, max);
}

// Fills every component with rng() % (max + 1), then forces pixel (0,0) to grey so the grey branch
// of the references is exercised.
void Randomize(PicBuf& p, uint32_t max, uint32_t seed) {
  std::mt19937 rng(seed);
  for (uint32_t y = 0; y < p.uiHeight; ++y)
    for (uint32_t x = 0; x < p.uiWidth; ++x)
      for (uint32_t c = 0; c < 3; ++c) p.Set(x, y, c, rng() % (max + 1));
  p.Set(0, 0, 0, 7), p.Set(0, 0, 1, 7), p.Set(0, 0, 2, 7);  // a grey pixel
}

}  // namespace

TEST(ColourSpace, YCbCrExample) {
  PicBuf src(1, 1, 8), dst(1, 1, 8);
  src.Set(0, 0, 2, 255);  // (B, G, R) = (0, 0, 255)
  ASSERT_EQ(KV_PicBufRGBToYCbCr(&dst, &src), KV_OK);
  // Pure red at 8 bits: Y = 0.299 × 255 / 256 × 256 = 76.25, the R − Y term is 255.45 and the B −
  // Y term is 84.99. Floored, these give 76, 255 and 84.
  EXPECT_EQ(dst.Get(0, 0, 0), 76u);
  EXPECT_EQ(dst.Get(0, 0, 1), 255u);
  EXPECT_EQ(dst.Get(0, 0, 2), 84u);
}

TEST(ColourSpace, HsiExamples) {
  PicBuf src(3, 1, 8), dst(3, 1, 8);
  src.Set(0, 0, 2, 255);  // red
  src.Set(1, 0, 1, 255);  // green
  src.Set(2, 0, 0, 255);  // blue
  ASSERT_EQ(KV_PicBufRGBToHSI(&dst, &src), KV_OK);
  // Red, green and blue all have intensity 255 / 3 = 85 and full saturation 255; their hues are 0,
  // 1/3 and 2/3 of 255.
  const uint32_t want[3][3] = {{85, 255, 0}, {85, 255, 85}, {85, 255, 170}};
  for (uint32_t x = 0; x < 3; ++x)
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(dst.Get(x, 0, c), want[x][c]) << x << "," << c;
  PicBuf back(3, 1, 8);
  ASSERT_EQ(KV_PicBufHSIToRGB(&back, &dst), KV_OK);
  // Converting back recovers pure red: B and G are 0 and R is 255.
  EXPECT_EQ(back.Get(0, 0, 2), 255u);
  EXPECT_EQ(back.Get(0, 0, 1), 0u);
  EXPECT_EQ(back.Get(0, 0, 0), 0u);
}

// Every conversion at 8, 12 and 16 bits against the formulas, within 1.
TEST(ColourSpace, ConversionsMatchTheFormulas) {
  for (uint32_t bits : {8u, 12u, 16u}) {
    SCOPED_TRACE(bits);
    // 8-bit pictures work on 0..255 with scale 256; 12- and 16-bit pictures work on 0..65535 with
    // scale 65536.
    const double max = bits == 8 ? 255 : 65535, scale = bits == 8 ? 256 : 65536;
    const uint32_t shift = bits == 12 ? 4 : 0;  // 12-bit pictures work at 16 bits
    PicBuf src(17, 5, bits), hsi(17, 5, bits), rgb(17, 5, bits), ycc(17, 5, bits),
        back(17, 5, bits);
    Randomize(src, (1u << bits) - 1, bits);
    ASSERT_EQ(KV_PicBufRGBToHSI(&hsi, &src), KV_OK);
    // HSIToRGB reads the random source directly as intensity, saturation and hue, which is how the
    // reference call below uses px[0], px[1] and px[2].
    ASSERT_EQ(KV_PicBufHSIToRGB(&rgb, &src), KV_OK);
    ASSERT_EQ(KV_PicBufRGBToYCbCr(&ycc, &src), KV_OK);
    ASSERT_EQ(KV_PicBufYCbCrToRGB(&back, &ycc), KV_OK);
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < 17; ++x) {
        double px[3], ref[3];
        // Samples are lifted to the 16-bit scale (12-bit 4095 becomes 65520), and the tolerance
        // grows to 1 << shift = 16 to match.
        for (uint32_t c = 0; c < 3; ++c) px[c] = double(src.Get(x, y, c) << shift);
        HsiReference(px[2], px[1], px[0], max, ref);
        for (uint32_t c = 0; c < 3; ++c) {
          const double got = hsi.Get(x, y, c) << shift;
          const double tolerance = 1 << shift;
          // A hue wraps around: 0 and max are one colour.
          double diff = std::abs(got - std::floor(ref[c] + 0.5));
          if (c == 2) diff = std::min(diff, max - diff);
          ASSERT_LE(diff, tolerance) << x << "," << y << " c" << c;
        }
        RgbFromHsiReference(px[0], px[1], px[2], max, ref);
        for (uint32_t c = 0; c < 3; ++c)
          ASSERT_NEAR(double(rgb.Get(x, y, c) << shift), Limited(ref[c], max), 1 << shift)
              << x << "," << y << " c" << c;
        YccReference(px[0], px[1], px[2], scale, ref);
        for (uint32_t c = 0; c < 3; ++c)
          ASSERT_NEAR(double(ycc.Get(x, y, c) << shift), Limited(ref[c], max), 1 << shift)
              << x << "," << y << " c" << c;
        for (uint32_t c = 0; c < 3; ++c)  // the round trip comes close
          ASSERT_NEAR(double(back.Get(x, y, c)), double(src.Get(x, y, c)), bits == 8 ? 3 : 40);
      }
  }
}

TEST(ColourSpace, TwelveBitPicturesWorkAtSixteenAndNarrow) {
  PicBuf src(1, 1, 12), dst(1, 1, 12);
  src.Set(0, 0, 0, 4095);  // blue at 12 bits
  ASSERT_EQ(KV_PicBufRGBToYCbCr(&dst, &src), KV_OK);
  // At 16 bits blue 65520 gives Y = 0.114 x 65520 / 65536 x 65536 = 7469.28.
  EXPECT_EQ(dst.Get(0, 0, 0), 7469u >> 4);
}

TEST(ColourSpace, RefusedPicturesAreLeftAlone) {
  PicBuf rgb(4, 2, 8), out(4, 2, 8), small(3, 2, 8), two(4, 2, 8, 2), wide(4, 2, 32);
  // out is filled with 0xAB so that any write by a refused call shows up in the final loop.
  std::memset(out.pData, 0xAB, out.uiSize);
  // The refusals cover differing widths, a null source, a null destination, two components, and 32
  // bits per component in the source or the destination.
  EXPECT_EQ(KV_PicBufRGBToHSI(&out, &small), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PicBufHSIToRGB(&out, nullptr), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PicBufHSIToRGB(nullptr, &rgb), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PicBufRGBToYCbCr(&two, &two), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PicBufYCbCrToRGB(&out, &wide), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PicBufYCbCrToRGB(&wide, &rgb), KV_ERR_INVALID_DATA);
  for (uint64_t i = 0; i < out.uiSize; ++i) ASSERT_EQ(static_cast<uint8_t*>(out.pData)[i], 0xAB);
}
