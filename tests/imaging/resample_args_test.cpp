// Argument checks of the resampling entry points: unsupported depths, empty
// and zero sizes, rectangles and windows outside their pictures, rows that
// overlap, buffers that cannot be had, and the picture-buffer wrapper.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/result_codes.h"
#include "imaging/resample.h"
#include "support/test_buffers.h"

namespace {

// Fill byte for destinations, used to show that a call wrote nothing.
constexpr uint8_t kUntouched = 0x5C;

// One set of KV_Resample size and stride arguments with the result expected and a label for
// failures.
struct Call {
  uint32_t comps, dstRowBytes, bits, dstW, dstH, srcRowBytes, srcW, srcH, rectX, rectY, rectW,
      rectH;
  int expected;
  const char* what;
};

// A 16 x 8 source (comps up to 4, 16-bit) and an 8 x 8 destination of
// 16-bit samples are large enough for every call below.
TEST(ResampleArgs, KV_ResampleRefusesWhatItCannotServe) {
  // Each row changes one thing from the valid base call: 16 bits, one component, 8 x 8 destination
  // with 16 row bytes, 16 x 8 source with 32 row bytes and the whole rectangle. Zero bits with an
  // empty destination is still refused, so depth is checked before an empty destination returns
  // KV_OK. An empty destination is accepted even with an empty rectangle. Row bytes of 14 or 30
  // are less than 8 or 16 samples of 2 bytes.
  const Call calls[] = {
      {1, 16, 7, 8, 8, 32, 16, 8, 0, 0, 16, 8, KV_ERR_NOT_SUPPORTED, "7 bits"},
      {1, 16, 17, 8, 8, 32, 16, 8, 0, 0, 16, 8, KV_ERR_NOT_SUPPORTED, "17 bits"},
      {1, 16, 0, 0, 8, 32, 16, 8, 0, 0, 16, 8, KV_ERR_NOT_SUPPORTED, "0 bits, empty"},
      {1, 16, 16, 0, 8, 32, 16, 8, 0, 0, 16, 8, KV_OK, "empty destination"},
      {1, 16, 16, 8, 0, 32, 16, 8, 0, 0, 0, 0, KV_OK, "empty destination, empty rect"},
      {0, 16, 16, 8, 8, 32, 16, 8, 0, 0, 16, 8, KV_ERR_ARGUMENT, "no components"},
      {1, 16, 16, 8, 8, 32, 16, 8, 0, 0, 0, 8, KV_ERR_ARGUMENT, "empty rectangle"},
      {1, 16, 16, 8, 8, 32, 0, 8, 0, 0, 16, 8, KV_ERR_ARGUMENT, "empty source"},
      {1, 16, 16, 8, 8, 32, 16, 8, 16, 0, 4, 4, KV_ERR_ARGUMENT, "rect right of the picture"},
      {1, 16, 16, 8, 8, 32, 16, 8, 0, 8, 4, 4, KV_ERR_ARGUMENT, "rect below the picture"},
      {1, 14, 16, 8, 8, 32, 16, 8, 0, 0, 16, 8, KV_ERR_ARGUMENT, "destination rows overlap"},
      {1, 16, 16, 8, 8, 30, 16, 8, 0, 0, 16, 8, KV_ERR_ARGUMENT, "source rows overlap"},
      {1, 17, 16, 8, 8, 32, 8, 8, 0, 0, 8, 8, KV_ERR_ARGUMENT, "odd row bytes of 16-bit rows"},
      {1, 16, 16, 8, 1, 32, 16, 1, 0, 0, 16, 1, KV_OK, "one row needs no row bytes check"},
  };
  // 16 x 8 samples of up to four components, value 7.
  std::vector<uint16_t> src(16 * 8 * 4, 7);
  for (const Call& c : calls)
    for (uint32_t mode : {0u, 2u, 3u, 4u, 5u}) {
      // 8 x 8 pixels x 2 bytes x 4 components.
      std::vector<uint8_t> dst(8 * 8 * 2 * 4, kUntouched);
      EXPECT_EQ(
          KV_Resample(dst.data(), c.comps, c.dstRowBytes, c.bits, c.dstW, c.dstH, src.data(),
                      c.srcRowBytes, c.srcW, c.srcH, c.rectX, c.rectY, c.rectW, c.rectH, mode),
          c.expected)
          << c.what << ", mode " << mode;
      // A refusal or an empty destination must leave every byte untouched.
      if (c.expected != KV_OK || c.dstW == 0 || c.dstH == 0) {
        EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), kUntouched)) << c.what;
      }
    }
  std::vector<uint8_t> dst(64);
  // A null destination and a null source are each refused.
  EXPECT_EQ(KV_Resample(nullptr, 1, 8, 8, 8, 8, src.data(), 16, 16, 8, 0, 0, 16, 8, 2),
            KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_Resample(dst.data(), 1, 8, 8, 8, 8, nullptr, 16, 16, 8, 0, 0, 16, 8, 2),
            KV_ERR_ARGUMENT);
}

TEST(ResampleArgs, KV_ResampleWindowRefusesWhatItCannotServe) {
  std::vector<uint8_t> buf(40 * 30, 9);
  const uint8_t fill = 1;
  for (int32_t mode : {0, 2, 3}) {
    std::vector<uint8_t> dst(20 * 15, kUntouched);
    const auto call = [&](uint32_t winW, uint32_t winH, uint32_t bits, uint32_t fullW,
                          uint32_t fullH, uint32_t winX, uint32_t winY, uint32_t srcFullW,
                          const void* fillPixel) {
      // Only the window size, depth, full size, window origin, source full width and fill pixel
      // vary; the source block is always the whole 40 x 30 buffer.
      return KV_ResampleWindow(dst.data(), winW, winH, 1, 20, bits, fullW, fullH, winX, winY,
                               buf.data(), 0, 0, 40, 30, srcFullW, 30, 40, mode, fillPixel);
    };
    // A full size of zero in either direction is invalid data, 7 bits is not supported, and a
    // window of width 0 succeeds.
    EXPECT_EQ(call(20, 15, 8, 0, 15, 0, 0, 40, &fill), KV_ERR_INVALID_DATA);
    EXPECT_EQ(call(20, 15, 8, 20, 0, 0, 0, 40, &fill), KV_ERR_INVALID_DATA);
    EXPECT_EQ(call(20, 15, 7, 20, 15, 0, 0, 40, &fill), KV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(call(0, 15, 8, 20, 15, 0, 0, 40, &fill), KV_OK);
    // Origin 1 plus width 20 passes full width 20; below, origin 6 plus height 10 passes height
    // 15.
    EXPECT_EQ(call(20, 15, 8, 20, 15, 1, 0, 40, &fill), KV_ERR_ARGUMENT);  // past the right
    EXPECT_EQ(call(10, 10, 8, 20, 15, 0, 6, 40, &fill), KV_ERR_ARGUMENT);  // past the bottom
    // A zero source full width and a null fill pixel are argument errors.
    EXPECT_EQ(call(20, 15, 8, 20, 15, 0, 0, 0, &fill), KV_ERR_ARGUMENT);
    EXPECT_EQ(call(20, 15, 8, 20, 15, 0, 0, 40, nullptr), KV_ERR_ARGUMENT);
    // None of the calls above wrote to the destination.
    EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), kUntouched));
    // A buffer holding no pixels: every pixel is the fill pixel.
    EXPECT_EQ(KV_ResampleWindow(dst.data(), 20, 15, 1, 20, 8, 20, 15, 0, 0, nullptr, 0, 0, 0, 0, 40,
                                30, 0, mode, &fill),
              KV_OK);
    // Every destination byte now holds the fill value 1.
    EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), fill));
    // Columns but no rows, and rows but no columns, are no pixels either.
    std::fill(dst.begin(), dst.end(), kUntouched);
    EXPECT_EQ(KV_ResampleWindow(dst.data(), 20, 15, 1, 20, 8, 20, 15, 0, 0, nullptr, 0, 0, 0, 30,
                                40, 30, 0, mode, &fill),
              KV_OK);
    EXPECT_EQ(KV_ResampleWindow(dst.data(), 20, 15, 1, 20, 8, 20, 15, 0, 0, nullptr, 0, 0, 40, 0,
                                40, 30, 0, mode, &fill),
              KV_OK);
    // Both calls again filled the whole destination with the fill value.
    EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), fill));
  }
}

TEST(ResampleArgs, FloatEntriesRefuseWhatTheyCannotServe) {
  std::vector<float> src(16 * 8 * 3, 1.0f), dst(8 * 8 * 3, -7.0f);
  const std::vector<float> untouched = dst;
  for (uint32_t mode : {0u, 2u, 3u}) {
    // Zero components.
    EXPECT_EQ(KV_FloatResample(dst.data(), 0, 96, 8, 8, src.data(), 192, 8, 0, 0, 16, 8, mode),
              KV_ERR_ARGUMENT);
    // Row bytes shorter than one float per component: a picture without columns.
    EXPECT_EQ(KV_FloatResample(dst.data(), 3, 96, 8, 8, src.data(), 8, 8, 0, 0, 16, 8, mode),
              KV_ERR_ARGUMENT);
    // Rectangle starting at column 16 of a 16-wide source.
    EXPECT_EQ(KV_FloatResample(dst.data(), 3, 96, 8, 8, src.data(), 192, 8, 16, 0, 4, 8, mode),
              KV_ERR_ARGUMENT);
    // 95 is less than 8 pixels x 3 components x 4 bytes = 96.
    EXPECT_EQ(KV_FloatResample(dst.data(), 3, 95, 8, 8, src.data(), 192, 8, 0, 0, 16, 8, mode),
              KV_ERR_ARGUMENT);
    // A source of height 0 is refused, but a destination of width 0 below succeeds without
    // writing.
    EXPECT_EQ(KV_FloatResample(dst.data(), 3, 96, 8, 8, src.data(), 192, 0, 0, 0, 16, 8, mode),
              KV_ERR_ARGUMENT);
    EXPECT_EQ(KV_FloatResample(dst.data(), 3, 96, 0, 8, src.data(), 192, 8, 0, 0, 16, 8, mode),
              KV_OK);
    EXPECT_EQ(dst, untouched);
  }
}

// Rectangles that reach past the picture's right and bottom edges repeat its
// edge pixels in every mode; the source block is exactly the picture, so
// any read past it is caught.
TEST(ResampleArgs, RectanglesPastTheEdgesReadOnlyThePicture) {
  // 9 x 7 pixels of three 16-bit components; the vector holds exactly the picture.
  const uint32_t w = 9, h = 7, comps = 3;
  std::vector<uint16_t> src(size_t{w} * h * comps);
  // Values rise by 13 per sample, at most 188 x 13 = 2444, so they stay distinct within 16 bits.
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint16_t(i * 13);
  for (uint32_t mode : {0u, 2u, 3u, 5u})
    for (auto [dstW, dstH] : {std::pair<uint32_t, uint32_t>{3, 2}, {11, 13}}) {
      std::vector<uint16_t> dst(size_t{dstW} * dstH * comps);
      // The block starts at pixel (4, 2) and the 20 x 30 rectangle reaches far past the 9 x 7
      // picture; source row bytes are 9 x 3 x 2 = 54.
      ASSERT_EQ(KV_Resample(dst.data(), comps, dstW * comps * 2, 16, dstW, dstH,
                            &src[(2 * w + 4) * comps], w * comps * 2, w, h, 4, 2, 20, 30, mode),
                KV_OK);
      // An enlargement's bottom-right pixel shows the picture's corner.
      for (uint32_t c = 0; c < comps && dstW == 11 && mode != 5; ++c)
        EXPECT_EQ(dst[dst.size() - comps + c], src[src.size() - comps + c]) << "mode " << mode;
    }
  // A constant source, so every output sample is expected to be 2.0.
  std::vector<float> fsrc(size_t{w} * h, 2.0f), fdst(11 * 13);
  for (uint32_t mode : {0u, 2u, 3u})
    ASSERT_EQ(KV_FloatResample(fdst.data(), 1, 44, 11, 13, &fsrc[2 * w + 4], w * 4, h, 4, 2, 20, 30,
                               mode),
              KV_OK);
  EXPECT_EQ(fdst, std::vector<float>(fdst.size(), 2.0f));
}

// An intermediate picture that cannot be had is reported, with nothing
// written (2^21 columns by 2^20 rows of context).
TEST(ResampleArgs, IntermediateThatCannotBeHadGivesOutOfMemory) {
  // 2^21 destination columns over 2^20 source rows, one byte each.
  const uint32_t dstW = 1u << 21, rows = 1u << 20;
  std::vector<uint8_t> src(rows, 3), dst(dstW, kUntouched);
  // Mode 3 with a single source column of 2^20 rows and one row byte.
  EXPECT_EQ(KV_Resample(dst.data(), 1, dstW, 8, dstW, 1, src.data(), 1, 1, rows, 0, 0, 1, rows, 3),
            KV_ERR_NO_MEMORY);
  // The refused call left the destination unchanged.
  EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), kUntouched));
}

TEST(ResampleArgs, PicBufWrapperChecksBothPictures) {
  kvtest::PicBuf src, dst, other;
  ASSERT_EQ(KV_PicBufAlloc(&src, 30, 20, 0, 12, 3, true), KV_OK);
  ASSERT_EQ(KV_PicBufAlloc(&dst, 12, 8, 0, 12, 3, true), KV_OK);
  // Same size and components as dst but 8 bits, so the depth does not match the source.
  ASSERT_EQ(KV_PicBufAlloc(&other, 12, 8, 0, 8, 3, true), KV_OK);
  auto* s = static_cast<uint16_t*>(src.pData);
  for (size_t i = 0; i < src.uiSize / 2; ++i) s[i] = uint16_t(i % 4096);
  EXPECT_EQ(KV_PicBufResample(nullptr, &src, 2), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PicBufResample(&dst, nullptr, 2), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PicBufResample(&other, &src, 2), KV_ERR_INVALID_DATA);
  other.uiBpc = 12;
  other.uiComp = 4;
  // Four components against three are refused, and so is a block size smaller than its rows need.
  EXPECT_EQ(KV_PicBufResample(&other, &src, 2), KV_ERR_INVALID_DATA);
  other.uiComp = 3;
  other.uiSize = other.uiWidthBytes;  // a block too small for its rows
  EXPECT_EQ(KV_PicBufResample(&other, &src, 2), KV_ERR_INVALID_DATA);
  // For each mode the wrapper must write exactly what KV_Resample writes when given the pictures'
  // own fields.
  for (uint32_t mode : {0u, 2u, 3u, 5u}) {
    std::vector<uint8_t> direct(dst.uiSize);
    ASSERT_EQ(KV_Resample(direct.data(), 3, dst.uiWidthBytes, 12, 12, 8, src.pData,
                          src.uiWidthBytes, 30, 20, 0, 0, 30, 20, mode),
              KV_OK);
    ASSERT_EQ(KV_PicBufResample(&dst, &src, mode), KV_OK);
    // Compares the whole block of uiSize bytes, row padding included.
    EXPECT_EQ(std::memcmp(direct.data(), dst.pData, dst.uiSize), 0) << "mode " << mode;
  }
}

}  // namespace
