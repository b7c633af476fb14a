// JPEG 2000 files made by OpenJPEG's own encoder open in the viewer like
// ND2 files, and the main window shows the samples OpenJPEG's own decoder
// gives; a JPEG 2000 based ND file of the library's writer opens with its
// loop bar and metadata.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QSlider>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/document/hlv_document.h"
#include "app/windows/nd_control.h"
#include "base/result_codes.h"
#include "jp2/image_format_jp2.h"
#include "support/jp2_acquisition.h"
#include "support/jp2_writer_probe.h"
#include "support/pnm_image.h"
#include "support/tool_runner.h"
#include "support/window_fixture.h"

namespace {

// comps is 1 or 3. maxval is the PNM's largest sample value, and above 255 it means two bytes per
// sample.
struct Case {
  const char* name;
  uint32_t comps, maxval;
};

class MainWindowJp2 : public ::testing::TestWithParam<Case> {
 protected:
  // Fails each case at once, naming the package, when either OpenJPEG command-line tool is
  // missing.
  void SetUp() override {
    for (const char* tool : {"opj_compress", "opj_decompress"})
      ASSERT_TRUE(kvtest::HaveTool(tool)) << tool << " (libopenjp2-tools) is not installed";
  }
  kvtest::TempDir dir;
  kvtest::WindowApplication app;
};

TEST_P(MainWindowJp2, ShowsTheSamplesOpenJpegDecodes) {
  const Case& c = GetParam();
  // Three components go through a PPM and one through a PGM.
  const std::string ext = c.comps == 3 ? ".ppm" : ".pgm";
  const std::string source = dir.file(std::string("source") + ext);
  const std::string decoded = dir.file(std::string("decoded") + ext);
  kvtest::WritePnm(source, kvtest::PnmPattern(45, 35, c.comps, c.maxval));
  std::string log;
  // OpenJPEG's six resolution levels by default need 32 pixels each way.
  for (const char* coded : {"image.jp2", "image.j2k"}) {
    SCOPED_TRACE(coded);
    const std::string path = dir.file(coded);
    // The coded file is decoded again, so theirs holds what the decoder gives, which the check
    // compares against instead of the source pattern.
    ASSERT_EQ(kvtest::RunTool({"opj_compress", "-i", source, "-o", path}, &log), 0) << log;
    ASSERT_EQ(kvtest::RunTool({"opj_decompress", "-i", path, "-o", decoded}, &log), 0) << log;
    kvtest::Pnm theirs;
    ASSERT_TRUE(kvtest::ReadPnm(decoded, &theirs));

    // The way the application opens a file it is given.
    HLVDocument* doc =
        app.documents.keepDocument(kvtest::OpenDocumentFile(path, app.environment()));
    ASSERT_NE(doc, nullptr);
    // With LUTs off, the shown pixels follow the samples directly.
    doc->luts()->setEnabled(false);
    MainViewWindowController* window = kvtest::ShowMainWindow(*doc);
    ASSERT_NE(window, nullptr);
    // The samples the viewer holds are OpenJPEG's, three components blue
    // first.
    const SKvImageAttributes& a = *doc->inputFile()->imageAttributes();
    // One plane takes uiWidthBytes per row, a stride that can be wider than width times the sample
    // size.
    std::vector<uint8_t> plane(size_t(a.uiWidthBytes) * a.uiHeight);
    ASSERT_NE(doc->inputFile()->dataAtSeqenceIndex(0, plane.data()), nullptr);
    const uint32_t bytes = c.maxval > 255 ? 2 : 1;
    // Reads component comp of pixel (x, y), low byte first when samples are two bytes. For 8-bit
    // RGB, pixel (2, 0) component 1 is byte 2 * 3 + 1 = 7.
    auto stored = [&](int x, int y, uint32_t comp) {
      const uint8_t* p =
          plane.data() + size_t(y) * a.uiWidthBytes + (size_t(x) * c.comps + comp) * bytes;
      return bytes == 2 ? uint32_t(p[0] | p[1] << 8) : uint32_t(p[0]);
    };
    const QImage shown = window->imageView()->image();
    ASSERT_EQ(shown.width(), 45);
    ASSERT_EQ(shown.height(), 35);
    for (int y = 0; y < 35; ++y)
      for (int x = 0; x < 45; ++x) {
        const size_t at = (size_t(y) * 45 + x) * c.comps;
        for (uint32_t k = 0; k < c.comps; ++k)
          ASSERT_EQ(stored(x, y, c.comps - 1 - k), theirs.samples[at + k]) << x << "," << y;
        const QRgb pixel = shown.pixel(x, y);
        if (c.comps == 3) {
          ASSERT_EQ(qRed(pixel), theirs.samples[at]) << x << "," << y;
          ASSERT_EQ(qGreen(pixel), theirs.samples[at + 1]) << x << "," << y;
          ASSERT_EQ(qBlue(pixel), theirs.samples[at + 2]) << x << "," << y;
        } else if (bytes == 1) {
          ASSERT_EQ(qRed(pixel), theirs.samples[at]) << x << "," << y;
        } else {
          // Without LUTs the full 16-bit range is scaled onto 0 .. 255.
          ASSERT_LE(std::abs(qRed(pixel) - int(theirs.samples[at] >> 8)), 1) << x << "," << y;
        }
      }
    // Each document is closed before the next coded file is opened.
    app.documents.closeDocument(doc);
  }
}

// The case names become the suffixes of the test names.
INSTANTIATE_TEST_SUITE_P(Kinds, MainWindowJp2,
                         ::testing::Values(Case{"Grey8", 1, 255}, Case{"Grey16", 1, 65535},
                                           Case{"Rgb8", 3, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MainWindowJp2Nd, AJpeg2000NdFileShowsItsLoopsFramesAndCalibration) {
  kvtest::TempDir dir;
  kvtest::WindowApplication app;
  CKvImageFormatND format;
  kvtest::Jp2Acquisition acq(40, 30, 1, 8, 3);
  const std::string path = dir.file("scan.nd2");
  ASSERT_EQ(kvtest::WriteJp2Acquisition(format, path, acq), KV_OK);

  HLVDocument* doc = app.documents.keepDocument(kvtest::OpenDocumentFile(path, app.environment()));
  ASSERT_NE(doc, nullptr);
  doc->luts()->setEnabled(false);
  MainViewWindowController* window = kvtest::ShowMainWindow(*doc);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->ndControlView(), nullptr);
  ASSERT_EQ(window->ndControlView()->loopControls().size(), 1u);
  EXPECT_NE(window->statusBarText()->text().indexOf("40 x 30 pixels"), -1);
  EXPECT_EQ(window->statusBarText()->text().indexOf("uncalibrated"), -1);
  // Visiting 0, 2, 1 makes the slider jump both forward and back; each value must become the
  // document's sequence index.
  for (uint32_t seq : {0u, 2u, 1u}) {
    SCOPED_TRACE(seq);
    window->ndControlView()->loopControls()[0].sliderControl->setValue(int(seq));
    ASSERT_EQ(doc->sequenceIndex(), int32_t(seq));
    const std::vector<uint8_t> frame = kvtest::TestFrame(acq.attributes, seq);
    // Rows of the test frame are padded to a multiple of 4 bytes: (40 + 3) & ~3 = 40 here.
    const uint32_t row = (40 + 3) & ~3u;
    for (auto [x, y] : {std::pair{0, 0}, {7, 3}, {39, 29}, {20, 11}})
      EXPECT_EQ(kvtest::ShownGrey(*window, x, y), frame[size_t(y) * row + x]) << x << "," << y;
  }
  app.documents.closeDocument(doc);
}

}  // namespace
