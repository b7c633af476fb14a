// The document's thumbnails: the displayed plane reduced to fit a box,
// made from the area-averaged plane rather than from the full image.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/document/hlv_document.h"
#include "imaging/pic_buf.h"
#include "imaging/resample.h"
#include "metadata/experiment.h"
#include "support/open_document.h"

namespace {

using kvtest::DocFileDesc;

// The full display image area-averaged to w x h, as the library reduces it.
RgbaImage Reduced(const RgbaImage& full, uint32_t w, uint32_t h) {
  RgbaImage reduced;
  reduced.width = w;
  reduced.height = h;
  reduced.bytesPerRow = KV_GetWidthBytes(w, 8, 4, 4);
  reduced.pixels.reset(new uint8_t[uint64_t{reduced.bytesPerRow} * h]);
  EXPECT_EQ(KV_Resample(reduced.pixels.get(), 4, reduced.bytesPerRow, 8, w, h, full.pixels.get(),
                        full.bytesPerRow, full.width, full.height, 0, 0, full.width, full.height, 5),
            0);
  return reduced;
}

// The largest and the mean difference of red, green and blue between two
// images of one size.
struct Difference {
  int largest = 0;
  double mean = 0;
};
Difference Compare(const RgbaImage& a, const RgbaImage& b) {
  Difference d;
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  if (a.width != b.width || a.height != b.height) return d;
  int64_t sum = 0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int diff = std::abs(int(a.pixel(x, y)[c]) - int(b.pixel(x, y)[c]));
        d.largest = std::max(d.largest, diff);
        sum += diff;
      }
  d.mean = double(sum) / (3.0 * a.width * a.height);
  return d;
}

TEST(DocumentThumbnail, FitsTheBoxAndNeverGrows) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.width = 400;
  desc.height = 300;
  desc.bits = 8;
  auto doc = kvtest::OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  struct Case {
    uint32_t maxW, maxH, w, h;
  };
  for (const Case& c : {Case{200, 200, 200, 150}, Case{100, 200, 100, 75}, Case{400, 30, 40, 30},
                        Case{1000, 1000, 400, 300}, Case{400, 300, 400, 300}, Case{1, 1, 1, 1}}) {
    const RgbaImage thumbnail = doc->thumbnailAtSequenceIndex(0, c.maxW, c.maxH, false);
    ASSERT_FALSE(thumbnail.isNull()) << c.maxW << "x" << c.maxH;
    EXPECT_EQ(thumbnail.width, c.w) << c.maxW << "x" << c.maxH;
    EXPECT_EQ(thumbnail.height, c.h) << c.maxW << "x" << c.maxH;
  }
  // A box that holds the plane gives the full image itself.
  const RgbaImage full = doc->imageAtSequenceIndex(0, false);
  EXPECT_EQ(Compare(doc->thumbnailAtSequenceIndex(0, 500, 500, false), full).largest, 0);
  // Nothing to fit into, or no file: no thumbnail.
  EXPECT_TRUE(doc->thumbnailAtSequenceIndex(0, 0, 200, false).isNull());
  EXPECT_TRUE(doc->thumbnailAtSequenceIndex(0, 200, 0, false).isNull());
  HLVDocument empty;
  EXPECT_TRUE(empty.thumbnailAtSequenceIndex(0, 200, 200, false).isNull());
}

TEST(DocumentThumbnail, AreaAverageOfTheDisplayedPlane) {
  // With the LUT off, a grey plane is shown as stored: reducing the plane
  // first gives exactly the reduced display image, for every sequence.
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.width = 333;
  desc.height = 250;
  desc.bits = 8;
  desc.colors = {0xFFFFFF};
  desc.loops = {{KV_EXP_TIME, 3}};
  auto doc = kvtest::OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  doc->luts()->setEnabled(false);
  for (int32_t seq = 0; seq < 3; ++seq) {
    const RgbaImage thumbnail = doc->thumbnailAtSequenceIndex(seq, 100, 100, false);
    ASSERT_EQ(thumbnail.width, 100u);
    ASSERT_EQ(thumbnail.height, 75u);
    EXPECT_EQ(Compare(thumbnail, Reduced(doc->imageAtSequenceIndex(seq, false), 100, 75)).largest,
              0)
        << "sequence " << seq;
  }
}

TEST(DocumentThumbnail, CloseToTheReducedImage) {
  // Through a LUT the averages of samples meet the LUT instead of the
  // samples, which moves a pixel a little, not the picture; float planes
  // have no area average and take the triangle filter.
  struct Case {
    const char* name;
    DocFileDesc desc;
    uint32_t box, w, h;
    double meanBelow;
  };
  DocFileDesc channels;  // four 12-bit channels after auto-contrast
  channels.width = 512;
  channels.height = 384;
  channels.channels = {1, 1, 1, 1};
  channels.colors = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF};
  DocFileDesc floats;
  floats.width = 300;
  floats.height = 200;
  floats.bits = 32;
  for (const Case& c : {Case{"channels", channels, 128, 128, 96, 5.0},
                        Case{"float", floats, 150, 150, 100, 2.0}}) {
    kvtest::TempDir dir;
    auto doc = kvtest::OpenDocument(dir, c.desc);
    ASSERT_TRUE(doc) << c.name;
    const RgbaImage thumbnail = doc->thumbnailAtSequenceIndex(0, c.box, c.box, false);
    ASSERT_EQ(thumbnail.width, c.w) << c.name;
    ASSERT_EQ(thumbnail.height, c.h) << c.name;
    const Difference d = Compare(thumbnail, Reduced(doc->imageAtSequenceIndex(0, false), c.w, c.h));
    EXPECT_LT(d.mean, c.meanBelow) << c.name << ", largest " << d.largest;
  }
}

TEST(DocumentThumbnail, BinaryLayersReducedWithThePlane) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.width = 40;
  desc.height = 30;
  desc.bits = 8;
  desc.colors = {0xFFFFFF};
  desc.loops = {{KV_EXP_TIME, 2}};
  // A red block on sequence 1 only, on whole 2 x 2 blocks of the
  // reduction. (Where a block is partly covered, the layer's share is laid
  // evenly over the averaged plane instead of over the pixels it covers.)
  kvtest::TextRows rows(30, std::string(40, '.'));
  for (int y = 0; y < 14; ++y) rows[size_t(y)].replace(0, 20, std::string(20, '#'));
  desc.layers = {{0x0000FF, {kvtest::TextRows(), rows}}};
  auto doc = kvtest::OpenDocument(dir, desc);
  ASSERT_TRUE(doc);
  doc->luts()->setEnabled(false);
  const RgbaImage plain = doc->thumbnailAtSequenceIndex(1, 20, 20, false);
  const RgbaImage drawn = doc->thumbnailAtSequenceIndex(1, 20, 20, true);
  ASSERT_EQ(drawn.width, 20u);
  ASSERT_EQ(drawn.height, 15u);
  // Within one step of the full image with its layers, reduced.
  EXPECT_LE(Compare(drawn, Reduced(doc->imageAtSequenceIndex(1, true), 20, 15)).largest, 1);
  // The block is red (byte 2 of the blue-first pixels), and nothing is
  // drawn elsewhere or on a sequence without layers.
  ASSERT_TRUE(drawn.blueFirst);
  EXPECT_GT(drawn.pixel(3, 3)[2], plain.pixel(3, 3)[2]);
  EXPECT_EQ(Compare(doc->thumbnailAtSequenceIndex(0, 20, 20, true),
                    doc->thumbnailAtSequenceIndex(0, 20, 20, false))
                .largest,
            0);
  for (uint32_t y = 7; y < 15; ++y)
    for (uint32_t x = 10; x < 20; ++x)
      ASSERT_EQ(kvtest::PixelOf(drawn, x, y), kvtest::PixelOf(plain, x, y)) << x << "," << y;
}

}  // namespace
