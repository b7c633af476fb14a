/*
 * Checks that a document's drawn image, layer overlays, histogram and auto-contrast agree with
 * sample values read straight from the written file. Each test writes a described file, opens it
 * through OpenWith, and takes the raw plane with kvtest::Nd2Plane together with the attributes
 * kept in Opened, so that expected values can be computed by hand. Many tests disable the LUTs
 * first, so that a drawn pixel equals the stored sample tinted by its channel colour. Colours are
 * given with red in the low byte, as the red-tint and layer expectations show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/document/hlv_document.h"
#include "imaging/pic_buf.h"
#include "imaging/pixel_dispatch.h"
#include "lut/histo.h"
#include "metadata/experiment.h"
#include "support/nd2_fixture.h"
#include "support/open_document.h"

namespace {

using kvtest::DocFileDesc;
using kvtest::PixelOf;
using kvtest::Rgb;

// Sample c of pixel (x, y) of a plane of 8-bit samples.
uint8_t Sample8(const std::vector<uint8_t>& plane, const SKvImageAttributes& a, uint32_t x,
                uint32_t y, uint32_t c) {
  // The row stride is uiWidthBytes and the pixel stride uiComp; the widening to 64 bits keeps y
  // times stride from wrapping on large planes.
  return plane[uint64_t{y} * a.uiWidthBytes + uint64_t{x} * a.uiComp + c];
}

struct Opened {
  std::unique_ptr<HLVDocument> doc;
  // Copied from the input file when the open succeeds; left zeroed otherwise, and every test
  // asserts on doc before using it.
  SKvImageAttributes a{};
};

Opened OpenWith(const kvtest::TempDir& dir, const DocFileDesc& desc) {
  Opened opened;
  opened.doc = kvtest::OpenDocument(dir, desc);
  if (opened.doc) opened.a = *opened.doc->inputFile()->imageAttributes();
  return opened;
}

TEST(DocumentImage, NeutralMonoPlaneInItsChannelColour) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.bits = 8;
  desc.colors = {0xFFFFFF};
  Opened grey = OpenWith(dir, desc);
  ASSERT_TRUE(grey.doc);
  // With the LUTs off a sample v is drawn unchanged, so a white channel gives (v, v, v) at full
  // alpha.
  grey.doc->luts()->setEnabled(false);
  const RgbaImage image = grey.doc->imageAtSequenceIndex(0);
  ASSERT_EQ(image.width, desc.width);
  ASSERT_EQ(image.height, desc.height);
  const std::vector<uint8_t> plane = kvtest::Nd2Plane(grey.a, 0);
  for (uint32_t y = 0; y < desc.height; ++y)
    for (uint32_t x = 0; x < desc.width; ++x) {
      const uint8_t v = Sample8(plane, grey.a, x, y, 0);
      EXPECT_EQ(PixelOf(image, x, y), (Rgb{v, v, v})) << x << "," << y;
      EXPECT_EQ(image.pixel(x, y)[3], 255);
    }

  // The plane of the first document is reused because only the colour differs and the fixture
  // writes the same samples.
  desc.colors = {0x0000FF};  // red
  Opened red = OpenWith(dir, desc);
  ASSERT_TRUE(red.doc);
  red.doc->luts()->setEnabled(false);
  const RgbaImage tinted = red.doc->imageAtSequenceIndex(0);
  EXPECT_EQ(PixelOf(tinted, 3, 2), (Rgb{Sample8(plane, red.a, 3, 2, 0), 0, 0}));
  // Shown in grey when asked.
  red.doc->luts()->setViewComponentInColor(false);
  const uint8_t v = Sample8(plane, red.a, 3, 2, 0);
  EXPECT_EQ(PixelOf(red.doc->imageAtSequenceIndex(0), 3, 2), (Rgb{v, v, v}));
}

TEST(DocumentImage, ChannelsScreenBlendedAndHidden) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.bits = 8;
  desc.channels = {1, 1};
  desc.colors = {0x0000FF, 0x00FF00};
  Opened opened = OpenWith(dir, desc);
  ASSERT_TRUE(opened.doc);
  opened.doc->luts()->setEnabled(false);
  const std::vector<uint8_t> plane = kvtest::Nd2Plane(opened.a, 0);
  const RgbaImage both = opened.doc->imageAtSequenceIndex(0);
  // Hiding channel 1 through the visible-channel mask drops its green contribution; red and green
  // never share a component, so the blend of both is simply (r, g, 0).
  opened.doc->visibleChannels()->Set(1, false);
  const RgbaImage first = opened.doc->imageAtSequenceIndex(0);
  for (uint32_t y = 0; y < desc.height; ++y)
    for (uint32_t x = 0; x < desc.width; ++x) {
      const uint8_t r = Sample8(plane, opened.a, x, y, 0);
      const uint8_t g = Sample8(plane, opened.a, x, y, 1);
      EXPECT_EQ(PixelOf(both, x, y), (Rgb{r, g, 0}));
      EXPECT_EQ(PixelOf(first, x, y), (Rgb{r, 0, 0}));
    }
}

TEST(DocumentImage, StoredColoursOfANeutralRgbImage) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.bits = 8;
  desc.channels = {3};
  Opened opened = OpenWith(dir, desc);
  ASSERT_TRUE(opened.doc);
  opened.doc->luts()->setEnabled(false);
  // With the LUTs disabled there is no view LUT, and the stored colours are shown as they are.
  EXPECT_EQ(opened.doc->luts()->viewLutData(), nullptr);
  const std::vector<uint8_t> plane = kvtest::Nd2Plane(opened.a, 0);
  const RgbaImage image = opened.doc->imageAtSequenceIndex(0);
  // Components are stored blue, green, red, so displayed red is component 2 and blue is component
  // 0.
  for (uint32_t y = 0; y < desc.height; ++y)
    for (uint32_t x = 0; x < desc.width; ++x)
      EXPECT_EQ(PixelOf(image, x, y),
                (Rgb{Sample8(plane, opened.a, x, y, 2), Sample8(plane, opened.a, x, y, 1),
                     Sample8(plane, opened.a, x, y, 0)}));
}

TEST(DocumentImage, SameBytesAsTheLibraryConversion) {
  // Four 12-bit channels after auto-contrast: the document's image is the
  // library's conversion of the plane through the document's LUT, reordered.
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.width = 37;
  desc.height = 11;
  desc.channels = {1, 1, 1, 1};
  desc.colors = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF};
  desc.loops = {{KV_EXP_TIME, 2}};
  Opened opened = OpenWith(dir, desc);
  ASSERT_TRUE(opened.doc);
  const RgbaImage image = opened.doc->imageAtSequenceIndex(1);
  const std::vector<uint8_t> plane = kvtest::Nd2Plane(opened.a, 1);
  std::vector<uint8_t> bgr(size_t{desc.width} * desc.height * 3);
  // Arguments follow the test's comment: four components of 12 bits. The row stride comes from the
  // file, the pixel count is 37 * 11 = 407, and the LUT is the document's own after auto-contrast.
  // Zero means success.
  ASSERT_EQ(
      KV_ConvertToRGB8(bgr.data(), desc.width * 3, plane.data(), 4, 12, opened.a.uiWidthBytes,
                       desc.width, desc.width * desc.height, opened.doc->luts()->viewLutData()),
      0);
  for (uint32_t y = 0; y < desc.height; ++y)
    for (uint32_t x = 0; x < desc.width; ++x) {
      const uint8_t* p = &bgr[(size_t{y} * desc.width + x) * 3];
      // The library writes blue, green, red, so the bytes are reversed before being compared with
      // the document's pixel.
      ASSERT_EQ(PixelOf(image, x, y), (Rgb{p[2], p[1], p[0]})) << x << "," << y;
    }
}

TEST(DocumentImage, BinaryLayersDrawnOverTheImage) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.bits = 8;
  desc.width = 6;
  desc.height = 3;
  desc.loops = {{KV_EXP_TIME, 2}};
  // Layer 0 (red) has one frame; layer 1 (green) has two, and its first frame overlaps the red
  // square at x = 1.
  desc.layers = {{0x0000FF, {{"##....", "##....", "......"}}},
                 {0x00FF00, {{".##...", ".##...", "......"}, {"......", "......", "....##"}}}};
  Opened opened = OpenWith(dir, desc);
  ASSERT_TRUE(opened.doc);
  ASSERT_TRUE(opened.doc->hasBinaries());
  const RgbaImage plain = opened.doc->imageAtSequenceIndex(0, false);
  const RgbaImage drawn = opened.doc->imageAtSequenceIndex(0, true);
  // Blend of 70 % overlay and 30 % base, rounded; e.g. overlay 255 over base 100 gives 178.5 + 30
  // + 0.5 = 209.
  auto over = [](uint8_t overlay, uint8_t base) {
    return static_cast<uint8_t>(overlay * 0.7 + base * 0.3 + 0.5);
  };
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 6; ++x) {
      const Rgb base = PixelOf(plain, x, y);
      // At sequence index 0 the red frame covers x < 2, y < 2 and the green frame covers x 1–2, so
      // pixel (1, 0) gets both overlays.
      const bool red = y < 2 && x < 2;
      const bool green = y < 2 && (x == 1 || x == 2);
      const Rgb expected = red || green ? Rgb{over(red ? 255 : 0, base.r),
                                              over(green ? 255 : 0, base.g), over(0, base.b)}
                                        : base;
      EXPECT_EQ(PixelOf(drawn, x, y), expected) << x << "," << y;
    }

  // The layer picture itself: overlapping layers ORed, alpha set.
  SKvPicBuf overlay;
  KV_PicBufInit(&overlay);
  ASSERT_EQ(KV_PicBufAlloc(&overlay, 6, 3, 0, 32, 1, true), 0);
  EXPECT_TRUE(opened.doc->binariesAtSeqenceIndex(1, &overlay));
  const auto* pixels = static_cast<const uint32_t*>(overlay.pData);
  // At index 1 only green's second frame marks row 2, x 4–5, with alpha set. Pixel 0 is empty, so
  // the single-frame red layer draws nothing at index 1.
  EXPECT_EQ(pixels[2 * 6 + 4], 0xFF00FF00u);
  EXPECT_EQ(pixels[0], 0u);
  EXPECT_TRUE(opened.doc->binariesAtSeqenceIndex(0, &overlay));
  // At index 0 pixel (1, 0) lies under both layers, and the colours are ORed into red plus green,
  // alpha set.
  EXPECT_EQ(pixels[1], 0xFF00FFFFu);
  // A null picture buffer gives false.
  EXPECT_FALSE(opened.doc->binariesAtSeqenceIndex(0, nullptr));
  // Painting in the layer colours through one-bit masks, onto a three-byte
  // picture (bytes in the colour's memory order).
  SKvPicBuf painted;
  KV_PicBufInit(&painted);
  ASSERT_EQ(KV_PicBufAlloc(&painted, 6, 3, 0, 8, 3, true), 0);
  EXPECT_TRUE(opened.doc->binariesAtSeqenceIndexPaint(1, &painted));
  // Row 2 starts uiWidthBytes * 2 bytes in; x = 5 lies under green's second frame, while x = 3
  // stays unpainted.
  const uint8_t* row = static_cast<const uint8_t*>(painted.pData) + 2 * painted.uiWidthBytes;
  EXPECT_EQ(row[5 * 3 + 0], 0x00);
  EXPECT_EQ(row[5 * 3 + 1], 0xFF);
  EXPECT_EQ(row[5 * 3 + 2], 0x00);
  EXPECT_EQ(row[3 * 3 + 1], 0x00);
  KV_PicBufFree(&painted);
  KV_PicBufFree(&overlay);
}

TEST(DocumentHistogram, FollowsTheCurrentPlane) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.bits = 8;
  desc.loops = {{KV_EXP_TIME, 3}};
  Opened opened = OpenWith(dir, desc);
  ASSERT_TRUE(opened.doc);
  auto expectPlane = [&](uint32_t seq) {
    const std::vector<uint8_t> plane = kvtest::Nd2Plane(opened.a, seq);
    std::vector<int64_t> counts(256, 0);
    for (uint32_t y = 0; y < desc.height; ++y)
      for (uint32_t x = 0; x < desc.width; ++x) ++counts[Sample8(plane, opened.a, x, y, 0)];
    for (uint32_t bin = 0; bin < 256; ++bin)
      ASSERT_EQ(KV_HistoGetBin(opened.doc->histogram(), 0, bin), counts[bin]) << bin;
  };
  expectPlane(0);
  // Moving loop 0 to position 2 must recompute the histogram for plane 2, not keep the one from
  // the open.
  opened.doc->moveOnExperimentAxis(0, 2);
  expectPlane(2);
}

TEST(DocumentAutoContrast, WindowFromTheHistogramAtOpen) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.bits = 12;
  Opened opened = OpenWith(dir, desc);
  ASSERT_TRUE(opened.doc);
  const std::vector<uint8_t> plane = kvtest::Nd2Plane(opened.a, 0);
  uint32_t low = 4095, high = 0;
  for (size_t i = 0; i < plane.size(); i += 2) {
    // 12-bit samples are stored as two little-endian bytes, hence the combination of low and high
    // byte.
    const uint32_t v = plane[i] | (plane[i + 1] << 8);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  const SKvLutParam& p = *opened.doc->luts()->lutParam();
  // The window is normalised to the 12-bit range; e.g. a highest sample of 2048 gives a maximum of
  // 2048 / 4095 ≈ 0.5001, within 1 / 65535.
  EXPECT_NEAR(p.GetMaxSrc(), high / 4095.0, 1.0 / 65535);
  EXPECT_NEAR(p.GetMinSrc(), low / 4095.0, 1.0 / 65535);
}

TEST(DocumentAutoContrast, OneChannel) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.bits = 12;
  desc.channels = {3};
  Opened rgb = OpenWith(dir, desc);
  ASSERT_TRUE(rgb.doc);
  SKvLutParam& p = *rgb.doc->luts()->lutParam();
  // After Reset every component's maximum is 1.0, so a component that moves away from 1.0 is the
  // one auto-contrast touched.
  p.Reset();
  // Channel 0 of an RGB image is its component 2 (stored blue, green, red).
  rgb.doc->performAutoContrastOnOneChannelLow(0);
  EXPECT_NE(p.GetCompMaxSrc(2), 1.0);
  EXPECT_EQ(p.GetCompMaxSrc(0), 1.0);
  EXPECT_EQ(p.GetCompMaxSrc(1), 1.0);
  rgb.doc->performAutoContrastOnOneChannelLow(1);
  EXPECT_NE(p.GetCompMaxSrc(1), 1.0);
  EXPECT_EQ(p.GetCompMaxSrc(0), 1.0);
  // Channels the image does not have change nothing.
  const SKvLutParam before(p);
  // Channel 3 of a three-component image and channel -1 are both out of range and leave the
  // parameters exactly equal to the copy.
  rgb.doc->performAutoContrastOnOneChannelLow(3);
  rgb.doc->performAutoContrastOnOneChannelLow(-1);
  EXPECT_TRUE(p == before);

  desc.channels = {1, 1, 1, 1};
  Opened four = OpenWith(dir, desc);
  ASSERT_TRUE(four.doc);
  SKvLutParam& q = *four.doc->luts()->lutParam();
  q.Reset();
  const SKvLutParam reset(q);
  // Channel 5 of a four-channel image is out of range; channel 3 changes component 3 only, in
  // plain channel order.
  four.doc->performAutoContrastOnOneChannelLow(5);
  EXPECT_TRUE(q == reset);
  four.doc->performAutoContrastOnOneChannelLow(3);
  EXPECT_NE(q.GetCompMaxSrc(3), 1.0);
  EXPECT_EQ(q.GetCompMaxSrc(2), 1.0);
}

TEST(DocumentImage, FloatPlanes) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.bits = 32;
  desc.channels = {1, 1};
  desc.colors = {0x0000FF, 0x00FF00};
  Opened opened = OpenWith(dir, desc);
  ASSERT_TRUE(opened.doc);
  EXPECT_TRUE(opened.doc->isFloat());
  const std::vector<uint8_t> plane = kvtest::Nd2Plane(opened.a, 0);
  const auto* samples = reinterpret_cast<const float*>(plane.data());
  const auto [lo, hi] = std::minmax_element(samples, samples + plane.size() / 4);
  // The document's float range is the exact minimum and maximum of the plane's samples.
  EXPECT_EQ(opened.doc->fPicMin(), *lo);
  EXPECT_EQ(opened.doc->fPicMax(), *hi);
  const SKvLutParam& p = *opened.doc->luts()->lutParam();
  EXPECT_TRUE(p.bIsFloat);
  // The source minimum never rises above zero; e.g. a lowest sample of 0.3 gives fMinSrc 0, while
  // a negative one is kept.
  EXPECT_EQ(p.fMinSrc, std::min(*lo, 0.0f));
  EXPECT_EQ(p.fMaxSrc, *hi);
  const RgbaImage image = opened.doc->imageAtSequenceIndex(0);
  ASSERT_FALSE(image.isNull());
  // At least one pixel must have non-zero red, showing that float samples reach the drawn image
  // through the LUT.
  bool lit = false;
  for (uint32_t y = 0; y < desc.height; ++y)
    for (uint32_t x = 0; x < desc.width; ++x) lit = lit || PixelOf(image, x, y).r != 0;
  EXPECT_TRUE(lit);
}

}  // namespace
