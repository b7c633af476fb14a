// JPEG 2000 files made by OpenJPEG's own encoder open in the viewer like
// ND2 files, and the main window shows the samples OpenJPEG's own decoder
// gives.

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>

#include "app/document/hlv_document.h"
#include "support/pnm_image.h"
#include "support/tool_runner.h"
#include "support/window_fixture.h"

namespace {

struct Case {
  const char* name;
  uint32_t comps, maxval;
};

class MainWindowJp2 : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    for (const char* tool : {"opj_compress", "opj_decompress"})
      ASSERT_TRUE(kvtest::HaveTool(tool)) << tool << " (libopenjp2-tools) is not installed";
  }
  kvtest::TempDir dir;
  kvtest::WindowApplication app;
};

TEST_P(MainWindowJp2, ShowsTheSamplesOpenJpegDecodes) {
  const Case& c = GetParam();
  const std::string ext = c.comps == 3 ? ".ppm" : ".pgm";
  const std::string source = dir.file(std::string("source") + ext);
  const std::string decoded = dir.file(std::string("decoded") + ext);
  kvtest::WritePnm(source, kvtest::PnmPattern(45, 31, c.comps, c.maxval));
  std::string log;
  for (const char* coded : {"image.jp2", "image.j2k"}) {
    SCOPED_TRACE(coded);
    const std::string path = dir.file(coded);
    ASSERT_EQ(kvtest::RunTool({"opj_compress", "-i", source, "-o", path}, &log), 0) << log;
    ASSERT_EQ(kvtest::RunTool({"opj_decompress", "-i", path, "-o", decoded}, &log), 0) << log;
    kvtest::Pnm theirs;
    ASSERT_TRUE(kvtest::ReadPnm(decoded, &theirs));

    // The way the application opens a file it is given.
    auto document = std::make_unique<HLVDocument>(app.environment());
    int32_t error = 0;
    ASSERT_TRUE(document->readFromURL(path, kND2DocumentType, &error)) << path << " " << error;
    HLVDocument* doc = app.documents.keepDocument(std::move(document));
    doc->luts()->setEnabled(false);
    MainViewWindowController* window = kvtest::ShowMainWindow(*doc);
    ASSERT_NE(window, nullptr);
    const QImage shown = window->imageView()->image();
    ASSERT_EQ(shown.width(), 45);
    ASSERT_EQ(shown.height(), 31);
    // Without LUTs a deeper sample shows its top 8 bits.
    const int shift = c.maxval > 255 ? 8 : 0;
    for (int y = 0; y < 31; y += 3)
      for (int x = 0; x < 45; x += 4) {
        const size_t at = (size_t(y) * 45 + x) * c.comps;
        const QRgb pixel = shown.pixel(x, y);
        if (c.comps == 1) {
          ASSERT_EQ(qRed(pixel), theirs.samples[at] >> shift) << x << "," << y;
        } else {
          ASSERT_EQ(qRed(pixel), theirs.samples[at]) << x << "," << y;
          ASSERT_EQ(qGreen(pixel), theirs.samples[at + 1]) << x << "," << y;
          ASSERT_EQ(qBlue(pixel), theirs.samples[at + 2]) << x << "," << y;
        }
      }
    app.documents.closeDocument(doc);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MainWindowJp2,
                         ::testing::Values(Case{"Grey8", 1, 255}, Case{"Grey16", 1, 65535},
                                           Case{"Rgb8", 3, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
