// Nearest-neighbour resampling of rectangles, windows and float pictures,
// against plain per-pixel references.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/result_codes.h"
#include "imaging/resample.h"
#include "support/test_planes.h"

using kvtest::Plane;

namespace {

// Source pixel of destination pixel i: the one under its centre, limited to
// the picture.
uint32_t CentreOf(uint32_t i, uint32_t rect, uint32_t dst, uint32_t origin, uint32_t size) {
  const auto c = static_cast<uint32_t>(std::floor((i + 0.5) * rect / dst));
  return origin + c < size ? c : size - 1 - origin;
}

struct RectCase {
  uint32_t srcW, srcH, rectX, rectY, rectW, rectH, dstW, dstH, comps;
};

const RectCase kRectCases[] = {
    {2, 1, 0, 0, 2, 1, 5, 1, 1},        // enlarge a row
    {40, 30, 0, 0, 40, 30, 17, 11, 3},  // reduce the whole picture
    {40, 30, 5, 7, 20, 10, 61, 33, 4},  // enlarge an inner rectangle
    {40, 30, 30, 20, 20, 15, 9, 8, 5},  // rectangle past the right and bottom edges
    {33, 19, 1, 2, 31, 16, 31, 16, 2},  // same size
    {100, 3, 0, 0, 100, 3, 7, 9, 1},    // reduce across, enlarge down
};

template <class T>
void CheckRectNearest(uint32_t bits) {
  for (const RectCase& k : kRectCases) {
    SCOPED_TRACE(testing::Message() << k.srcW << "x" << k.srcH << " rect " << k.rectX << ","
                                    << k.rectY << " " << k.rectW << "x" << k.rectH << " -> "
                                    << k.dstW << "x" << k.dstH << " comps " << k.comps);
    Plane<T> src(k.srcW, k.srcH, k.comps);
    src.Randomize(bits, 7);
    Plane<T> dst(k.dstW, k.dstH, k.comps);
    const T* first = &src.at(k.rectX, k.rectY);
    for (uint32_t mode : {0u, 1u, 6u, 7u, 1000u}) {
      ASSERT_EQ(
          KV_Resample(dst.data(), k.comps, dst.rowBytes(), bits, k.dstW, k.dstH, first,
                      src.rowBytes(), k.srcW, k.srcH, k.rectX, k.rectY, k.rectW, k.rectH, mode),
          KV_OK);
      for (uint32_t y = 0; y < k.dstH; ++y)
        for (uint32_t x = 0; x < k.dstW; ++x)
          for (uint32_t c = 0; c < k.comps; ++c)
            ASSERT_EQ(dst.at(x, y, c),
                      src.at(k.rectX + CentreOf(x, k.rectW, k.dstW, k.rectX, k.srcW),
                             k.rectY + CentreOf(y, k.rectH, k.dstH, k.rectY, k.srcH), c))
                << "mode " << mode << " at " << x << "," << y << "," << c;
      EXPECT_TRUE(dst.PaddingIs(T(0xA5A5A5A5u)));
    }
  }
}

TEST(ResampleNearest, RectanglesMatchTheCentreReference) {
  CheckRectNearest<uint8_t>(8);
  CheckRectNearest<uint16_t>(12);
  CheckRectNearest<uint16_t>(16);
}

TEST(ResampleNearest, WorkedExamples) {
  // [10, 20] enlarged to five: centres 0.2 .. 1.8 of the source.
  const uint8_t row[2] = {10, 20};
  uint8_t out[5] = {};
  ASSERT_EQ(KV_Resample(out, 1, 5, 8, 5, 1, row, 2, 2, 1, 0, 0, 2, 1, 0), KV_OK);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{10, 10, 20, 20, 20}));

  // Ten columns into four: the integer kernel takes centres 1, 3, 6, 8; the
  // float kernel the first pixel of each block, 0, 2, 5, 7.
  uint16_t ten[10];
  float tenF[10];
  for (int i = 0; i < 10; ++i) tenF[i] = static_cast<float>(ten[i] = static_cast<uint16_t>(i));
  uint16_t four[4];
  float fourF[4];
  ASSERT_EQ(KV_Resample(four, 1, 8, 16, 4, 1, ten, 20, 10, 1, 0, 0, 10, 1, 1), KV_OK);
  EXPECT_EQ(std::vector<uint16_t>(four, four + 4), (std::vector<uint16_t>{1, 3, 6, 8}));
  ASSERT_EQ(KV_FloatResample(fourF, 1, 16, 4, 1, tenF, 40, 1, 0, 0, 10, 1, 0), KV_OK);
  EXPECT_EQ(std::vector<float>(fourF, fourF + 4), (std::vector<float>{0, 2, 5, 7}));

  // Five rows into two take rows 1 and 3; three rows into nine repeat each
  // row three times.
  uint8_t col5[5] = {0, 1, 2, 3, 4}, col2[2], col9[9];
  ASSERT_EQ(KV_Resample(col2, 1, 1, 8, 1, 2, col5, 1, 1, 5, 0, 0, 1, 5, 0), KV_OK);
  EXPECT_EQ(col2[0], 1);
  EXPECT_EQ(col2[1], 3);
  ASSERT_EQ(KV_Resample(col9, 1, 1, 8, 1, 9, col5, 1, 1, 3, 0, 0, 1, 3, 0), KV_OK);
  EXPECT_EQ(std::vector<uint8_t>(col9, col9 + 9),
            (std::vector<uint8_t>{0, 0, 0, 1, 1, 1, 2, 2, 2}));
}

// Float pictures: the first pixel of each block when reducing (single
// precision scale), the centre otherwise; the width is the row bytes'
// floats divided by the component count, so padding counts as columns.
TEST(ResampleNearest, FloatPicturesTakeBlockStartsAndClampAtThePadding) {
  const uint32_t comps = 3, w = 23, h = 17, pad = 2;  // 23 pixels and 2 pad pixels a row
  const uint32_t rowFloats = (w + pad) * comps;
  std::vector<float> src(size_t{rowFloats} * h);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<float>(i) * 0.5f;
  const uint32_t W = w + pad;
  for (auto [rectX, rectW, dstW] : {std::array<uint32_t, 3>{0, 23, 7}, {4, 19, 40}, {20, 10, 6}}) {
    const uint32_t rectY = 3, rectH = 14, dstH = 5;
    std::vector<float> dst(size_t{dstW} * dstH * comps);
    ASSERT_EQ(KV_FloatResample(dst.data(), comps, dstW * comps * 4, dstW, dstH,
                               &src[rectY * rowFloats + rectX * comps], rowFloats * 4, h, rectX,
                               rectY, rectW, rectH, 4),
              KV_OK);
    const auto pick = [](uint32_t i, uint32_t rect, uint32_t out, uint32_t origin, uint32_t size) {
      const float s = float(rect) / float(out);
      auto c = static_cast<uint32_t>(s > 1.0f ? std::floor(float(i) * s)
                                              : std::floor((i + 0.5) * double(s)));
      return origin + c < size ? c : size - 1 - origin;
    };
    for (uint32_t y = 0; y < dstH; ++y)
      for (uint32_t x = 0; x < dstW; ++x)
        for (uint32_t c = 0; c < comps; ++c) {
          const uint32_t sx = rectX + pick(x, rectW, dstW, rectX, W);
          const uint32_t sy = rectY + pick(y, rectH, dstH, rectY, h);
          ASSERT_EQ(dst[(y * dstW + x) * comps + c], src[sy * rowFloats + sx * comps + c]);
        }
  }
}

// Window reference: the source pixel under each window pixel's centre in the
// virtual picture, or the fill pixel when the buffer lacks it.
struct WindowCase {
  uint32_t fullW, fullH, winX, winY, winW, winH;
  uint32_t srcX, srcY, bufW, bufH;
};

const WindowCase kWindowCases[] = {
    {20, 15, 0, 0, 20, 15, 0, 0, 40, 30},   // whole picture, whole buffer
    {20, 15, 5, 4, 10, 8, 10, 8, 20, 16},   // window over the buffer it needs
    {20, 15, 5, 4, 10, 8, 10, 12, 20, 12},  // buffer lacks the top rows
    {20, 15, 5, 4, 10, 8, 11, 8, 18, 16},   // buffer lacks the first and last columns
    {80, 60, 3, 3, 50, 40, 2, 2, 20, 25},   // enlarged; buffer covers a part
    {20, 15, 0, 0, 20, 15, 50, 0, 5, 5},    // buffer outside the picture: all fill
};

template <class T>
void CheckWindowNearest(uint32_t bits) {
  const uint32_t srcFullW = 40, srcFullH = 30;
  for (uint32_t comps : {1u, 3u, 6u}) {
    for (const WindowCase& k : kWindowCases) {
      SCOPED_TRACE(testing::Message() << "window " << k.winX << "," << k.winY << " " << k.winW
                                      << "x" << k.winH << " buffer " << k.srcX << "," << k.srcY
                                      << " " << k.bufW << "x" << k.bufH << " comps " << comps);
      Plane<T> buf(k.bufW, k.bufH, comps, 0);
      buf.Randomize(bits, 3);
      std::vector<T> fill(comps);
      for (uint32_t c = 0; c < comps; ++c) fill[c] = static_cast<T>(100 + c);
      Plane<T> dst(k.winW, k.winH, comps);
      for (int32_t mode : {-1, 0, 4, 5, 9}) {
        ASSERT_EQ(
            KV_ResampleWindow(dst.data(), k.winW, k.winH, comps, dst.rowBytes(), bits, k.fullW,
                              k.fullH, k.winX, k.winY, buf.data(), k.srcX, k.srcY, k.bufW, k.bufH,
                              srcFullW, srcFullH, buf.rowBytes(), mode, fill.data()),
            KV_OK);
        const double sx = double(srcFullW) / k.fullW, sy = double(srcFullH) / k.fullH;
        for (uint32_t y = 0; y < k.winH; ++y) {
          const auto r =
              std::min<uint32_t>(uint32_t(std::floor((k.winY + y + 0.5) * sy)), srcFullH - 1);
          for (uint32_t x = 0; x < k.winW; ++x) {
            const auto col =
                std::min<uint32_t>(uint32_t(std::floor((k.winX + x + 0.5) * sx)), srcFullW - 1);
            const bool have =
                col >= k.srcX && col < k.srcX + k.bufW && r >= k.srcY && r < k.srcY + k.bufH;
            for (uint32_t c = 0; c < comps; ++c)
              ASSERT_EQ(dst.at(x, y, c), have ? buf.at(col - k.srcX, r - k.srcY, c) : fill[c])
                  << "mode " << mode << " at " << x << "," << y << "," << c;
          }
        }
        EXPECT_TRUE(dst.PaddingIs(T(0xA5A5A5A5u)));
      }
    }
  }
}

TEST(ResampleNearest, WindowsMatchTheReferenceWithFillPixels) {
  CheckWindowNearest<uint8_t>(8);
  CheckWindowNearest<uint16_t>(14);
}

}  // namespace
