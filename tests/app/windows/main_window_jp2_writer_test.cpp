// JPEG 2000 based ND files made by the library's writer open in the viewer,
// and the main window shows the first frame handed to the writer.

#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/document/hlv_document.h"
#include "base/result_codes.h"
#include "jp2/image_format_jp2.h"
#include "nd2/image_file.h"
#include "support/chunk_file_builder.h"
#include "support/test_paths.h"
#include "support/window_fixture.h"

namespace {

// bits is 8 or 16 per sample and comps is 1 or 3.
struct WriterCase {
  const char* name;
  uint32_t comps, bits;
};

class MainWindowJp2Writer : public ::testing::TestWithParam<WriterCase> {
 protected:
  kvtest::TempDir dir;
  kvtest::WindowApplication app;
};

// With the odd width, rows need padding. Grey 8-bit rows of 41 bytes become 44, and three
// components give 123, which becomes 124.
constexpr uint32_t kWrittenWidth = 41, kWrittenHeight = 27;

// Sample c of pixel (x, y) of frame f, spread over the whole range.
uint32_t WrittenSample(uint32_t bits, uint32_t f, uint32_t x, uint32_t y, uint32_t c) {
  // A value below 256 is moved into the top bits. For x = 1 and everything else 0 it is 37, or 37
  // << 8 = 9472 at 16 bits, so the top byte is always the 8-bit value.
  return ((x * 37 + y * 11 + c * 60 + f * 90) % 256) << (bits - 8);
}

TEST_P(MainWindowJp2Writer, ShowsTheFirstFrameWritten) {
  const WriterCase& c = GetParam();
  const std::string path = dir.file("written.jp2");
  const uint32_t bytes = c.bits / 8;
  // Each row is rounded up to a multiple of 4 bytes, as the frames handed to the writer are laid
  // out.
  const size_t row = (size_t(kWrittenWidth) * c.comps * bytes + 3) & ~size_t(3);
  {
    CKvImageFormatND format;
    IKvOutputImageFile* writer = nullptr;
    ASSERT_EQ(format.CreateOutputFile(CKvStringW(kvtest::Wide(path).c_str()), &writer), KV_OK);
    SKvImageAttributes a{};
    a.uiWidth = kWrittenWidth;
    a.uiHeight = kWrittenHeight;
    a.uiComp = c.comps;
    a.uiBpcInMemory = a.uiBpcSignificant = uint8_t(c.bits);
    a.ePixelType = 1;
    a.uiSequenceCount = 3;
    EXPECT_EQ(writer->SetImageAttributes(&a), KV_OK);
    for (uint32_t f = 0; f < 3; ++f) {
      std::vector<uint8_t> frame(row * kWrittenHeight, 0);
      for (uint32_t y = 0; y < kWrittenHeight; ++y)
        for (uint32_t x = 0; x < kWrittenWidth; ++x)
          for (uint32_t k = 0; k < c.comps; ++k) {
            const uint16_t v = uint16_t(WrittenSample(c.bits, f, x, y, k));
            // Copies the low bytes of v in host byte order into the sample's place in the padded
            // row.
            memcpy(&frame[y * row + (size_t(x) * c.comps + k) * bytes], &v, bytes);
          }
      EXPECT_EQ(writer->FlushData(f, frame.data()), KV_OK) << f;
    }
    EXPECT_EQ(writer->Finalize(), KV_OK);
    // The writer is finalized and released inside this block, before the file is opened.
    writer->Release();
  }

  HLVDocument* doc = app.documents.keepDocument(kvtest::OpenDocumentFile(path, app.environment()));
  ASSERT_NE(doc, nullptr);
  // With LUTs off, the shown pixel follows the top 8 bits of the sample.
  doc->luts()->setEnabled(false);
  MainViewWindowController* window = kvtest::ShowMainWindow(*doc);
  ASSERT_NE(window, nullptr);
  const QImage shown = window->imageView()->image();
  ASSERT_EQ(shown.width(), int(kWrittenWidth));
  ASSERT_EQ(shown.height(), int(kWrittenHeight));
  // Without LUTs a sample shows its top 8 bits; a pixel of three is held
  // blue first.
  for (uint32_t y = 0; y < kWrittenHeight; y += 2)
    for (uint32_t x = 0; x < kWrittenWidth; x += 3) {
      const QRgb pixel = shown.pixel(int(x), int(y));
      if (c.comps == 1) {
        // 16 bits are scaled to 8 with rounding.
        ASSERT_NEAR(double(qRed(pixel)), WrittenSample(8, 0, x, y, 0), 1.0) << x << "," << y;
      } else {
        // Three components are held blue first, so component 2 is red.
        ASSERT_EQ(uint32_t(qRed(pixel)), WrittenSample(8, 0, x, y, 2)) << x << "," << y;
        ASSERT_EQ(uint32_t(qGreen(pixel)), WrittenSample(8, 0, x, y, 1)) << x << "," << y;
        ASSERT_EQ(uint32_t(qBlue(pixel)), WrittenSample(8, 0, x, y, 0)) << x << "," << y;
      }
    }
  app.documents.closeDocument(doc);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MainWindowJp2Writer,
                         ::testing::Values(WriterCase{"Grey8", 1, 8}, WriterCase{"Grey16", 1, 16},
                                           WriterCase{"Bgr8", 3, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
