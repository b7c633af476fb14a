// What opening a one-plane file and painting its main window for the first
// time asks of the file and the document: the plane is read once (one
// inflate for a compressed file) and its histogram counted once, whatever
// the samples.

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTest>
#include <string>
#include <vector>

#include "app/document/hlv_document.h"
#include "lut/histo.h"
#include "support/counting_nd2_format.h"
#include "support/window_fixture.h"

namespace {

// Added to the histogram's first bin after the open: a count no plane of
// the test gives, gone if anything counts the histogram again.
constexpr uint32_t kMark = 1000003;

uint32_t& FirstBin(HLVDocument& document) {
  return *static_cast<uint32_t*>(document.histogram()->pHisto);
}

TEST(FirstPaint, ReadsThePlaneAndCountsItsHistogramOnce) {
  struct Case {
    const char* name;
    std::vector<uint32_t> channels;
    uint8_t bits;
    int32_t compression;  // 0 zlib, 2 raw
  };
  const Case cases[] = {{"grey-8bit-zlib", {1}, 8, 0},
                        {"three-channels-12bit-raw", {1, 1, 1}, 12, 2},
                        {"float-zlib", {1}, 32, 0}};
  kvtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::DocFileDesc desc = kvtest::GreyDesc(64, 48);
    desc.channels = c.channels;
    desc.bits = c.bits;
    desc.compression = c.compression;
    const std::string path = dir.file(std::string(c.name) + ".counted");
    kvtest::WriteDocFile(path, desc);
    kvtest::WindowApplication app;
    kvtest::StartCountingPlaneReads();
    std::unique_ptr<HLVDocument> doc = kvtest::OpenDocumentFile(path, app.environment());
    ASSERT_TRUE(doc);
    EXPECT_EQ(kvtest::CountedPlaneReads(), 1);
    const uint32_t marked = FirstBin(*doc) += kMark;

    MainViewWindowController* window = kvtest::ShowMainWindow(*doc);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    EXPECT_FALSE(window->window()->grab().isNull());
    EXPECT_EQ(kvtest::CountedPlaneReads(), 1);
    EXPECT_EQ(FirstBin(*doc), marked);
  }
}

}  // namespace
