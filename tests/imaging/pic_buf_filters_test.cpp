/*
 * Tests the multi-component filters against references built from one-component pieces.
 * KV_PicBufMeanFilter is compared component by component with kvtest::BoxMeanReference, both into
 * a separate destination and in place. For three components, KV_PicBufMeanFilterHSI is compared
 * with a hand-built chain: RGB to HSI, local contrast on the first HSI component through a
 * one-component plane, then HSI back to RGB. For two components it is compared with
 * KV_LocalContrast8 on each component alone. Refusal tests cover mismatched formats, a 20-bit
 * depth, a size of 1 and null input.
 */
#include "imaging/pic_buf_filters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/result_codes.h"
#include "imaging/box_filter.h"
#include "imaging/colour_space.h"
#include "support/filter_references.h"
#include "support/test_buffers.h"

using kvtest::PicBuf;

namespace {

// Allocates zeroed, then fills each sample with an mt19937 draw taken modulo 2^bits, so one seed
// always gives the same picture. T must match the storage: uint8_t up to 8 bits, uint16_t above
// that.
template <class T>
void Fill(PicBuf& p, uint32_t w, uint32_t h, uint32_t bits, uint32_t comps, uint32_t seed) {
  ASSERT_EQ(KV_PicBufAlloc(&p, w, h, 0, bits, comps, true), KV_OK);
  std::mt19937 rng(seed);
  for (uint32_t y = 0; y < h; ++y) {
    T* row = reinterpret_cast<T*>(p.bytes() + y * p.uiWidthBytes);
    for (uint32_t i = 0; i < w * comps; ++i) row[i] = static_cast<T>(rng() % (1u << bits));
  }
}

// Gathers component c of every pixel in row-major order, skipping row padding, into the flat
// vector that the references and comparisons use.
template <class T>
std::vector<T> Component(const PicBuf& p, uint32_t c) {
  std::vector<T> v;
  for (uint32_t y = 0; y < p.uiHeight; ++y)
    for (uint32_t x = 0; x < p.uiWidth; ++x)
      v.push_back(reinterpret_cast<const T*>(static_cast<const uint8_t*>(p.pData) +
                                             y * p.uiWidthBytes)[x * p.uiComp + c]);
  return v;
}

template <class T>
void CheckMeanFilter(uint32_t bits, uint32_t comps) {
  PicBuf src, dst;
  // Each case seeds the source differently, and the destination is filled with other data, so a
  // filter that wrote nothing would fail the comparison.
  Fill<T>(src, 11, 7, bits, comps, bits * comps);
  Fill<T>(dst, 11, 7, bits, comps, 1);
  ASSERT_EQ(KV_PicBufMeanFilter(&dst, &src, 4), KV_OK);
  for (uint32_t c = 0; c < comps; ++c)
    EXPECT_EQ(Component<T>(dst, c), kvtest::BoxMeanReference(Component<T>(src, c), 11, 7, 4))
        << bits << " bits, component " << c;
  // The in-place result must equal dst, which holds the result of the run into a separate buffer.
  ASSERT_EQ(KV_PicBufMeanFilter(&src, &src, 4), KV_OK);  // in place
  for (uint32_t c = 0; c < comps; ++c) EXPECT_EQ(Component<T>(src, c), Component<T>(dst, c));
}

}  // namespace

TEST(PicBufFilters, MeanFilterEveryComponent) {
  CheckMeanFilter<uint8_t>(8, 1);
  CheckMeanFilter<uint8_t>(8, 3);
  CheckMeanFilter<uint16_t>(12, 4);
  CheckMeanFilter<uint16_t>(16, 2);
}

TEST(PicBufFilters, MeanFilterRefusals) {
  PicBuf a, b, deep;
  Fill<uint8_t>(a, 5, 4, 8, 3, 1);
  Fill<uint8_t>(b, 5, 4, 8, 1, 1);
  // A 20-bit depth is allocated but never filled; it serves as the unsupported depth for both
  // filters.
  ASSERT_EQ(KV_PicBufAlloc(&deep, 5, 4, 0, 20, 3, true), KV_OK);
  EXPECT_EQ(KV_PicBufMeanFilter(&b, &a, 3), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PicBufMeanFilter(&deep, &deep, 3), KV_ERR_NOT_SUPPORTED);
  // A filter size of 1 is refused with KV_ERR_NOT_SUPPORTED rather than treated as a copy.
  EXPECT_EQ(KV_PicBufMeanFilter(&a, &a, 1), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(KV_PicBufMeanFilter(&a, nullptr, 3), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_PicBufMeanFilterHSI(&deep, &deep, 3, false, 1), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(KV_PicBufMeanFilterHSI(&b, &a, 3, false, 1), KV_ERR_INVALID_DATA);
}

TEST(PicBufFilters, ContrastOnTheIntensityOfColourPictures) {
  for (uint32_t bits : {8u, 12u}) {
    PicBuf src, dst, hsi, expected;
    if (bits == 8)
      Fill<uint8_t>(src, 9, 6, bits, 3, 4);
    else
      Fill<uint16_t>(src, 9, 6, bits, 3, 4);
    ASSERT_EQ(KV_PicBufAlloc(&dst, 9, 6, 0, bits, 3, true), KV_OK);
    ASSERT_EQ(KV_PicBufAlloc(&hsi, 9, 6, 0, bits, 3, true), KV_OK);
    ASSERT_EQ(KV_PicBufAlloc(&expected, 9, 6, 0, bits, 3, true), KV_OK);
    // The same steps by hand: to HSI, contrast on the intensity alone
    // (through a one-component plane), back to colour.
    ASSERT_EQ(KV_PicBufRGBToHSI(&hsi, &src), KV_OK);
    PicBuf plane, filtered;
    ASSERT_EQ(KV_PicBufAlloc(&plane, 9, 6, 0, bits, 1, true), KV_OK);
    ASSERT_EQ(KV_PicBufAlloc(&filtered, 9, 6, 0, bits, 1, true), KV_OK);
    // A sample takes one byte at 8 bits and two at 12, so the copy loops move the first component
    // of each HSI pixel, at offset x*3*bytes, into the plane and back again.
    const size_t bytes = bits > 8 ? 2 : 1;
    for (uint32_t y = 0; y < 6; ++y)
      for (uint32_t x = 0; x < 9; ++x)
        std::memcpy(plane.bytes() + y * plane.uiWidthBytes + x * bytes,
                    hsi.bytes() + y * hsi.uiWidthBytes + x * 3 * bytes, bytes);
    ASSERT_EQ(bits == 8 ? KV_LocalContrast8(&filtered, &plane, 4, true, 1.6)
                        : KV_LocalContrast16(&filtered, &plane, 4, true, 1.6),
              KV_OK);
    for (uint32_t y = 0; y < 6; ++y)
      for (uint32_t x = 0; x < 9; ++x)
        std::memcpy(hsi.bytes() + y * hsi.uiWidthBytes + x * 3 * bytes,
                    filtered.bytes() + y * filtered.uiWidthBytes + x * bytes, bytes);
    ASSERT_EQ(KV_PicBufHSIToRGB(&expected, &hsi), KV_OK);

    // The expected picture is compared byte for byte over the whole block, row padding included.
    ASSERT_EQ(KV_PicBufMeanFilterHSI(&dst, &src, 4, true, 1.6), KV_OK);
    EXPECT_EQ(std::memcmp(dst.pData, expected.pData, dst.uiSize), 0) << bits;
  }
}

TEST(PicBufFilters, ContrastComponentByComponentForOtherCounts) {
  PicBuf src, dst, plane, filtered;
  Fill<uint8_t>(src, 8, 5, 8, 2, 6);
  ASSERT_EQ(KV_PicBufAlloc(&dst, 8, 5, 0, 8, 2, true), KV_OK);
  // Two components are not treated as colour: each component on its own gets KV_LocalContrast8
  // with the same size, flag and factor, which the loop below rebuilds.
  ASSERT_EQ(KV_PicBufMeanFilterHSI(&dst, &src, 2, false, 2.0), KV_OK);
  ASSERT_EQ(KV_PicBufAlloc(&plane, 8, 5, 0, 8, 1, true), KV_OK);
  ASSERT_EQ(KV_PicBufAlloc(&filtered, 8, 5, 0, 8, 1, true), KV_OK);
  for (uint32_t c = 0; c < 2; ++c) {
    const auto values = Component<uint8_t>(src, c);
    for (uint32_t y = 0; y < 5; ++y)
      std::memcpy(plane.bytes() + y * plane.uiWidthBytes, &values[y * 8], 8);
    ASSERT_EQ(KV_LocalContrast8(&filtered, &plane, 2, false, 2.0), KV_OK);
    EXPECT_EQ(Component<uint8_t>(dst, c), Component<uint8_t>(filtered, 0)) << c;
  }
}
