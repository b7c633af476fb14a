// Colour mixing on several threads: byte-identical to one thread, and run
// under ThreadSanitizer by kvtests_tsan.

#include <gtest/gtest.h>

#include <vector>

#include "base/result_codes.h"
#include "lut/color_mix.h"
#include "lut/lut.h"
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
