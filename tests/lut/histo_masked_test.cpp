/*
 * Checks the masked histogram fill and the joint two-component fills against hand counts. Mask
 * builds 8- or 16-bit masks with padded rows, SampleAt reads one sample of a picture, and
 * MaskedReference counts only the pixels whose mask sample is nonzero, in ReadBlocks' block
 * layout. KV_HistoFillMasked is driven directly with a shaped record's component pointers and
 * combined block, then compared with the reference for every layout, mask width and element size.
 * The joint tests count (a << shift) + b pairs with and without a 16-bit mask and check the
 * refusals.
 */
#include "lut/histo_masked.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "lut/histo.h"
#include "support/test_buffers.h"
#include "support/test_histo.h"

using kvtest::Blocks;
using kvtest::Histo;
using kvtest::PicBuf;
using kvtest::ReadBlocks;

namespace {

uint32_t SampleAt(const SKvPicBuf& pic, uint32_t x, uint32_t y, uint32_t c) {
  const auto* row = static_cast<const uint8_t*>(pic.pData) + uint64_t{y} * pic.uiWidthBytes;
  const uint32_t i = x * pic.uiComp + c;
  // Samples deeper than 8 bits are read as host-order uint16_t; the index within the row is x *
  // comps + c.
  return pic.uiBpc > 8 ? reinterpret_cast<const uint16_t*>(row)[i] : row[i];
}

// A mask of one sample a pixel, rows padded by a few bytes; pixels whose
// (x, y) fall on every third diagonal are off. 16-bit masks keep only a high
// bit on some pixels, so that a mask read as bytes would go wrong.
struct Mask {
  Mask(uint32_t bits, uint32_t width, uint32_t height) : bits(bits) {
    const uint32_t sample = bits / 8;
    // Two samples of padding per row, so a 7-wide mask has 9-byte rows at 8 bits and 18-byte rows
    // at 16 bits.
    rowBytes = width * sample + 2 * sample;
    bytes.assign(size_t{rowBytes} * height, 0);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        // Pixel (0, 0) is off, (1, 0) and (0, 1) are on, and (1, 1) is off, since 1 + 2 = 3.
        const bool on = (x + 2 * y) % 3 != 0;
        uint8_t* at = bytes.data() + size_t{y} * rowBytes + size_t{x} * sample;
        if (sample == 1) {
          *at = on ? uint8_t(1 + x % 200) : 0;
        } else {
          const uint16_t v = on ? uint16_t(x % 2 ? 0x100 : 0x8001) : 0;
          // The value is written low byte first, whatever the host's byte order.
          at[0] = uint8_t(v);
          at[1] = uint8_t(v >> 8);
        }
      }
  }
  bool On(uint32_t x, uint32_t y) const {
    const uint8_t* at = bytes.data() + size_t{y} * rowBytes + size_t{x} * (bits / 8);
    // Either byte being nonzero makes the pixel on, so both 0x100 and 0x8001 count.
    return bits == 8 ? *at != 0 : (at[0] | at[1]) != 0;
  }
  uint32_t bits, rowBytes;
  std::vector<uint8_t> bytes;
};

// The masked count by hand, blocks as ReadBlocks lays them out.
Blocks MaskedReference(const SKvPicBuf& pic, const Mask& mask, uint32_t everyX, uint32_t everyY) {
  const uint32_t comps = pic.uiComp, bins = 1u << pic.uiBpc;
  // Masking drops the bits above the depth that the random 9..15-bit samples carry.
  const uint32_t sampleMask = bins - 1;
  Blocks out(comps > 1 ? comps + 1 : 1, std::vector<uint64_t>(bins));
  for (uint32_t y = 0; y < pic.uiHeight; y += everyY)
    for (uint32_t x = 0; x < pic.uiWidth; x += everyX) {
      if (!mask.On(x, y)) continue;
      uint64_t sum = 0;
      for (uint32_t c = 0; c < comps; ++c) {
        const uint32_t v = SampleAt(pic, x, y, c) & sampleMask;
        ++out[comps > 1 ? c + 1 : 0][v];
        sum += v;
      }
      // The mean bin is the floor of the sum divided by the component count.
      if (comps > 1) ++out[0][sum / comps];
    }
  return out;
}

// Every layout the unmasked dispatcher serves, with both mask widths,
// including pictures large enough to count in two sets of blocks and in
// bands of rows on the row pool (the mask must follow each band's rows).
TEST(HistoMasked, CountsOnlyPixelsUnderTheMask) {
  struct Layout {
    uint32_t width, height, bits, comps, everyX, everyY;
  } layouts[] = {{7, 3, 8, 1, 1, 1},     {9, 5, 8, 3, 2, 3},     {5, 4, 8, 4, 1, 2},
                 {6, 3, 8, 5, 3, 1},     {11, 4, 12, 1, 1, 1},   {8, 6, 12, 3, 1, 1},
                 {8, 6, 9, 4, 4, 5},     {5, 3, 16, 7, 1, 1},    {300, 100, 8, 3, 1, 1},
                 {301, 70, 12, 1, 1, 1}, {257, 90, 12, 4, 1, 1}, {129, 140, 10, 1, 1, 1},
                 {1100, 1000, 12, 1, 1, 1}, {1601, 2000, 12, 3, 2, 3}};
  // The seed advances on every run, so each layout, mask width and element size gets different
  // samples.
  uint32_t seed = 5;
  for (const Layout& l : layouts)
    for (uint32_t maskBits : {8u, 16u})
      for (uint32_t elemSize : {4u, 8u}) {
        SCOPED_TRACE(::testing::Message() << l.width << "x" << l.height << " " << l.bits << "/"
                                          << l.comps << " mask " << maskBits << " elem "
                                          << elemSize);
        PicBuf pic;
        ASSERT_EQ(KV_PicBufAlloc(&pic, l.width, l.height, 0, l.bits, l.comps, false), KV_OK);
        std::mt19937 rng(seed++);
        for (uint64_t i = 0; i < pic.uiSize; ++i) pic.bytes()[i] = uint8_t(rng());
        const Mask mask(maskBits, l.width, l.height);
        Histo h;
        ASSERT_EQ(elemSize == 4 ? KV_HistoAlloc32(&h, &pic) : KV_HistoAlloc64(&h, &pic), KV_OK);
        // The blocks start cleared, so the fill's counts can be compared with the reference
        // directly.
        KV_HistoClear(&h);
        void* combined = h.pHisto;
        // The arguments, in order, are the component blocks, the combined block, the element size,
        // the samples and their row bytes, the component count, the depth, both steps, the width,
        // the pixel count, and the mask with its sample width and row bytes.
        ASSERT_EQ(KV_HistoFillMasked(h.ppHistoComps, combined, elemSize, pic.pData,
                                     pic.uiWidthBytes, l.comps, l.bits, l.everyX, l.everyY,
                                     l.width, uint64_t{l.width} * l.height, mask.bytes.data(),
                                     maskBits, mask.rowBytes),
                  KV_OK);
        ASSERT_EQ(ReadBlocks(h), MaskedReference(pic, mask, l.everyX, l.everyY));
      }
}

TEST(HistoMasked, RefusesMasksThatDoNotCoverTheArea) {
  PicBuf pic;
  ASSERT_EQ(KV_PicBufAlloc(&pic, 8, 4, 0, 8, 1, true), KV_OK);
  std::vector<uint32_t> bins(256);
  std::vector<uint8_t> mask8(8 * 4, 1);
  std::vector<uint16_t> mask16(8 * 4, 1);
  // An 8-wide, 32-pixel area: a null mask is refused as invalid data.
  EXPECT_EQ(KV_HistoFill8Mask8(bins.data(), 4, pic.bytes(), 8, 1, 1, 8, 32, nullptr, 8),
            KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_HistoFill8Mask8(bins.data(), 4, pic.bytes(), 8, 1, 1, 8, 32, mask8.data(), 7),
            KV_ERR_ARGUMENT);  // rows shorter than the width
  EXPECT_EQ(KV_HistoFill8Mask16(bins.data(), 4, pic.bytes(), 8, 1, 1, 8, 32, mask16.data(), 15),
            KV_ERR_ARGUMENT);  // rows not whole samples
  // The picture was allocated with true and every sample counts in bin 0, so all 32 pixels are
  // under the all-ones 16-bit mask.
  EXPECT_EQ(KV_HistoFill8Mask16(bins.data(), 4, pic.bytes(), 8, 1, 1, 8, 32, mask16.data(), 16),
            KV_OK);
  EXPECT_EQ(bins[0], 32u);
  // A mask sample width of 12 is neither 8 nor 16 and is refused as not supported.
  EXPECT_EQ(KV_HistoFillMasked(nullptr, bins.data(), 4, pic.pData, 8, 1, 8, 1, 1, 8, 32,
                               mask8.data(), 12, 8),
            KV_ERR_NOT_SUPPORTED);
}

// Joint histograms: bin (a << shift) + b of two chosen components, masked
// to their bits, the bins checked against the block's size.
TEST(HistoJoint, CountsPairsOfComponents) {
  const uint32_t width = 9, height = 5, comps = 3;
  std::vector<uint16_t> data(size_t{width} * height * comps);
  std::mt19937 rng(3);
  for (uint16_t& v : data) v = uint16_t(rng());
  // Ten bits shifted by ten give 2^20 bins, from (1023 << 10) + 1023 at the top.
  const uint32_t bits = 10, shift = 10;
  const uint64_t binCount = uint64_t{1} << 20;
  for (bool masked : {false, true}) {
    SCOPED_TRACE(masked);
    const Mask mask(16, width, height);
    std::vector<uint64_t> bins(binCount), want(binCount);
    for (uint32_t y = 0; y < height; y += 2)
      for (uint32_t x = 0; x < width; ++x) {
        if (masked && !mask.On(x, y)) continue;
        const uint16_t* p = &data[(size_t{y} * width + x) * comps];
        // Component 2 is the shifted one and component 0 the low one, matching the arguments 2, 0
        // below; rows advance by 2 to match everyY.
        ++want[(uint64_t{p[2] & 1023u} << shift) + (p[0] & 1023u)];
      }
    // Rows are width * comps * 2 = 54 bytes, with no padding.
    const int rc =
        masked ? KV_HistoFillJoint16Mask16(bins.data(), 8, binCount, data.data(), width * comps * 2,
                                           comps, bits, 2, 0, shift, 1, 2, width, width * height,
                                           reinterpret_cast<const uint16_t*>(mask.bytes.data()),
                                           mask.rowBytes)
               : KV_HistoFillJoint16(bins.data(), 8, binCount, data.data(), width * comps * 2,
                                     comps, bits, 2, 0, shift, 1, 2, width, width * height);
    ASSERT_EQ(rc, KV_OK);
    EXPECT_EQ(bins, want);
  }

  // 8-bit samples into 32-bit bins, then the refusals.
  const uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
  std::vector<uint32_t> small(256 * 256);
  // Two pixels of three 8-bit components, pairing components 0 and 1 with a shift of 8: (1, 2)
  // goes to bin 258 and (4, 5) to bin 1029.
  ASSERT_EQ(KV_HistoFillJoint8(small.data(), 4, small.size(), rgb, 6, 3, 0, 1, 8, 1, 1, 2, 2),
            KV_OK);
  EXPECT_EQ(small[(1 << 8) + 2], 1u);
  EXPECT_EQ(small[(4 << 8) + 5], 1u);
  // With one bin fewer, the top bin (255 << 8) + 255 falls outside, so the call is refused even
  // though these pixels never reach it.
  EXPECT_EQ(KV_HistoFillJoint8(small.data(), 4, small.size() - 1, rgb, 6, 3, 0, 1, 8, 1, 1, 2, 2),
            KV_ERR_ARGUMENT);  // the top bin would lie outside
  // Component 3 is past the picture's three components.
  EXPECT_EQ(KV_HistoFillJoint8(small.data(), 4, small.size(), rgb, 6, 3, 0, 3, 8, 1, 1, 2, 2),
            KV_ERR_ARGUMENT);
  EXPECT_EQ(KV_HistoFillJoint8(nullptr, 4, small.size(), rgb, 6, 3, 0, 1, 8, 1, 1, 2, 2),
            KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_HistoFillJoint8Mask8(small.data(), 4, small.size(), rgb, 6, 3, 0, 1, 8, 1, 1, 2, 2,
                                    nullptr, 2),
            KV_ERR_INVALID_DATA);
}

}  // namespace
