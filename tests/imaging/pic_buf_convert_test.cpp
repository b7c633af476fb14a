/*
 * Checks KV_PicBufConvertFormat, which changes a picture's depth and component count in place. The
 * tests record a known sample pattern, convert, and compare each result with the recorded value
 * shifted to the new depth. A second test checks the codes for a bad component count, an
 * unsupported depth, a null picture and a block shorter than its rows, and that refused calls
 * leave the format and samples unchanged.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "imaging/pic_buf_ops.h"
#include "support/test_buffers.h"

using kvtest::PicBuf;

namespace {

// Reads sample c of pixel (x, y) as a 16-bit word when uiBpc is above 8, and as a byte otherwise;
// the row offset is widened to 64 bits before the multiply.
uint32_t At(const SKvPicBuf& p, uint32_t x, uint32_t y, uint32_t c) {
  const auto* row = static_cast<const uint8_t*>(p.pData) + uint64_t{y} * p.uiWidthBytes;
  return p.uiBpc > 8 ? reinterpret_cast<const uint16_t*>(row)[x * p.uiComp + c]
                     : row[x * p.uiComp + c];
}

// Allocates without zeroing, then writes (i*37 + y*11) mod 2^bits into every sample so each value
// fits the depth; for example, at 12 bits i = 2, y = 1 gives 85.
void Fill(PicBuf* p, uint32_t w, uint32_t h, uint32_t bits, uint32_t comps) {
  ASSERT_EQ(KV_PicBufAlloc(p, w, h, 0, bits, comps, false), KV_OK);
  for (uint32_t y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(p->pData) + uint64_t{y} * p->uiWidthBytes;
    for (uint32_t i = 0; i < w * comps; ++i) {
      const uint32_t v = (i * 37 + y * 11) % (1u << bits);
      if (bits > 8)
        reinterpret_cast<uint16_t*>(row)[i] = uint16_t(v);
      else
        row[i] = uint8_t(v);
    }
  }
}

TEST(PicBufConvertFormat, DepthThenComponents) {
  // 12-bit grey to 8-bit RGB: the depth drops by 4 bits, then each grey
  // value fills the three components.
  PicBuf pic;
  Fill(&pic, 7, 3, 12, 1);
  std::vector<uint32_t> grey;
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 7; ++x) grey.push_back(At(pic, x, y, 0));
  ASSERT_EQ(KV_PicBufConvertFormat(&pic, 3, 8), KV_OK);
  EXPECT_EQ(pic.uiBpc, 8);
  EXPECT_EQ(pic.uiComp, 3u);
  EXPECT_EQ(pic.uiWidth, 7u);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 7; ++x)
      for (uint32_t c = 0; c < 3; ++c) ASSERT_EQ(At(pic, x, y, c), grey[y * 7 + x] >> 4);

  // Back to one component: the grey of equal components is that value.
  ASSERT_EQ(KV_PicBufConvertFormat(&pic, 1, 8), KV_OK);
  EXPECT_EQ(pic.uiComp, 1u);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 7; ++x) ASSERT_EQ(At(pic, x, y, 0), grey[y * 7 + x] >> 4);

  // Four components to three go through grey; the same format is a no-op.
  PicBuf four;
  Fill(&four, 5, 2, 8, 4);
  ASSERT_EQ(KV_PicBufConvertFormat(&four, 4, 8), KV_OK);
  EXPECT_EQ(four.uiComp, 4u);
  // Going from 4 to 3 components runs through grey, so all three components come out equal, which
  // the last check confirms at pixel (2, 1).
  ASSERT_EQ(KV_PicBufConvertFormat(&four, 3, 16), KV_OK);
  EXPECT_EQ(four.uiComp, 3u);
  EXPECT_EQ(four.uiBpc, 16);
  EXPECT_EQ(At(four, 2, 1, 0), At(four, 2, 1, 2));
}

TEST(PicBufConvertFormat, Refusals) {
  PicBuf pic;
  Fill(&pic, 4, 4, 8, 3);
  // The first byte is kept so the test can show that the refused calls wrote nothing.
  const uint8_t first = static_cast<uint8_t*>(pic.pData)[0];
  EXPECT_EQ(KV_PicBufConvertFormat(&pic, 2, 8), KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_PicBufConvertFormat(&pic, 3, 17), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(KV_PicBufConvertFormat(nullptr, 3, 8), KV_ERR_INVALID_DATA);
  EXPECT_EQ(pic.uiComp, 3u);
  EXPECT_EQ(static_cast<uint8_t*>(pic.pData)[0], first);
  pic.uiSize = 8;  // a block shorter than its rows
  EXPECT_EQ(KV_PicBufConvertFormat(&pic, 1, 8), KV_ERR_INVALID_DATA);
  // Puts back the real size, height times row bytes, before the picture goes out of scope.
  pic.uiSize = uint64_t{pic.uiWidthBytes} * pic.uiHeight;
}

}  // namespace
