// Colour mixing on several threads: byte-identical to one thread, and run
// under ThreadSanitizer by kvtests_tsan.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "imaging/pixel_dispatch.h"
#include "lut/color_mix.h"
#include "lut/float_color_mix.h"
#include "lut/histo.h"
#include "lut/lut.h"
#include "lut/lut_apply_mix.h"
#include "lut/lut_tables.h"
#include "lut/row_bands.h"

namespace {

struct Frame {
  static constexpr uint32_t kWidth = 97, kRows = 203, kComps = 5;
  std::vector<uint16_t> src = std::vector<uint16_t>(kWidth * kRows * kComps);
  std::vector<float> floats = std::vector<float>(kWidth * kRows * kComps);
  SKvLut lut;

  Frame() {
    uint32_t x = 12345;
    for (size_t i = 0; i < src.size(); ++i) {
      x = x * 1103515245u + 12345u;
      src[i] = static_cast<uint16_t>(x >> 16);
      floats[i] = static_cast<float>(src[i] % 1000) - 100.0f;
    }
    KV_LutAlloc(&lut, 12, kComps, 8, 3);
    SKvParam* p = KV_LutAllocCompParam(&lut);
    for (uint32_t c = 0; c < kComps; ++c) p[c] = SKvParam{1.0, 0.8, 0.9, 0x00A0B0C0u >> c};
    const uint8_t over[4] = {1, 2, 3, 1};
    KV_LutCopyOverExpColor(&lut, over, 8);
  }

  struct Result {
    std::vector<uint8_t> image = std::vector<uint8_t>(kWidth * kRows * 3);
    uint32_t h[3][256] = {};
    double maxima[3] = {};
    bool operator==(const Result& o) const {
      return image == o.image && std::equal(&h[0][0], &h[0][0] + 768, &o.h[0][0]) &&
             std::equal(maxima, maxima + 3, o.maxima);
    }
  };

  Result Run(uint32_t threads) {
    kv::detail::SetMixThreadLimit(threads);
    Result r;
    EXPECT_EQ(KV_ColorMixToRGB16(r.image.data(), kWidth * 3, src.data(), 12, kWidth * kComps * 2,
                                 kComps, &lut, kWidth, kWidth * kRows),
              KV_OK);
    EXPECT_EQ(KV_ColorMixHistogram(r.h[0], r.h[1], r.h[2], floats.data(), kWidth * kComps * 4,
                                   kComps, kWidth, kWidth * kRows, &lut, -100.0f, 900.0f),
              KV_OK);
    EXPECT_EQ(KV_ColorMixMaxRGB(r.maxima, floats.data(), kWidth * kComps * 4, kComps, kWidth,
                                kWidth * kRows, &lut, -100.0f, 900.0f),
              KV_OK);
    kv::detail::SetMixThreadLimit(0);
    return r;
  }
};

// Gives each component of a 12-bit display LUT tables of its own.
void FillTables(SKvLut& lut, uint32_t comps) {
  for (uint32_t c = 0; c < comps; ++c) {
    uint8_t* const* e = kv::detail::LutEntryPointers<uint8_t>(lut, c);
    for (uint32_t v = 0; v < 4096; ++v)
      for (uint32_t k = 0; k < 3; ++k) e[v][k] = static_cast<uint8_t>((v >> 4) ^ (c * 40 + k));
  }
}

}  // namespace

TEST(ColorMixThreads, SameBytesOnOneAndManyThreads) {
  Frame f;
  const Frame::Result one = f.Run(1);
  EXPECT_TRUE(f.Run(8) == one);
  EXPECT_TRUE(f.Run(3) == one);
  uint64_t counted = 0;
  for (uint32_t v : one.h[0]) counted += v;
  EXPECT_EQ(counted, uint64_t{Frame::kWidth} * Frame::kRows);
}

// Two callers share the row pool at once: banded table conversions through
// one LUT give the bytes of a conversion on one thread.
TEST(ColorMixThreads, ConcurrentBandedConversionsShareThePool) {
  const uint32_t width = 256, rows = 512, comps = 3;
  std::vector<uint16_t> src(size_t{width} * rows * comps);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>((i * 2654435761u) >> 7);
  SKvLut lut;
  ASSERT_EQ(KV_LutAlloc(&lut, 12, comps, 8, 3), KV_OK);
  FillTables(lut, comps);
  auto convert = [&](std::vector<uint8_t>& out) {
    out.assign(size_t{width} * rows * 3, 0);
    return KV_LutApplyMix(out.data(), 3, 8, width * 3, src.data(), comps, 12, width * comps * 2,
                          &lut, width, width * rows);
  };
  std::vector<uint8_t> one, a, b;
  kv::detail::SetMixThreadLimit(1);
  ASSERT_EQ(convert(one), KV_OK);
  kv::detail::SetMixThreadLimit(8);
  int rcA = -1;
  std::thread other([&] { rcA = convert(a); });
  EXPECT_EQ(convert(b), KV_OK);
  other.join();
  kv::detail::SetMixThreadLimit(0);
  EXPECT_EQ(rcA, KV_OK);
  EXPECT_EQ(a, one);
  EXPECT_EQ(b, one);
}

// Two threads render one float plane through one LUT with a palette at
// once: the renderer only reads the LUT and the palette list.
TEST(ColorMixThreads, FloatRenderersShareOneLut) {
  Frame f;
  f.lut.m_iGradient = 2;
  auto render = [&](std::vector<uint8_t>& out) {
    out.assign(size_t{Frame::kWidth} * Frame::kRows * 3, 0);
    return RenderFloatColorMix(out.data(), Frame::kWidth * 3, f.floats.data(),
                               Frame::kWidth * Frame::kComps * 4, Frame::kComps, &f.lut,
                               Frame::kWidth, uint64_t{Frame::kWidth} * Frame::kRows, -100.0f,
                               900.0f);
  };
  std::vector<uint8_t> one, a, b;
  ASSERT_EQ(render(one), KV_OK);
  int rcA = -1;
  std::thread other([&] { rcA = render(a); });
  EXPECT_EQ(render(b), KV_OK);
  other.join();
  EXPECT_EQ(rcA, KV_OK);
  EXPECT_EQ(a, one);
  EXPECT_EQ(b, one);
}

// A band that asks the pool for bands of its own works them itself, so
// kernels may be called on parts of a plane from within a band; every band
// of both levels runs once.
TEST(ColorMixThreads, BandsWithinBandsRunOnTheirThread) {
  std::atomic<uint32_t> inner{0};
  std::vector<std::atomic<uint32_t>> outer(8);
  kv::detail::RunRowBands(800, 8, [&](uint32_t k, kv::detail::RowBand) {
    ++outer[k];
    const std::thread::id mine = std::this_thread::get_id();
    kv::detail::RunRowBands(100, 5, [&](uint32_t, kv::detail::RowBand) {
      EXPECT_EQ(std::this_thread::get_id(), mine);
      ++inner;
    });
  });
  for (const auto& n : outer) EXPECT_EQ(n.load(), 1u);
  EXPECT_EQ(inner.load(), 40u);
}

// The viewer's frame work on the pool from two threads at once: histograms
// counted in bands and planes converted to four-byte pixels (directly and
// in widened bands) give what one thread gives.
TEST(ColorMixThreads, HistogramsAndFourBytePixelsOnThePool) {
  const uint32_t width = 1024, rows = 600, comps = 4;
  std::vector<uint16_t> src(size_t{width} * rows * comps);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>((i * 2654435761u) >> 9);
  SKvPicBuf pic{width, rows, width * comps * 2, 12, comps, src.size() * 2, src.data()};
  SKvLut lut;
  ASSERT_EQ(KV_LutAlloc(&lut, 12, comps, 8, 3), KV_OK);
  FillTables(lut, comps);
  struct Out {
    std::vector<uint8_t> direct, widened;
    std::vector<int64_t> bins;
    bool operator==(const Out&) const = default;
  };
  auto frame = [&](Out& out) {
    out.direct.assign(size_t{width} * rows * 4, 0);
    out.widened.assign(size_t{width} * rows * 4, 0);
    EXPECT_EQ(KV_ConvertToRGBA8(out.direct.data(), width * 4, src.data(), comps, 12,
                                width * comps * 2, width, width * rows, &lut),
              KV_OK);
    // Without a LUT three 8-bit components are widened band by band.
    EXPECT_EQ(KV_ConvertToRGBA8(out.widened.data(), width * 4, src.data(), 3, 8, width * 3, width,
                                width * rows, nullptr),
              KV_OK);
    SKvHisto h;
    KV_HistoInit(&h);
    EXPECT_EQ(KV_HistoAlloc32(&h, &pic), KV_OK);
    EXPECT_EQ(KV_HistoCompute(&h, &pic, true), KV_OK);
    for (uint32_t c = 0; c < comps; ++c)
      for (uint32_t v = 0; v < 4096; v += 3) out.bins.push_back(KV_HistoGetBin(&h, c, v));
    KV_HistoFree(&h);
  };
  Out one, a, b;
  kv::detail::SetMixThreadLimit(1);
  frame(one);
  kv::detail::SetMixThreadLimit(0);
  std::thread other([&] { frame(a); });
  frame(b);
  other.join();
  EXPECT_TRUE(a == one);
  EXPECT_TRUE(b == one);
}
