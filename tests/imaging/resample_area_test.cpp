// Area-average shrink (modes 4 and 5 of KV_Resample) against a plain
// reference of the block layout and sampling grid, and the choice of mode 4
// between the area average and the B-spline filter.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/result_codes.h"
#include "imaging/resample.h"
#include "support/test_planes.h"

using kvtest::Plane;

namespace {

// First source position of each of n blocks of size r spanning n x r + rem
// positions.
std::vector<int64_t> RefStarts(uint32_t n, int64_t r, int64_t rem) {
  std::vector<int64_t> adjust(n), starts(n);
  const int sign = rem > 0 ? 1 : -1;
  double acc = 0;
  int64_t cnt = 0;
  for (uint32_t p = 0; p < n; ++p) {
    if (acc + 0.5 >= 1.0 && std::llabs(cnt) <= std::llabs(rem)) {
      adjust[p] = sign;
      cnt += sign;
      acc -= 1.0;
    }
    acc += std::fabs(double(rem) / n);
  }
  adjust[n - 1] += rem - cnt;
  for (uint32_t p = 0; p < n; ++p) starts[p] = (p ? starts[p - 1] + r : 0) + adjust[p];
  return starts;
}

// Mean of every step-th pixel of each block (at most ten along an axis,
// centred); positions past the picture repeat its edge.
template <class T>
std::vector<T> RefArea(const Plane<T>& src, uint32_t rectX, uint32_t rectY, uint32_t rectW,
                       uint32_t rectH, uint32_t dstW, uint32_t dstH) {
  const uint32_t comps = src.comps();
  const auto rx = int64_t(double(rectW) / dstW + 0.5), ry = int64_t(double(rectH) / dstH + 0.5);
  const auto cols = RefStarts(dstW, rx, rectW - rx * dstW);
  const auto rows = RefStarts(dstH, ry, rectH - ry * dstH);
  const int64_t stepX = rx / 10 + 1, stepY = ry / 10 + 1;
  const int64_t offX = ((rx - 1) % stepX + 1) / 2, offY = ((ry - 1) % stepY + 1) / 2;
  std::vector<T> out(size_t{dstW} * dstH * comps);
  for (uint32_t j = 0; j < dstH; ++j)
    for (uint32_t i = 0; i < dstW; ++i)
      for (uint32_t c = 0; c < comps; ++c) {
        uint64_t sum = 0, count = 0;
        for (int64_t y = 0; y < ry; y += stepY)
          for (int64_t x = 0; x < rx; x += stepX, ++count) {
            const int64_t px = std::min<int64_t>(rectX + cols[i] + offX + x, src.width() - 1);
            const int64_t py = std::min<int64_t>(rectY + rows[j] + offY + y, src.rows() - 1);
            sum += src.at(uint32_t(px), uint32_t(py), c);
          }
        out[(size_t{j} * dstW + i) * comps + c] = T(sum / count);
      }
  return out;
}

template <class T>
std::vector<T> Samples(const Plane<T>& p) {
  std::vector<T> v;
  for (uint32_t y = 0; y < p.rows(); ++y)
    for (uint32_t x = 0; x < p.width() * p.comps(); ++x) v.push_back(p.at(0, y, x));
  return v;
}

struct AreaCase {
  uint32_t srcW, srcH, rectX, rectY, rectW, rectH, dstW, dstH, comps;
};

const AreaCase kAreaCases[] = {
    {100, 80, 0, 0, 100, 80, 40, 32, 1},  // ratio 2.5: overlapping blocks
    {100, 80, 0, 0, 100, 80, 41, 33, 3},  // ratio 2.44 rounds to 2: gaps
    {1000, 7, 0, 0, 1000, 7, 3, 2, 4},    // large blocks on a sparse grid
    {120, 90, 10, 20, 60, 50, 17, 1, 5},  // inner rectangle, one destination row
    {64, 64, 0, 0, 64, 64, 64, 64, 70},   // same size, more than 64 components
    {50, 40, 30, 25, 40, 30, 11, 9, 3},   // rectangle past the right and bottom edges
    {30, 30, 0, 0, 30, 30, 45, 20, 1},    // enlarged by 1.5 across (blocks of 1)
};

template <class T>
void CheckArea(uint32_t bits) {
  for (const AreaCase& k : kAreaCases) {
    SCOPED_TRACE(testing::Message() << k.srcW << "x" << k.srcH << " rect " << k.rectX << ","
                                    << k.rectY << " " << k.rectW << "x" << k.rectH << " -> "
                                    << k.dstW << "x" << k.dstH << " comps " << k.comps);
    Plane<T> src(k.srcW, k.srcH, k.comps);
    src.Randomize(bits, 11);
    Plane<T> dst(k.dstW, k.dstH, k.comps);
    ASSERT_EQ(KV_Resample(dst.data(), k.comps, dst.rowBytes(), bits, k.dstW, k.dstH,
                          &src.at(k.rectX, k.rectY), src.rowBytes(), k.srcW, k.srcH, k.rectX,
                          k.rectY, k.rectW, k.rectH, 5),
              KV_OK);
    EXPECT_EQ(Samples(dst), RefArea(src, k.rectX, k.rectY, k.rectW, k.rectH, k.dstW, k.dstH));
    EXPECT_TRUE(dst.PaddingIs(T(0xA5A5A5A5u)));
  }
}

TEST(ResampleArea, MatchesTheBlockReference) {
  CheckArea<uint8_t>(8);
  CheckArea<uint16_t>(10);
  CheckArea<uint16_t>(16);
}

TEST(ResampleArea, WorkedBlockLayouts) {
  uint16_t row[1000];
  for (int i = 0; i < 1000; ++i) row[i] = uint16_t(i);
  uint16_t out[3];
  const auto shrink = [&](uint32_t from) {
    return KV_Resample(out, 1, 6, 16, 3, 1, row, 2000, from, 1, 0, 0, from, 1, 5);
  };
  ASSERT_EQ(shrink(10), KV_OK);  // blocks at 0, 3, 7; column 6 unused
  EXPECT_EQ(std::vector<uint16_t>(out, out + 3), (std::vector<uint16_t>{1, 4, 8}));
  ASSERT_EQ(shrink(8), KV_OK);  // blocks at 0, 3, 5; column 5 shared
  EXPECT_EQ(std::vector<uint16_t>(out, out + 3), (std::vector<uint16_t>{1, 4, 6}));
  ASSERT_EQ(shrink(1000), KV_OK);  // blocks at 0, 333, 667; samples 13, 47, .. 319 of each
  EXPECT_EQ(std::vector<uint16_t>(out, out + 3), (std::vector<uint16_t>{166, 499, 833}));
}

// Mode 5 enlarging by more than two has blocks of no pixels: the nearest
// pixel stands in for their mean instead of a division by zero.
TEST(ResampleArea, LargeEnlargementTakesTheNearestPixel) {
  Plane<uint8_t> src(7, 5, 3);
  src.Randomize(8, 2);
  Plane<uint8_t> area(22, 4, 3), nearest(22, 4, 3);
  for (Plane<uint8_t>* p : {&area, &nearest})
    ASSERT_EQ(KV_Resample(p->data(), 3, p->rowBytes(), 8, 22, 4, src.data(), src.rowBytes(), 7, 5,
                          0, 0, 7, 5, p == &area ? 5 : 0),
              KV_OK);
  EXPECT_EQ(Samples(area), Samples(nearest));
}

// Mode 4 averages only reductions by more than two in both directions of
// rectangles at the origin, of the source's full height and over 999,999
// pixels; otherwise it filters with the B-spline (mode 2).
TEST(ResampleArea, ModeFourChoosesAreaOnlyForLargeShrinks) {
  Plane<uint8_t> src(2000, 1001, 1, 0);
  src.Randomize(8, 4);
  struct Case {
    uint32_t srcW, srcH, rectX, rectY, rectW, rectH, dstW, dstH;
    uint32_t sameAs;
  };
  const Case cases[] = {
      {1000, 1000, 0, 0, 1000, 1000, 400, 400, 5},  // 1,000,000 pixels, ratio 2.5
      {1000, 1000, 0, 0, 1000, 1000, 500, 500, 2},  // ratio exactly 2
      {999, 1001, 0, 0, 999, 1001, 100, 100, 2},    // 999,999 pixels
      {1000, 1001, 0, 1, 1000, 1000, 400, 400, 2},  // not at the origin
      {1000, 1001, 0, 0, 1000, 1000, 400, 400, 2},  // not the full height
      {2000, 1001, 0, 0, 1000, 1001, 400, 400, 5},  // the left half
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.rectW << "x" << k.rectH << " -> " << k.dstW);
    std::vector<uint8_t> got(size_t{k.dstW} * k.dstH), want(got.size());
    const uint8_t* first = &src.at(k.rectX, k.rectY);
    ASSERT_EQ(KV_Resample(got.data(), 1, k.dstW, 8, k.dstW, k.dstH, first, src.rowBytes(), k.srcW,
                          k.srcH, k.rectX, k.rectY, k.rectW, k.rectH, 4),
              KV_OK);
    ASSERT_EQ(KV_Resample(want.data(), 1, k.dstW, 8, k.dstW, k.dstH, first, src.rowBytes(), k.srcW,
                          k.srcH, k.rectX, k.rectY, k.rectW, k.rectH, k.sameAs),
              KV_OK);
    EXPECT_EQ(got, want);
  }
}

}  // namespace
