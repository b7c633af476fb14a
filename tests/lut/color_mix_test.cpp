#include "lut/color_mix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "base/processor_count.h"
#include "base/result_codes.h"
#include "lut/color_mix_image.h"
#include "lut/lut.h"
#include "lut/lut_apply_mix.h"
#include "lut/palette.h"
#include "lut/row_bands.h"
#include "support/test_planes.h"

using kvtest::Plane;

namespace {

// Restores the default thread count when a test ends.
struct ThreadLimit {
  explicit ThreadLimit(uint32_t n) { kv::detail::SetMixThreadLimit(n); }
  ~ThreadLimit() { kv::detail::SetMixThreadLimit(0); }
};

// A LUT with mixing parameters for `comps` components, `shown` visible.
void MakeMixLut(SKvLut& lut, uint32_t comps, const std::vector<uint32_t>& shown, double gamma) {
  ASSERT_EQ(KV_LutAlloc(&lut, 12, comps, 8, 3), KV_OK);
  SKvParam* p = KV_LutAllocCompParam(&lut);
  ASSERT_NE(p, nullptr);
  for (uint32_t c = 0; c < comps; ++c)
    p[c] = SKvParam{c * 3.0, 0.5 + 0.25 * c, gamma, 0x00102030u * (c + 1) ^ 0x00FF00FFu};
  lut.aCompMask.Clear();
  for (uint32_t c : shown) lut.aCompMask.Set(c, true);
}

// The scalar model of the image kernels: the mix, scale 1 / max, gamma,
// truncation, exposure colours of the visible components.
std::vector<uint8_t> ModelPixel(const SKvLut& lut, const uint16_t* s, uint32_t comps,
                                uint32_t bits) {
  const uint32_t top = (1u << bits) - 1;
  uint32_t first = comps, last = 0;
  for (uint32_t c = 0; c < comps; ++c)
    if (lut.aCompMask.IsSet(c)) {
      if (first == comps) first = c;
      last = c;
    }
  auto colour = [&](uint32_t c, int l) {
    return static_cast<float>(((lut.pCompParam[c].uiColor >> (8 * l)) & 0xFF) / 255.0);
  };
  for (uint32_t c = first; c < comps && c <= last; ++c) {
    if (!lut.aCompMask.IsSet(c)) continue;
    const uint32_t v = s[c] & top;
    const uint8_t* rec = v == 0 && lut.pUnderExpColor    ? static_cast<uint8_t*>(lut.pUnderExpColor)
                         : v == top && lut.pOverExpColor ? static_cast<uint8_t*>(lut.pOverExpColor)
                                                         : nullptr;
    if (!rec) continue;
    std::vector<uint8_t> out(3);
    for (int b = 0; b < 3; ++b)
      out[b] = rec[3] == 0 ? rec[b] : uint8_t(255 - int(colour(c, 2 - b) * 255.0f));
    return out;
  }
  float acc[4] = {};
  for (uint32_t c = first; c < comps && c <= last; ++c) {
    const float x = lut.aCompMask.IsSet(c) ? float(s[c] & top) : 0.0f;
    const float v = (x + float(lut.pCompParam[c].dOffset)) * float(lut.pCompParam[c].dScale);
    for (int l = 0; l < 4; ++l) acc[l] += v * colour(c, l);
  }
  const float g = float(lut.pCompParam[0].dGamma);
  std::vector<uint8_t> out(3);
  for (int l = 0; l < 3; ++l) {
    float y = acc[l] * float(1.0 / top);
    if (g != 1.0f && y > 0.0f) y = std::pow(y, g);
    const float b = y * 255.0f;
    out[2 - l] = uint8_t(b > 0 ? (b < 255 ? b : 255) : 0);
  }
  return out;
}

}  // namespace

// Rows split as the example: 100 rows over 8 threads give the caller rows
// 0..11, worker 1 rows 12..24 and worker 7 rows 87..99; 5 rows use 5 threads.
TEST(RowBands, SplitRowsAmongThreads) {
  using kv::detail::GetRowBand;
  EXPECT_EQ(GetRowBand(100, 8, 0).first, 0u);
  EXPECT_EQ(GetRowBand(100, 8, 0).end, 12u);
  EXPECT_EQ(GetRowBand(100, 8, 1).first, 12u);
  EXPECT_EQ(GetRowBand(100, 8, 1).end, 25u);
  EXPECT_EQ(GetRowBand(100, 8, 7).first, 87u);
  EXPECT_EQ(GetRowBand(100, 8, 7).end, 100u);
  EXPECT_EQ(kv::detail::RowBandCount(5, 8), 5u);
  EXPECT_EQ(kv::detail::RowBandCount(0, 8), 1u);
  EXPECT_EQ(kv::detail::RowBandCount(500, 8), 8u);
  EXPECT_GE(kv::detail::GetLogicalProcessorCount(), 1u);
}

// Workers that cannot be started leave their share to the threads there
// are, in the end to the calling thread: every band is worked exactly once.
TEST(RowBands, BandsOfThreadsThatFailToStartStillRun) {
  const kv::detail::ThreadStarter everyOther = [](std::function<void()> body) {
    static std::atomic<int> calls{0};
    if (calls++ % 2 == 0)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  };
  const kv::detail::ThreadStarter never = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  for (const auto start : {everyOther, never}) {
    kv::detail::RowBandPool pool(4, start);
    std::vector<int> worked(6, 0);
    std::mutex lock;
    pool.Run(60, 6, [&](uint32_t k, kv::detail::RowBand band) {
      std::lock_guard<std::mutex> hold(lock);
      worked[k] += static_cast<int>(band.end - band.first);
    });
    EXPECT_EQ(worked, std::vector<int>(6, 10));
    EXPECT_LE(pool.Workers(), 2u);
  }
}

// The image kernels match the scalar model (hidden components inside the
// span, gamma, both exposure colours, one flagged), and give the same bytes
// on 1, 2, 3 and 8 threads.
TEST(ColorMix, ImageKernelMatchesModelOnAnyThreadCount) {
  SKvLut lut;
  MakeMixLut(lut, 6, {1, 2, 4}, 0.7);
  const uint8_t over[4] = {250, 251, 252, 1}, under[4] = {3, 4, 5, 0};
  ASSERT_EQ(KV_LutCopyOverExpColor(&lut, over, 8), KV_OK);
  ASSERT_EQ(KV_LutCopyUnderExpColor(&lut, under, 8), KV_OK);
  Plane<uint16_t> src(37, 41, 6);
  src.Randomize(16, 5);      // file data above the 12 significant bits
  src.at(3, 3, 2) = 0x1000;  // 0 once masked: under
  src.at(4, 3, 4) = 0xFFFF;  // 4095 once masked: over
  src.at(5, 3, 0) = 0;       // hidden: marks nothing
  std::vector<uint8_t> first;
  for (uint32_t threads : {1u, 2u, 3u, 8u}) {
    ThreadLimit limit(threads);
    Plane<uint8_t> dst(37, 41, 3, 3, 0xEE);
    ASSERT_EQ(KV_ColorMixToRGB16(dst.data(), dst.rowBytes(), src.data(), 12, src.rowBytes(), 6,
                                 &lut, 37, 37 * 41),
              KV_OK);
    EXPECT_TRUE(dst.PaddingIs(0xEE));
    const std::vector<uint8_t> bytes(dst.data(), dst.data() + dst.rowBytes() * 41);
    if (first.empty()) {
      first = bytes;
      for (uint32_t y = 0; y < 41; ++y)
        for (uint32_t x = 0; x < 37; ++x) {
          const auto want = ModelPixel(lut, &src.at(x, y), 6, 12);
          for (int b = 0; b < 3; ++b) ASSERT_EQ(dst.at(x, y, b), want[b]) << x << "," << y;
        }
      EXPECT_EQ(dst.at(3, 3, 0), 3);  // under colour, its own bytes
    } else {
      EXPECT_EQ(bytes, first) << threads << " threads";
    }
  }
}

// Component 2 at 0 and component 0 at max, both colours: the over colour of
// component 0 wins; no visible component gives black.
TEST(ColorMix, ExposureOrderAndNoVisibleComponent) {
  SKvLut lut;
  MakeMixLut(lut, 3, {0, 1, 2}, 1.0);
  const uint8_t over[4] = {10, 20, 30, 0}, under[4] = {40, 50, 60, 0};
  ASSERT_EQ(KV_LutCopyOverExpColor(&lut, over, 8), KV_OK);
  ASSERT_EQ(KV_LutCopyUnderExpColor(&lut, under, 8), KV_OK);
  const uint8_t src[3] = {255, 7, 0};
  uint8_t dst[3] = {};
  ASSERT_EQ(KV_ColorMixToRGB8(dst, 3, src, 8, 3, 3, &lut, 1, 1), KV_OK);
  EXPECT_EQ(dst[0], 10);
  EXPECT_EQ(dst[2], 30);

  lut.aCompMask.Clear();
  ASSERT_EQ(KV_ColorMixToRGB8(dst, 3, src, 8, 3, 3, &lut, 1, 1), KV_OK);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[1], 0);
  EXPECT_EQ(dst[2], 0);

  KV_LutFreeCompParam(&lut);
  EXPECT_EQ(KV_ColorMixToRGB8(dst, 3, src, 8, 3, 3, &lut, 1, 1), KV_ERR_ARGUMENT);
}

// A palette remaps each byte through its own channel.
TEST(ColorMix, PaletteRemapsEveryChannel) {
  SKvLut lut;
  MakeMixLut(lut, 1, {0}, 1.0);
  lut.pCompParam[0] = SKvParam{0.0, 1.0, 1.0, 0x00FFFFFFu};
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 256; ++i) {
    palette[i * 3] = uint8_t(i / 2);        // red
    palette[i * 3 + 1] = uint8_t(255 - i);  // green
    palette[i * 3 + 2] = uint8_t(i / 4);    // blue
  }
  const uint16_t src[1] = {4095};
  uint8_t dst[3];
  ASSERT_EQ(kv::detail::ColorMixImage(dst, 3, src, 12, 2, 1, &lut, 1, 1, palette.data()), KV_OK);
  EXPECT_EQ(dst[0], 63);   // blue of entry 255
  EXPECT_EQ(dst[1], 0);    // green
  EXPECT_EQ(dst[2], 127);  // red
}

// The public kernels and the LUT-to-RGB dispatcher take the palette the
// LUT names from the palette list: each byte of the plain mix through its
// own channel; exposure colours, -1 and indexes outside the list stay as
// they are.
TEST(ColorMix, PublicKernelsApplyTheLutsPalette) {
  SKvLut lut;
  MakeMixLut(lut, 4, {0, 1, 3}, 0.8);
  const uint8_t under[4] = {1, 2, 3, 0};
  ASSERT_EQ(KV_LutCopyUnderExpColor(&lut, under, 8), KV_OK);
  Plane<uint16_t> src16(23, 7, 4);
  src16.Randomize(12, 9);
  src16.at(2, 2, 1) = 0;  // under colour
  Plane<uint8_t> src8(23, 7, 4);
  src8.Randomize(8, 4);
  src8.at(5, 1, 3) = 0;
  auto render = [&](int32_t palette, bool wide, bool dispatch) {
    lut.m_iGradient = palette;
    Plane<uint8_t> dst(23, 7, 3);
    int rc;
    if (dispatch)
      rc = KV_LutApplyMix(dst.data(), 3, 8, dst.rowBytes(), src16.data(), 4, 12, src16.rowBytes(),
                          &lut, 23, 23 * 7);
    else if (wide)
      rc = KV_ColorMixToRGB16(dst.data(), dst.rowBytes(), src16.data(), 12, src16.rowBytes(), 4,
                              &lut, 23, 23 * 7);
    else
      rc = KV_ColorMixToRGB8(dst.data(), dst.rowBytes(), src8.data(), 8, src8.rowBytes(), 4, &lut,
                             23, 23 * 7);
    EXPECT_EQ(rc, KV_OK);
    return dst;
  };
  for (int form = 0; form < 3; ++form) {
    const bool wide = form != 1, dispatch = form == 2;
    const Plane<uint8_t> plain = render(-1, wide, dispatch);
    for (int32_t palette : {0, 2, 12, 13, -2, 300}) {
      SCOPED_TRACE(testing::Message() << form << " palette " << palette);
      const Plane<uint8_t> got = render(palette, wide, dispatch);
      const uint8_t* table = palette >= 0 && palette < 13 ? KV_PaletteTable(palette) : nullptr;
      for (uint32_t y = 0; y < 7; ++y)
        for (uint32_t x = 0; x < 23; ++x) {
          const bool exposed =
              wide ? src16.at(x, y, 1) == 0 || src16.at(x, y, 0) == 0 || src16.at(x, y, 3) == 0
                   : src8.at(x, y, 1) == 0 || src8.at(x, y, 0) == 0 || src8.at(x, y, 3) == 0;
          for (int b = 0; b < 3; ++b) {
            const uint8_t v = plain.at(x, y, b);
            const uint8_t want = table && !exposed ? table[v * 3 + (2 - b)] : v;
            ASSERT_EQ(got.at(x, y, b), want) << x << "," << y << " byte " << b;
          }
        }
    }
  }
}

// The float range R and the bins of the histogram kernels.
TEST(ColorMix, FloatRangeAndBins) {
  struct Case {
    float min, max, sample;
    double want;  // largest red sum: sample x 255 / R
  };
  const Case cases[] = {{10, 110, 110, 255.0}, {-10, 110, 60, 127.5}, {0, 0, 1, 255.0}};
  const uint8_t white[4] = {255, 255, 255, 0};
  const uint32_t on = ~0u;
  for (const Case& c : cases) {
    double maxima[3] = {-1, -1, -1};
    ASSERT_EQ(KV_ColorMixMaxRGBMasked(maxima, &c.sample, 4, 1, 1, 1, white, &on, c.min, c.max, 1.0),
              KV_OK);
    EXPECT_NEAR(maxima[2], c.want, 1e-3);
  }

  const float samples[5] = {254.6f, 300.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 0.4f};
  uint32_t h[3][256] = {};
  ASSERT_EQ(
      KV_ColorMixHistogramMasked(h[0], h[1], h[2], samples, 20, 1, 5, 5, white, &on, 0, 255, 1.0),
      KV_OK);
  EXPECT_EQ(h[0][255], 2u);  // 254.6 to the nearest bin, 300 clamped
  EXPECT_EQ(h[0][0], 3u);    // negative, not a number, 0.4
  ASSERT_EQ(
      KV_ColorMixHistogramMasked(h[0], h[1], h[2], samples, 20, 1, 5, 4, white, &on, 0, 255, 1.0),
      KV_OK);  // fewer pixels than a row: nothing added
  EXPECT_EQ(h[0][255], 2u);
}

// LUT forms with no visible component or a range that is not positive
// count every pixel in bin 0 and give maxima 0, never NaN.
TEST(ColorMix, EmptyMixesGiveZeroNotNaN) {
  SKvLut lut;
  MakeMixLut(lut, 2, {}, 1.0);
  const float src[4] = {1, 2, 3, 4};
  uint32_t h[3][256] = {};
  ASSERT_EQ(KV_ColorMixHistogram(h[0], h[1], h[2], src, 16, 2, 2, 2, &lut, 0, 10), KV_OK);
  EXPECT_EQ(h[0][0], 2u);
  double maxima[3] = {-1, -1, -1};
  lut.aCompMask.Set(0, true);
  ASSERT_EQ(KV_ColorMixMaxRGB(maxima, src, 16, 2, 2, 2, &lut, 5, -5), KV_OK);  // R = -5
  EXPECT_EQ(maxima[0], 0.0);
  EXPECT_EQ(maxima[2], 0.0);
}

// Integer maximum kernels against the plain sums, with more components
// than the 192 of the LUT records.
TEST(ColorMix, IntegerMaximaOverManyComponents) {
  const uint32_t comps = 200;
  Plane<uint16_t> src(5, 3, comps);
  src.Randomize(16, 9);
  std::vector<uint8_t> colours(comps * 4);
  std::vector<uint16_t> masks(comps);
  for (uint32_t c = 0; c < comps; ++c) {
    for (int l = 0; l < 4; ++l) colours[c * 4 + l] = uint8_t(c * 7 + l * 50);
    masks[c] = c % 5 ? 0xFFFF : 0;
  }
  double maxima[3];
  ASSERT_EQ(KV_MixMaxRGB16(maxima, src.data(), src.rowBytes(), 10, comps, 5, 15, colours.data(),
                           masks.data(), 2.0),
            KV_OK);
  float best[3] = {};
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) {
      float acc[4] = {};
      for (uint32_t c = 0; c < comps; ++c) {
        const float v = float(src.at(x, y, c) & masks[c] & 1023);
        for (int l = 0; l < 4; ++l) acc[l] += v * float(colours[c * 4 + l] / 255.0);
      }
      for (int l = 0; l < 3; ++l) best[l] = std::max(best[l], acc[l] * float(255.0 * 2.0 / 1023));
    }
  EXPECT_EQ(maxima[0], double(best[2]));
  EXPECT_EQ(maxima[2], double(best[0]));
}
