/*
 * Tests how pixels become QImages. toQImage takes an RgbaImage by move and returns an image over
 * the same pixel buffer, leaving the source null. imageFromRGBABuffer and imageFromGrayBuffer copy
 * from a buffer the caller keeps, and give null images when the sizes do not fit it or the buffer
 * is null.
 */
#include "app/windows/qt_images.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>

#include "app/document/hlv_document.h"
#include "support/nd2_fixture.h"
#include "support/open_document.h"

namespace {

TEST(QtImages, DocumentImagesAreAdoptedWithoutACopy) {
  RgbaImage image;
  image.width = 2;
  image.height = 1;
  // Two pixels of four bytes each fill the row exactly, with no padding.
  image.bytesPerRow = 8;
  image.pixels = std::make_unique<uint8_t[]>(8);
  const uint8_t pixels[8] = {10, 20, 30, 255, 40, 50, 60, 255};
  std::copy(std::begin(pixels), std::end(pixels), image.pixels.get());
  const uint8_t* held = image.pixels.get();
  const QImage adopted = toQImage(std::move(image));
  EXPECT_TRUE(image.isNull());
  ASSERT_FALSE(adopted.isNull());
  EXPECT_EQ(adopted.constBits(), held);
  // The second pixel's first three bytes, 40, 50 and 60, are read back as red, green and blue.
  EXPECT_EQ(adopted.pixel(1, 0), qRgb(40, 50, 60));
  EXPECT_TRUE(toQImage(RgbaImage()).isNull());
}

TEST(QtImages, WrappedBuffersAreCopied) {
  const uint8_t rgba[8] = {255, 0, 0, 0, 0, 128, 0, 128};
  const QImage opaque = imageFromRGBABuffer(rgba, 2, 1, 8, 8);
  EXPECT_EQ(opaque.pixel(0, 0), qRgb(255, 0, 0));  // the fourth byte is ignored
  const QImage blended = imageFromRGBABuffer(rgba, 2, 1, 8, 8, true);
  EXPECT_EQ(qAlpha(blended.pixel(1, 0)), 128);
  EXPECT_NE(opaque.constBits(), rgba);

  const uint16_t grey16[2] = {0, 65535};
  // The 4-byte row holds the two 16-bit samples.
  const QImage grey = imageFromGrayBuffer(grey16, 2, 1, 4, 12);
  EXPECT_EQ(grey.format(), QImage::Format_Grayscale16);
  EXPECT_EQ(qGray(grey.pixel(1, 0)), 255);
  const uint8_t grey8[3] = {0, 100, 200};
  EXPECT_EQ(qGray(imageFromGrayBuffer(grey8, 3, 1, 3, 8).pixel(2, 0)), 200);

  // Sizes that do not describe the buffer give null images.
  EXPECT_TRUE(imageFromRGBABuffer(rgba, 2, 1, 7, 8).isNull());
  EXPECT_TRUE(imageFromRGBABuffer(rgba, 0, 1, 8, 8).isNull());
  EXPECT_TRUE(imageFromRGBABuffer(nullptr, 2, 1, 8, 8).isNull());
  EXPECT_TRUE(imageFromGrayBuffer(grey8, 3, 1, 3, 32).isNull());
}

}  // namespace
